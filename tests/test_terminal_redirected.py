"""The console with redirected standard streams: Shift_JIS bytes with CR LF and nothing
else, answers from LF-only or CR LF text, and no key wait."""

import os
import select
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from terminal_session import TIMEOUT, driver_path, keys, stty_settings  # noqa: E402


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


if __name__ == "__main__":
    unittest.main()
