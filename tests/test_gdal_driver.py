#!/usr/bin/python3
"""The MBY driver (the plugin ogr_MBY.so of the build tree, found through GDAL_DRIVER_PATH)
as GIS users meet it: ogrinfo and ogr2ogr, GDAL's Python API and geopandas, each on the
.MBY file itself. Its features are those plenta-convert --format GPKG writes, feature by
feature and bit by bit; a file the converter fails fails to open, with the converter's
code and message and the line; other files are left to other drivers.

In the sanitizer build the plugin carries AddressSanitizer, whose runtime must come first
in a process: the script then runs itself again with that runtime preloaded."""
import os
import pathlib
import subprocess
import sys
import unittest

BUILD = pathlib.Path(os.environ.get("PLENTA_BUILD_DIR", "build")).resolve()
PRELOAD = os.environ.get("PLENTA_SANITIZER_PRELOAD", "")
if PRELOAD and os.environ.get("LD_PRELOAD") != PRELOAD:
    os.environ.update(LD_PRELOAD=PRELOAD, ASAN_OPTIONS="detect_leaks=0")
    os.execv(sys.executable, [sys.executable, *sys.argv])
os.environ["GDAL_DRIVER_PATH"] = str(BUILD)

from osgeo import gdal, ogr  # noqa: E402

sys.path.insert(0, os.path.dirname(__file__))
from plenta_run import EXAMPLES, Scratch  # noqa: E402
from convert_run import CONVERT, EDGY_FILES, ENV, FAILING, generated, line_record  # noqa: E402

TIMEOUT = 120
SAMPLE = EXAMPLES / "4934.MBY"
FIELDS = [("class", "String"), ("mesh_code", "String"), ("vertices", "Integer"), ("reached", "Integer"),
          ("line_no", "Integer64")]


def run(cwd, *args):
    return subprocess.run([str(a) for a in args], cwd=cwd, capture_output=True, timeout=TIMEOUT, env=ENV)


def open_mby(path, **options):
    return gdal.OpenEx(str(path), gdal.OF_VECTOR, open_options=[f"{k}={v}" for k, v in options.items()])


def errors_of(action):
    """(what `action` gave, the GDAL failures it raised)."""
    messages = []

    def handler(kind, _number, text):
        if kind >= gdal.CE_Failure:
            messages.append(text)

    gdal.PushErrorHandler(handler)
    try:
        result = action()
    finally:
        gdal.PopErrorHandler()
    return result, messages


def features_of(layer):
    """[(fid, {field: value}, geometry as WKB)]: the WKB holds the coordinates' bits."""
    return [(f.GetFID(), f.items(), bytes(f.GetGeometryRef().ExportToIsoWkb())) for f in layer]


def definition_of(layer):
    defn = layer.GetLayerDefn()
    return [(defn.GetFieldDefn(i).GetName(), defn.GetFieldDefn(i).GetTypeName(),
             defn.GetFieldDefn(i).GetSubType()) for i in range(defn.GetFieldCount())]


def converted(scratch, name):
    """The layer plenta-convert --format GPKG writes for `name`: (dataset, layer)."""
    done = run(scratch.path, CONVERT, "-q", "--format", "GPKG", name)
    assert done.returncode == 0, done.stderr
    dataset = gdal.OpenEx(str(scratch.path / (name[:-4] + ".gpkg")), gdal.OF_VECTOR)
    return dataset, dataset.GetLayer(0)


class OgrToolsTest(unittest.TestCase):
    def test_ogrinfo_shows_the_driver_the_count_the_system_and_the_fields(self):
        done = run(EXAMPLES, "ogrinfo", "-ro", "-al", "-so", "4934.MBY")
        self.assertEqual(done.returncode, 0, done.stderr)
        out = done.stdout.decode()
        self.assertIn("using driver `MBY' successful", out)
        self.assertIn("Layer name: 4934\n", out)
        self.assertIn("Geometry: Line String\n", out)
        self.assertIn("Feature Count: 90\n", out)
        self.assertIn('ID["EPSG",4301]', out)
        for name, kind in FIELDS:
            self.assertRegex(out, rf"\n{name}: {kind}\b")

    def test_ogr2ogr_gives_the_geopackage_of_plenta_convert(self):
        """Over the sample, generated files and the edge cases of the converter's tests:
        the same layer name, system, fields and features, FIDs and coordinate bits."""
        files = {"4934.MBY": SAMPLE.read_bytes(), "GEN1.MBY": generated(1), "GEN2.MBY": generated(2, 300),
                 **EDGY_FILES}
        for name, data in files.items():
            with self.subTest(name=name), Scratch() as scratch:
                scratch.write(name, data)
                done = run(scratch.path, "ogr2ogr", "-f", "GPKG", "x.gpkg", name)
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                expected_set, expected = converted(scratch, name)
                got_set = gdal.OpenEx(str(scratch.path / "x.gpkg"), gdal.OF_VECTOR)
                got = got_set.GetLayer(0)
                self.assertEqual(got.GetName(), expected.GetName())
                self.assertTrue(got.GetSpatialRef().IsSame(expected.GetSpatialRef()))
                self.assertEqual(definition_of(got), definition_of(expected))
                self.assertEqual(features_of(got), features_of(expected))

    def test_a_failing_file_makes_no_output(self):
        with Scratch() as scratch:
            scratch.write("OVER.MBY", FAILING["OVER.MBY"][0])
            done = run(scratch.path, "ogr2ogr", "-f", "GPKG", "x.gpkg", "OVER.MBY")
            self.assertNotEqual(done.returncode, 0)
            self.assertIn("OVER.MBY: line 4: error 6: ", done.stderr.decode())
            self.assertEqual(scratch.names(), ["OVER.MBY"])


