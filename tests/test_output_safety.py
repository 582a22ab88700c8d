#!/usr/bin/python3
"""A job writes only the drawing it made: never through a link at the output name, never
over its data file, never on top of another job's drawing of the same file, and never
reports made a drawing that a failed template copy or a vanished directory left nowhere."""
import fcntl
import os
import pwd
import shutil
import signal
import stat
import struct
import subprocess
import sys
import types
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import dialogue_texts as texts  # noqa: E402
from plenta_run import BINARY, CRLF, EXAMPLES, Scratch, lines, sjis  # noqa: E402
from test_dialogue_e2e import (BANNER, BEL, COPIED, CANNOT_CREATE, NOT_FOUND, SAMPLE_MARKS, as_nobody,  # noqa: E402
                               asked, completed, confirmation, ended, passes)
from test_two_jobs import BIG_LINES, BlockedJob, data_file, finish, read_until  # noqa: E402

WAITING_FOR_WORK_FILE = lines(texts.WAITING_FOR_WORK_FILE)
NOT_COPIED = BEL + BEL + lines("", *texts.TEMPLATE_NOT_COPIED) + ended()
EARLIER = b"an earlier drawing\r\n"


def made(input_name="4934.MBY", output_name="4934.DXF", answer=b"4934.mby") -> bytes:
    """The whole transcript of the sample's job when nothing is in its way."""
    return (BANNER + asked(answer) + confirmation(input_name, output_name, b"y")
            + COPIED + COPIED + passes(*SAMPLE_MARKS) + completed(output_name))


def refused(why: list, answer=b"4934.mby", input_name="4934.MBY", output_name="4934.DXF") -> bytes:
    return (BANNER + asked(answer) + confirmation(input_name, output_name, b"y")
            + BEL + BEL + lines("", *why) + ended())


def sample_drawing() -> bytes:
    with Scratch("4934.MBY", "DXFHEAD.TXT") as scratch:
        scratch.run(b"4934.mby\r\ny\r\n")
        return scratch.read("4934.DXF")


def waiting_for_output(name: str) -> bytes:
    return lines(texts.WAITING_FOR_OUTPUT.format(name))


def held(path) -> int:
    """A descriptor of `path` holding it as another program's job would: a write lock,
    which only a program that may write the file can take."""
    fd = os.open(path, os.O_RDWR | os.O_CREAT, 0o644)
    write_lock(fd)
    return fd


def write_lock(fd: int) -> None:
    """The lock of the open file (not of the process, so that another open of the file
    by this test keeps it), the whole file, never waiting."""
    fcntl.fcntl(fd, fcntl.F_OFD_SETLK, struct.pack("hhqqi4x", fcntl.F_WRLCK, os.SEEK_SET, 0, 0, 0))


