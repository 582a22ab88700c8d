#!/usr/bin/python3
"""plenta-convert on whole archives and folder trees: each .MBY member of a zip read
through GDAL's /vsizip/ (nothing unpacked), each .MBY under a directory with -r, the
outputs mirroring their folders under -o, or merged into one layer.
"""
import io
import os
import sys
import unittest
import zipfile

from osgeo import gdal

sys.path.insert(0, os.path.dirname(__file__))
from plenta_run import EXAMPLES, Scratch  # noqa: E402
from convert_run import convert_quietly as convert, generated  # noqa: E402

gdal.UseExceptions()
SAMPLE = (EXAMPLES / "4934.MBY").read_bytes()
KANJI = "東京"


def zip_with_shift_jis_names(members: dict) -> bytes:
    """A deflated zip whose member names are stored in Shift_JIS with no UTF-8 flag, as
    Japanese Windows makes them: written under ASCII stand-ins of the same length, which
    are then replaced by the Shift_JIS bytes in the local and central headers."""
    stand_ins = {}
    archive = io.BytesIO()
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
        for i, (name, data) in enumerate(members.items()):
            raw = name.encode("cp932")
            stand_in = (b"%02d" % i) + b"~" * (len(raw) - 2) if not raw.isascii() else raw
            stand_ins[stand_in] = raw
            z.writestr(stand_in.decode("ascii"), data)
    out = archive.getvalue()
    for stand_in, raw in stand_ins.items():
        out = out.replace(stand_in, raw)
    return out


def layer(path):
    dataset = gdal.OpenEx(str(path), gdal.OF_VECTOR)
    lyr = dataset.GetLayer(0)
    return [(f.GetField("class"), f.GetField("line_no"), f.GetGeometryRef().ExportToWkt()) for f in lyr]


def sources(path):
    dataset = gdal.OpenEx(str(path), gdal.OF_VECTOR)
    return [f.GetField("source") for f in dataset.GetLayer(0)]


