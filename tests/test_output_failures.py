#!/usr/bin/python3
"""Every way the writing of an output can fail on a real disk, met by the real programs
through the preload library of tests/programs/held_calls.cpp: a write (a hardware fault,
a full disk), the data's flush to the disk, the close, the rename into place, and the GIS
library's own writing and closing of its files. The dialogue reports each with its code,
as the file layer gives it; the batch command reports the file with its own code, leaves
no file behind and keeps an older output as it was."""
import errno
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from plenta_run import BINARY, EXAMPLES, Scratch, sjis  # noqa: E402
from held_calls import failing  # noqa: E402
from convert_run import CONVERT, convert  # noqa: E402

TEMPLATE = (EXAMPLES / "DXFHEAD.TXT").read_bytes()
DISK_FULL = sjis("　　　ディスク容量がたりません。")
NOT_FOUND = sjis("　　　VELKARAファイル名4934.MBYが見つかりません。")
OLD = b"an older output\n"


def unexpected(code):
    return sjis("　　　予期しないエラーです  Code=") + b" %d " % code


class DialogueOutputs(unittest.TestCase):
    """The drawing, seeded with the template by a copy and then written by the passes,
    and the work file, a copy of the data file."""

    CASES = [
        # what fails, on which file, errno, after (bytes written, or calls let through),
        # what the transcript shows
        ("a write of the drawing", "write", "4934.DXF", errno.EIO, len(TEMPLATE), unexpected(57)),
        ("the disk fills in the drawing", "write", "4934.DXF", errno.ENOSPC, len(TEMPLATE) + 5000,
         DISK_FULL),
        ("the copy of the template", "write", "4934.DXF", errno.ENOSPC, 0,
         sjis("DXFHEAD.TXTを出力ファイルにコピーできませんでした。")),
        # The closes let through before the drawing's: a look at the output name before
        # the template's copy, and the copy's own.
        ("the drawing's close", "close", "4934.DXF", errno.EIO, 2, unexpected(57)),
        ("the drawing's close on a full disk", "close", "4934.DXF", errno.ENOSPC, 2, unexpected(75)),
        ("the copy of the data file", "write", "SAGYO.MBY", errno.EIO, 0, NOT_FOUND),
        ("the work file's close", "close", "SAGYO.MBY", errno.EIO, 0, NOT_FOUND),
    ]

    def test_each_failure_is_reported_with_its_code(self):
        for what, call, name, error, after, shown in self.CASES:
            with self.subTest(what), Scratch("4934.MBY", "DXFHEAD.TXT") as scratch:
                done = subprocess.run([str(BINARY)], cwd=scratch.path, input=b"4934.mby\r\ny\r\n\r\n",
                                      capture_output=True, timeout=60,
                                      env=dict(os.environ, **failing(call, name, error, after)))
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertIn(shown, done.stdout)
                self.assertNotIn(sjis("が作られました"), done.stdout)
                self.assertEqual(scratch.read("4934.MBY"), (EXAMPLES / "4934.MBY").read_bytes())
                if name == "SAGYO.MBY":
                    self.assertEqual(scratch.names(), ["4934.MBY", "DXFHEAD.TXT"])


class BatchOutputs(unittest.TestCase):
    """plenta-convert: the DXF written under a temporary name and renamed into place, and
    the GIS formats made by the GIS library in a temporary directory beside the output."""

    def convert(self, scratch, args, env):
        return convert(scratch.path, "-q", *args, "4934.MBY", timeout=120, env=dict(os.environ, LC_ALL="C.UTF-8", **env))

    def check_failed(self, scratch, done, output, code=None):
        """Exit status 1 with the file's own line, nothing new left, the older output kept."""
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertTrue(done.stderr.startswith(b"plenta-convert: 4934.MBY: "), done.stderr)
        if code is not None:
            self.assertIn(b": error %d: " % code, done.stderr)
        # Named as the user gave it, never under the staging directory's or a watched name.
        self.assertNotIn(b".pc-", done.stderr)
        self.assertNotIn(b"vsiplenta", done.stderr)
        self.assertEqual(sorted(p.name for p in scratch.path.iterdir()),
                         sorted(["4934.MBY", "DXFHEAD.TXT", output]))
        self.assertEqual(scratch.read(output), OLD)

    DXF_CASES = [
        ("write", errno.EIO, 0, 57),
        ("write", errno.ENOSPC, 4000, 61),
        ("write", errno.EDQUOT, 100000, 61),
        ("fsync", errno.EIO, 0, 57),
        ("fsync", errno.ENOSPC, 0, 61),
        ("close", errno.EIO, 0, 57),
        ("close", errno.ENOSPC, 0, 61),
        ("rename", errno.EACCES, 0, 75),
        ("rename", errno.EIO, 0, 57),
    ]

    def test_drawing_fails_whole(self):
        for call, error, after, code in self.DXF_CASES:
            with self.subTest(call=call, error=errno.errorcode[error]), \
                    Scratch("4934.MBY", "DXFHEAD.TXT") as scratch:
                scratch.write("4934.DXF", OLD)
                pattern = "4934.DXF"
                done = self.convert(scratch, [], failing(call, pattern, error, after))
                self.check_failed(scratch, done, "4934.DXF", code)

    def test_file_size_limit_is_a_full_disk(self):
        for args, output in (([], "4934.DXF"), (["--format=GeoJSON"], "4934.geojson")):
            with self.subTest(output=output), Scratch("4934.MBY", "DXFHEAD.TXT") as scratch:
                scratch.write(output, OLD)
                done = subprocess.run(["prlimit", "--fsize=16384", str(CONVERT), "-q", *args, "4934.MBY"],
                                      cwd=scratch.path, capture_output=True, timeout=120,
                                      env=dict(os.environ, LC_ALL="C.UTF-8"))
                self.check_failed(scratch, done, output, 61)

    GIS_FORMATS = [("GPKG", "4934.gpkg"), ("GeoJSON", "4934.geojson"), ("FlatGeobuf", "4934.fgb"),
                   ("ESRI Shapefile", "4934.shp")]

    def test_gis_output_fails_whole(self):
        # GDAL tells nothing of a failed close of its files, nor GeoJSON of its failed
        # writes: the command watches them itself.
        for driver, output in self.GIS_FORMATS:
            stem = output.split(".")[0]
            cases = [("fsync", errno.EIO, 0, 57), ("fsync", errno.ENOSPC, 0, 61),
                     ("close", errno.EIO, 0, 57), ("close", errno.ENOSPC, 0, 61),
                     ("rename", errno.EACCES, 0, None),
                     ("write", errno.EIO, 0, 57), ("write", errno.ENOSPC, 20000, 61)]
            for call, error, after, code in cases:
                with self.subTest(format=driver, call=call, error=errno.errorcode[error]), \
                        Scratch("4934.MBY", "DXFHEAD.TXT") as scratch:
                    scratch.write(output, OLD)
                    done = self.convert(scratch, ["--format=" + driver],
                                        failing(call, stem + ".*", error, after))
                    self.check_failed(scratch, done, output, code)


if __name__ == "__main__":
    unittest.main()
