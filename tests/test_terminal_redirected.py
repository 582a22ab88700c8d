"""The console with redirected standard streams: Shift_JIS bytes with CR LF and nothing
else, answers from LF-only or CR LF text, and no key wait."""

import os
import select
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from terminal_session import TIMEOUT, Session, driver_path, keys, stty_settings  # noqa: E402


def sjis(text):
    return text.encode("cp932")


PROMPT = sjis("コマンド＝")
HEAD = b"console driver\r\n"


def run(stdin_bytes):
    done = subprocess.run([driver_path()], input=stdin_bytes, capture_output=True,
                          timeout=TIMEOUT)
    return done.returncode, done.stdout


class RedirectedStreams(unittest.TestCase):
    def test_lf_and_cr_lf_answers_give_the_same_bytes(self):
        expected = (HEAD + PROMPT + b"hello\r\nanswer=[hello]\r\n" +
                    PROMPT + sjis("漢字") + b"\r\nanswer=[" + sjis("漢字") + b"]\r\n" +
                    PROMPT + b"\r\n" + sjis("おわり") + b"\r\n")
        for name, text in (("LF", b"hello\n%s\n\n"), ("CR LF", b"hello\r\n%s\r\n\r\n"),
                           ("CR", b"hello\r%s\r\r")):
            with self.subTest(name):
                status, output = run(text % sjis("漢字"))
                self.assertEqual(status, 0)
                self.assertEqual(output, expected)
                self.assertNotIn(b"\x1b", output)

    def test_end_of_input_raises_62(self):
        # The answer cut off by the end is never accepted, so it is not written; the
        # handler's line goes on after the prompt.
        status, output = run(b"abc")
        self.assertEqual(status, 0)
        self.assertEqual(output, HEAD + PROMPT + b"\x07handler code= 62 \r\n")

    def test_fatal_report_without_key_wait(self):
        status, output = run(b"err 53\n")
        self.assertEqual(status, 0)
        lines = output.split(b"\r\n")
        self.assertEqual(lines[:6], [
            b"console driver", PROMPT + b"err 53", b"\x07handler code= 53 ", b"",
            sjis("ファイルが見つかりません(ERR=53)"), lines[5]])
        self.assertRegex(lines[5], rb"^line=\[No line number\]  module=PLENTA   at address "
                                   rb"[0-9A-F]{4}:[0-9A-F]{4}$")
        self.assertEqual(lines[6:], [b""])  # the output ends with the report's line end
        self.assertNotIn(sjis("何かキーを押してください"), output)

    def test_keyboard_with_redirected_output_has_no_key_wait(self):
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        before = stty_settings(slave)
        proc = subprocess.Popen([driver_path()], stdin=slave, stdout=subprocess.PIPE,
                                env=dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8"))
        self.addCleanup(proc.kill)
        # The program's keyboard is in raw mode once it asks; the answer then is typed.
        deadline = time.monotonic() + TIMEOUT
        while stty_settings(slave) == before:
            self.assertLess(time.monotonic(), deadline, "the keyboard never went raw")
            select.select([], [], [], 0.01)
        os.write(master, keys("err 53<enter>"))
        output, _ = proc.communicate(timeout=TIMEOUT)
        self.assertEqual(proc.returncode, 0)
        self.assertIn(sjis("ファイルが見つかりません(ERR=53)"), output)
        self.assertNotIn(sjis("何かキーを押してください"), output)
        self.assertEqual(stty_settings(slave), before)


class KeyboardWithRedirectedOutput(unittest.TestCase):
    """Keys typed at a terminal while the output goes to a file: the question is echoed on
    the keyboard's terminal, and the file gets what any redirected output gets."""

    SCREEN_PROMPT = "コマンド＝"  # ten columns

    def start(self, argv, cols=80):
        output = tempfile.TemporaryFile()
        self.addCleanup(output.close)
        session = Session(argv, cols=cols, stdout=output)
        self.addCleanup(session.close)
        return session, output

    def expect_echo(self, session, row, text, column):
        session.expect(lambda screen: screen.line(row) == text and screen.cursor() == (row, column),
                       "row %d = %r, the cursor in column %d" % (row, text, column))

    def assert_terminal_as_found(self, session):
        self.assertEqual(session.stty_after(), session.stty_before)
        self.assertTrue(session.screen.modes_as_found())
        self.assertEqual(session.screen.unknown, [])

    def test_answer_is_echoed_while_the_file_gets_the_transcript(self):
        # The standard input open for reading and writing (as a shell opens the terminal),
        # and open for reading only (the echo then opens the terminal by its name).
        for name, argv in (("read-write", [driver_path()]),
                           ("read-only", ["/bin/sh", "-c", 'exec "$0" 0</dev/tty', driver_path()])):
            with self.subTest(name):
                session, output = self.start(argv)
                prompt = self.SCREEN_PROMPT
                self.expect_echo(session, 1, prompt, 11)
                session.send("abc")
                self.expect_echo(session, 1, prompt + "abc", 14)
                session.send("<left><left>X")
                self.expect_echo(session, 1, prompt + "aXc", 13)
                session.send("<home><ins>漢")
                self.expect_echo(session, 1, prompt + "漢aXc", 13)
                session.send("<end><bs><enter>")
                self.expect_echo(session, 2, prompt, 11)  # the next question's row
                self.assertEqual(session.screen.line(1), prompt + "漢aX")
                session.send("<enter>")
                self.assertEqual(session.wait_exit(), 0)
                self.assertEqual(session.screen.line(2), prompt)
                self.assertEqual(session.screen.cursor(), (3, 1))
                self.assertEqual(session.screen.text(), prompt + "漢aX\n" + prompt)
                output.seek(0)
                self.assertEqual(output.read(),
                                 HEAD + PROMPT + sjis("漢aX") + b"\r\nanswer=[" + sjis("漢aX") +
                                 b"]\r\n" + PROMPT + b"\r\n" + sjis("おわり") + b"\r\n")
                self.assert_terminal_as_found(session)

    def test_long_answer_keeps_the_cursor_on_a_narrow_row(self):
        session, output = self.start([driver_path()], cols=30)
        prompt = self.SCREEN_PROMPT
        self.expect_echo(session, 1, prompt, 11)
        session.send("x" * 40)
        # 29 columns of room: the prompt has gone off the left, the cursor is in column 29.
        self.expect_echo(session, 1, "x" * 28, 29)
        session.send("<home>")
        self.expect_echo(session, 1, prompt + "x" * 19, 11)
        session.send("<enter><enter>")
        self.assertEqual(session.wait_exit(), 0)
        self.assertEqual(session.screen.text(), "x" * 28 + "\n" + prompt)
        output.seek(0)
        self.assertIn(PROMPT + b"x" * 40 + b"\r\nanswer=[" + b"x" * 40 + b"]\r\n", output.read())
        self.assert_terminal_as_found(session)


if __name__ == "__main__":
    unittest.main()
