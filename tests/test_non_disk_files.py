#!/usr/bin/python3
"""FIFOs, sockets and devices where the job expects its disk files: the program never waits
on one and never copies one without end; it answers and goes the dialogue's way. A copy
whose reads fail leaves no work file."""
import errno
import os
import resource
import signal
import stat
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import dialogue_texts as texts  # noqa: E402
from plenta_run import CRLF, Scratch, lines, sjis  # noqa: E402
from test_dialogue_e2e import (BANNER, COPIED, asked, completed, confirmation, ended)  # noqa: E402

NOT_REGULAR = lines("通常のファイルではありません")

# A run that hung on a FIFO would never end: it is stopped and fails the test.
HANG = 30
# A device copied without end would fill the disk: the run may not write more than this.
RUNAWAY = 8 * 1024 * 1024


def limit_file_size():
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (RUNAWAY, RUNAWAY))


def not_found_again(input_name: str) -> bytes:
    """The end of the not-found report, then the prompt again, answered by Enter."""
    return (sjis("　　　VELKARAファイル名") + sjis(input_name) + sjis("が見つかりません。") + CRLF
            + lines("　　　再入力してください") + ended())


def read_fails_with_eio(path: str) -> bool:
    try:
        if not stat.S_ISREG(os.stat(path).st_mode):
            return False
        with open(path, "rb", buffering=0) as f:
            f.read(16)
    except OSError as e:
        return e.errno == errno.EIO
    return False


def place(scratch: Scratch, name: str, kind: str) -> None:
    """Puts a FIFO, or a symbolic link to a device, where the file `name` was."""
    path = scratch.path / name
    if path.exists() or path.is_symlink():
        path.unlink()
    if kind == "fifo":
        os.mkfifo(path)
    else:
        os.symlink(kind, path)


