"""Two real users for the tests of shared directories: an unprivileged victim who runs the
program and an attacker who plants files beside it, each made for the test and removed
after it, and directories both can write (mode 1777 as /tmp is, or 0777).

    with TwoUsers(self) as users:                    # skips the test unless run as root
        shared = users.shared_directory(0o1777)
        users.attacker.run(["ln", "-s", "/etc/passwd", str(shared / "4934.DXF")])
        program = users.reachable(BINARY)            # a copy the victim may run
        users.victim.run([program], cwd=shared, input=b"4934.mby\\r\\ny\\r\\n")

Accounts are made with useradd under one lock, so that test scripts run at once (ctest -j)
never collide in /etc/passwd; each user's name carries this process's number."""
import fcntl
import os
import pathlib
import shutil
import subprocess
import tempfile
import unittest

_LOCK = "/run/plenta-test-users.lock"


def _accounts(*argv: str) -> None:
    with open(_LOCK, "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


class User:
    """One account made for the test: its name, numbers and a way to run a program as it."""

    def __init__(self, name: str, started: list):
        import pwd
        entry = pwd.getpwnam(name)
        self.name, self.uid, self.gid = name, entry.pw_uid, entry.pw_gid
        self._started = started
        self.groups = []  # supplementary groups (TwoUsers.shared_group)

    def become(self) -> None:
        """For preexec_fn: this process becomes the user (with the supplementary groups of
        the test, none unless it made a shared group)."""
        os.setgroups(self.groups)
        os.setgid(self.gid)
        os.setuid(self.uid)

    def popen(self, argv, **kwargs) -> subprocess.Popen:
        env = dict(kwargs.pop("env", os.environ), HOME="/", USER=self.name, LOGNAME=self.name)
        process = subprocess.Popen([str(a) for a in argv], preexec_fn=self.become, env=env, **kwargs)
        self._started.append(process)
        return process

    def run(self, argv, check=True, **kwargs) -> subprocess.CompletedProcess:
        env = dict(kwargs.pop("env", os.environ), HOME="/", USER=self.name, LOGNAME=self.name)
        kwargs.setdefault("stdout", subprocess.PIPE)
        kwargs.setdefault("stderr", subprocess.PIPE)
        return subprocess.run([str(a) for a in argv], preexec_fn=self.become, env=env, check=check,
                              **kwargs)


class TwoUsers:
    """The victim and the attacker of one test; the test is skipped where they cannot be
    made (not root, or no useradd)."""

    def __init__(self, test: unittest.TestCase):
        if os.geteuid() != 0:
            test.skipTest("two users are made only as root")
        if shutil.which("useradd") is None:
            test.skipTest("no useradd on this machine")
        self._test = test
        self._names = []
        self._groups = []
        self._dirs = []
        # Every process started for the test (track() adds others): one a failed test
        # left waiting is ended by its id, so that its user can be removed.
        self._started = []

    def __enter__(self):
        tag = f"{os.getpid() % 100000}"
        for role in ("v", "a"):
            name = f"plenta{role}{tag}"
            _accounts("useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", name)
            self._names.append(name)
        self.victim, self.attacker = User(self._names[0], self._started), User(self._names[1], self._started)
        return self

    def track(self, process: subprocess.Popen) -> subprocess.Popen:
        """`process` (started otherwise) is ended with the test's users if still running."""
        self._started.append(process)
        return process

    def __exit__(self, *exc):
        for process in self._started:
            if process.poll() is None:
                process.kill()
                process.wait()
        for d in self._dirs:
            shutil.rmtree(d, ignore_errors=True)
        for name in self._names:
            _accounts("userdel", name)
        for name in self._groups:
            _accounts("groupdel", name)

    def shared_group(self) -> int:
        """A group made for the test that both users are in besides their own (their
        processes carry it as a supplementary group); its number."""
        import grp
        name = f"plentag{os.getpid() % 100000}"
        _accounts("groupadd", "--system", name)
        self._groups.append(name)
        gid = grp.getgrnam(name).gr_gid
        self.victim.groups.append(gid)
        self.attacker.groups.append(gid)
        return gid

    def _directory(self) -> pathlib.Path:
        # Under /tmp, which both users can pass through whatever the checkout's own
        # directory allows (a clone in root's 0700 home).
        path = pathlib.Path(tempfile.mkdtemp(prefix="plenta-users"))
        os.chmod(path, 0o755)
        self._dirs.append(path)
        return path

    def shared_directory(self, mode: int) -> pathlib.Path:
        """A directory both users may write, mode 1777 or 0777, owned by root."""
        path = self._directory() / f"shared{mode:o}"
        path.mkdir()
        os.chmod(path, mode)
        return path

    def reachable(self, path) -> str:
        """A copy of the program (or preload library) `path` that both users may run."""
        place = self._directory()
        copy = shutil.copy(path, place / pathlib.Path(path).name)
        os.chmod(copy, 0o755)
        return str(copy)