class IdentificationTest(unittest.TestCase):
    def test_which_files_the_driver_claims(self):
        """By the .MBY name (any case) and a first record of this format; another name only
        when the driver is named; another format's file under a .MBY name never."""
        sample = SAMPLE.read_bytes()
        cases = [
            # name, bytes, allowed drivers, claimed by MBY
            ("4934.MBY", sample, None, True),
            ("4934.mby", sample, None, True),
            ("LOWER.MBY", b"h 4934 lower-case header\r\n", None, True),
            ("EMPTY.MBY", b"", None, None),  # claimed, and fails as the converter does
            ("4934.txt", sample, None, False),
            ("4934.txt", sample, ["MBY"], True),
            ("POINTS.MBY", b'{"type":"FeatureCollection","features":[]}', None, False),
            ("TABLE.MBY", b"id,name\r\n1,x\r\n", None, False),
            ("MESH.MBY", b"M 493425\r\n 2500 2500\r\n", None, False),
            ("SHORT.MBY", b"H 49\r\n", ["MBY"], False),
            ("LETTERS.MBY", b"H ABCD\r\n", ["MBY"], False),
        ]
        for name, data, allowed, claimed in cases:
            with self.subTest(name=name, allowed=allowed), Scratch() as scratch:
                scratch.write(name, data)
                dataset, failures = errors_of(lambda: gdal.OpenEx(str(scratch.path / name), gdal.OF_VECTOR,
                                                                    allowed_drivers=allowed or []))
                driver = dataset.GetDriver().ShortName if dataset is not None else None
                if claimed is None:
                    self.assertIsNone(dataset)
                    self.assertEqual(len(failures), 1)
                    self.assertIn(": line 1: error 62: ", failures[0])
                else:
                    self.assertEqual(driver == "MBY", claimed, (driver, failures))

    def test_a_file_in_gdal_virtual_file_systems(self):
        path = "/vsimem/maps/4934.MBY"
        gdal.FileFromMemBuffer(path, SAMPLE.read_bytes())
        try:
            dataset = open_mby(path)
            self.assertEqual(dataset.GetLayer(0).GetFeatureCount(), 90)
            del dataset
        finally:
            gdal.Unlink(path)


class FailuresTest(unittest.TestCase):
    def test_the_converter_failures_at_their_lines(self):
        """The converter's message after the file's name, with the line that was read."""
        long_line = b"H 4934\r\nM 493425\r\n" + line_record(b" 5", b"     1") + b"\r\n" + b" 2500" * 7000 + b"\r\n"
        cases = {**{name: (data, code) for name, (data, code) in FAILING.items()}, "LONG.MBY": (long_line, 5)}
        lines = {"EMPTY.MBY": 1, "OVER.MBY": 4, "LONG.MBY": 4}
        for name, (data, code) in cases.items():
            with self.subTest(name=name), Scratch() as scratch:
                scratch.write(name, data)
                done = run(scratch.path, CONVERT, "-q", "--format", "GPKG", name)
                said = done.stderr.decode().splitlines()[0]
                prefix = f"plenta-convert: {name}: "
                self.assertTrue(said.startswith(prefix + f"error {code}: "), said)
                path = str(scratch.path / name)
                dataset, failures = errors_of(lambda: open_mby(path))
                self.assertIsNone(dataset)
                self.assertEqual(len(failures), 1, failures)
                line = lines.get(name)
                self.assertRegex(failures[0], rf"^{path}: line {line or '[0-9]+'}: ")
                self.assertEqual(failures[0].split(": ", 2)[2], said[len(prefix):])

    def test_a_read_that_fails_after_the_open_ends_the_reading(self):
        """The file made shorter and bad behind the open dataset: an error, no more
        features, and no crash; after it is mended, ResetReading reads it whole."""
        with Scratch("4934.MBY") as scratch:
            path = scratch.path / "4934.MBY"
            good = path.read_bytes()
            dataset = open_mby(path)
            layer = dataset.GetLayer(0)
            path.write_bytes(good[:200] + b" 9E99 9E99" * 7 + b"\r\n")
            (features, failures) = errors_of(lambda: [f.GetFID() for f in layer])
            self.assertLess(len(features), 90)
            self.assertEqual(len(failures), 1)
            self.assertIn("4934.MBY: line ", failures[0])
            self.assertIn(": error 6: ", failures[0])
            path.write_bytes(good)
            layer.ResetReading()
            self.assertEqual(len([f for f in layer]), 90)


