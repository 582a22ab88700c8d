#!/usr/bin/python3
"""The real converter on a pseudo-terminal under the signals of a multi-tasking system:
stopped and continued, resized, the STOP key with the answers from a file, Ctrl+C while a
command runs, a terminal in an EUC-JP locale, and the autowrap the user had. Each run
has its own scratch directory holding copies of the bundled files."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from plenta_run import BINARY, EXAMPLES, Scratch  # noqa: E402
from terminal_session import Session, driver_path  # noqa: E402
from held_calls import HeldCalls, wait_until  # noqa: E402
import test_program_terminal  # noqa: E402  (its test cases run there, not here)
from test_program_terminal import (HELD_COPIES, KEY_WAIT, TRAILER, ProgramOnTerminal,  # noqa: E402
                                   columns, handled, held_in_pass, press_while_held,
                                   repeated_sample, screen_rows, typed)

from dialogue_texts import (BANNER, CONFIRM_PROMPT, NAME_PROMPT,  # noqa: E402
                           WRITING_STOP_HINT)


JOB_CONTROL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "job_control.py")


def process_state(pid):
    """The state letter of /proc/<pid>/stat: T when stopped."""
    with open("/proc/%d/stat" % pid) as stat:
        return stat.read().rsplit(")", 1)[1].split()[0]


class StopAndContinue(ProgramOnTerminal):
    def start_job(self):
        """The converter as a shell's foreground job (tests/job_control.py); its process
        id."""
        scratch = Scratch("4934.MBY", "DXFHEAD.TXT")
        self.addCleanup(scratch.__exit__, None, None, None)
        job = tempfile.TemporaryDirectory()
        self.addCleanup(job.cleanup)
        pid_file = os.path.join(job.name, "pid")
        session = Session(["/usr/bin/python3", JOB_CONTROL, pid_file, str(BINARY)],
                          cwd=scratch.path)
        self.addCleanup(session.close)
        wait_until(lambda: os.path.exists(pid_file), "the job's start")
        with open(pid_file) as f:
            pid = int(f.read())
        self.addCleanup(self.kill_left_over, pid)
        return scratch, session, pid

    @staticmethod
    def kill_left_over(pid):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass

    def test_answer_typed_after_a_stop_and_a_continue_is_accepted(self):
        # SIGTSTP hands the terminal back before the process stops; SIGSTOP cannot be
        # caught, so while it stops the test sets the terminal back as a shell would. A
        # session leader's group is orphaned: the kernel drops its stop, and the
        # terminal handed back for it is taken again at once.
        for name, stop, as_job in (("SIGTSTP", signal.SIGTSTP, True),
                                   ("SIGSTOP", signal.SIGSTOP, True),
                                   ("SIGTSTP dropped", signal.SIGTSTP, False)):
            with self.subTest(name):
                if as_job:
                    scratch, session, pid = self.start_job()
                else:
                    scratch, session = self.start("4934.MBY", "DXFHEAD.TXT")
                    pid = session.proc.pid
                row = self.wait_question(session, NAME_PROMPT)
                raw = termios.tcgetattr(session.slave)
                session.send("49")
                session.expect_line(row, NAME_PROMPT + "49")
                if not as_job:
                    # What the screen showed meanwhile is not the program's.
                    session.screen.feed(b"\r\n[1]+  Stopped\r\n$ fg\r\n")
                    os.kill(pid, stop)
                else:
                    os.kill(pid, stop)
                    wait_until(lambda: process_state(pid) == "T", "the stop")
                    if stop == signal.SIGTSTP:
                        session.expect(lambda s: s.modes_as_found(), "the screen handed back")
                        self.assertEqual(session.stty_after(), session.stty_before)
                    else:
                        subprocess.run(["stty", session.stty_before], stdin=session.slave,
                                       check=True)
                    # The shell's lines while the program is stopped scroll the screen.
                    session.screen.feed(b"\r\n[1]+  Stopped\r\n$ fg\r\n")
                    os.kill(pid, signal.SIGCONT)
                # Taken again: the question's row drawn anew where it was, rows below blank.
                session.expect(lambda s: s.cursor_visible and s.line(row) == NAME_PROMPT + "49" and
                               s.cursor() == (row, columns(NAME_PROMPT) + 3),
                               "the question drawn again")
                self.assertEqual(termios.tcgetattr(session.slave), raw)
                self.assertEqual(screen_rows(session, row + 1, 25), [""] * (25 - row))
                self.assertEqual((session.screen.top, session.screen.bottom), (0, 23))
                self.assertFalse(session.screen.autowrap)
                session.send("34.mby<enter>")
                row = self.wait_question(session, CONFIRM_PROMPT)
                self.assertEqual(session.screen.line(row - 3), "　　　VELKARAファイル名　　＝4934.MBY")
                session.send("y<enter>")
                self.assert_ended_by_itself(session)
                self.assertIn("            4934.DXF が作られました", session.screen.text())
                self.assertTrue(scratch.read("4934.DXF").endswith(TRAILER))
                self.assertNotIn("SAGYO.MBY", scratch.names())


class Resize(ProgramOnTerminal):
    def dialogue_screens(self, resize_to=None):
        """The screen at the confirmation and at the end of a job typed at the keyboard,
        with the terminal resized at the name's question."""
        _, session = self.start("4934.MBY", "DXFHEAD.TXT")
        self.wait_question(session, NAME_PROMPT)
        if resize_to is not None:
            session.resize(*resize_to)
            # The window set again: rows 1..24 scroll, as before the resize.
            session.expect(lambda s: (s.top, s.bottom) == (0, 23), "the window set again")
        session.send("4934.mby<enter>")
        self.wait_question(session, CONFIRM_PROMPT)
        confirmation = screen_rows(session, 1, 25)
        session.send("y<enter>")
        self.assert_ended_by_itself(session)
        return confirmation, screen_rows(session, 1, 25)

    def test_dialogue_after_a_resize_is_laid_out_as_without_it(self):
        expected = self.dialogue_screens()
        for size in ((25, 100), (30, 80)):
            with self.subTest(size=size):
                self.assertEqual(self.dialogue_screens(size), expected)


