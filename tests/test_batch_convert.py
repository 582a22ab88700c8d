#!/usr/bin/python3
"""The batch command plenta-convert against the dialogue: for the sample and for
generated files (valid, edgy and failing ones) its drawing is the one the dialogue's
first job writes, byte for byte; failures leave no output and are reported with their
code while the other files go on; outputs appear whole or not at all."""
import contextlib
import os
import pathlib
import pty
import random
import resource
import select
import shutil
import signal
import sqlite3
import stat
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from plenta_run import EXAMPLES, Scratch, sjis  # noqa: E402
from held_calls import HeldCalls  # noqa: E402
from convert_run import (CONVERT, EDGY_FILES, ENV, FAILING, TIMEOUT, convert, edgy, generated,  # noqa: E402
                         japanese_message, leftovers, message, terminated_at_the_hold)

TEMPLATE = (EXAMPLES / "DXFHEAD.TXT").read_bytes()


def dialogue_drawing(name: str, data: bytes, template: bytes = TEMPLATE) -> bytes:
    """The drawing the dialogue's first job writes for `data` under `name`."""
    with Scratch() as scratch:
        scratch.write(name, data)
        scratch.write("DXFHEAD.TXT", template)
        scratch.run(name.encode() + b"\r\ny\r\n")
        stem = name.rsplit(".", 1)[0]
        return next(p.read_bytes() for p in scratch.path.iterdir()
                    if p.name.upper() == stem.upper() + ".DXF")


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

    def test_an_output_that_is_the_input_under_another_name_is_refused(self):
        """A link at the output's name leading to the input (symbolic or hard, for a drawing
        and for a GDAL format): 55, the data file as it was and the link left in place."""
        data = generated(1)
        for kind in ("symbolic", "hard"):
            for args, output in (([], "X.DXF"), (["-f", "GeoJSON"], "X.geojson")):
                with self.subTest(link=kind, output=output), Scratch("DXFHEAD.TXT") as scratch:
                    scratch.write("X.MBY", data)
                    if kind == "symbolic":
                        os.symlink("X.MBY", scratch.path / output)
                    else:
                        os.link(scratch.path / "X.MBY", scratch.path / output)
                    done = convert(scratch.path, "-q", *args, "X.MBY")
                    self.assertEqual((done.returncode, done.stderr.decode()),
                                     (1, f"plenta-convert: X.MBY: error 55: {message(55)}\n"))
                    self.assertEqual(scratch.read("X.MBY"), data)
                    self.assertEqual(scratch.names(), sorted(["DXFHEAD.TXT", "X.MBY", output]))
                    self.assertEqual((scratch.path / output).is_symlink(), kind == "symbolic")
                    self.assertTrue(os.path.samefile(scratch.path / output, scratch.path / "X.MBY"))

    def test_missing_input_and_missing_output_directory(self):
        with Scratch("DXFHEAD.TXT") as scratch:
            scratch.write("GEN1.MBY", generated(1))
            done = convert(scratch.path, "-q", "NONE.MBY")
            self.assertEqual((done.returncode, done.stderr.decode()),
                             (1, f"plenta-convert: NONE.MBY: error 53: {message(53)}\n"))
            # A missing output directory is one usage error before any file is read.
            for directory in ("nowhere", "GEN1.MBY"):
                done = convert(scratch.path, "-q", "-o", directory, "GEN1.MBY", "NONE.MBY")
                self.assertEqual(done.returncode, 2)
                self.assertEqual(done.stderr.decode().splitlines()[0],
                                 f"plenta-convert: output directory '{directory}' "
                                 + ("does not exist" if directory == "nowhere" else "is not a directory"))
                self.assertEqual(len(done.stderr.splitlines()), 2)  # and the pointer to --help
            self.assertEqual(scratch.names(), ["DXFHEAD.TXT", "GEN1.MBY"])