class LinkAtTheOutputNameTest(unittest.TestCase):
    """A link of the output name is replaced by the job's own file; what it led to is
    left as it was. A link to the data file is refused."""

    def test_links_are_replaced_and_never_written_through(self):
        drawing = sample_drawing()
        template = (EXAMPLES / "DXFHEAD.TXT").read_bytes()

        def symbolic(scratch, target):
            os.symlink(target, scratch.path / "4934.DXF")

        def hard(scratch, target):
            os.link(scratch.path / target, scratch.path / "4934.DXF")

        # How the link is made, what it leads to (relative to the scratch directory),
        # and that target's bytes before and after (None: nothing there, and nothing made).
        cases = [
            ("symbolic", symbolic, "v/notes.txt", b"my notes\r\n"),
            ("hard", hard, "v/notes.txt", b"my notes\r\n"),
            ("dangling", symbolic, "v/none.txt", None),
            ("device", symbolic, "/dev/null", None),
            ("symbolic to the template", symbolic, "DXFHEAD.TXT", template),
            ("hard to the template", hard, "DXFHEAD.TXT", template),
        ]
        for name, link, target, before in cases:
            with self.subTest(link=name), Scratch("4934.MBY", "DXFHEAD.TXT") as scratch:
                (scratch.path / "v").mkdir()
                if before is not None and target.startswith("v/"):
                    scratch.write(target, before)
                link(scratch, target if target.startswith("/") or link is hard else
                     os.path.relpath(scratch.path / target, scratch.path))
                out = scratch.run(b"4934.mby\r\ny\r\n")
                self.assertEqual(out, made())
                output = scratch.path / "4934.DXF"
                self.assertFalse(output.is_symlink())
                self.assertEqual(output.stat().st_nlink, 1)
                self.assertEqual(scratch.read("4934.DXF"), drawing)
                if target.startswith("v/"):
                    self.assertEqual((scratch.path / target).exists(), before is not None)
                    if before is not None:
                        self.assertEqual(scratch.read(target), before)
                if target == "DXFHEAD.TXT":
                    self.assertEqual(scratch.read("DXFHEAD.TXT"), template)
                self.assertNotIn("SAGYO.MBY", scratch.names())

    def test_output_that_is_the_data_file_is_refused(self):
        # Under two spellings: a link of the output name to the data file (symbolic or
        # hard), and an answer whose output name is the data file's own name.
        for kind in ("symbolic", "hard"):
            with self.subTest(link=kind), Scratch("4934.MBY", "DXFHEAD.TXT") as scratch:
                data = scratch.read("4934.MBY")
                if kind == "symbolic":
                    os.symlink("4934.MBY", scratch.path / "4934.DXF")
                else:
                    os.link(scratch.path / "4934.MBY", scratch.path / "4934.DXF")
                before = sorted(scratch.names())
                self.assertEqual(scratch.run(b"4934.mby\r\ny\r\n\r\n"), refused(texts.OUTPUT_IS_DATA))
                self.assertEqual(scratch.read("4934.MBY"), data)
                self.assertEqual(scratch.names(), before)
        with Scratch("4934.MBY", "DXFHEAD.TXT") as scratch:
            data = scratch.read("4934.MBY")
            (scratch.path / "A.MBY").mkdir()
            scratch.write("A.MBY/B.DXF", data)
            out = scratch.run(b"a.mby\\b.dxf\r\ny\r\n\r\n")
            self.assertEqual(out, refused(texts.OUTPUT_IS_DATA, b"a.mby\\b.dxf", "A.MBY\\B.DXF", "A.MBY\\B.DXF"))
            self.assertEqual(scratch.read("A.MBY/B.DXF"), data)
            self.assertEqual(scratch.names(), ["4934.MBY", "A.MBY", "DXFHEAD.TXT"])

    def test_directory_of_the_output_name_is_answered_at_once(self):
        with Scratch("4934.MBY", "DXFHEAD.TXT") as scratch:
            (scratch.path / "4934.DXF").mkdir()
            self.assertEqual(scratch.run(b"4934.mby\r\ny\r\n\r\n"),
                             refused([texts.OUTPUT_IS_DIRECTORY.format("4934.DXF"),
                                      texts.REMOVE_OUTPUT.format("4934.DXF")]))
            self.assertEqual(scratch.names(), ["4934.DXF", "4934.MBY", "DXFHEAD.TXT"])


