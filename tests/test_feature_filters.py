#!/usr/bin/python3
"""plenta-convert --where, --spat (with --spat-srs) and --classes: the features kept are
those the plain output's features give when chosen here on their own (OGR SQL through
GDAL's own ogr2ogr -where on the plain file; the extent test worked out in Python)."""
import os
import subprocess
import sys
import unittest

from osgeo import gdal, ogr, osr

sys.path.insert(0, os.path.dirname(__file__))
from plenta_run import Scratch  # noqa: E402
from convert_run import convert_quietly as convert  # noqa: E402

gdal.UseExceptions()


def line_numbers(path, key="line_no"):
    dataset = gdal.OpenEx(str(path), gdal.OF_VECTOR)
    return [f.GetField(key) for f in dataset.GetLayer(0)]


def envelopes(path):
    dataset = gdal.OpenEx(str(path), gdal.OF_VECTOR)
    out = []
    for f in dataset.GetLayer(0):
        xmin, xmax, ymin, ymax = f.GetGeometryRef().GetEnvelope()
        out.append((f.GetField("line_no"), f.GetField("class"), (xmin, ymin, xmax, ymax)))
    return out


def meets(box, rect):
    return not (box[2] < rect[0] or box[0] > rect[2] or box[3] < rect[1] or box[1] > rect[3])


class FilterTest(unittest.TestCase):
    def test_where_spat_and_classes_keep_what_the_plain_output_gives(self):
        with Scratch("4934.MBY") as scratch:
            (scratch.path / "plain").mkdir()
            (scratch.path / "kept").mkdir()
            done = convert(scratch.path, "-f", "GPKG", "-o", "plain", "4934.MBY")
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            plain = envelopes(scratch.path / "plain/4934.gpkg")

            def kept(*args):
                done = convert(scratch.path, "-f", "GPKG", "-o", "kept", *args, "4934.MBY")
                self.assertEqual((done.returncode, done.stderr), (0, b""), args)
                return line_numbers(scratch.path / "kept/4934.gpkg")

            where = "class = '5' AND line_no < 100"
            subprocess.run(["ogr2ogr", "-where", where, str(scratch.path / "w.gpkg"),
                            str(scratch.path / "plain/4934.gpkg"), "4934"], check=True, capture_output=True)
            self.assertEqual(kept("--where", where), line_numbers(scratch.path / "w.gpkg"))
            self.assertGreater(len(line_numbers(scratch.path / "w.gpkg")), 0)

            rect = (134.0, 32.7, 135.0, 33.4)
            self.assertEqual(kept("--spat", *map(str, rect)), [n for n, _, box in plain if meets(box, rect)])
            self.assertEqual(kept("--classes", "1,2"), [n for n, c, _ in plain if c in ("1", "2")])
            self.assertEqual(kept("--classes", "2", "--spat", *map(str, rect)),
                             [n for n, c, box in plain if c == "2" and meets(box, rect)])

            # The rectangle in WGS 84 taken into the layer's Tokyo datum by its outline.
            tokyo, wgs84 = osr.SpatialReference(), osr.SpatialReference()
            tokyo.ImportFromEPSG(4301)
            wgs84.ImportFromEPSG(4326)
            for srs in (tokyo, wgs84):
                srs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
            to_tokyo = osr.CoordinateTransformation(wgs84, tokyo)
            outline = [to_tokyo.TransformPoint(x, y)[:2] for x, y in
                       [(rect[0] + (rect[2] - rect[0]) * t / 20, y) for t in range(21) for y in (rect[1], rect[3])] +
                       [(x, rect[1] + (rect[3] - rect[1]) * t / 20) for t in range(21) for x in (rect[0], rect[2])]]
            moved = (min(p[0] for p in outline), min(p[1] for p in outline),
                     max(p[0] for p in outline), max(p[1] for p in outline))
            self.assertEqual(kept("--spat", *map(str, rect), "--spat-srs", "EPSG:4326"),
                             [n for n, _, box in plain if meets(box, moved)])

            # Over joined lines the fields are a joined line's.
            done = convert(scratch.path, "-f", "GPKG", "--join", "--where", "pieces > 8", "-o", "kept", "4934.MBY")
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            self.assertEqual(sorted(line_numbers(scratch.path / "kept/4934.gpkg", "pieces")), [9, 56])

    def test_filters_that_cannot_be_used_are_refused_up_front(self):
        with Scratch("4934.MBY") as scratch:
            for args, message in [
                (["-f", "GPKG", "--where", "clas = 1"], "--where 'clas = 1' is no condition over the fields"),
                (["-f", "GPKG", "--join", "--where", "line_no = 4"], "--where 'line_no = 4' is no condition"),
                (["-f", "GPKG", "--spat", "1", "2", "3", "4", "--spat-srs", "EPSG:99999"], "--spat-srs: 'EPSG:99999'"),
                (["-f", "GPKG", "--spat-srs", "EPSG:4326"], "--spat-srs is for --spat"),
                (["--classes", "1"], "--where, --spat, --spat-srs and --classes are not supported by the DXF format"),
            ]:
                with self.subTest(args=args):
                    done = convert(scratch.path, *args, "4934.MBY")
                    self.assertEqual(done.returncode, 2)
                    self.assertIn(message, done.stderr.decode())
                    self.assertEqual(scratch.names(), ["4934.MBY"])


if __name__ == "__main__":
    unittest.main()
