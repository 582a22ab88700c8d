#!/usr/bin/python3
"""The MBY driver (the plugin ogr_MBY.so of the build tree, found through GDAL_DRIVER_PATH)
as GIS users meet it: ogrinfo and ogr2ogr, GDAL's Python API and geopandas, each on the
.MBY file itself. Its features are those plenta-convert --format GPKG writes, feature by
feature and bit by bit; a file the converter fails fails to open, with the converter's
code and message and the line; other files are left to other drivers.

In the sanitizer build the plugin carries AddressSanitizer, whose runtime must come first
in a process: the script then runs itself again with that runtime preloaded."""
import gzip
import hashlib
import io
import os
import pathlib
import re
import subprocess
import sys
import tarfile
import unittest
import zipfile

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
CHANGED = "the file has changed since it was opened (open it again)"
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


def rest_of(layer):
    """features_of for the features left to read, without starting over (as a for loop
    over the layer does)."""
    rest = []
    feature = layer.GetNextFeature()
    while feature is not None:
        rest.append((feature.GetFID(), feature.items(), bytes(feature.GetGeometryRef().ExportToIsoWkb())))
        feature = layer.GetNextFeature()
    return rest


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
            ("x934.mby", b"H X934\r\n", None, False),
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

    def test_update_access_is_refused_without_an_error(self):
        """As GDAL's read-only drivers refuse it: no dataset and nothing said, so that a
        program that asks for update first (QGIS) opens the file read-only after it,
        with nothing in its log."""
        for allowed in ([], ["MBY"]):
            with self.subTest(allowed=allowed):
                dataset, failures = errors_of(lambda: gdal.OpenEx(str(SAMPLE), gdal.OF_VECTOR | gdal.OF_UPDATE,
                                                                    allowed_drivers=allowed))
                self.assertIsNone(dataset)
                self.assertEqual(failures, [])
                self.assertEqual(open_mby(SAMPLE).GetDriver().ShortName, "MBY")


def digest_of(layer):
    """(layer name, feature count, a hash of every feature as features_of gives it)."""
    return layer.GetName(), layer.GetFeatureCount(), hashlib.sha256(repr(features_of(layer)).encode()).hexdigest()


# A child that opens its standard input as GDAL's /vsistdin/ with the driver named, and
# prints digest_of its layer, or the GDAL error.
STDIN_READER = (
    "import hashlib, sys\n"
    "from osgeo import gdal\n"
    "sys.path.insert(0, sys.argv[1])\n"
    "from test_gdal_driver import digest_of\n"
    "dataset = gdal.OpenEx('/vsistdin/', gdal.OF_VECTOR, allowed_drivers=['MBY'])\n"
    "print(repr(digest_of(dataset.GetLayer(0))) if dataset else gdal.GetLastErrorMsg())\n")


