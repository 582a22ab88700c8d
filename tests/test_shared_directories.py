#!/usr/bin/python3
"""A job in a directory that other users may write (mode 1777 as /tmp is, or 0777) never
reads, writes or deletes anyone else's file: its work file and its drawing are files it
made itself, no wider than its data file; another user's file or link at either name is
refused with a message and left as it was; only a program that may write those files can
make a job wait. Each race is held at the point between the two calls it falls between
(tests/held_calls.py), so that the test never depends on timing."""
import fcntl
import os
import pathlib
import shutil
import stat
import struct
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import dialogue_texts as texts  # noqa: E402
from held_calls import PRELOAD, HeldCalls, failing  # noqa: E402
from plenta_run import BINARY, EXAMPLES, Scratch, lines, read_to_end  # noqa: E402
from test_dialogue_e2e import (BANNER, BEL, CANNOT_CREATE, COPIED, ENDING, asked, confirmation,  # noqa: E402
                               ended)
from test_output_safety import NOT_COPIED, made, refused, sample_drawing  # noqa: E402
from test_two_jobs import data_file  # noqa: E402
from two_users import TwoUsers  # noqa: E402

KEYS = b"4934.mby\r\ny\r\n\r\n"
DIRECTORY_MODES = (0o1777, 0o777)
HEAD = BANNER + asked(b"4934.mby") + confirmation("4934.MBY", "4934.DXF", b"y")


def refused_after_copy(why: list) -> bytes:
    return HEAD + COPIED + BEL + BEL + lines("", *why) + ended()