class StopKeyWithAnswersFromAFile(ProgramOnTerminal):
    """The STOP key typed at the screen's terminal while the answers come from a file: no
    "^\\" echoed among the marks, and no output dropped by the signal."""

    def test_stop_key_during_the_conversion_pass(self):
        scratch = Scratch("DXFHEAD.TXT")
        self.addCleanup(scratch.__exit__, None, None, None)
        data = repeated_sample(HELD_COPIES)
        scratch.write("BIG.MBY", data)
        answers = tempfile.TemporaryFile()
        self.addCleanup(answers.close)
        answers.write(b"big.mby\r\ny\r\n")
        answers.seek(0)
        calls = HeldCalls(self)
        session = Session([str(BINARY)], stdin=answers, cwd=scratch.path,
                          env=held_in_pass(calls, WRITING_STOP_HINT, data))
        self.addCleanup(session.close)
        press_while_held(calls, session, WRITING_STOP_HINT, lambda s: s.send("<c-\\>"),
                         lambda c, s: typed(c, s) or handled(c, s))
        self.assertEqual(session.wait_exit(timeout=120), 0)
        self.assertNotIn("^\\", session.screen.text())
        self.assertTrue(test_program_terminal.StopDuringThePasses.stopped_after_marks(
            self, session, WRITING_STOP_HINT), session.screen.text())
        self.assert_terminal_restored(session)


class CtrlCDuringACommand(ProgramOnTerminal):
    # After the end-of-text byte 0x1A the passes read nothing, but the copy copies every
    # byte: a copy of many chunks, short passes. The copy is held in its write of the
    # work file after its first chunks.
    PADDING = 1024 * 1024
    HOLD_AT = 64 * 1024

    def copy_with_ctrl_c(self, press=lambda session: session.send("<c-c>")):
        """One job of the padded sample with one Ctrl+C (or what `press` does in its
        place), pressed while the data file's copy is held, the terminal in the user's
        modes; the copy goes on once the handler has run. Gives the scratch directory and
        the session."""
        calls = HeldCalls(self)
        scratch, session = self.start("4934.MBY", "DXFHEAD.TXT",
                                      env=calls.hold("write", "SAGYO.MBY", CtrlCDuringACommand.HOLD_AT))
        scratch.write("BIG.MBY", scratch.read("4934.MBY") + b"\x1a" + bytes(CtrlCDuringACommand.PADDING))
        self.wait_question(session, NAME_PROMPT)
        session.send("big.mby<enter>")
        self.wait_question(session, CONFIRM_PROMPT)
        session.send("y<enter>")
        calls.wait_holding(session.proc)
        self.assertTrue(termios.tcgetattr(session.slave)[3] & termios.ISIG)
        press(session)
        calls.wait_signalled(session.proc)
        calls.release()
        return scratch, session

    def assert_copy_stopped_and_asked_again(self, session, scratch, big):
        """The copy stopped ("^C"), its half work file gone, the not-found path and the
        prompt again; Enter then ends the program with status 0, the data file as it was."""
        self.wait_question(session, NAME_PROMPT)
        self.assertIn("^C", session.screen.text())
        self.assertIn("　　　VELKARAファイル名BIG.MBYが見つかりません。", session.screen.text())
        session.send("<enter>")
        self.assertEqual(session.wait_exit(timeout=120), 0, session.stderr_text())
        self.assertNotIn(KEY_WAIT, session.screen.text())
        self.assert_terminal_restored(session)
        self.assertEqual(scratch.names(), ["4934.MBY", "BIG.MBY", "DXFHEAD.TXT"])
        self.assertEqual(scratch.read("BIG.MBY"), big)

    def test_ctrl_c_stops_the_copy_and_the_job_goes_on(self):
        """Ctrl+C while the data file is copied stops that copy alone: its half work file
        is removed, so the job takes the not-found path and asks again; the program is not
        ended, and the data file is untouched."""
        scratch, session = self.copy_with_ctrl_c()
        self.assert_copy_stopped_and_asked_again(session, scratch, scratch.read("BIG.MBY"))


