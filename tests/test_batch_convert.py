#!/usr/bin/python3
"""The batch command plenta-convert against the dialogue: for the sample and for
generated files (valid, edgy and failing ones) its drawing is the one the dialogue's
first job writes, byte for byte; failures leave no output and are reported with their
code while the other files go on; outputs appear whole or not at all."""
import os
import pathlib
import pty
import random
import select
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from plenta_run import EXAMPLES, Scratch, sjis  # noqa: E402
from held_calls import HeldCalls, wait_until  # noqa: E402

CONVERT = pathlib.Path(os.environ.get("PLENTA_CONVERT_BIN", "build/plenta-convert")).resolve()
ENV = dict(os.environ, LC_ALL="C.UTF-8")
TEMPLATE = (EXAMPLES / "DXFHEAD.TXT").read_bytes()
TIMEOUT = 60


def field(value, width):
    return str(value).rjust(width).encode()


def line_record(class_code: bytes, count: bytes) -> bytes:
    return b"L  1" + class_code + b" " * 43 + count


def coordinates(rng, n):
    return b"".join(field(rng.randrange(10001), 5) + field(rng.randrange(10001), 5) for _ in range(n))


def generated(seed: int, polylines: int = 40) -> bytes:
    """A valid map over 2 x 2 primary squares: mesh records, line records of classes 1-5
    with their coordinate lines, counts reached exactly."""
    rng = random.Random(seed)
    out = [b"H 4934 GENERATED"]
    for _ in range(polylines):
        out.append(b"M " + field(49 + rng.randrange(2), 2) + field(34 + rng.randrange(2), 2)
                   + field(rng.randrange(8), 1) + field(rng.randrange(8), 1))
        count = 1 + rng.randrange(30)
        out.append(line_record(rng.choice([b" 1", b" 2", b"3 ", b" 4", b" 5"]), field(count, 6)))
        for k in range(0, count, 7):
            out.append(coordinates(rng, min(7, count - k)))
    return b"\r\n".join(out) + b"\r\n"


def edgy(seed: int) -> bytes:
    """The cases the passes treat specially, mixed with valid records."""
    rng = random.Random(seed)
    parts = [
        b"h 4934 lower-case header\r\n",
        coordinates(rng, 7) + b"\r\n",                       # before any mesh record
        line_record(b" 2", b"     3") + b"\r\n" + coordinates(rng, 3) + b"\r\n",  # before any mesh
        b"M 493425\r\n",
        line_record(b" 1", b"     0") + b"\r\n" + coordinates(rng, 7) + b"\r\n" + coordinates(rng, 4) + b"\r\n",
        line_record(b" 9", b"     2") + b"\r\n" + coordinates(rng, 2) + b"\r\n",  # class 9
        line_record(b"9 ", b"     9") + b"\r\n" + coordinates(rng, 7) + b"\r\n",
        line_record(b" 3", b"    20") + b"\r\n" + coordinates(rng, 7) + b"\r\n",  # count not reached
        b"m 503577\r",                                         # CR-only line ends
        line_record(b" 4", b"     2") + b"\r" + coordinates(rng, 7) + b"\r",     # more lines than needed
        coordinates(rng, 3) + b"\r\n",
        b"A 4934\r\n" + coordinates(rng, 7) + b"\r\n",
        line_record(b" 5", b"     4") + b"\r\n" + coordinates(rng, 2) + b"\x00" + coordinates(rng, 2) + b"\r\n",
        line_record(b"  ", b"     2") + b"\r\n\r\n",           # an empty coordinate line
        line_record(b" 2", b"     3") + b"\r\n" + coordinates(rng, 1) + b"\n" + coordinates(rng, 2) + b"\r\n",
        b"N 4934\r\n",
        line_record(b" 1", b"     2") + b"\r\n" + coordinates(rng, 2),  # no line end at the end
    ]
    return b"".join(parts)