class FailedTemplateCopyTest(unittest.TestCase):
    """A template copy that failed is a failed job: nothing appended, the earlier drawing
    as it was, no work file left, the name asked again."""

    def test_template_removed_while_the_job_waits_for_the_work_file(self):
        with Scratch("4934.MBY", "DXFHEAD.TXT") as scratch:
            scratch.write("4934.DXF", EARLIER)
            # Another program's job holds the directory's work file: this one waits,
            # says so, and the template goes while it waits.
            holder = held(scratch.path / "SAGYO.MBY")
            program = subprocess.Popen([str(BINARY)], cwd=scratch.path, stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE)
            program.stdin.write(b"4934.mby\r\ny\r\n\r\n")
            program.stdin.close()
            try:
                out = read_until(program.stdout.fileno(), WAITING_FOR_WORK_FILE)
                (scratch.path / "DXFHEAD.TXT").unlink()
            finally:
                os.close(holder)
            out += finish(program)
            self.assertEqual(out, BANNER + asked(b"4934.mby") + confirmation("4934.MBY", "4934.DXF", b"y")
                             + WAITING_FOR_WORK_FILE + COPIED + NOT_FOUND + NOT_COPIED)
            self.assertEqual(scratch.read("4934.DXF"), EARLIER)
            self.assertEqual(scratch.names(), ["4934.DXF", "4934.MBY"])

    def test_earlier_drawing_the_user_cannot_write(self):
        with Scratch("4934.MBY", "DXFHEAD.TXT") as scratch:
            scratch.write("4934.DXF", EARLIER)
            preexec_fn, binary = as_nobody(scratch, self) if os.geteuid() == 0 else (None, BINARY)
            if os.geteuid() == 0 and preexec_fn is None:
                self.skipTest("no unprivileged user to run as")
            if os.geteuid() == 0:  # the drawing is the user's own (another user's is refused)
                os.chown(scratch.path / "4934.DXF", pwd.getpwnam("nobody").pw_uid, -1)
            (scratch.path / "4934.DXF").chmod(0o444)
            out = scratch.run(b"4934.mby\r\ny\r\n\r\n", preexec_fn=preexec_fn, binary=binary)
            self.assertEqual(out, BANNER + asked(b"4934.mby") + confirmation("4934.MBY", "4934.DXF", b"y")
                             + COPIED + CANNOT_CREATE + NOT_COPIED)
            self.assertEqual(scratch.read("4934.DXF"), EARLIER)
            self.assertEqual(scratch.names(), ["4934.DXF", "4934.MBY", "DXFHEAD.TXT"])


class OutputHoldTest(unittest.TestCase):
    """A job holds its output file for the whole job, whatever directory it was started
    in and whatever name leads to the file; a second job on it waits, and STOP ends the
    wait."""

    def setUp(self):
        self.scratch = Scratch()
        self.addCleanup(self.scratch.__exit__)
        for directory in ("d1", "d2", "maps"):
            (self.scratch.path / directory).mkdir()
        for directory in ("d1", "d2"):
            shutil.copy(EXAMPLES / "DXFHEAD.TXT", self.scratch.path / directory / "DXFHEAD.TXT")

    def start(self, directory: str, answer: bytes) -> subprocess.Popen:
        program = subprocess.Popen([str(BINARY)], cwd=self.scratch.path / directory, stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE)
        program.stdin.write(answer + b"\r\ny\r\n")
        program.stdin.close()
        return program

    def test_two_directories_on_one_output_make_one_right_drawing(self):
        self.scratch.write("maps/BIG.MBY", data_file(11, 20000))
        alone = finish(self.start("d1", b"..\\maps\\big.mby"))
        drawing = self.scratch.read("maps/BIG.DXF")
        head = alone.index(COPIED) + len(COPIED)  # the work copy's line: then the output is held
        waited = alone[:head] + waiting_for_output("..\\MAPS\\BIG.DXF") + alone[head:]
        for run in range(20):
            (self.scratch.path / "maps" / "BIG.DXF").unlink()
            first = self.start("d1", b"..\\maps\\big.mby")
            second = self.start("d2", b"..\\maps\\big.mby")
            outs = (finish(first), finish(second))
            with self.subTest(run=run):
                for out in outs:
                    self.assertIn(out, (alone, waited))
                self.assertEqual(self.scratch.read("maps/BIG.DXF"), drawing)
                self.assertEqual(sorted(os.listdir(self.scratch.path / "maps")), ["BIG.DXF", "BIG.MBY"])

    def test_second_job_waits_for_the_file_under_another_name_and_stop_ends_the_wait(self):
        self.scratch.write("maps/B.MBY", data_file(12, 200))
        alone = finish(self.start("d1", b"..\\maps\\b.mby"))
        drawing = self.scratch.read("maps/B.DXF")
        os.symlink("maps", self.scratch.path / "alias")
        expected = (alone.replace(b"..\\maps\\b.mby", b"..\\alias\\b.mby")
                    .replace(b"..\\MAPS\\B.", b"..\\ALIAS\\B."))
        head = expected.index(COPIED) + len(COPIED)
        # Held as another job holds it: the job says it waits, and a STOP press ends it
        # with the drawing untouched.
        holder = held(self.scratch.path / "maps" / "B.DXF")
        try:
            waiting = self.start("d2", b"..\\alias\\b.mby")
            out = read_until(waiting.stdout.fileno(), waiting_for_output("..\\ALIAS\\B.DXF"))
            waiting.send_signal(signal.SIGQUIT)
            out += finish(waiting)
            self.assertEqual(out, expected[:head] + waiting_for_output("..\\ALIAS\\B.DXF")
                             + lines(*texts.STOP_LINES))
            self.assertEqual(self.scratch.read("maps/B.DXF"), drawing)
            # Released while the next job waits: that job then makes the same drawing.
            waiting = self.start("d2", b"..\\alias\\b.mby")
            out = read_until(waiting.stdout.fileno(), waiting_for_output("..\\ALIAS\\B.DXF"))
        finally:
            os.close(holder)
        out += finish(waiting)
        self.assertEqual(out, expected[:head] + waiting_for_output("..\\ALIAS\\B.DXF") + expected[head:])
        self.assertEqual(self.scratch.read("maps/B.DXF"), drawing)