def build_euc_jp_locale(directory):
    """ja_JP.EUC-JP compiled into `directory`; False when it cannot be made here."""
    if shutil.which("localedef") is None or not os.path.exists("/usr/share/i18n/locales/ja_JP"):
        return False
    subprocess.run(["localedef", "-i", "ja_JP", "-f", "EUC-JP",
                    os.path.join(directory, "ja_JP.EUC-JP")], capture_output=True, timeout=120)
    return os.path.isdir(os.path.join(directory, "ja_JP.EUC-JP"))


class EucJpTerminal(ProgramOnTerminal):
    @classmethod
    def setUpClass(cls):
        cls.locales = tempfile.TemporaryDirectory()
        if not build_euc_jp_locale(cls.locales.name):
            cls.locales.cleanup()
            raise unittest.SkipTest("no ja_JP EUC-JP locale can be built here")

    @classmethod
    def tearDownClass(cls):
        cls.locales.cleanup()

    def test_japanese_is_shown_and_a_kanji_name_typed(self):
        scratch = Scratch("DXFHEAD.TXT")
        self.addCleanup(scratch.__exit__, None, None, None)
        scratch.write("地図.MBY", (EXAMPLES / "4934.MBY").read_bytes())
        env = {"LANG": "ja_JP.EUC-JP", "LC_ALL": "ja_JP.EUC-JP", "LOCPATH": self.locales.name}
        session = Session([str(BINARY)], cwd=scratch.path, env=env, encoding="euc_jp")
        self.addCleanup(session.close)
        row = self.wait_question(session, NAME_PROMPT)
        self.assertEqual(screen_rows(session, 1, len(BANNER)), BANNER)
        self.assertNotIn("\ufffd", session.screen.text())
        session.send("地図.mby<enter>")
        row = self.wait_question(session, CONFIRM_PROMPT)
        self.assertEqual(screen_rows(session, row - 3, row - 2),
                         ["　　　VELKARAファイル名　　＝地図.MBY",
                          "　　　変換テキストファイル名＝地図.DXF"])
        session.send("y<enter>")
        self.assert_ended_by_itself(session)
        self.assertIn("            地図.DXF が作られました", session.screen.text())
        self.assertTrue(scratch.read("地図.DXF").endswith(TRAILER))


class AutowrapAsFound(unittest.TestCase):
    """The terminal is asked for its autowrap at start-up and gets it back at the end; the
    answer never reaches the keys."""

    def run_driver(self, autowrap, answers):
        def prepare(screen):
            screen.autowrap = autowrap
            screen.answers = answers
        session = Session([driver_path()], prepare=prepare)
        self.addCleanup(session.close)
        session.send("ab")  # typed before the terminal's answer arrives
        session.expect_text("コマンド＝ab")
        session.send("<enter>")
        session.expect_text("answer=[ab]")
        self.assertFalse(session.screen.autowrap)  # the program's own mode meanwhile
        session.send("<enter>")
        self.assertEqual(session.wait_exit(), 0)
        self.assertEqual(session.stty_after(), session.stty_before)
        self.assertEqual(session.screen.queries, ["DECRQM 7", "DA1"])
        return session.screen

    def test_autowrap_given_back_as_found(self):
        # (autowrap found, the terminal answers, autowrap after the end): a terminal
        # that does not answer is taken to have had it on.
        for found, answers, after in ((False, True, False), (True, True, True),
                                      (False, False, True)):
            with self.subTest(found=found, answers=answers):
                screen = self.run_driver(found, answers)
                self.assertEqual(screen.autowrap, after)
                self.assertEqual((screen.top, screen.bottom), (0, screen.rows - 1))
                self.assertEqual(screen.unknown, [])

    def test_banner_drawn_before_the_answers_which_are_taken_when_they_come(self):
        # The converter on a terminal that has not answered yet: the banner and the
        # question are there without any answer; the answers, when they come among typed
        # keys, are taken out of them and the autowrap they give is handed back.
        def prepare(screen):
            screen.autowrap = False
            screen.answers = False  # the answers are sent below, after the question
        with Scratch() as scratch:
            session = Session([str(BINARY)], cwd=scratch.path, prepare=prepare)
            self.addCleanup(session.close)
            session.expect_text(NAME_PROMPT)
            self.assertIn(BANNER[1], session.screen.text())
            self.assertEqual(session.screen.queries, ["DECRQM 7", "DA1"])
            os.write(session.master, b"a\x1b[?7;2$yb\x1b[?1;2c")
            session.expect_text(NAME_PROMPT + "ab")
            session.send("<c-u><enter>")  # the empty answer ends the program
            self.assertEqual(session.wait_exit(), 0)
            self.assertFalse(session.screen.autowrap)
            self.assertEqual(session.screen.unknown, [])
            self.assertEqual(session.stty_after(), session.stty_before)


if __name__ == "__main__":
    unittest.main()
