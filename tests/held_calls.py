"""The preload library of tests/programs/held_calls.cpp from the test's side: the
environment that holds a file operation of the real program at a known point, or makes
one fail, and the waits on what the held program announces.

    calls = HeldCalls(self)                  # a directory of its own, removed after the test
    env = calls.hold("read", "SAGYO.MBY", 70000)
    ...start the program with env...
    calls.wait_holding(proc)                 # it is inside that read now
    ...press a key, send a signal...
    calls.wait_signalled(proc)               # its handler has run (the read still held)
    calls.release()
"""
import atexit
import os
import pathlib
import shutil
import tempfile
import time

TIMEOUT = 60.0


def preload_list(libraries: str) -> str:
    """LD_PRELOAD for the libraries (a list split at ":"): the dynamic loader splits it at
    blanks as well, so a library whose path has one (a build tree under "x y/") is
    preloaded from a copy in a directory of its own."""
    paths = []
    for library in filter(None, libraries.split(":")):
        if " " in library:
            copies = tempfile.mkdtemp(prefix="held-calls")
            atexit.register(shutil.rmtree, copies, True)
            library = shutil.copy(library, copies)
        paths.append(library)
    return ":".join(paths)


PRELOAD = preload_list(os.environ.get("PLENTA_HELD_CALLS", ""))


def failing(call: str, pattern: str, error: int, after: int = 0) -> dict:
    """The environment that makes `call` fail with `error` on the files that match
    `pattern`, once `after` bytes are written (write) or `after` such calls went through."""
    return {"LD_PRELOAD": PRELOAD, "PLENTA_FAIL": "%s:%s:%d:%d" % (call, pattern, error, after)}


def wait_until(condition, what, timeout=TIMEOUT):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("waited %g s for %s" % (timeout, what))
        time.sleep(0.005)  # polling a condition, not a synchronisation by time


class HeldCalls:
    def __init__(self, test):
        self._dir = tempfile.TemporaryDirectory(prefix="held")
        test.addCleanup(self._dir.cleanup)
        test.addCleanup(self.release)
        self.path = pathlib.Path(self._dir.name)

    def hold(self, call: str, pattern: str, after_bytes: int, preload_name="LD_PRELOAD") -> dict:
        """The environment that holds the first `call` (read or write) on a file matching
        `pattern` once `after_bytes` bytes went through. `preload_name`: where the library
        goes (a starter that puts it in LD_PRELOAD for the program alone)."""
        return {preload_name: PRELOAD, "PLENTA_CALLS_DIR": str(self.path),
                "PLENTA_HOLD": "%s:%s:%d" % (call, pattern, after_bytes)}

    def _wait(self, name: str, proc, what: str, timeout: float):
        deadline = time.monotonic() + timeout
        while not (self.path / name).exists():
            if proc is not None and proc.poll() is not None:
                raise AssertionError("the program ended (status %s) before %s" % (proc.returncode, what))
            if time.monotonic() > deadline:
                raise AssertionError("waited %g s for %s" % (timeout, what))
            time.sleep(0.005)  # polling a file the program makes, not a wait for time

    def wait_holding(self, proc, timeout=TIMEOUT):
        self._wait("holding", proc, "the held call", timeout)

    def wait_signalled(self, proc, timeout=TIMEOUT):
        """Until a signal handler has run in the held thread."""
        self._wait("signalled", proc, "a signal in the held call", timeout)

    def held_path(self) -> str:
        """The path of the held open or mkdir, as the program gave it (once holding)."""
        return (self.path / "held-path").read_text()

    def holding(self) -> bool:
        return (self.path / "holding").exists()

    def release(self):
        (self.path / "go").touch()