EDGY_FILES = {
    "EDGY.MBY": edgy(1),
    "MARK.MBY": edgy(2) + b"\r\n\x1a" + generated(3),       # 0x1A ends the readable text
    "ONLY.MBY": b"H 5036",                                   # the first line alone
    "NOLINES.MBY": b"H 4934\r\nM 493425\r\n 2500 2500\r\n",  # no line records
    "BLANKS.MBY": b"H 4934\r\nM     25\r\n" + line_record(b" 1", b"     1") + b"\r\n 2500 2500\r\n",
}
FAILING = {
    "EMPTY.MBY": (b"", 62),
    "OVER.MBY": (b"H 4934\r\nM 493425\r\n" + line_record(b" 5", b"     1") + b"\r\n 9E99 2500\r\n", 6),
}


def message(code: int) -> str:
    return {62: "ファイルの終わりに達しました(ERR=62)", 6: "計算結果がオーバーフローしました(ERR=6)",
            55: "既に OPEN されています(ERR=55)", 53: "ファイルが見つかりません(ERR=53)"}[code]


def dialogue_drawing(name: str, data: bytes, template: bytes = TEMPLATE) -> bytes:
    """The drawing the dialogue's first job writes for `data` under `name`."""
    with Scratch() as scratch:
        scratch.write(name, data)
        scratch.write("DXFHEAD.TXT", template)
        scratch.run(name.encode() + b"\r\ny\r\n")
        stem = name.rsplit(".", 1)[0]
        return next(p.read_bytes() for p in scratch.path.iterdir()
                    if p.name.upper() == stem.upper() + ".DXF")


def convert(cwd, *args, **kwargs):
    return subprocess.run([str(CONVERT), *map(str, args)], cwd=cwd, capture_output=True, timeout=TIMEOUT,
                          env=ENV, **kwargs)


def leftovers(directory) -> list:
    return sorted(p.name for p in pathlib.Path(directory).iterdir() if p.name.endswith(".tmp"))


class SameDrawingAsTheDialogueTest(unittest.TestCase):
    def test_sample_and_generated_files(self):
        files = {"4934.MBY": (EXAMPLES / "4934.MBY").read_bytes(), "GEN1.MBY": generated(1),
                 "GEN2.MBY": generated(2, 200), **EDGY_FILES}
        with Scratch("DXFHEAD.TXT") as scratch:
            for name, data in files.items():
                scratch.write(name, data)
            done = convert(scratch.path, "-q", *files)
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            for name, data in files.items():
                with self.subTest(name=name):
                    self.assertEqual(scratch.read(name[:-4] + ".DXF"), dialogue_drawing(name, data))
            self.assertEqual(leftovers(scratch.path), [])

    def test_templates_as_the_file_layer_appends_to_them(self):
        """A 0x1A within the last 128 bytes is where the entities start, and what they do
        not reach of the template stays; one farther from the end stays in the drawing."""
        base = TEMPLATE.rstrip(b"\x1a")
        templates = {
            "plain": base,
            "mark at the end": base + b"\x1a",
            "mark then bytes": base + b"\x1a" + b"Z" * 100,
            "mark far from the end": base + b"\x1a" + b"Y" * 200,
        }
        data = {"NOLINES.MBY": EDGY_FILES["NOLINES.MBY"], "GEN1.MBY": generated(1, 3)}
        for label, template in templates.items():
            for name, bytes_ in data.items():
                with self.subTest(template=label, name=name), Scratch() as scratch:
                    scratch.write(name, bytes_)
                    scratch.write("T.TXT", template)
                    done = convert(scratch.path, "-t", "T.TXT", "-q", name)
                    self.assertEqual(done.returncode, 0, done.stderr)
                    self.assertEqual(scratch.read(name[:-4] + ".DXF"), dialogue_drawing(name, bytes_, template))