class JobDirectoryTest(unittest.TestCase):
    def test_directory_that_cannot_take_the_work_file_is_named(self):
        with Scratch("4934.MBY", "DXFHEAD.TXT") as scratch:
            preexec_fn, binary = as_nobody(scratch, self) if os.geteuid() == 0 else (None, BINARY)
            if os.geteuid() == 0 and preexec_fn is None:
                self.skipTest("no unprivileged user to run as")
            before = scratch.snapshot()
            scratch.path.chmod(0o555)
            try:
                out = scratch.run(b"4934.mby\r\ny\r\n\r\n", preexec_fn=preexec_fn, binary=binary)
            finally:
                scratch.path.chmod(0o755)
            self.assertEqual(out, refused(texts.WORK_FILE_CANNOT_BE_MADE))
            self.assertEqual(scratch.snapshot(), before)

    def test_work_copy_is_no_wider_than_its_data_file(self):
        # With no umask to narrow it, the work copy left by a job that ended (an empty
        # data file: code 62) keeps to its data file's 0600.
        with Scratch("DXFHEAD.TXT") as scratch:
            scratch.write("EMPTY.MBY", b"")
            (scratch.path / "EMPTY.MBY").chmod(0o600)
            scratch.run(b"empty.mby\r\ny\r\n", preexec_fn=lambda: os.umask(0))
            self.assertEqual(stat.S_IMODE((scratch.path / "SAGYO.MBY").stat().st_mode), 0o600)

    def test_drawing_whose_directory_went_during_the_job_is_not_reported_made(self):
        with Scratch() as scratch:
            job = scratch.path / "job"
            job.mkdir()
            shutil.copy(EXAMPLES / "DXFHEAD.TXT", job / "DXFHEAD.TXT")
            (job / "BIG.MBY").write_bytes(data_file(13, BIG_LINES))
            # The job waits inside its passes (its output pipe full) while its directory
            # is removed; it then ends without a report of its drawing.
            blocked = BlockedJob(types.SimpleNamespace(path=job), b"big.mby")
            shutil.rmtree(job)
            out = blocked.release()
            self.assertNotIn(sjis(" が作られました"), out)
            gone = [t.format("BIG.DXF") for t in texts.DRAWING_GONE]
            self.assertIn(BEL + BEL + lines("", *gone), out)


if __name__ == "__main__":
    unittest.main()
