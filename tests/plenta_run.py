"""Runs the real converter in a scratch directory with redirected standard streams and
spells the system's Shift_JIS transcripts, for the end-to-end tests."""
import os
import pathlib
import re
import select
import shutil
import subprocess
import tempfile
import time

BINARY = pathlib.Path(os.environ.get("PLENTA_BIN", "build/plenta")).resolve()
SOURCE = pathlib.Path(os.environ.get("PLENTA_SOURCE_DIR", pathlib.Path(__file__).parent.parent))
EXAMPLES = SOURCE / "examples"
CRLF = b"\r\n"


def sjis(text: str) -> bytes:
    return text.encode("cp932")


def lines(*texts: str) -> bytes:
    """Each text as one console line, CR LF after it."""
    return b"".join(sjis(t) + CRLF for t in texts)


class Scratch:
    """A temporary current directory holding copies of the bundled files."""

    def __init__(self, *example_names: str):
        self._dir = tempfile.TemporaryDirectory(prefix="plenta")
        self.path = pathlib.Path(self._dir.name)
        for name in example_names:
            shutil.copy(EXAMPLES / name, self.path / name)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self._dir.cleanup()

    def write(self, name: str, data: bytes) -> None:
        (self.path / name).write_bytes(data)

    def read(self, name: str) -> bytes:
        return (self.path / name).read_bytes()

    def names(self) -> list:
        return sorted(p.name for p in self.path.iterdir())

    def snapshot(self) -> dict:
        return {p.name: p.read_bytes() for p in self.path.iterdir() if p.is_file()}

    def dos_directory(self) -> str:
        """The current directory as the console's listing shows it: C:\\TMP\\PLENTAX."""
        return "C:" + str(self.path.resolve()).upper().replace("/", "\\")

    def run(self, keys: bytes, preexec_fn=None, timeout=60, binary=BINARY) -> bytes:
        done = subprocess.run([str(binary)], cwd=self.path, input=keys, capture_output=True,
                              timeout=timeout, preexec_fn=preexec_fn)
        assert done.returncode == 0, f"exit status {done.returncode}: {done.stderr!r}"
        return done.stdout


FREE_SPACE = re.compile(rb"\r\n \d+ " + re.escape(sjis("バイトが未使用です")) + rb"\r\n")


def mask_free_space(transcript: bytes) -> bytes:
    """The free-space line of a listing depends on the machine: its number is masked."""
    return FREE_SPACE.sub(b"\r\n <free> " + sjis("バイトが未使用です") + b"\r\n", transcript)


def read_until(fd: int, wanted: bytes, timeout=60, what=None) -> bytes:
    """What comes from the descriptor `fd` up to and including `wanted` (and what came
    with it in the same read). Fails once `timeout` seconds are over, also while the
    writer says nothing at all, and when the writer closes first."""
    out = b""
    deadline = time.monotonic() + timeout
    while wanted not in out:
        left = deadline - time.monotonic()
        ready = select.select([fd], [], [], max(left, 0))[0] if left > 0 else []
        if not ready:
            raise AssertionError(f"{what or repr(wanted)} never came in {timeout} s: {out[-300:]!r}")
        chunk = os.read(fd, 65536)
        if not chunk:
            raise AssertionError(f"the output ended before {what or repr(wanted)}: {out[-300:]!r}")
        out += chunk
    return out


def read_to_end(fd: int, timeout=120) -> bytes:
    """Everything the descriptor `fd` gives until its writer closes it, within `timeout`
    seconds however silent the writer is."""
    out = b""
    deadline = time.monotonic() + timeout
    while True:
        left = deadline - time.monotonic()
        ready = select.select([fd], [], [], max(left, 0))[0] if left > 0 else []
        if not ready:
            raise AssertionError(f"the output did not end in {timeout} s: {out[-300:]!r}")
        chunk = os.read(fd, 65536)
        if not chunk:
            return out
        out += chunk