class FailuresTest(unittest.TestCase):
    def test_an_empty_template_converts_nothing(self):
        """As the dialogue refuses an empty DXFHEAD.TXT, no drawing is made without a header."""
        with Scratch() as scratch:
            scratch.write("GEN1.MBY", generated(1, 3))
            scratch.write("T.TXT", b"")
            done = convert(scratch.path, "-t", "T.TXT", "-q", "GEN1.MBY")
            self.assertEqual(done.returncode, 1)
            self.assertEqual(done.stderr.decode(), "plenta-convert: T.TXT: error 62: " + message(62) + "\n")
            self.assertEqual(scratch.names(), ["GEN1.MBY", "T.TXT"])

    def test_failing_files_leave_nothing_and_the_others_convert(self):
        with Scratch("DXFHEAD.TXT") as scratch:
            good = {"GEN1.MBY": generated(1), "GEN2.MBY": generated(2)}
            for name, data in good.items():
                scratch.write(name, data)
            for name, (data, _) in FAILING.items():
                scratch.write(name, data)
            scratch.write("OVER.DXF", b"an older drawing")  # replaced only by a complete one
            done = convert(scratch.path, "-j", "4", "GEN1.MBY", "EMPTY.MBY", "GEN2.MBY", "OVER.MBY")
            self.assertEqual(done.returncode, 1)
            lines = sorted(done.stderr.decode("utf-8").splitlines())
            self.assertEqual(lines, sorted(f"plenta-convert: {name}: error {code}: {message(code)}"
                                           for name, (_, code) in FAILING.items()))
            self.assertFalse((scratch.path / "EMPTY.DXF").exists())
            self.assertEqual(scratch.read("OVER.DXF"), b"an older drawing")
            for name, data in good.items():
                self.assertEqual(scratch.read(name[:-4] + ".DXF"), dialogue_drawing(name, data))
            self.assertEqual(leftovers(scratch.path), [])

    def test_outputs_that_would_overwrite_an_input_or_each_other_are_refused(self):
        with Scratch("DXFHEAD.TXT") as scratch:
            (scratch.path / "a").mkdir()
            (scratch.path / "b").mkdir()
            scratch.write("a/X.MBY", generated(1))
            scratch.write("b/X.MBY", generated(2))
            scratch.write("IN.DXF", b"not to be lost")
            done = convert(scratch.path, "-q", "-o", ".", "a/X.MBY", "b/X.MBY", "IN.DXF")
            self.assertEqual(done.returncode, 1)
            self.assertEqual(sorted(done.stderr.decode().splitlines()),
                             [f"plenta-convert: IN.DXF: error 55: {message(55)}",
                              f"plenta-convert: b/X.MBY: error 55: {message(55)}"])
            self.assertEqual(scratch.read("X.DXF"), dialogue_drawing("X.MBY", generated(1)))
            self.assertEqual(scratch.read("IN.DXF"), b"not to be lost")

    def test_missing_input_and_missing_output_directory(self):
        with Scratch("DXFHEAD.TXT") as scratch:
            scratch.write("GEN1.MBY", generated(1))
            done = convert(scratch.path, "-q", "NONE.MBY")
            self.assertEqual((done.returncode, done.stderr.decode()),
                             (1, f"plenta-convert: NONE.MBY: error 53: {message(53)}\n"))
            done = convert(scratch.path, "-q", "-o", "nowhere", "GEN1.MBY")
            self.assertEqual(done.returncode, 1)
            self.assertIn("error 76", done.stderr.decode())

    def test_the_message_follows_the_locale(self):
        with Scratch("DXFHEAD.TXT") as scratch:
            scratch.write("EMPTY.MBY", b"")
            done = subprocess.run([str(CONVERT), "EMPTY.MBY"], cwd=scratch.path, capture_output=True,
                                  timeout=TIMEOUT, env=dict(os.environ, LC_ALL="C"))
            self.assertEqual(done.returncode, 1)
            self.assertTrue(done.stderr.startswith(b"plenta-convert: EMPTY.MBY: error 62: "))
            self.assertTrue(done.stderr.endswith(b"(ERR=62)\n"))
            self.assertNotIn(sjis("ファイル"), done.stderr)