def japanese_environment():
    """An environment with Japanese messages: the system's ja_JP.UTF-8 locale (which
    tools/install_deps.sh makes with localedef), else LANGUAGE=ja over C.UTF-8, which
    gettext honours as well; None and why when neither gives Japanese."""
    base = {k: v for k, v in os.environ.items() if not k.startswith("LC_") and k not in ("LANG", "LANGUAGE")}
    installed = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.lower().split()
    candidates = [dict(base, LANG="ja_JP.UTF-8")] if "ja_jp.utf8" in installed else []
    candidates.append(dict(base, LC_ALL="C.UTF-8", LANGUAGE="ja"))
    for env in candidates:
        done = subprocess.run([str(CONVERT), "-j", "0", "X.MBY"], capture_output=True, env=env, timeout=TIMEOUT)
        if "ジョブ数".encode() in done.stderr:
            return env, None
    return None, "no Japanese messages: neither ja_JP.UTF-8 (localedef -i ja_JP -f UTF-8 ja_JP.UTF-8) nor LANGUAGE=ja"


class LocaleTest(unittest.TestCase):
    def run_in(self, env, cwd, *args):
        return subprocess.run([str(CONVERT), "-q", *args], cwd=cwd, capture_output=True, timeout=TIMEOUT, env=env)

    def test_plain_english_outside_a_japanese_locale(self):
        with Scratch("DXFHEAD.TXT") as scratch:
            scratch.write("EMPTY.MBY", b"")
            for env in (dict(os.environ, LC_ALL="C"), dict(os.environ, LC_ALL="C.UTF-8")):
                done = self.run_in(env, scratch.path, "EMPTY.MBY")
                self.assertEqual((done.returncode, done.stderr),
                                 (1, b"plenta-convert: EMPTY.MBY: error 62: input past end of file\n"))
                done = self.run_in(env, scratch.path, "-j", "0", "EMPTY.MBY")
                self.assertEqual((done.returncode, done.stderr),
                                 (2, b"plenta-convert: invalid job count '0'\n"
                                     b"Try 'plenta-convert --help' for more information.\n"))

    def test_japanese_under_a_japanese_locale_with_the_systems_own_code_texts(self):
        env, why = japanese_environment()
        if env is None:
            self.skipTest(why)
        with Scratch("DXFHEAD.TXT") as scratch:
            scratch.write("EMPTY.MBY", b"")
            done = self.run_in(env, scratch.path, "EMPTY.MBY", "NONE.MBY")
            self.assertEqual(done.returncode, 1)
            self.assertEqual(sorted(done.stderr.decode().splitlines()),
                             [f"plenta-convert: EMPTY.MBY: エラー 62: {japanese_message(62)}",
                              f"plenta-convert: NONE.MBY: エラー 53: {japanese_message(53)}"])
            done = self.run_in(env, scratch.path, "-j", "0", "EMPTY.MBY")
            self.assertEqual((done.returncode, done.stderr.decode()),
                             (2, "plenta-convert: ジョブ数 '0' が不適切です\n"
                                 "詳しくは 'plenta-convert --help' を見てください。\n"))
            done = self.run_in(env, scratch.path, "--help")
            self.assertTrue(done.stdout.decode().startswith("使い方: plenta-convert"))
            # The geographic output's own message too.
            scratch.write("BAD.MBY", b"H 5339\r\nM 533988\r\n")
            done = self.run_in(env, scratch.path, "-f", "GPKG", "BAD.MBY")
            self.assertEqual((done.returncode, done.stderr.decode()),
                             (1, "plenta-convert: BAD.MBY: 2 行目: メッシュコード 533988 は2次メッシュではありません\n"))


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
            # A template that is not there is a usage error before any file is read.
            (scratch.path / "GEN1.DXF").unlink()
            for template in ("missing.txt", "nodir/missing.txt"):
                done = convert(scratch.path, "-q", "-t", template, "GEN1.MBY")
                self.assertEqual((done.returncode, done.stderr.decode()),
                                 (2, f"plenta-convert: the DXF header template '{template}' does not exist\n"
                                     "Try 'plenta-convert --help' for more information.\n"))
                self.assertEqual(scratch.names(), ["GEN1.MBY", "dxfhead.txt"])
            # Without one here, the installed template; where none is installed (the build
            # tree), a usage error that says so and asks for -t.
            (scratch.path / "dxfhead.txt").unlink()
            done = convert(scratch.path, "-q", "GEN1.MBY")
            if done.returncode != 0:
                self.assertEqual(done.returncode, 2)
                self.assertRegex(done.stderr.decode(), r"^plenta-convert: no DXF header template: no DXFHEAD.TXT in the "
                                                       r"current directory, and none installed \('/.*/plenta/DXFHEAD.TXT'"
                                                       r"\); give one with -t FILE\n")


