#!/usr/bin/python3
"""The whole program on redirected standard streams under the signals that are no ending
the user meant: a file-size limit (SIGXFSZ) is a full disk, and a standard output whose
reader has gone (SIGPIPE) does not stop the job."""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from plenta_run import BINARY, EXAMPLES, Scratch, lines  # noqa: E402
from test_dialogue_e2e import (BANNER, BEL, COPIED, CONVERSION_SCREEN, CRLF,  # noqa: E402
                               ENDING, EXTENT_SCREEN, asked, confirmation)
from test_program_terminal import repeated_sample  # noqa: E402

FULL_DISK = lines("　　　ディスク容量がたりません。", "　　　変換には普通500kbくらいの空きが必要です。")


def reference_drawing(data):
    with Scratch("DXFHEAD.TXT") as scratch:
        scratch.write("4934.MBY", data)
        scratch.run(b"4934.mby\r\ny\r\n")
        return scratch.read("4934.DXF")


class FileSizeLimit(unittest.TestCase):
    def test_limit_reached_while_writing_the_drawing_is_a_full_disk(self):
        # Sizes past the work file's copy (the sample's 35 727 bytes) and before the end
        # of the drawing (142 828 bytes), inside and on a 512-byte block.
        drawing = reference_drawing((EXAMPLES / "4934.MBY").read_bytes())
        for limit in (36000, 51200, 100001):
            with self.subTest(limit=limit), Scratch("4934.MBY", "DXFHEAD.TXT") as scratch:
                # prlimit as a user would run it: SIGXFSZ has its default action.
                done = subprocess.run(["prlimit", "--fsize=%d" % limit, str(BINARY)],
                                      cwd=scratch.path, input=b"4934.mby\r\ny\r\n\r\n",
                                      capture_output=True, timeout=60)
                self.assertEqual(done.returncode, 0, done.stderr)
                head = (BANNER + asked(b"4934.mby") + confirmation("4934.MBY", "4934.DXF", b"y")
                        + COPIED + COPIED + EXTENT_SCREEN + b"ooo" + CRLF + CONVERSION_SCREEN)
                self.assertTrue(done.stdout.startswith(head))
                marks, rest = done.stdout[len(head):].split(BEL + BEL, 1)
                self.assertRegex(marks, rb"^o*$")
                self.assertEqual(rest, FULL_DISK + asked(b"") + ENDING)
                kept = scratch.read("4934.DXF")
                self.assertEqual(len(kept), limit)
                self.assertEqual(kept, drawing[:limit])


    def test_limit_reached_far_into_a_long_pass(self):
        # The disk fills at a block far into the conversion pass: the marks made before
        # that block's write and not one more, then the disk-full lines; the bytes kept
        # are the drawing's first.
        data = repeated_sample(6)
        with Scratch("DXFHEAD.TXT") as scratch:
            scratch.write("4934.MBY", data)
            whole = scratch.run(b"4934.mby\r\ny\r\n")
            drawing = scratch.read("4934.DXF")
        head = whole[:whole.index(CONVERSION_SCREEN) + len(CONVERSION_SCREEN)]
        for limit, marks in ((214122, 18), (262144, 22), (300001, 26), (409600, 35),
                             (500000, 43), (650001, 56), (750000, 65), (830000, 72)):
            with self.subTest(limit=limit), Scratch("DXFHEAD.TXT") as scratch:
                scratch.write("4934.MBY", data)
                done = subprocess.run(["prlimit", "--fsize=%d" % limit, str(BINARY)],
                                      cwd=scratch.path, input=b"4934.mby\r\ny\r\n\r\n",
                                      capture_output=True, timeout=60)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stdout, head + b"o" * marks + BEL + BEL + FULL_DISK
                                 + asked(b"") + ENDING)
                self.assertEqual(scratch.read("4934.DXF"), drawing[:limit])


class ClosedStandardOutput(unittest.TestCase):
    DATA = repeated_sample(100)  # a job of some seconds' output

    def check_job_done(self, scratch):
        self.assertEqual(scratch.names(), ["4934.DXF", "4934.MBY", "DXFHEAD.TXT"])
        self.assertEqual(scratch.read("4934.DXF"), self.drawing)

    @classmethod
    def setUpClass(cls):
        cls.drawing = reference_drawing(cls.DATA)

    def test_output_read_by_head_then_closed(self):
        # plenta < answers | head -c 100
        with Scratch("DXFHEAD.TXT") as scratch:
            scratch.write("4934.MBY", self.DATA)
            answers = tempfile.TemporaryFile()
            self.addCleanup(answers.close)
            answers.write(b"4934.mby\r\ny\r\n")
            answers.seek(0)
            plenta = subprocess.Popen([str(BINARY)], cwd=scratch.path, stdin=answers,
                                      stdout=subprocess.PIPE)
            head = subprocess.Popen(["head", "-c", "100"], stdin=plenta.stdout,
                                    stdout=subprocess.PIPE)
            plenta.stdout.close()
            shown, _ = head.communicate(timeout=60)
            self.assertEqual(plenta.wait(timeout=120), 0)
            self.assertEqual(shown, BANNER[:100])
            self.check_job_done(scratch)

    def test_output_with_no_reader_at_all(self):
        with Scratch("DXFHEAD.TXT") as scratch:
            scratch.write("4934.MBY", self.DATA)
            reading, writing = os.pipe()
            os.close(reading)
            try:
                done = subprocess.run([str(BINARY)], cwd=scratch.path, input=b"4934.mby\r\ny\r\n",
                                      stdout=writing, stderr=subprocess.PIPE, timeout=120)
            finally:
                os.close(writing)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(done.stderr, b"")
            self.check_job_done(scratch)


if __name__ == "__main__":
    unittest.main()