class VirtualFileSystemsTest(unittest.TestCase):
    """GDAL's compressed and virtual files give every feature of a plain open: the sample
    (one block) and a file of several megabytes (many blocks, and more than the 1 MiB that
    /vsistdin/ keeps to go back to)."""

    def test_every_file_system_reads_as_a_plain_open(self):
        big = generated(7, 20000)
        self.assertGreater(len(big), 4 << 20)
        for name, data in [("4934.MBY", SAMPLE.read_bytes()), ("BIG.MBY", big)]:
            with Scratch() as scratch:
                scratch.write(name, data)
                stem = name[:-4]
                plain = open_mby(scratch.path / name)
                expected = digest_of(plain.GetLayer(0))
                self.assertEqual(expected[:2], (stem, 90 if stem == "4934" else 19324))
                for method, zipped in [(zipfile.ZIP_DEFLATED, "deflated.zip"), (zipfile.ZIP_STORED, "stored.zip")]:
                    with zipfile.ZipFile(scratch.path / zipped, "w", method) as archive:
                        archive.writestr("maps/" + name, data)
                (scratch.path / (name + ".gz")).write_bytes(gzip.compress(data))
                with tarfile.open(scratch.path / "maps.tar", "w") as archive:
                    member = tarfile.TarInfo("maps/" + name)
                    member.size = len(data)
                    archive.addfile(member, io.BytesIO(data))
                gdal.FileFromMemBuffer(f"/vsimem/maps/{name}", data)
                try:
                    for path in [f"/vsizip/{scratch.path}/deflated.zip/maps/{name}",
                                 f"/vsizip/{scratch.path}/stored.zip/maps/{name}",
                                 f"/vsigzip/{scratch.path}/{name}.gz",
                                 f"/vsitar/{scratch.path}/maps.tar/maps/{name}",
                                 f"/vsimem/maps/{name}"]:
                        with self.subTest(path=path):
                            dataset, failures = errors_of(lambda: open_mby(path))
                            self.assertEqual(failures, [])
                            self.assertEqual(digest_of(dataset.GetLayer(0)), expected)
                finally:
                    gdal.Unlink(f"/vsimem/maps/{name}")
                with self.subTest(path="/vsistdin/", name=name):
                    done = subprocess.run([sys.executable, "-c", STDIN_READER, os.path.dirname(__file__)],
                                          input=data, capture_output=True, timeout=TIMEOUT)
                    self.assertEqual(done.returncode, 0, done.stderr)
                    # A stream has no name: the layer is named as GDAL's drivers name it.
                    self.assertEqual(done.stdout.decode().strip(), repr(("layer",) + expected[1:]))

    def test_ogrinfo_opens_a_zipped_file(self):
        """What users type: zip's own archive, deflated, and gzip's file."""
        with Scratch("4934.MBY") as scratch:
            with zipfile.ZipFile(scratch.path / "maps.zip", "w", zipfile.ZIP_DEFLATED) as archive:
                archive.write(scratch.path / "4934.MBY", "4934.MBY")
            (scratch.path / "4934.MBY.gz").write_bytes(gzip.compress(SAMPLE.read_bytes()))
            for path in ["/vsizip/maps.zip/4934.MBY", "/vsigzip/4934.MBY.gz"]:
                with self.subTest(path=path):
                    done = run(scratch.path, "ogrinfo", "-ro", "-al", "-so", path)
                    self.assertEqual((done.returncode, done.stderr), (0, b""))
                    self.assertIn("Layer name: 4934\n", done.stdout.decode())
                    self.assertIn("Feature Count: 90\n", done.stdout.decode())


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
            self.assertEqual(features, [])
            self.assertEqual(failures, [f"{path}: line 1: {CHANGED}"])
            path.write_bytes(good)
            layer.ResetReading()
            self.assertEqual(len([f for f in layer]), 90)

    def test_a_file_changed_while_it_is_read_is_an_error_never_a_short_or_long_layer(self):
        """Changed after 10 features of 19,324 (4.5 MB, many blocks of the driver's
        reading): the features given are those of the file as it was opened, up to the
        changed bytes, and then one error names the line; the count stays what the open
        measured. Changed bytes the reading already holds are given as they were read."""
        big = generated(7, 20000)
        middle = len(big) // 2

        def truncated(path):
            os.truncate(path, len(big) // 4)

        def overwritten(path):
            with open(path, "r+b") as file:
                file.seek(middle)
                file.write(b"M 493425\r\n" * 100)

        def appended(path):
            with open(path, "ab") as file:
                file.write(generated(8, 400)[len(b"H 4934 GENERATED\r\n"):])

        with Scratch() as scratch:
            path = scratch.path / "BIG.MBY"
            path.write_bytes(big)
            plain = open_mby(path)
            everything = features_of(plain.GetLayer(0))
            del plain
            self.assertEqual(len(everything), 19324)
            for change in (truncated, overwritten, appended):
                with self.subTest(change=change.__name__):
                    path.write_bytes(big)
                    layer = None
                    dataset = open_mby(path)
                    layer = dataset.GetLayer(0)
                    first = [layer.GetNextFeature() for _ in range(10)]
                    change(path)
                    rest, failures = errors_of(lambda: rest_of(layer))
                    self.assertEqual(len(failures), 1, failures)
                    self.assertRegex(failures[0], rf"^{re.escape(str(path))}: line [1-9][0-9]*: {re.escape(CHANGED)}$")
                    given = [(f.GetFID(), f.items(), bytes(f.GetGeometryRef().ExportToIsoWkb())) for f in first] + rest
                    self.assertLess(len(given), len(everything))
                    self.assertEqual(given, everything[:len(given)])
                    self.assertIsNone(layer.GetNextFeature())
                    self.assertEqual(layer.GetFeatureCount(), 19324)
            with self.subTest(change="the sample, held whole in one block"):
                sample = SAMPLE.read_bytes()
                path.write_bytes(sample)
                dataset = open_mby(path)
                layer = dataset.GetLayer(0)
                first = [layer.GetNextFeature().GetFID() for _ in range(10)]
                path.write_bytes(sample[: len(sample) // 4])
                rest, failures = errors_of(lambda: [fid for fid, _, _ in rest_of(layer)])
                self.assertEqual((first + rest, failures), (list(range(1, 91)), []))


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

    def test_ignored_fields_are_left_unset(self):
        """GDAL's ignored fields (ogr2ogr -select, QGIS's requests): those fields unset, no
        geometry when it is ignored, the others as ever."""
        everything = features_of(self.layer)
        self.assertTrue(self.layer.TestCapability(ogr.OLCIgnoreFields))
        self.layer.SetIgnoredFields(["class", "line_no", "OGR_GEOMETRY"])
        kept = [(f.GetFID(), f.IsFieldSet("class"), f.IsFieldSet("line_no"), f.GetGeometryRef(),
                 f.GetField("mesh_code"), f.GetField("vertices")) for f in self.layer]
        self.assertEqual(kept, [(fid, False, False, None, items["mesh_code"], items["vertices"])
                                for fid, items, _ in everything])
        self.layer.SetIgnoredFields([])
        self.assertEqual(features_of(self.layer), everything)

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


class ProvenanceAndStyleTest(unittest.TestCase):
    def test_the_layer_says_where_it_came_from_as_the_geopackage_does(self):
        """The items of plenta-convert's GeoPackage, said of the open option."""
        with Scratch("4934.MBY") as scratch:
            expected, _ = converted(scratch, "4934.MBY")
            written = expected.GetLayer(0).GetMetadata()
            for datum, given in [(None, False), ("jgd2011", True)]:
                with self.subTest(datum=datum):
                    dataset = open_mby(scratch.path / "4934.MBY", **({"DATUM": datum} if datum else {}))
                    read = dataset.GetLayer(0).GetMetadata()
                    self.assertEqual(sorted(read), sorted(written))
                    for item in ("SOURCE", "HEADER"):
                        self.assertEqual(read[item], written[item])
                    self.assertEqual(read["HEADER"], "H 49344935  2  1998 SAMPLE BLOCK")
                    self.assertEqual(read["DATUM"], "JGD2011 (EPSG:6668)" if given else written["DATUM"])
                    self.assertEqual(read["DATUM_CHOSEN"], "given with the open option DATUM" if given
                                     else "assumed (open option DATUM default)")
                    version = written["PROGRAM"].split(" ")[-1]
                    self.assertEqual(read["PROGRAM"], f"the MBY driver of PLENTA {version}")
                    if not given:
                        self.assertEqual(read["DESCRIPTION"],
                                         written["DESCRIPTION"].replace("(--datum)", "(open option DATUM)")
                                         .replace("written by plenta-convert", "read by the MBY driver of PLENTA"))

    def test_each_feature_has_the_pen_of_its_class(self):
        """The drawing's colours and linetypes as OGR_STYLE, and the layer's and the
        dataset's style tables naming them."""
        dataset = open_mby(SAMPLE)
        layer = dataset.GetLayer(0)
        pens = {}
        for feature in layer:
            pens.setdefault(feature.GetField("class"), set()).add(feature.GetStyleString())
        self.assertEqual(pens, {
            "1": {'PEN(c:#FF0000,w:0.4mm,p:"4mm 1mm 0.25mm 1mm 0.25mm 1mm")'},
            "2": {'PEN(c:#FF00FF,w:0.4mm,p:"0.25mm 1mm")'},
            "3": {'PEN(c:#0000FF,w:0.4mm,p:"4mm 1mm 0.25mm 1mm")'},
            "4": {'PEN(c:#000000,w:0.4mm,p:"4mm 1mm 4mm 1mm 0.25mm 1mm")'},
            "5": {"PEN(c:#000000,w:0.4mm)"}})
        for table in (layer.GetStyleTable(), dataset.GetStyleTable()):
            self.assertEqual([table.Find(f"class{c}") for c in "1234"] + [table.Find("other")],
                             [next(iter(pens[c])) for c in "12345"])
        layer.SetIgnoredFields(["OGR_STYLE"])
        self.assertEqual({f.GetStyleString() for f in layer}, {None})


class EmptyLayerTest(unittest.TestCase):
    def test_a_layer_without_features_has_no_extent(self):
        """As OGR's own reckoning gives it: a failure, and zeros (never what the memory
        held)."""
        with Scratch() as scratch:
            scratch.write("NONE.MBY", b"H 4934\r\nM 493425\r\n" + line_record(b" 1", b"     1") + b"\r\n 2500 2500\r\n")
            dataset = open_mby(scratch.path / "NONE.MBY")
            layer = dataset.GetLayer(0)
            self.assertEqual(layer.GetFeatureCount(), 0)
            self.assertIsNone(layer.GetExtent(can_return_null=True))
            self.assertEqual(layer.GetExtent(), (0.0, 0.0, 0.0, 0.0))


class DriverMetadataTest(unittest.TestCase):
    def test_the_metadata_of_a_read_only_driver_and_its_sql(self):
        driver = gdal.GetDriverByName("MBY")
        self.assertEqual(driver.GetMetadataItem(gdal.DMD_SUPPORTED_SQL_DIALECTS), "OGRSQL SQLITE")
        self.assertEqual(driver.GetMetadataItem(gdal.DMD_HELPTOPIC), "man:plenta-convert(1)")
        self.assertIsNone(driver.GetMetadataItem(gdal.DCAP_CREATE))
        dataset = open_mby(SAMPLE)
        for dialect in ("OGRSQL", "SQLITE"):
            with self.subTest(dialect=dialect):
                result = dataset.ExecuteSQL("SELECT COUNT(*) FROM \"4934\" WHERE class = '5'", dialect=dialect)
                counted = result.GetNextFeature().GetField(0)
                dataset.ReleaseResultSet(result)
                self.assertEqual(counted, sum(1 for f in dataset.GetLayer(0) if f.GetField("class") == "5"))


class DocumentedBehaviourTest(unittest.TestCase):
    def test_the_readme_screen_of_ogrinfo_format(self):
        """The README's screen of `ogrinfo --format MBY` is what ogrinfo says: the driver
        it documents (read-only: Open() alone, virtual I/O, the SQL dialects, the DATUM
        option and its values) is the one GDAL loads."""
        readme = (pathlib.Path(__file__).resolve().parent.parent / "README.md").read_text()
        command = "$ GDAL_DRIVER_PATH=build ogrinfo --format MBY\n"
        screen = readme[readme.index(command) + len(command):]
        screen = screen[:screen.index("```")]
        done = run(EXAMPLES, "ogrinfo", "--format", "MBY")
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assertEqual(done.stdout.decode().rstrip("\n"), screen.rstrip("\n"))  # ogrinfo ends with a blank line
        for value in re.findall(r"<Value>(\w+)</Value>", screen):
            self.assertIn(value, readme[readme.index("Open option `DATUM="):].split("`")[1])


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