class NonDiskFileTest(unittest.TestCase):
    def run_job(self, scratch: Scratch, answer: bytes) -> bytes:
        return scratch.run(answer + b"\r\ny\r\n\r\n", preexec_fn=limit_file_size, timeout=HANG)

    def assert_nothing_grew(self, scratch: Scratch, largest: int) -> None:
        for path in scratch.path.iterdir():
            if path.is_file() and not path.is_symlink():
                self.assertLessEqual(path.stat().st_size, largest, path.name)

    def assert_still_there(self, scratch: Scratch, name: str, kind: str) -> None:
        path = scratch.path / name
        if kind == "fifo":
            self.assertTrue(stat.S_ISFIFO(path.lstat().st_mode), name)
        else:
            self.assertEqual(os.readlink(path), kind)

    def test_data_file_that_is_no_file_is_not_found(self):
        # COPY refuses it; without a work file the job reports the data file as not found.
        for kind in ("fifo", "/dev/zero", "/dev/urandom"):
            with self.subTest(kind=kind), Scratch("4934.MBY", "DXFHEAD.TXT") as scratch:
                place(scratch, "4934.MBY", kind)
                out = self.run_job(scratch, b"4934.mby")
                self.assertTrue(out.startswith(BANNER + asked(b"4934.mby")
                                               + confirmation("4934.MBY", "4934.DXF", b"y") + NOT_REGULAR))
                self.assertTrue(out.endswith(not_found_again("4934.MBY")))
                self.assertNotIn("SAGYO.MBY", scratch.names())
                self.assert_still_there(scratch, "4934.MBY", kind)
                self.assert_nothing_grew(scratch, len(scratch.read("DXFHEAD.TXT")))

    def test_work_file_that_is_no_file(self):
        # The answer names the work file itself: its copy is refused and its opening is
        # "not found" (53), so the dialogue asks again.
        with Scratch("4934.MBY", "DXFHEAD.TXT") as scratch:
            place(scratch, "SAGYO.MBY", "fifo")
            out = self.run_job(scratch, b"sagyo.mby")
            self.assertTrue(out.startswith(BANNER + asked(b"sagyo.mby")
                                           + confirmation("SAGYO.MBY", "SAGYO.DXF", b"y") + NOT_REGULAR))
            self.assertTrue(out.endswith(not_found_again("SAGYO.MBY")))
            self.assert_still_there(scratch, "SAGYO.MBY", "fifo")
        # A FIFO left where an earlier job's work file was: the job answers.
        with Scratch("4934.MBY", "DXFHEAD.TXT") as scratch:
            place(scratch, "SAGYO.MBY", "fifo")
            self.run_job(scratch, b"4934.mby")
            self.assert_nothing_grew(scratch, 200000)

    def test_output_name_that_is_no_file(self):
        # A FIFO of the output name is answered at once, before anything is copied, and
        # the name is asked again.
        with Scratch("4934.MBY", "DXFHEAD.TXT") as scratch:
            place(scratch, "4934.DXF", "fifo")
            out = self.run_job(scratch, b"4934.mby")
            self.assertEqual(out, BANNER + asked(b"4934.mby") + confirmation("4934.MBY", "4934.DXF", b"y")
                             + b"\x07\x07" + lines("", texts.OUTPUT_NOT_A_FILE.format("4934.DXF"),
                                                  texts.REMOVE_OUTPUT.format("4934.DXF"))
                             + ended())
            self.assert_still_there(scratch, "4934.DXF", "fifo")
            self.assertEqual(scratch.names(), ["4934.DXF", "4934.MBY", "DXFHEAD.TXT"])
        # A link to a device is never written through: the drawing takes its name.
        with Scratch("4934.MBY", "DXFHEAD.TXT") as scratch:
            place(scratch, "4934.DXF", "/dev/null")
            out = self.run_job(scratch, b"4934.mby")
            self.assertIn(COPIED + COPIED, out)
            self.assertIn(completed("4934.DXF"), out)
            self.assertFalse((scratch.path / "4934.DXF").is_symlink())
            self.assertTrue(scratch.read("4934.DXF").endswith(b"EOF\r\n"))

    def test_template_that_is_no_file_neither_waits_nor_runs_away(self):
        for kind in ("fifo", "/dev/zero"):
            with self.subTest(kind=kind), Scratch("4934.MBY", "DXFHEAD.TXT") as scratch:
                place(scratch, "DXFHEAD.TXT", kind)
                out = self.run_job(scratch, b"4934.mby")
                self.assertTrue(out.startswith(BANNER + asked(b"4934.mby")
                                               + confirmation("4934.MBY", "4934.DXF", b"y")))
                self.assertNotIn(COPIED + COPIED, out)  # the template is never copied
                self.assert_still_there(scratch, "DXFHEAD.TXT", kind)
                self.assert_nothing_grew(scratch, 200000)

    @unittest.skipUnless(read_fails_with_eio("/proc/self/mem"), "no regular file here fails its reads")
    def test_data_file_whose_read_fails_leaves_no_work_file(self):
        # /proc/self/mem is a regular file whose first read fails with EIO: the copy stops
        # after creating the work file, removes it, and the job finds no work file.
        with Scratch("DXFHEAD.TXT") as scratch:
            os.symlink("/proc/self/mem", scratch.path / "4934.MBY")
            out = self.run_job(scratch, b"4934.mby")
            self.assertTrue(out.startswith(BANNER + asked(b"4934.mby")
                                           + confirmation("4934.MBY", "4934.DXF", b"y")
                                           + lines("ファイルが読めません")))
            self.assertTrue(out.endswith(not_found_again("4934.MBY")))
            self.assertNotIn("SAGYO.MBY", scratch.names())

    @unittest.skipIf(os.geteuid() == 0, "root reads a file whatever its mode")
    def test_data_file_without_read_permission(self):
        with Scratch("4934.MBY", "DXFHEAD.TXT") as scratch:
            (scratch.path / "4934.MBY").chmod(0)
            out = self.run_job(scratch, b"4934.mby")
            self.assertTrue(out.startswith(BANNER + asked(b"4934.mby")
                                           + confirmation("4934.MBY", "4934.DXF", b"y")
                                           + lines("アクセスできません")))
            self.assertTrue(out.endswith(not_found_again("4934.MBY")))


if __name__ == "__main__":
    unittest.main()
