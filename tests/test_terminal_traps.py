"""The traps on a real terminal: the STOP key, the pause, the fatal report's key wait, the
break and the hand-over around a command."""

import os
import signal
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from terminal_session import Session, driver_path  # noqa: E402

PROMPT = "コマンド＝"
STOP_LINES = "STOPキーが押されました。\n処理を中断します"
KEY_WAIT = "何かキーを押してください"


class TrapsOnTheTerminal(unittest.TestCase):
    def setUp(self):
        self.session = Session([driver_path()])
        self.addCleanup(self.session.close)
        self.session.expect_text(PROMPT)
        directory = tempfile.TemporaryDirectory()
        self.addCleanup(directory.cleanup)
        self.flag = os.path.join(directory.name, "flag")

    def end_normally(self, **wait):
        self.assertEqual(self.session.wait_exit(**wait), 0)
        self.assertEqual(self.session.stty_after(), self.session.stty_before)
        self.assertTrue(self.session.screen.modes_as_found())

    def start_loop(self):
        self.session.send("loop %s<enter>" % self.flag)
        self.session.expect_text("looping")

    def release_loop(self):
        open(self.flag, "w").close()

    def test_stop_during_a_question_acts_after_enter(self):
        # The byte after the STOP key shows once the STOP key has been read.
        self.session.send("ab<c-\\>c")
        self.session.expect_line(2, PROMPT + "abc")
        self.assertNotIn("STOP", self.session.screen.text())
        self.session.send("<enter>")
        self.session.expect_text(PROMPT + "abc\n" + STOP_LINES)
        self.end_normally()
        self.assertNotIn("answer=", self.session.screen.text())

    def test_two_stop_presses_run_the_handler_once(self):
        self.session.send("<c-\\><c-\\>x")
        self.session.expect_line(2, PROMPT + "x")
        self.session.send("<enter>")
        self.end_normally()
        self.assertEqual(self.session.screen.text().count("STOPキー"), 1)

    def test_stop_is_taken_at_a_polling_point(self):
        self.start_loop()
        self.session.send("<c-\\>")
        self.session.expect_text("looping\n" + STOP_LINES)
        self.end_normally()
        self.assertNotIn("loop done", self.session.screen.text())

    def test_sigquit_is_a_stop_press(self):
        self.session.signal(signal.SIGQUIT)
        self.session.send("x")
        self.session.expect_line(2, PROMPT + "x")
        self.assertNotIn("STOP", self.session.screen.text())
        self.session.send("<enter>")
        self.session.expect_text(STOP_LINES)
        self.end_normally()

    def test_failure_in_the_error_handler_gets_the_report_and_the_key_wait(self):
        self.session.send("err 53<enter>")
        self.session.expect_text(KEY_WAIT)
        screen = self.session.screen
        self.assertEqual(screen.line(3), "handler code= 53")
        self.assertEqual(screen.line(4), "")
        self.assertEqual(screen.line(5), "ファイルが見つかりません(ERR=53)")
        self.assertRegex(screen.line(6),
                         r"^line=\[No line number\]  module=PLENTA   at address [0-9A-F]{4}:[0-9A-F]{4}$")
        self.assertEqual(screen.line(7), "")
        self.assertEqual(screen.line(8), KEY_WAIT)
        self.assertGreaterEqual(screen.bells, 1)  # the handler's beep
        self.assertIsNone(self.session.proc.poll())  # waiting for the key
        self.end_normally(keep_pressing="q")

    def test_error_handler_restarts_the_dialogue(self):
        self.session.send("err 61<enter>")
        self.session.expect_text("handler code= 61\nrestart\n" + PROMPT)
        self.session.send("again<enter>")
        self.session.expect_text("answer=[again]")
        self.session.send("<enter>")
        self.end_normally()

    def test_break_at_a_question(self):
        self.session.send("ab<c-c>")
        self.session.expect_text(PROMPT + "ab*Break*\n" + KEY_WAIT)
        self.end_normally(keep_pressing="q")

    def test_pause_in_a_question_and_the_cursor_keys(self):
        # Ctrl+S pauses; the left arrow leaves the pause in place; "x" ends it and is
        # discarded, so the answer stays "ab".
        self.session.send("ab<c-s><left>x<enter>")
        self.session.expect_text("answer=[ab]")
        self.session.send("<enter>")
        self.end_normally()

    def test_keys_typed_while_no_question_is_open_wait_for_the_next(self):
        self.start_loop()
        self.session.send("ab")
        self.release_loop()
        self.session.expect_text("loop done\n" + PROMPT + "ab")
        self.session.send("<enter>")
        self.session.expect_text("answer=[ab]")
        self.session.send("<enter>")
        self.end_normally()

    def test_ctrl_c_typed_while_no_question_is_open_breaks_at_the_next(self):
        self.start_loop()
        self.session.send("<c-c>")
        self.release_loop()
        self.session.expect_text("loop done\n" + PROMPT + "*Break*\n" + KEY_WAIT)
        self.end_normally(keep_pressing="q")

    def test_pause_while_no_question_is_open(self):
        self.start_loop()
        self.session.send("<c-s>")
        self.release_loop()
        self.session.send("z")  # ends the pause, discarded
        self.session.expect_text("loop done")
        self.session.send("k<enter>")
        self.session.expect_text("answer=[k]")
        self.session.send("<enter>")
        self.end_normally()

    def test_command_hand_over(self):
        self.session.send("cmd<enter>")
        self.session.expect_text("cmd\ncommand output\n" + PROMPT)
        self.session.expect_cursor_waiting()
        screen = self.session.screen
        self.assertEqual((screen.top, screen.bottom), (0, 23))  # taken over again
        self.session.send("x<enter>")
        self.session.expect_text("answer=[x]")
        self.session.send("<enter>")
        self.end_normally()


class StopWithRedirectedInput(unittest.TestCase):
    def test_sigquit_stops_a_program_reading_a_file(self):
        with tempfile.TemporaryDirectory() as directory:
            flag = os.path.join(directory, "flag")
            answers = os.path.join(directory, "answers")
            with open(answers, "w") as f:
                f.write("loop %s\n" % flag)
            with open(answers) as stdin:
                session = Session([driver_path()], stdin=stdin)
                self.addCleanup(session.close)
                session.expect_text("looping")
                session.signal(signal.SIGQUIT)
                session.expect_text(STOP_LINES)
                self.assertEqual(session.wait_exit(), 0)
                self.assertEqual(session.stty_after(), session.stty_before)


if __name__ == "__main__":
    unittest.main()
