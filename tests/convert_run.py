"""plenta-convert as the end-to-end and reader tests run it, and the data files they make
for it: one place for the command's path, its environment and the sample files, which
the tests of the batch command, the geographic output, the GDAL driver and the output
failures share.

    done = convert(scratch.path, "-q", "--format", "GPKG", "4934.MBY")
    scratch.write("GEN1.MBY", generated(1, 5))       # a valid file of 5 polylines
    for name, (data, code) in FAILING.items(): ...   # files that fail with a code
"""
import os
import pathlib
import random
import subprocess

CONVERT = pathlib.Path(os.environ.get("PLENTA_CONVERT_BIN", "build/plenta-convert")).resolve()
ENV = dict(os.environ, LC_ALL="C.UTF-8")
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
    """The code's message outside a Japanese locale."""
    return {62: "input past end of file", 6: "overflow", 55: "file already open", 53: "file not found",
            61: "disk full", 76: "path not found"}[code]


def japanese_message(code: int) -> str:
    """The code's message under a Japanese locale: the system's own text."""
    return {62: "ファイルの終わりに達しました(ERR=62)", 6: "計算結果がオーバーフローしました(ERR=6)",
            55: "既に OPEN されています(ERR=55)", 53: "ファイルが見つかりません(ERR=53)",
            76: "パス名が見つかりません(ERR=76)"}[code]


def convert(cwd, *args, binary=None, **kwargs):
    """plenta-convert (or `binary`) in `cwd` with `args`, under C.UTF-8 unless `env` says
    otherwise; its output captured."""
    kwargs.setdefault("env", ENV)
    kwargs.setdefault("timeout", TIMEOUT)
    return subprocess.run([str(binary or CONVERT), *map(str, args)], cwd=cwd, capture_output=True, **kwargs)


def convert_quietly(cwd, *args):
    """plenta-convert -q: no progress bar, no note of the datum shift."""
    return subprocess.run([str(CONVERT), "-q", *map(str, args)], cwd=cwd, capture_output=True, timeout=2 * TIMEOUT,
                          env=ENV)


def leftovers(directory) -> list:
    """The temporaries in `directory`: hidden files and GDAL's hidden directories."""
    return sorted(p.name for p in pathlib.Path(directory).iterdir() if p.name.startswith("."))


def pending(pid, number):
    """True while the signal waits to be taken by one of the process's threads."""
    with open("/proc/%d/status" % pid) as status:
        shared = next(line for line in status if line.startswith("ShdPnd:"))
    return (int(shared.split()[1], 16) >> (number - 1)) & 1 == 1