class ParallelTest(unittest.TestCase):
    def test_many_files_at_once_give_the_bytes_of_one_at_a_time(self):
        names = [f"F{i:03}.MBY" for i in range(40)]
        results = {}
        for jobs in ("1", "8"):
            with Scratch("DXFHEAD.TXT") as scratch:
                for i, name in enumerate(names):
                    scratch.write(name, generated(i, 20) if i % 5 else edgy(i))
                done = convert(scratch.path, "-q", f"-j{jobs}", *names)
                self.assertEqual(done.returncode, 0, done.stderr)
                results[jobs] = {n: scratch.read(n[:-4] + ".DXF") for n in names}
        self.assertEqual(results["1"], results["8"])


class NamesTest(unittest.TestCase):
    def test_extension_case_output_directory_and_umask(self):
        with Scratch("DXFHEAD.TXT") as scratch:
            (scratch.path / "out").mkdir()
            scratch.write("low.mby", generated(1))
            scratch.write("Up.MBY", generated(2))
            scratch.write("-dash.MBY", generated(3))
            done = convert(scratch.path, "-qo", "out", "low.mby", "Up.MBY", "--", "-dash.MBY",
                           preexec_fn=lambda: os.umask(0o027))
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(sorted(p.name for p in (scratch.path / "out").iterdir()),
                             ["-dash.DXF", "Up.DXF", "low.dxf"])
            self.assertEqual((scratch.path / "out" / "low.dxf").stat().st_mode & 0o777, 0o640)
            self.assertEqual(scratch.read("out/low.dxf"), dialogue_drawing("LOW.MBY", generated(1)))

    def test_template_is_found_in_the_current_directory_without_regard_to_case(self):
        with Scratch() as scratch:
            scratch.write("dxfhead.txt", b"  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\n")
            scratch.write("GEN1.MBY", generated(1, 2))
            done = convert(scratch.path, "-q", "GEN1.MBY")
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertTrue(scratch.read("GEN1.DXF").startswith(b"  0\r\nSECTION\r\n"))
            done = convert(scratch.path, "-q", "-t", "missing.txt", "GEN1.MBY")
            self.assertEqual((done.returncode, done.stderr.decode()),
                             (1, f"plenta-convert: missing.txt: error 53: {message(53)}\n"))
            # Without one here, the installed template; on a machine without it, 53 for it.
            (scratch.path / "dxfhead.txt").unlink()
            done = convert(scratch.path, "-q", "GEN1.MBY")
            if done.returncode != 0:
                self.assertRegex(done.stderr.decode(), r"^plenta-convert: /\S*/plenta/DXFHEAD.TXT: error 53: ")


class UsageTest(unittest.TestCase):
    def test_exit_status_2_for_a_command_line_it_cannot_run(self):
        cases = [
            ([], "no data file given"),
            (["--bogus", "A.MBY"], "unrecognized option '--bogus'"),
            (["-x", "A.MBY"], "unrecognized option '-x'"),
            (["-j", "0", "A.MBY"], "invalid job count '0'"),
            (["-jx", "A.MBY"], "invalid job count 'x'"),
            (["A.MBY", "-j"], "option '-j' requires an argument"),
            (["--format", "NOSUCH", "A.MBY"], "format 'NOSUCH' not supported in this build"),
            (["--datum", "wgs84", "A.MBY"], "invalid datum 'wgs84' (tokyo or jgd2000)"),
            (["--t-srs", "EPSG:6668", "A.MBY"], "--t-srs is not supported by the DXF format"),
            (["--merge", "all.dxf", "A.MBY"], "--merge is not supported by the DXF format"),
        ]
        with Scratch("DXFHEAD.TXT") as scratch:
            for args, text in cases:
                with self.subTest(args=args):
                    done = convert(scratch.path, *args)
                    self.assertEqual(done.returncode, 2)
                    self.assertEqual(done.stderr.decode(), f"plenta-convert: {text}\n"
                                     "Try 'plenta-convert --help' for more information.\n")
                    self.assertEqual(scratch.names(), ["DXFHEAD.TXT"])

    def test_help_version_and_accepted_options(self):
        with Scratch("DXFHEAD.TXT") as scratch:
            done = convert(scratch.path, "--help")
            self.assertEqual(done.returncode, 0)
            self.assertTrue(done.stdout.startswith(b"Usage: plenta-convert [OPTION]... FILE.MBY..."))
            done = convert(scratch.path, "--version")
            self.assertEqual((done.returncode, done.stdout), (0, b"plenta-convert 0.1.0\n"))
            scratch.write("GEN1.MBY", generated(1, 2))
            done = convert(scratch.path, "--format=dxf", "--datum", "jgd2000", "-j", "2", "GEN1.MBY")
            self.assertEqual((done.returncode, done.stderr), (0, b""))