class ArchiveTest(unittest.TestCase):
    def test_each_member_of_a_zip_with_shift_jis_names_converted_and_merged(self):
        second = generated(3, 12)
        members = {f"north/{KANJI}.MBY": SAMPLE, "4935.MBY": second, "readme.txt": b"not a map\r\n"}
        with Scratch() as scratch:
            scratch.write("maps.zip", zip_with_shift_jis_names(members))
            scratch.write("4934.MBY", SAMPLE)
            scratch.write("4935.MBY", second)
            (scratch.path / "out").mkdir()
            (scratch.path / "plain").mkdir()
            done = convert(scratch.path, "-f", "GPKG", "-o", "out", "maps.zip")
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            done = convert(scratch.path, "-f", "GPKG", "-o", "plain", "4934.MBY", "4935.MBY")
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            # Readable names, the archive's folders under -o, the same features as the files.
            made = sorted(str(p.relative_to(scratch.path / "out")) for p in (scratch.path / "out").rglob("*"))
            self.assertEqual(made, ["4935.gpkg", "north", f"north/{KANJI}.gpkg"])
            self.assertEqual(layer(scratch.path / f"out/north/{KANJI}.gpkg"), layer(scratch.path / "plain/4934.gpkg"))
            self.assertEqual(layer(scratch.path / "out/4935.gpkg"), layer(scratch.path / "plain/4935.gpkg"))
            # Nothing unpacked beside it.
            self.assertEqual(scratch.names(), ["4934.MBY", "4935.MBY", "maps.zip", "out", "plain"])
            # Without -o, beside the archive.
            done = convert(scratch.path, "-f", "GPKG", "maps.zip")
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            self.assertEqual(scratch.names(), ["4934.MBY", "4935.MBY", "4935.gpkg", "maps.zip", "north", "out", "plain"])
            self.assertTrue((scratch.path / f"north/{KANJI}.gpkg").exists())

            done = convert(scratch.path, "-f", "GPKG", "--merge", "m.gpkg", "maps.zip")
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            got = sources(scratch.path / "m.gpkg")
            # In the order of the members' names: "4935.MBY" before "north/...".
            self.assertEqual(sorted(set(got), key=got.index), ["4935.MBY", f"{KANJI}.MBY"])

            # The drawing of a member is the drawing of the file.
            done = convert(scratch.path, "-t", EXAMPLES / "DXFHEAD.TXT", "-o", "out", "maps.zip")
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            done = convert(scratch.path, "-t", EXAMPLES / "DXFHEAD.TXT", "-o", "plain", "4934.MBY")
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            self.assertEqual(scratch.read(f"out/north/{KANJI}.DXF"), scratch.read("plain/4934.DXF"))

    def test_an_archive_that_cannot_be_read_or_holds_no_data_file(self):
        archive = io.BytesIO()
        with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("readme.txt", b"x")
        with Scratch("4934.MBY") as scratch:
            scratch.write("cut.zip", zip_with_shift_jis_names({"4934.MBY": SAMPLE})[:300])
            scratch.write("none.zip", archive.getvalue())
            done = convert(scratch.path, "-f", "GPKG", "cut.zip", "none.zip", "4934.MBY")
            self.assertEqual(done.returncode, 1)
            self.assertEqual(done.stderr.decode().splitlines(),
                             ["plenta-convert: cut.zip: not a zip archive that can be read",
                              "plenta-convert: none.zip: holds no .MBY file"])
            self.assertIn("4934.gpkg", scratch.names())
            # In a merge, all or nothing unless told to skip what fails.
            done = convert(scratch.path, "-f", "GPKG", "--merge", "m.gpkg", "cut.zip", "4934.MBY")
            self.assertEqual(done.returncode, 1)
            self.assertEqual(done.stderr.decode().splitlines()[-1], "plenta-convert: m.gpkg: not written")
            self.assertNotIn("m.gpkg", scratch.names())
            done = convert(scratch.path, "-f", "GPKG", "--skip-failures", "--merge", "m.gpkg", "cut.zip", "4934.MBY")
            self.assertEqual(done.returncode, 1)
            self.assertEqual(len(sources(scratch.path / "m.gpkg")), 90)


class FolderTreeTest(unittest.TestCase):
    def test_every_data_file_under_a_directory_mirrored_under_the_output_directory(self):
        with Scratch() as scratch:
            for name, data in [("maps/a/4934.MBY", SAMPLE), ("maps/a/b/x.mby", generated(4, 5)),
                               ("maps/c/NOTES.TXT", b"no map"), ("maps/5.MBY", generated(5, 5))]:
                (scratch.path / name).parent.mkdir(parents=True, exist_ok=True)
                scratch.write(name, data)
            (scratch.path / "out").mkdir()
            done = convert(scratch.path, "-f", "GPKG", "-o", "out", "-r", "maps")
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            made = sorted(str(p.relative_to(scratch.path / "out")) for p in (scratch.path / "out").rglob("*.gpkg"))
            self.assertEqual(made, ["5.gpkg", "a/4934.gpkg", "a/b/x.gpkg"])
            # Without -o each output goes beside its file.
            done = convert(scratch.path, "-f", "GPKG", "--recursive", "maps")
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            self.assertTrue((scratch.path / "maps/a/b/x.gpkg").exists())
            # Merged, in the order of the paths' names.
            done = convert(scratch.path, "-f", "GPKG", "--merge", "m.gpkg", "-r", "maps")
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            got = sources(scratch.path / "m.gpkg")
            self.assertEqual(sorted(set(got), key=got.index), ["5.MBY", "4934.MBY", "x.mby"])
            # A directory named without -r is no data file.
            done = convert(scratch.path, "-f", "GPKG", "maps")
            self.assertEqual(done.returncode, 1)


if __name__ == "__main__":
    unittest.main()