class LayerTest(unittest.TestCase):
    def setUp(self):
        self.dataset = open_mby(SAMPLE)
        self.layer = self.dataset.GetLayer(0)

    def test_reading_resets_and_counts_and_extents_are_exact(self):
        first = features_of(self.layer)
        self.assertEqual([fid for fid, _, _ in first], list(range(1, 91)))
        self.layer.ResetReading()
        some = [self.layer.GetNextFeature().GetFID() for _ in range(5)]
        self.assertEqual(some, [1, 2, 3, 4, 5])
        self.layer.ResetReading()
        self.assertEqual(features_of(self.layer), first)
        self.assertIsNone(self.layer.GetNextFeature())

        self.assertTrue(self.layer.TestCapability(ogr.OLCFastFeatureCount))
        self.assertFalse(self.layer.TestCapability(ogr.OLCRandomRead))
        self.assertEqual(self.layer.GetFeatureCount(), 90)
        xs = [x for _, _, wkb in first for x, _ in ogr.CreateGeometryFromWkb(wkb).GetPoints()]
        ys = [y for _, _, wkb in first for _, y in ogr.CreateGeometryFromWkb(wkb).GetPoints()]
        self.assertEqual(self.layer.GetExtent(), (min(xs), max(xs), min(ys), max(ys)))
        self.assertEqual(len(xs), 2827)

    def test_filters_are_ogr_own(self):
        everything = features_of(self.layer)
        self.layer.SetAttributeFilter("class = '5' AND reached = 1")
        self.assertFalse(self.layer.TestCapability(ogr.OLCFastFeatureCount))
        by_hand = [f for f in everything if f[1]["class"] == "5" and f[1]["reached"]]
        self.assertGreater(len(by_hand), 0)
        self.assertEqual(features_of(self.layer), by_hand)
        self.assertEqual(self.layer.GetFeatureCount(), len(by_hand))
        self.layer.SetAttributeFilter(None)

        self.layer.SetSpatialFilterRect(134.0, 32.9, 134.5, 33.0)
        window = ogr.CreateGeometryFromWkt("POLYGON((134 32.9,134.5 32.9,134.5 33,134 33,134 32.9))")
        by_hand = [f for f in everything if ogr.CreateGeometryFromWkb(f[2]).Intersects(window)]
        self.assertGreater(len(by_hand), 0)
        self.assertLess(len(by_hand), 90)
        self.assertEqual(features_of(self.layer), by_hand)
        self.layer.SetSpatialFilter(None)
        self.assertEqual(self.layer.GetFeatureCount(), 90)
        self.assertEqual(self.layer.GetFeature(7).items(), everything[6][1])

    def test_the_datum_open_option(self):
        tokyo = features_of(self.layer)
        for datum, epsg in [("tokyo", "4301"), ("JGD2000", "4612"), ("jgd2011", "6668")]:
            with self.subTest(datum=datum):
                dataset = open_mby(SAMPLE, DATUM=datum)
                layer = dataset.GetLayer(0)
                self.assertEqual(layer.GetSpatialRef().GetAuthorityCode(None), epsg)
                self.assertEqual(features_of(layer), tokyo)  # the same numbers, another system
        dataset, failures = errors_of(lambda: open_mby(SAMPLE, DATUM="wgs84"))
        self.assertIsNone(dataset)
        self.assertIn("DATUM=wgs84", failures[-1])


class PythonReadersTest(unittest.TestCase):
    def test_geopandas_reads_the_file_itself(self):
        # Debian's Fiona reads the drivers of its list only: MBY is added to it.
        code = ("import fiona, geopandas, sys; fiona.supported_drivers['MBY'] = 'r'; "
                "frame = geopandas.read_file(sys.argv[1]); "
                "print(len(frame), frame.crs.to_epsg(), ' '.join(frame.columns), "
                "sum(len(g.coords) for g in frame.geometry), frame.geometry.iloc[0].coords[0])")
        done = run(EXAMPLES, "/usr/bin/python3", "-c", code, "4934.MBY")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.decode().split(" ", 8)[:8],
                         ["90", "4301", "class", "mesh_code", "vertices", "reached", "line_no", "geometry"])
        self.assertIn(" 2827 ", done.stdout.decode())
        first = repr((134.0 + (2 + 0.7658) / 8, (49 + (1 + 0.5) / 8) / 1.5))
        self.assertTrue(done.stdout.decode().rstrip().endswith(first), done.stdout)


if __name__ == "__main__":
    unittest.main()
