"""Runs the real converter in a scratch directory with redirected standard streams and
spells the system's Shift_JIS transcripts, for the end-to-end tests."""
import os
import pathlib
import re
import shutil
import subprocess
import tempfile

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

    def run(self, keys: bytes, preexec_fn=None, timeout=60) -> bytes:
        done = subprocess.run([str(BINARY)], cwd=self.path, input=keys, capture_output=True,
                              timeout=timeout, preexec_fn=preexec_fn)
        assert done.returncode == 0, f"exit status {done.returncode}: {done.stderr!r}"
        return done.stdout


FREE_SPACE = re.compile(rb"\r\n \d+ " + re.escape(sjis("バイトが未使用です")) + rb"\r\n")


def mask_free_space(transcript: bytes) -> bytes:
    """The free-space line of a listing depends on the machine: its number is masked."""
    return FREE_SPACE.sub(b"\r\n <free> " + sjis("バイトが未使用です") + b"\r\n", transcript)