class UsageTest(unittest.TestCase):
    def test_exit_status_2_for_a_command_line_it_cannot_run(self):
        cases = [
            ([], "no data file given"),
            (["--bogus", "A.MBY"], "unrecognized option '--bogus'"),
            (["-x", "A.MBY"], "unrecognized option '-x'"),
            (["-j", "0", "A.MBY"], "invalid job count '0'"),
            (["-jx", "A.MBY"], "invalid job count 'x'"),
            (["A.MBY", "-j"], "option '-j' requires an argument"),
            (["--datum", "wgs84", "A.MBY"], "invalid datum 'wgs84' (tokyo, jgd2000 or jgd2011)"),
            (["--lco", "FID=id", "A.MBY"], "--lco, --dsco and --nln are not supported by the DXF format"),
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
            # The program's own line first, then the libraries' as GDAL's programs print them.
            self.assertEqual((done.returncode, done.stdout.splitlines()[0]), (0, b"plenta-convert 0.1.0"))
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
                                       env=dict(ENV, **calls.hold("write", "BIG.DXF", 64 * 1024)),
                                       stderr=subprocess.PIPE)
            calls.wait_holding(process)
            self.assertEqual(len(leftovers(scratch.path)), 1)
            terminated_at_the_hold(calls, process, TIMEOUT)
            self.assertEqual(process.returncode, -signal.SIGTERM)
            self.assertEqual(leftovers(scratch.path), [])
            self.assertEqual(scratch.read("BIG.DXF"), b"the older drawing")


def big(seed: int, repeats: int) -> bytes:
    """A valid file of many polylines: a generated one with its body repeated."""
    chunk = generated(seed, 400)
    return chunk + chunk.split(b"\r\n", 1)[1] * repeats


def reference_drawings(files: dict, *args) -> dict:
    """The outputs of one plain run over `files` (name -> bytes), by output name."""
    with Scratch("DXFHEAD.TXT") as scratch:
        for name, data in files.items():
            scratch.write(name, data)
        done = convert(scratch.path, "-q", *args, *files)
        assert done.returncode in (0, 1), done.stderr
        return {p.name: p.read_bytes() for p in scratch.path.iterdir() if p.suffix == ".DXF"}


def unused_uid() -> int:
    """A user id that no process runs as (for a process limit a root test cannot meet)."""
    taken = set()
    for status in pathlib.Path("/proc").glob("[0-9]*/status"):
        try:
            taken.update(line.split()[1] for line in status.read_text().splitlines() if line.startswith("Uid:"))
        except OSError:
            pass
    return next(uid for uid in range(54321, 60000) if str(uid) not in taken)