class ProgressAndSignalTest(unittest.TestCase):
    def run_on_terminal(self, cwd, *args):
        """stderr on a pseudo-terminal; what the terminal received."""
        master, slave = pty.openpty()
        process = subprocess.Popen([str(CONVERT), *args], cwd=cwd, stdout=subprocess.DEVNULL,
                                   stderr=slave, env=ENV)
        os.close(slave)
        received = b""
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            ready, _, _ = select.select([master], [], [], 1.0)
            if ready:
                try:
                    chunk = os.read(master, 4096)
                except OSError:
                    break
                if not chunk:
                    break
                received += chunk
            elif process.poll() is not None:
                break
        os.close(master)
        self.assertEqual(process.wait(timeout=TIMEOUT), 0)
        return received

    def test_progress_bar_only_on_a_terminal_and_not_with_q(self):
        with Scratch("DXFHEAD.TXT") as scratch:
            names = [f"F{i}.MBY" for i in range(3)]
            for i, name in enumerate(names):
                scratch.write(name, generated(i, 3000))
            shown = self.run_on_terminal(scratch.path, *names)
            self.assertIn(b" files ", shown)
            self.assertIn(b"3/3 files", shown)
            self.assertTrue(shown.endswith(b"\r\x1b[K"))
            self.assertEqual(self.run_on_terminal(scratch.path, "-q", *names), b"")
            done = convert(scratch.path, *names)
            self.assertEqual((done.returncode, done.stderr), (0, b""))

    def test_sigterm_removes_the_temporary_and_leaves_the_old_output(self):
        # The conversion is held in a write of its temporary file (the preload library of
        # tests/programs/held_calls.cpp) until the signal has been taken.
        with Scratch("DXFHEAD.TXT") as scratch:
            chunk = generated(5, 400)
            body = chunk.split(b"\r\n", 1)[1]
            scratch.write("BIG.MBY", chunk + body * 100)
            scratch.write("BIG.DXF", b"the older drawing")
            calls = HeldCalls(self)
            process = subprocess.Popen([str(CONVERT), "-q", "BIG.MBY"], cwd=scratch.path,
                                       env=dict(ENV, **calls.hold("write", ".BIG.DXF.*.tmp", 64 * 1024)),
                                       stderr=subprocess.PIPE)
            calls.wait_holding(process)
            self.assertEqual(len(leftovers(scratch.path)), 1)
            process.send_signal(signal.SIGTERM)
            # Taken: by the held thread (its wait says so) or by another one (no longer
            # pending for the process).
            wait_until(lambda: (calls.path / "signalled").exists() or not pending(process.pid, signal.SIGTERM),
                       "the signal taken")
            calls.release()
            process.communicate(timeout=TIMEOUT)
            self.assertEqual(process.returncode, -signal.SIGTERM)
            self.assertEqual(leftovers(scratch.path), [])
            self.assertEqual(scratch.read("BIG.DXF"), b"the older drawing")


def pending(pid, number):
    """True while the signal waits to be taken by one of the process's threads."""
    with open("/proc/%d/status" % pid) as status:
        shared = next(line for line in status if line.startswith("ShdPnd:"))
    return (int(shared.split()[1], 16) >> (number - 1)) & 1 == 1


if __name__ == "__main__":
    unittest.main()
