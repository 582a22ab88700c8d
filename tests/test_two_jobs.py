#!/usr/bin/python3
"""Two programs started in one directory: each job holds the directory's work file
SAGYO.MBY for itself, a second job waits for the first with one line saying so, and
the STOP key ends the wait."""
import fcntl
import os
import signal
import struct
import subprocess
import sys
import termios
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import dialogue_texts as texts  # noqa: E402
from plenta_run import BINARY, CRLF, Scratch, lines, read_to_end, read_until, sjis  # noqa: E402

WAITING = lines(texts.WAITING_FOR_WORK_FILE)
CONFIRMED = sjis(texts.CONFIRM_PROMPT) + b"y" + CRLF
F_SETPIPE_SZ = 1031
# Enough lines for the progress marks to fill a one-page pipe inside the passes.
BIG_LINES = 120000


def data_file(seed: int, coordinate_lines: int) -> bytes:
    """One square, one class-5 line record whose count is never reached, and many
    coordinate lines of seven vertices, different for each seed."""
    rows = [b"".join(b"%5d%5d" % ((seed * 7919 + i * 31 + k * 17) % 10000,
                                  (seed * 104729 + i * 13 + k * 29) % 10000)
                     for k in range(7)) + b"\r\n" for i in range(1000)]
    body = b"".join(rows) * (coordinate_lines // 1000) + b"".join(rows[:coordinate_lines % 1000])
    return b"H 4934\r\nM 493400\r\nL   5 " + b" " * 43 + b"     0\r\n" + body


def start(scratch: Scratch, answer: bytes, stdout=subprocess.PIPE) -> subprocess.Popen:
    program = subprocess.Popen([str(BINARY)], cwd=scratch.path, stdin=subprocess.PIPE,
                               stdout=stdout)
    program.stdin.write(answer + b"\r\ny\r\n")
    program.stdin.close()
    return program


def finish(program: subprocess.Popen) -> bytes:
    out = read_to_end(program.stdout.fileno())
    program.stdout.close()
    assert program.wait(timeout=120) == 0
    return out


def read_output_until(program: subprocess.Popen, wanted: bytes) -> bytes:
    return read_until(program.stdout.fileno(), wanted)


def pending_bytes(fd: int) -> int:
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]


class BlockedJob:
    """A job holding the work file: its output goes to a one-page pipe that nobody reads
    until release(), so it waits inside its passes."""

    def __init__(self, scratch: Scratch, answer: bytes):
        self.reader, writer = os.pipe()
        fcntl.fcntl(self.reader, F_SETPIPE_SZ, 4096)
        self.program = start(scratch, answer, stdout=writer)
        os.close(writer)
        deadline = time.monotonic() + 60
        while pending_bytes(self.reader) < 4096:
            assert time.monotonic() < deadline, "the output pipe never filled"
            assert self.program.poll() is None, "the job ended before the pipe filled"
            time.sleep(0.01)

    def release(self) -> bytes:
        out = read_to_end(self.reader)
        os.close(self.reader)
        assert self.program.wait(timeout=120) == 0
        return out


