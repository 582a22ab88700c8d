#!/usr/bin/python3
"""plenta-convert --update and --append onto a GeoPackage that holds another layer: the
other layer's table, index and entry as they were, the new layer or the added features
there; and after a failure in the middle (a full disk, a signal) the file byte for byte
as it was, nothing left beside it."""
import contextlib
import errno
import os
import signal
import sqlite3
import subprocess
import sys
import unittest

from osgeo import gdal

sys.path.insert(0, os.path.dirname(__file__))
from plenta_run import Scratch  # noqa: E402
from convert_run import CONVERT, ENV, TIMEOUT, convert_quietly as convert, generated, pending  # noqa: E402
from held_calls import HeldCalls, failing, wait_until  # noqa: E402

gdal.UseExceptions()


def tables(path) -> dict:
    """Every row of every table of the GeoPackage but the ones a new layer changes, as
    SQLite reads them."""
    with contextlib.closing(sqlite3.connect(path)) as db:
        names = [n for (n,) in db.execute("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")]
        return {n: db.execute(f'SELECT * FROM "{n}"').fetchall() for n in names}


def features(path, layer_name):
    dataset = gdal.OpenEx(str(path), gdal.OF_VECTOR)
    layer = dataset.GetLayerByName(layer_name)
    return [(f.GetField("class"), f.GetField("line_no"), f.GetGeometryRef().ExportToWkt()) for f in layer]