class SharedJob:
    """The victim's job (or root's, `as_root`) in a fresh shared directory of `mode`: the
    sample data file (mode `data_mode`) and the template, both the runner's own."""

    def __init__(self, users: TwoUsers, mode: int, as_root=False, data_mode=0o600):
        self.users = users
        self.runner = None if as_root else users.victim
        self.path = users.shared_directory(mode)
        for name in ("4934.MBY", "DXFHEAD.TXT"):
            shutil.copy(EXAMPLES / name, self.path / name)
            if self.runner is not None:
                os.chown(self.path / name, self.runner.uid, self.runner.gid)
        os.chmod(self.path / "4934.MBY", data_mode)
        os.chmod(self.path / "DXFHEAD.TXT", 0o644)
        self.program = users.reachable(BINARY)

    def attacker(self, *argv, check=True):
        return self.users.attacker.run(list(argv), cwd=self.path, check=check)

    def start(self, env: dict) -> subprocess.Popen:
        """The job started with `env` added, its answers given."""
        env = dict(os.environ, **env)
        if "LD_PRELOAD" in env:  # the library (after the sanitizer's runtime) where the runner may load it
            env["LD_PRELOAD"] = ":".join(self.users.reachable(library) for library in PRELOAD.split(":"))
        argv = [self.program]
        kwargs = dict(cwd=self.path, stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
        if self.runner is None:
            job = self.users.track(subprocess.Popen(argv, **kwargs))
        else:
            job = self.runner.popen(argv, **kwargs)
        job.stdin.write(KEYS)
        job.stdin.close()
        return job

    def run(self, env=None) -> bytes:
        job = self.start(env or {})
        out = read_to_end(job.stdout.fileno(), timeout=60)
        job.stdout.close()
        assert job.wait(timeout=60) == 0
        return out

    def held(self, test, call: str, pattern: str, count: int):
        """The job started and held at `call` on `pattern` after `count` such calls."""
        calls = HeldCalls(test)
        os.chmod(calls.path, 0o777)  # the runner announces the hold there
        job = self.start(calls.hold(call, pattern, count))
        calls.wait_holding(job)
        return calls, job

    @staticmethod
    def finish(calls, job) -> bytes:
        calls.release()
        out = read_to_end(job.stdout.fileno(), timeout=60)
        job.stdout.close()
        assert job.wait(timeout=60) == 0
        return out

    def names(self) -> list:
        return sorted(os.listdir(self.path))

    def owner(self, name: str) -> int:
        return (self.path / name).lstat().st_uid


def runners():
    """Who runs the job: the unprivileged victim, and root (who could write anything)."""
    return (("victim", False), ("root", True))


class PlantedWorkFileTest(unittest.TestCase):
    """Another user's SAGYO.MBY, whatever it is, is refused before anything is copied, and
    left exactly as it was: the data never reaches it."""

    def test_another_users_work_file_is_refused_and_left_as_it_is(self):
        def empty(job):
            job.attacker("sh", "-c", "umask 0; : > SAGYO.MBY")

        def symbolic(job):
            job.attacker("sh", "-c", "umask 0; : > bait; ln -s bait SAGYO.MBY")

        def directory(job):
            job.attacker("mkdir", "-m", "777", "SAGYO.MBY")

        def hard(job):
            job.attacker("sh", "-c", "umask 0; : > bait; ln bait SAGYO.MBY")

        cases = [("empty 0666", empty, texts.FOREIGN_WORK_FILE),
                 ("symbolic link", symbolic, texts.FOREIGN_WORK_FILE),
                 ("hard link", hard, texts.FOREIGN_WORK_FILE),
                 ("directory", directory, [texts.OUTPUT_IS_DIRECTORY.format("SAGYO.MBY"),
                                           texts.REMOVE_OUTPUT.format("SAGYO.MBY")])]
        with TwoUsers(self) as users:
            for mode in DIRECTORY_MODES:
                for runner, as_root in runners():
                    for name, plant, why in cases:
                        with self.subTest(mode=oct(mode), runner=runner, planted=name):
                            job = SharedJob(users, mode, as_root)
                            plant(job)
                            before = job.names()
                            self.assertEqual(job.run(), refused(why))
                            self.assertEqual(job.names(), before)
                            self.assertEqual(job.owner("SAGYO.MBY"), users.attacker.uid)
                            if name != "directory":
                                self.assertEqual((job.path / "SAGYO.MBY").stat().st_size, 0)


class WorkFileRaceTest(unittest.TestCase):
    """The races that gave another user the data: a name taken between the job's look and
    its creation of the work file, and a file put in place of the copy before it is read."""

    def test_name_taken_between_the_look_and_the_creation_is_refused(self):
        with TwoUsers(self) as users:
            for mode in DIRECTORY_MODES:
                for runner, as_root in runners():
                    with self.subTest(mode=oct(mode), runner=runner):
                        job = SharedJob(users, mode, as_root)
                        # Held at the work file's creation, after the look found nothing.
                        calls, held = job.held(self, "open", "SAGYO.MBY", 0)
                        job.attacker("sh", "-c", "umask 0; : > SAGYO.MBY")
                        self.assertEqual(job.finish(calls, held), refused(texts.FOREIGN_WORK_FILE))
                        self.assertEqual((job.path / "SAGYO.MBY").stat().st_size, 0)
                        self.assertEqual(job.names(), ["4934.MBY", "DXFHEAD.TXT", "SAGYO.MBY"])

    def test_file_put_in_place_of_the_work_copy_is_never_converted(self):
        fake = data_file(21, 300)
        with TwoUsers(self) as users:
            for runner, as_root in runners():
                with self.subTest(runner=runner, mode="0777"):
                    job = SharedJob(users, 0o777, as_root)
                    # Held inside the data file's copy: the other user moves the job's
                    # work file away and puts a file of theirs under its name.
                    calls, held = job.held(self, "write", "SAGYO.MBY", 0)
                    job.attacker("mv", "SAGYO.MBY", "moved")
                    (job.path / "fake").write_bytes(fake)
                    job.attacker("sh", "-c", "umask 0; cat fake > SAGYO.MBY")
                    self.assertEqual(job.finish(calls, held), refused_after_copy(texts.WORK_FILE_REPLACED))
                    self.assertNotIn("4934.DXF", job.names())
                    self.assertEqual((job.path / "SAGYO.MBY").read_bytes(), fake)
                with self.subTest(runner=runner, mode="1777"):
                    # The sticky bit keeps the job's work file where it is: the drawing is
                    # made from the data file.
                    job = SharedJob(users, 0o1777, as_root)
                    calls, held = job.held(self, "write", "SAGYO.MBY", 0)
                    self.assertNotEqual(job.attacker("mv", "SAGYO.MBY", "moved", check=False).returncode, 0)
                    self.assertNotEqual(job.attacker("sh", "-c", ": > SAGYO.MBY", check=False).returncode, 0)
                    self.assertEqual(job.finish(calls, held), made())
                    self.assertEqual((job.path / "4934.DXF").read_bytes(), sample_drawing())
                    self.assertEqual(job.names(), ["4934.DXF", "4934.MBY", "DXFHEAD.TXT"])


class ForeignOutputTest(unittest.TestCase):
    """Another user's file or link at the output name is refused and left as it was; a
    swap at the output name between two calls is seen at the second."""

    BAIT = b"the other user's notes\r\n"

    def plant_bait(self, job):
        (job.path / "notes.txt").write_bytes(self.BAIT)
        os.chown(job.path / "notes.txt", job.users.attacker.uid, job.users.attacker.gid)
        os.chmod(job.path / "notes.txt", 0o666)

    def test_another_users_file_at_the_output_name_is_refused(self):
        kinds = [("hard link", ("ln", "notes.txt", "4934.DXF")),
                 ("symbolic link", ("ln", "-s", "notes.txt", "4934.DXF")),
                 ("file", ("cp", "notes.txt", "4934.DXF"))]
        with TwoUsers(self) as users:
            for mode in DIRECTORY_MODES:
                for runner, as_root in runners():
                    for name, argv in kinds:
                        with self.subTest(mode=oct(mode), runner=runner, planted=name):
                            job = SharedJob(users, mode, as_root)
                            self.plant_bait(job)
                            job.attacker(*argv)
                            before = job.names()
                            self.assertEqual(job.run(), refused([t.format("4934.DXF") for t in texts.FOREIGN_OUTPUT]))
                            self.assertEqual((job.path / "notes.txt").read_bytes(), self.BAIT)
                            self.assertEqual(job.names(), before)

    def test_hard_link_swapped_in_before_the_template_copy_opens_its_destination(self):
        # The opens of 4934.DXF: the hold's creation, COPY's look whether it is the
        # source, COPY's opening of its destination (the third, held).
        with TwoUsers(self) as users:
            for runner, as_root in runners():
                with self.subTest(runner=runner):
                    job = SharedJob(users, 0o777, as_root)
                    self.plant_bait(job)
                    calls, held = job.held(self, "open", "4934.DXF", 2)
                    job.attacker("sh", "-c", "ln notes.txt fresh && mv -f fresh 4934.DXF")
                    self.assertEqual(job.finish(calls, held), HEAD + COPIED + CANNOT_CREATE + NOT_COPIED)
                    self.assertEqual((job.path / "notes.txt").read_bytes(), self.BAIT)
                    self.assertEqual((job.path / "4934.DXF").stat().st_nlink, 2)
                    self.assertNotIn("SAGYO.MBY", job.names())

    def test_name_swapped_inside_the_outputs_hold_is_refused(self):
        # Between the hold's look and its creation (the first open), and between its
        # opening and its lock (the first lock): a file of the other user's takes the name.
        foreign = [t.format("4934.DXF") for t in texts.FOREIGN_OUTPUT]
        cases = [("open", "umask 0; : > 4934.DXF"),
                 ("lock", "umask 0; : > fresh && mv -f fresh 4934.DXF")]
        with TwoUsers(self) as users:
            for call, swap in cases:
                for runner, as_root in runners():
                    with self.subTest(between=call, runner=runner):
                        job = SharedJob(users, 0o777, as_root)
                        calls, held = job.held(self, call, "4934.DXF", 0)
                        job.attacker("sh", "-c", swap)
                        self.assertEqual(job.finish(calls, held), refused_after_copy(foreign))
                        self.assertEqual(job.owner("4934.DXF"), users.attacker.uid)
                        self.assertEqual((job.path / "4934.DXF").stat().st_size, 0)
                        self.assertNotIn("SAGYO.MBY", job.names())


READER_LOCKS = r"""
import fcntl, os, struct, sys
held = []
def read_lock(path):
    fd = os.open(path, os.O_RDONLY)
    fcntl.fcntl(fd, fcntl.F_OFD_SETLK, struct.pack("hhqqi4x", fcntl.F_RDLCK, 0, 0, 0, 0))
    held.append(fd)
    fd = os.open(path, os.O_RDONLY)
    fcntl.fcntl(fd, fcntl.F_SETLK, struct.pack("hhqqi4x", fcntl.F_RDLCK, 0, 0, 0, 0))
    held.append(fd)
def flock(path):
    fd = os.open(path, os.O_RDONLY)
    fcntl.flock(fd, fcntl.LOCK_EX)
    held.append(fd)
flock(".")
for name in ("4934.DXF", "SAGYO.MBY"):
    flock(name)
    read_lock(name)
print("locked", flush=True)
sys.stdin.read()
"""


class ReaderLockTest(unittest.TestCase):
    def test_locks_a_reader_can_take_hold_no_job_back(self):
        # The other user may only read the directory, the victim's earlier drawing and
        # the work file an earlier job left: every lock they can take is in place, and
        # the job runs through.
        with TwoUsers(self) as users:
            for mode in DIRECTORY_MODES:
                with self.subTest(mode=oct(mode)):
                    job = SharedJob(users, mode, data_mode=0o644)
                    for name in ("4934.DXF", "SAGYO.MBY"):
                        (job.path / name).write_bytes(b"left by an earlier job\r\n")
                        os.chown(job.path / name, users.victim.uid, users.victim.gid)
                        os.chmod(job.path / name, 0o644)
                    reader = users.attacker.popen(["/usr/bin/python3", "-c", READER_LOCKS], cwd=job.path,
                                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE)
                    try:
                        self.assertEqual(reader.stdout.readline(), b"locked\n")
                        self.assertEqual(job.run(), made())
                    finally:
                        reader.stdin.close()
                        reader.wait(timeout=60)
                        reader.stdout.close()
                    self.assertEqual((job.path / "4934.DXF").read_bytes(), sample_drawing())
                    self.assertEqual(job.names(), ["4934.DXF", "4934.MBY", "DXFHEAD.TXT"])


class DrawingModeTest(unittest.TestCase):
    def test_new_drawing_is_no_wider_than_its_data_and_never_executable(self):
        # (data file, template, drawing made) under the usual umask 022; an earlier
        # drawing replaced keeps its own mode.
        cases = [(0o600, 0o644, 0o600), (0o755, 0o755, 0o644), (0o640, 0o755, 0o640)]
        for data, template, drawing in cases:
            with self.subTest(data=oct(data), template=oct(template)), Scratch("4934.MBY", "DXFHEAD.TXT") as scratch:
                (scratch.path / "4934.MBY").chmod(data)
                (scratch.path / "DXFHEAD.TXT").chmod(template)
                self.assertEqual(scratch.run(b"4934.mby\r\ny\r\n", preexec_fn=lambda: os.umask(0o022)), made())
                self.assertEqual(stat.S_IMODE((scratch.path / "4934.DXF").stat().st_mode), drawing)
                (scratch.path / "4934.DXF").chmod(0o664)
                scratch.run(b"4934.mby\r\ny\r\n", preexec_fn=lambda: os.umask(0o022))
                self.assertEqual(stat.S_IMODE((scratch.path / "4934.DXF").stat().st_mode), 0o664)


class WorkFileSpellingTest(unittest.TestCase):
    def test_the_users_own_sagyo_files_are_never_the_work_file(self):
        with Scratch("4934.MBY", "DXFHEAD.TXT") as scratch:
            scratch.write("sagyo.mby", b"mine\r\n")
            scratch.write("Sagyo.Mby", b"mine too\r\n")
            self.assertEqual(scratch.run(b"4934.mby\r\ny\r\n"), made())
            self.assertEqual(scratch.read("sagyo.mby"), b"mine\r\n")
            self.assertEqual(scratch.read("Sagyo.Mby"), b"mine too\r\n")
            self.assertEqual(scratch.read("4934.DXF"), sample_drawing())
            self.assertEqual(scratch.names(), ["4934.DXF", "4934.MBY", "DXFHEAD.TXT", "Sagyo.Mby", "sagyo.mby"])


class ConditionsNamedTest(unittest.TestCase):
    """Conditions that were reported as something else get their own message, and the
    name is asked again."""

    def test_current_directory_removed_during_the_data_copy(self):
        with Scratch() as scratch:
            job = scratch.path / "job"
            job.mkdir()
            for name in ("4934.MBY", "DXFHEAD.TXT"):
                shutil.copy(EXAMPLES / name, job / name)
            calls = HeldCalls(self)
            program = subprocess.Popen([str(BINARY)], cwd=job, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                       env=dict(os.environ, **calls.hold("write", "SAGYO.MBY", 0)))
            program.stdin.write(KEYS)
            program.stdin.close()
            calls.wait_holding(program)
            shutil.rmtree(job)
            calls.release()
            out = read_to_end(program.stdout.fileno())
            program.stdout.close()
            self.assertEqual(program.wait(timeout=60), 0)
            self.assertEqual(out, refused_after_copy(texts.DIRECTORY_GONE))

    def test_directory_that_may_not_be_read(self):
        # Mode 0311: names in it can be opened but none can be looked up.
        def run(scratch, user=None):
            scratch.path.chmod(0o311)
            try:
                if user is None:
                    return scratch.run(KEYS)
                program = shutil.copy(BINARY, users_bin / BINARY.name)
                return user.run([program], cwd=scratch.path, input=KEYS).stdout
            finally:
                scratch.path.chmod(0o755)
        with Scratch("4934.MBY", "DXFHEAD.TXT") as scratch:
            if os.geteuid() == 0:
                with TwoUsers(self) as users:
                    users_bin = pathlib.Path(users.reachable(BINARY)).parent
                    for path in [scratch.path, *scratch.path.iterdir()]:
                        os.chown(path, users.victim.uid, users.victim.gid)
                    out = run(scratch, users.victim)
            else:
                out = run(scratch)
            self.assertEqual(out, refused(texts.DIRECTORY_UNLISTED))
            self.assertEqual(scratch.names(), ["4934.MBY", "DXFHEAD.TXT"])


class FailedJobLeavesTheOutputTest(unittest.TestCase):
    def test_an_existing_empty_drawing_stays(self):
        # The template copy fails at its source (its second opening refused): the empty
        # file the user had at the output name is theirs, not one the job made.
        with Scratch("4934.MBY", "DXFHEAD.TXT") as scratch:
            scratch.write("4934.DXF", b"")
            env = dict(os.environ, **failing("open", "DXFHEAD.TXT", 13, 1))
            done = subprocess.run([str(BINARY)], cwd=scratch.path, input=KEYS, capture_output=True, env=env,
                                  timeout=60)
            self.assertEqual(done.stdout, HEAD + COPIED + lines("アクセスできません") + NOT_COPIED)
            self.assertEqual(scratch.read("4934.DXF"), b"")
            self.assertEqual(scratch.names(), ["4934.DXF", "4934.MBY", "DXFHEAD.TXT"])


class ArgumentsTest(unittest.TestCase):
    def test_version_help_and_usage_errors(self):
        cases = [(["--version"], 0, b"plenta 0.1.0\n", b""),
                 (["--help"], 0, None, b""),
                 (["--bogus"], 2, b"", None),
                 (["4934.mby"], 2, b"", None),
                 (["--version", "x"], 2, b"", None)]
        for argv, status, out, err in cases:
            with self.subTest(argv=argv), Scratch("4934.MBY", "DXFHEAD.TXT") as scratch:
                done = subprocess.run([str(BINARY), *argv], cwd=scratch.path, input=KEYS, capture_output=True,
                                      timeout=60)
                self.assertEqual(done.returncode, status)
                if out is not None:
                    self.assertEqual(done.stdout, out)
                else:
                    self.assertTrue(done.stdout.startswith(b"Usage: plenta [--help | --version]\n"), done.stdout)
                if err is not None:
                    self.assertEqual(done.stderr, err)
                else:
                    self.assertIn(b"Usage: plenta", done.stderr)
                self.assertEqual(scratch.names(), ["4934.MBY", "DXFHEAD.TXT"])  # no dialogue, no job


if __name__ == "__main__":
    unittest.main()