class HostileEnvironmentTest(unittest.TestCase):
    """Closed standard streams, files that are no files, signals, resource limits and long
    names: each file converts, or fails alone with a clear line, and nothing is left."""

    GOOD = {f"G{i}.MBY": generated(i, 30) for i in range(8)}

    def assert_only_drawings(self, scratch, expected: dict, inputs: dict):
        """The directory holds the inputs, the template and exactly the expected drawings."""
        self.assertEqual(leftovers(scratch.path), [])
        made = {p.name: p.read_bytes() for p in scratch.path.iterdir() if p.suffix == ".DXF"}
        self.assertEqual(made, expected)
        for name, data in inputs.items():
            self.assertEqual(scratch.read(name), data)

    def test_closed_standard_streams_never_receive_a_drawing_or_a_line_in_one(self):
        files = {**self.GOOD, **{name: data for name, (data, _) in FAILING.items()}}
        expected = reference_drawings(files)
        self.assertEqual(sorted(expected), sorted(n[:-4] + ".DXF" for n in self.GOOD))
        names = sorted(files)
        with Scratch("DXFHEAD.TXT") as scratch:
            for name, data in files.items():
                scratch.write(name, data)
            for run in range(50):
                with self.subTest(run=run):
                    for p in scratch.path.glob("*.DXF"):
                        p.unlink()
                    closing = "2>&-" if run % 2 else "0<&- 1>&- 2>&-"
                    done = subprocess.run(["/bin/sh", "-c", f'exec "$0" -q -j 4 "$@" {closing}', str(CONVERT),
                                           *names], cwd=scratch.path, capture_output=True,
                                          timeout=TIMEOUT, env=ENV)
                    self.assertEqual(done.returncode, 1)
                    self.assert_only_drawings(scratch, expected, files)

    def test_a_fifo_or_a_device_is_refused_at_once(self):
        """Input or template: one line, the other files converted, well under a second
        more than a run without it (opening a FIFO would wait for a writer for ever)."""
        with Scratch("DXFHEAD.TXT") as scratch:
            scratch.write("G.MBY", generated(1, 5))
            os.mkfifo(scratch.path / "F.MBY")
            os.mkfifo(scratch.path / "F.TXT")
            began = time.monotonic()
            self.assertEqual(convert(scratch.path, "-q", "G.MBY").returncode, 0)
            plain = time.monotonic() - began
            cases = [(["F.MBY", "G.MBY"], "F.MBY", True),
                     (["-t", "F.TXT", "G.MBY"], "F.TXT", False),
                     (["-t", "/dev/zero", "G.MBY"], "/dev/zero", False)]
            for args, subject, converts in cases:
                with self.subTest(args=args):
                    (scratch.path / "G.DXF").unlink(missing_ok=True)
                    began = time.monotonic()
                    done = convert(scratch.path, "-q", *args)
                    elapsed = time.monotonic() - began
                    self.assertEqual((done.returncode, done.stderr.decode()),
                                     (1, f"plenta-convert: {subject}: not a regular file\n"))
                    self.assertEqual((scratch.path / "G.DXF").exists(), converts)
                    self.assertLess(elapsed, 1.0 + 2 * plain)

    def test_a_large_template_is_copied_in_pieces_not_held(self):
        """A 64 MB template costs the run no more memory than a small one."""
        def peak_kib(cwd, *args):
            process = subprocess.Popen([str(CONVERT), "-q", "-j", "1", *args], cwd=cwd, env=ENV,
                                       stderr=subprocess.PIPE)
            _, status, usage = os.wait4(process.pid, 0)
            process.returncode = os.waitstatus_to_exitcode(status)
            self.assertEqual(process.returncode, 0, process.stderr.read())
            process.stderr.close()
            return usage.ru_maxrss
        with Scratch("DXFHEAD.TXT") as scratch:
            scratch.write("G.MBY", generated(1, 5))
            small = peak_kib(scratch.path, "G.MBY")
            with open(scratch.path / "BIG.TXT", "wb") as f:
                f.write(TEMPLATE.rstrip(b"\x1a"))
                f.truncate(64 << 20)  # a sparse tail of NUL bytes
            large = peak_kib(scratch.path, "-t", "BIG.TXT", "G.MBY")
            self.assertLess(large - small, 24 << 10)
            drawing = scratch.read("G.DXF")  # no end-of-text mark: the entities after the NULs
            self.assertEqual(drawing[:64 << 20], scratch.read("BIG.TXT"))
            self.assertEqual(drawing[64 << 20:], reference_drawings({"G.MBY": generated(1, 5)})["G.DXF"][
                len(TEMPLATE.rstrip(b"\x1a")):])

    def test_signals_at_any_moment_leave_no_temporary_and_the_older_outputs(self):
        """40 runs, each stopped by one of the signals at a random moment, into drawings and
        into GeoPackages, one each or merged (GDAL's temporary directories): whenever it
        comes, each output is the older file or the complete one, never anything else, and
        no temporary stays. SIGPIPE changes nothing."""
        files = {f"S{i}.MBY": big(i, 40) for i in range(4)}
        drawings = reference_drawings(files)
        signals = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGUSR1,
                   signal.SIGALRM, signal.SIGPIPE]
        kinds = {  # the options and the outputs of each kind of run
            "DXF": ([], [n[:-4] + ".DXF" for n in files]),
            "GPKG": (["--format", "GPKG"], [n[:-4] + ".gpkg" for n in files]),
            "merge": (["--format", "GPKG", "--merge", "ALL.gpkg"], ["ALL.gpkg"]),
        }
        rng = random.Random(18)

        def features(path):
            with contextlib.closing(sqlite3.connect(f"file:{path}?mode=ro", uri=True)) as db:
                return db.execute(f'SELECT count(*) FROM "{path.stem}"').fetchone()[0]

        with Scratch("DXFHEAD.TXT") as scratch:
            for name, data in files.items():
                scratch.write(name, data)
            spans = {}
            for kind, (args, _) in kinds.items():
                began = time.monotonic()
                self.assertEqual(convert(scratch.path, "-q", "-j", "2", *args, *files).returncode, 0)
                spans[kind] = time.monotonic() - began
            counts = {p.name: features(p) for p in scratch.path.glob("*.gpkg")}
            self.assertTrue(all(counts.values()))
            self.assertEqual(counts["ALL.gpkg"], sum(counts.values()) - counts["ALL.gpkg"])

            def complete(path):
                if path.suffix == ".DXF":
                    return path.read_bytes() == drawings[path.name]
                return features(path) == counts[path.name]

            for run in range(40):
                number = signals[run % len(signals)]
                kind = ("DXF", "DXF", "GPKG", "merge")[run % 4]
                args, names = kinds[kind]
                with self.subTest(run=run, signal=number.name, kind=kind):
                    for p in list(scratch.path.glob("*.DXF")) + list(scratch.path.glob("*.gpkg")):
                        p.unlink()
                    older = {names[0]: b"older output 0", names[-1]: b"older output 1"}
                    for name, data in older.items():
                        scratch.write(name, data)
                    process = subprocess.Popen([str(CONVERT), "-q", "-j", "2", *args, *files], cwd=scratch.path,
                                               env=ENV, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                    time.sleep(rng.uniform(0, spans[kind]))  # any moment: the checks hold at every one
                    process.send_signal(number)
                    _, errors = process.communicate(timeout=TIMEOUT)
                    # 0 when the run was over before the signal came.
                    self.assertIn(process.returncode, (0, -number), errors)
                    self.assertEqual(leftovers(scratch.path), [])
                    outputs = [scratch.path / name for name in names]
                    if number == signal.SIGPIPE and process.returncode != 0:
                        # It ends the run only before it is ignored, which is before any output.
                        self.assertEqual({p.name: p.read_bytes() for p in outputs if p.exists()}, older)
                    for made in outputs:
                        if process.returncode == 0:
                            self.assertTrue(complete(made), made.name)
                        elif made.exists():
                            self.assertTrue(made.read_bytes() == older.get(made.name) or complete(made), made.name)
                        else:
                            self.assertNotIn(made.name, older)
                    for name, data in files.items():
                        self.assertEqual(scratch.read(name), data)

    def test_a_closed_error_stream_does_not_end_the_batch(self):
        """`plenta-convert ... 2>&1 | head -0`: the failure line goes nowhere, the batch goes on."""
        files = {"EMPTY.MBY": b"", **{f"S{i}.MBY": big(i, 10) for i in range(2)}}
        expected = reference_drawings(files)
        with Scratch("DXFHEAD.TXT") as scratch:
            for name, data in files.items():
                scratch.write(name, data)
            reader, writer = os.pipe()
            os.close(reader)
            try:
                done = subprocess.run([str(CONVERT), "-j", "1", *files], cwd=scratch.path, stdout=writer,
                                      stderr=writer, timeout=TIMEOUT, env=ENV)
            finally:
                os.close(writer)
            self.assertEqual(done.returncode, 1)
            self.assert_only_drawings(scratch, expected, files)

    def test_resource_limits_give_a_clear_result(self):
        """A file-size limit fails the file that meets it as a full disk; too few
        descriptors lower the parallelism; no thread at all converts on the main one."""
        small = generated(1, 5)
        files = {"SMALL.MBY": small, "BIG.MBY": big(2, 20)}
        expected = reference_drawings(files)
        limit = (len(expected["SMALL.DXF"]) + len(expected["BIG.DXF"])) // 2
        many = {f"M{i:03}.MBY": generated(i, 3) for i in range(100)}
        empty = {f"E{i}.MBY": b"" for i in range(5)}  # their lines are made when descriptors are short
        many_expected = reference_drawings(many)

        def limited(which, value, uid=None):
            def apply():
                resource.setrlimit(which, (value, value))
                if uid is not None:
                    os.setgid(uid)
                    os.setuid(uid)
            return apply

        with Scratch("DXFHEAD.TXT") as scratch:
            for name, data in files.items():
                scratch.write(name, data)
            scratch.write("BIG.DXF", b"older")
            done = convert(scratch.path, "-q", *files, preexec_fn=limited(resource.RLIMIT_FSIZE, limit))
            self.assertEqual((done.returncode, done.stderr.decode()),
                             (1, f"plenta-convert: BIG.MBY: error 61: {message(61)}\n"))
            self.assertEqual(scratch.read("SMALL.DXF"), expected["SMALL.DXF"])
            self.assertEqual(scratch.read("BIG.DXF"), b"older")
            self.assertEqual(leftovers(scratch.path), [])

        # The sanitizers' checks need descriptors of their own and report a fault when none
        # is left: the descriptor limits are for the plain build.
        if b"__ubsan_handle" not in CONVERT.read_bytes():
            with Scratch("DXFHEAD.TXT") as scratch:
                for name, data in {**many, **empty}.items():
                    scratch.write(name, data)
                done = convert(scratch.path, "-q", "-j", "64", *many, *empty,
                               preexec_fn=limited(resource.RLIMIT_NOFILE, 12))
                self.assertEqual((done.returncode, sorted(done.stderr.decode().splitlines())),
                                 (1, [f"plenta-convert: {n}: error 62: {message(62)}" for n in empty]))
                self.assert_only_drawings(scratch, many_expected, {**many, **empty})
                # GDAL's formats hold more descriptors for each file, and have as many, one
                # output for each input or all of them merged.
                for args, made in ((["--format", "GPKG"], 30), (["--format", "GPKG", "--merge", "ALL.gpkg"], 31)):
                    done = convert(scratch.path, "-q", "-j", "64", *args, *list(many)[:30],
                                   preexec_fn=limited(resource.RLIMIT_NOFILE, 12))
                    self.assertEqual((done.returncode, done.stderr), (0, b""))
                    self.assertEqual(len(list(scratch.path.glob("*.gpkg"))), made)
                    self.assertEqual(leftovers(scratch.path), [])
                # Not one descriptor beyond the standard streams and the template: each file
                # fails alone, and a code is still said in the locale's words (an input that
                # is its own output).
                for p in scratch.path.glob("*.DXF"):
                    p.unlink()
                scratch.write("IN.DXF", b"not to be lost")
                done = convert(scratch.path, "-q", "-j", "64", "IN.DXF", "M000.MBY", "M001.MBY",
                               preexec_fn=limited(resource.RLIMIT_NOFILE, 4))
                self.assertEqual(done.returncode, 1)
                self.assertEqual(sorted(done.stderr.decode().splitlines()),
                                 [f"plenta-convert: IN.DXF: error 55: {message(55)}"] +
                                 [f"plenta-convert: {n}: too many open files (see ulimit -n)"
                                  for n in ("M000.MBY", "M001.MBY")])
                (scratch.path / "IN.DXF").unlink()
                self.assert_only_drawings(scratch, {}, {**many, **empty})

        with Scratch("DXFHEAD.TXT") as scratch:
            # Root is not held to a process limit: the run is made as a user nobody else is.
            uid = unused_uid() if os.geteuid() == 0 else None
            os.chmod(scratch.path, 0o777)
            # That user may not enter the build tree (root's home is 0700): a copy of the
            # command where anyone may run it.
            reachable = tempfile.TemporaryDirectory(prefix="plenta-bin")
            self.addCleanup(reachable.cleanup)
            os.chmod(reachable.name, 0o755)
            binary = shutil.copy(CONVERT, os.path.join(reachable.name, CONVERT.name))
            os.chmod(binary, 0o755)
            some = dict(list(many.items())[:6])
            for name, data in some.items():
                scratch.write(name, data)
            for args in (["-q", "-j", "4", *some], ["-q", "--format", "GPKG", "--merge", "ALL.gpkg", "-j", "4", *some]):
                with self.subTest(args=args[1:4]):
                    # (The leak check of the sanitizers' build needs a thread of its own at the end.)
                    done = convert(scratch.path, *args, binary=binary,
                                   preexec_fn=limited(resource.RLIMIT_NPROC, 1, uid),
                                   env=dict(ENV, ASAN_OPTIONS="detect_leaks=0"))
                    self.assertEqual((done.returncode, done.stderr), (0, b""))
            self.assertTrue((scratch.path / "ALL.gpkg").is_file())
            (scratch.path / "ALL.gpkg").unlink()
            self.assert_only_drawings(scratch, {n[:-4] + ".DXF": many_expected[n[:-4] + ".DXF"] for n in some}, some)

    def test_the_longest_names_convert(self):
        """Names of 244 and 255 bytes (the most a directory entry holds), into a drawing and
        into GDAL's formats, whose temporary directories carry no extension of theirs."""
        data = generated(1, 5)
        drawing = reference_drawings({"G.MBY": data})["G.DXF"]
        with Scratch("DXFHEAD.TXT") as scratch:
            for length in (244, 255):
                stem = "N" * (length - 4)
                with self.subTest(length=length):
                    scratch.write(stem + ".MBY", data)
                    done = convert(scratch.path, "-q", stem + ".MBY")
                    self.assertEqual((done.returncode, done.stderr), (0, b""))
                    self.assertEqual(scratch.read(stem + ".DXF"), drawing)
            stem = "N" * 240
            for driver, extension in (("GPKG", ".gpkg"), ("XLSX", ".xlsx"), ("ESRI Shapefile", ".shp")):
                with self.subTest(driver=driver):
                    done = convert(scratch.path, "-q", "--format", driver, stem + ".MBY")
                    self.assertEqual((done.returncode, done.stderr), (0, b""))
                    self.assertTrue((scratch.path / (stem + extension)).is_file())
            self.assertEqual(leftovers(scratch.path), [])

    def test_a_replaced_output_keeps_its_mode_and_group(self):
        group = 1 if os.geteuid() == 0 else os.getegid()  # root may give any group: daemon
        with Scratch("DXFHEAD.TXT") as scratch:
            scratch.write("G.MBY", generated(1, 5))
            for name, args in (("G.DXF", []), ("G.gpkg", ["--format", "GPKG"])):
                with self.subTest(output=name):
                    scratch.write(name, b"older")
                    os.chown(scratch.path / name, -1, group)
                    os.chmod(scratch.path / name, 0o640)
                    done = convert(scratch.path, "-q", *args, "G.MBY", preexec_fn=lambda: os.umask(0o022))
                    self.assertEqual((done.returncode, done.stderr), (0, b""))
                    made = (scratch.path / name).stat()
                    self.assertNotEqual(scratch.read(name), b"older")
                    self.assertEqual((stat.S_IMODE(made.st_mode), made.st_gid), (0o640, group))


if __name__ == "__main__":
    unittest.main()