class UpdateAppendTest(unittest.TestCase):
    def test_a_layer_added_and_features_appended_leave_the_other_layer_as_it_was(self):
        other = generated(8, 20)
        with Scratch("4934.MBY") as scratch:
            scratch.write("OTHER.MBY", other)
            done = convert(scratch.path, "-f", "GPKG", "--merge", "roads.gpkg", "OTHER.MBY")
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            done = convert(scratch.path, "-f", "GPKG", "--merge", "alone.gpkg", "4934.MBY")
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            before = tables(scratch.path / "roads.gpkg")
            roads = features(scratch.path / "roads.gpkg", "roads")

            done = convert(scratch.path, "-f", "GPKG", "--update", "--nln", "coast", "--merge", "roads.gpkg",
                           "4934.MBY")
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            after = tables(scratch.path / "roads.gpkg")
            # The other layer's rows, its spatial index, and every row the metadata tables
            # had are there as they were.
            for name in ("roads", "rtree_roads_geom", "gpkg_spatial_ref_sys"):
                self.assertEqual(after[name], before[name], name)
            for name in ("gpkg_geometry_columns", "layer_styles", "gpkg_metadata"):
                self.assertEqual(after[name][:len(before[name])], before[name], name)
            # GDAL writes the other layer's metadata reference again on closing the file:
            # the same reference, with the time of that writing.
            self.assertEqual([r[:4] + r[5:] for r in after["gpkg_metadata_reference"] if r[1] == "roads"],
                             [r[:4] + r[5:] for r in before["gpkg_metadata_reference"]])
            # The other layer's entry; the style table's says when a style was added to it.
            self.assertEqual([r for r in after["gpkg_contents"] if r[0] == "roads"],
                             [r for r in before["gpkg_contents"] if r[0] == "roads"])
            self.assertEqual(features(scratch.path / "roads.gpkg", "roads"), roads)
            self.assertEqual(features(scratch.path / "roads.gpkg", "coast"), features(scratch.path / "alone.gpkg", "alone"))
            # QGIS's default style for the new layer beside the old one's.
            self.assertEqual(sorted(r[3] for r in after["layer_styles"]), ["coast", "roads"])

            done = convert(scratch.path, "-f", "GPKG", "--append", "--nln", "coast", "--merge", "roads.gpkg", "4934.MBY")
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            again = tables(scratch.path / "roads.gpkg")
            for name in ("roads", "rtree_roads_geom", "layer_styles"):
                self.assertEqual(again[name], after[name], name)
            alone = features(scratch.path / "alone.gpkg", "alone")
            self.assertEqual(features(scratch.path / "roads.gpkg", "coast"), alone + alone)
            self.assertEqual(scratch.names(), ["4934.MBY", "OTHER.MBY", "alone.gpkg", "roads.gpkg"])

    def test_what_cannot_be_added_to_is_refused_and_leaves_the_file_as_it_was(self):
        with Scratch("4934.MBY") as scratch:
            done = convert(scratch.path, "-f", "GPKG", "--merge", "m.gpkg", "4934.MBY")
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            original = scratch.read("m.gpkg")
            for args, status, message in [
                (["--update"], 1, "'m.gpkg' has a layer 'm' already (--append adds to it)"),
                (["--append", "--nln", "none"], 1, "'m.gpkg' has no layer 'none' to append to"),
                (["--append", "--join"], 1, "the layer 'm' of 'm.gpkg' has other fields than these lines"),
            ]:
                with self.subTest(args=args):
                    done = convert(scratch.path, "-f", "GPKG", *args, "--merge", "m.gpkg", "4934.MBY")
                    self.assertEqual(done.returncode, status)
                    self.assertIn(message, done.stderr.decode())
                    self.assertEqual(scratch.read("m.gpkg"), original)
                    self.assertEqual(scratch.names(), ["4934.MBY", "m.gpkg"])
            for args, message in [
                (["-f", "ESRI Shapefile", "--update"], "--update and --append add to a GeoPackage or SQLite file"),
                (["--append"], "--update and --append are not supported by the DXF format"),
            ]:
                with self.subTest(args=args):
                    done = convert(scratch.path, *args, "4934.MBY")
                    self.assertEqual(done.returncode, 2)
                    self.assertIn(message, done.stderr.decode())
            done = convert(scratch.path, "-f", "GPKG", "--update", "--merge", "none.gpkg", "4934.MBY")
            self.assertEqual(done.returncode, 1)
            self.assertIn("'none.gpkg' is no file to add to", done.stderr.decode())
            self.assertEqual(scratch.names(), ["4934.MBY", "m.gpkg"])

    def test_a_full_disk_or_a_signal_in_the_middle_leaves_the_file_as_it_was(self):
        with Scratch("4934.MBY") as scratch:
            done = convert(scratch.path, "-f", "GPKG", "--merge", "m.gpkg", "4934.MBY")
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            original = scratch.read("m.gpkg")
            # The disk full while the file is copied, and while the layer is written into the copy.
            for after in (1000, len(original) + 8192):
                for args in (["--update", "--nln", "more"], ["--append"]):
                    with self.subTest(after=after, args=args):
                        env = dict(ENV, **failing("write", "m.gpkg", errno.ENOSPC, after))
                        done = subprocess.run([str(CONVERT), "-q", "-f", "GPKG", *args, "--merge", "m.gpkg",
                                               "4934.MBY"], cwd=scratch.path, env=env, capture_output=True,
                                              timeout=TIMEOUT)
                        self.assertEqual(done.returncode, 1, done.stderr)
                        self.assertIn(b"m.gpkg: error 61: disk full", done.stderr)
                        self.assertEqual(scratch.read("m.gpkg"), original)
                        self.assertEqual(scratch.names(), ["4934.MBY", "m.gpkg"])

            # A signal while the input is read, the copy made and open.
            chunk = generated(7, 400)
            scratch.write("BIG.MBY", chunk + chunk.split(b"\r\n", 1)[1] * 20)
            for args in (["--update", "--nln", "big"], ["--append"]):
                with self.subTest(args=args):
                    calls = HeldCalls(self)
                    env = dict(ENV, **calls.hold("read", "BIG.MBY", 3 * 1024 * 1024))
                    process = subprocess.Popen([str(CONVERT), "-q", "-f", "GPKG", *args, "--merge", "m.gpkg",
                                                "BIG.MBY"], cwd=scratch.path, env=env, stderr=subprocess.PIPE)
                    calls.wait_holding(process)
                    process.send_signal(signal.SIGTERM)
                    wait_until(lambda: (calls.path / "signalled").exists() or not pending(process.pid, signal.SIGTERM),
                               "the signal taken")
                    calls.release()
                    _, stderr = process.communicate(timeout=TIMEOUT)
                    self.assertEqual((process.returncode, stderr), (-signal.SIGTERM, b""))
                    self.assertEqual(scratch.read("m.gpkg"), original)
                    self.assertEqual(scratch.names(), ["4934.MBY", "BIG.MBY", "m.gpkg"])


if __name__ == "__main__":
    unittest.main()