class TwoJobsTest(unittest.TestCase):
    def setUp(self):
        self.scratch = Scratch("DXFHEAD.TXT")
        self.addCleanup(self.scratch.__exit__)

    def alone(self, name: str, data: bytes) -> tuple:
        """The transcript and the drawing of the job run alone."""
        self.scratch.write(name + ".MBY", data)
        out = finish(start(self.scratch, name.lower().encode() + b".mby"))
        drawing = self.scratch.read(name + ".DXF")
        (self.scratch.path / (name + ".DXF")).unlink()
        return out, drawing

    def assert_own_transcript(self, out: bytes, expected: bytes):
        """The job's transcript run alone, or with the waiting line after its
        confirmation when it met the other job's hold."""
        head = expected.index(CONFIRMED) + len(CONFIRMED)
        if out != expected:
            self.assertEqual(out, expected[:head] + WAITING + expected[head:])

    def test_jobs_started_together_each_make_their_own_drawing(self):
        # Different data files, then the same one: the drawings equal the ones made alone
        # and every run ends with its own report.
        out_a, drawing_a = self.alone("A", data_file(1, 4000))
        out_b, drawing_b = self.alone("B", data_file(2, 4000))
        self.assertNotEqual(drawing_a, drawing_b)
        for run in range(50):
            same = run % 2 == 1
            first = start(self.scratch, b"a.mby")
            second = start(self.scratch, b"a.mby" if same else b"b.mby")
            outs = (finish(first), finish(second))
            with self.subTest(run=run, same=same):
                self.assert_own_transcript(outs[0], out_a)
                self.assert_own_transcript(outs[1], out_a if same else out_b)
                self.assertEqual(self.scratch.read("A.DXF"), drawing_a)
                if not same:
                    self.assertEqual(self.scratch.read("B.DXF"), drawing_b)
                self.assertEqual(self.scratch.names(), ["A.DXF", "A.MBY", "B.DXF", "B.MBY", "DXFHEAD.TXT"]
                                 if not same else ["A.DXF", "A.MBY", "B.MBY", "DXFHEAD.TXT"])
            for name in ("A.DXF", "B.DXF"):
                (self.scratch.path / name).unlink(missing_ok=True)

    def test_second_job_says_it_waits_then_runs_after_the_first(self):
        out_b, drawing_b = self.alone("B", data_file(4, 200))
        self.scratch.write("BIG.MBY", data_file(3, BIG_LINES))
        holder = BlockedJob(self.scratch, b"big.mby")
        waiting = start(self.scratch, b"b.mby")
        out = read_output_until(waiting, WAITING)
        self.assertNotIn("B.DXF", self.scratch.names())
        self.assertTrue(holder.release().endswith(sjis(" が作られました") + CRLF + lines("", "")))
        out += finish(waiting)
        head = out_b.index(CONFIRMED) + len(CONFIRMED)
        self.assertEqual(out, out_b[:head] + WAITING + out_b[head:])
        self.assertEqual(self.scratch.read("B.DXF"), drawing_b)
        self.assertTrue(self.scratch.read("BIG.DXF").endswith(b"ENDSEC\r\n  0\r\nEOF\r\n"))

    def test_a_job_back_at_the_prompt_holds_nothing(self):
        # The first program's job fails (no data file) and its dialogue waits at the
        # prompt: the second program's job runs at once.
        out_b, drawing_b = self.alone("B", data_file(7, 200))
        failed = subprocess.Popen([str(BINARY)], cwd=self.scratch.path, stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE)
        failed.stdin.write(b"none.mby\r\ny\r\n")
        failed.stdin.flush()
        read_output_until(failed, lines("　　　再入力してください", *texts.INSTRUCTIONS) + sjis(texts.NAME_PROMPT))
        self.assertEqual(finish(start(self.scratch, b"b.mby")), out_b)
        self.assertEqual(self.scratch.read("B.DXF"), drawing_b)
        failed.stdin.write(b"\r\n")
        failed.stdin.close()
        finish(failed)

    def test_stop_while_waiting_ends_the_job(self):
        self.scratch.write("BIG.MBY", data_file(5, BIG_LINES))
        self.scratch.write("B.MBY", data_file(6, 200))
        holder = BlockedJob(self.scratch, b"big.mby")
        waiting = start(self.scratch, b"b.mby")
        out = read_output_until(waiting, WAITING)
        waiting.send_signal(signal.SIGQUIT)
        out += finish(waiting)
        self.assertTrue(out.endswith(CONFIRMED + WAITING + lines(*texts.STOP_LINES)), out[-300:])
        self.assertNotIn("B.DXF", self.scratch.names())
        holder.release()
        self.assertEqual(self.scratch.names(), ["B.MBY", "BIG.DXF", "BIG.MBY", "DXFHEAD.TXT"])


class WaitsWithADeadline(unittest.TestCase):
    """The waits above fail in their time even when the program says nothing at all."""

    def test_a_silent_program_fails_the_wait_in_its_time(self):
        silent = subprocess.Popen(["/usr/bin/python3", "-c", "import time; time.sleep(600)"],
                                  stdout=subprocess.PIPE)
        self.addCleanup(silent.wait)
        self.addCleanup(silent.kill)
        for wait in (lambda: read_until(silent.stdout.fileno(), b"never", timeout=0.5),
                     lambda: read_to_end(silent.stdout.fileno(), timeout=0.5)):
            started = time.monotonic()
            with self.assertRaisesRegex(AssertionError, r"in 0\.5 s"):
                wait()
            self.assertLess(time.monotonic() - started, 5)
        silent.stdout.close()


if __name__ == "__main__":
    unittest.main()
