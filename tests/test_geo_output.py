#!/usr/bin/python3
"""plenta-convert --format with GDAL's vector formats, read back with GDAL's Python API.

The expected polylines are worked out here on their own, from the data file's text: the
file layer's line rules, the record kinds, the fields (digits and blanks), the vertex
count and the JIS X 0410 squares as degrees,

    longitude = 100 + u + (v + x/10000)/8,  latitude = (p + (q + y/10000)/8)/1.5,

the same expression in double precision, so a GeoPackage (which stores doubles) holds
these very numbers. The shift from the Tokyo datum to WGS 84 is checked against GDAL's
own transformation of the GeoPackage's points and against the Helmert shift of EPSG's
"Tokyo to WGS 84 (108)" (EPSG:15484) worked out here by hand.
"""
import contextlib
import errno
import json
import math
import os
import pathlib
import re
import signal
import sqlite3
import struct
import subprocess
import sys
import unittest
from xml.etree import ElementTree

from osgeo import gdal, ogr, osr

sys.path.insert(0, os.path.dirname(__file__))
from plenta_run import EXAMPLES, Scratch  # noqa: E402
from held_calls import HeldCalls, failing  # noqa: E402
# convert: plenta-convert -q under C.UTF-8.
from convert_run import CONVERT, EDGY_FILES, ENV, FAILING, convert_quietly as convert, generated, line_record, message  # noqa: E402,E501
from convert_run import terminated_at_the_hold  # noqa: E402

gdal.UseExceptions()
TIMEOUT = 120
SAMPLE = (EXAMPLES / "4934.MBY").read_bytes()


# ---------------------------------------------------------------------------
# Independent reading of the data file.

def file_lines(data: bytes) -> list:
    """The lines as the file layer delivers them: CR ends a line (an LF after it is
    consumed), LFs are data (and a CR right after them), NUL is dropped, 0x1A ends."""
    data = data.split(b"\x1a", 1)[0]
    lines, line, i = [], bytearray(), 0
    while i < len(data):
        byte = data[i]
        i += 1
        if byte == 13:
            lines.append(bytes(line))
            line = bytearray()
            if i < len(data) and data[i] == 10:
                i += 1
        elif byte == 10:
            line.append(10)
            while i < len(data) and data[i] == 10:
                line.append(10)
                i += 1
            if i < len(data) and data[i] == 13:
                line.append(13)
                i += 1
        elif byte != 0:
            line.append(byte)
    if line:
        lines.append(bytes(line))
    return lines


def field(line: bytes, start: int, length: int) -> float:
    """A field of digits and blanks; blank or past the line's end reads as 0."""
    text = line[start - 1:start - 1 + length]
    for blank in b" \t\n\r":
        text = text.replace(bytes([blank]), b"")
    return float(int(text)) if text else 0.0


def degrees(p, u, q, v, x, y):
    return 100.0 + u + (v + x / 10000.0) / 8.0, (p + (q + y / 10000.0) / 8.0) / 1.5


def expected_features(data: bytes) -> list:
    """[(class, mesh code or None, count, reached, line number, [(lon, lat), ...])] for
    every polyline of two or more vertices, in file order."""
    lines = file_lines(data)
    row_min = field(lines[0], 3, 2)
    column_min = field(lines[0], 5, 2)
    for line in lines[1:]:
        if line[:1].upper() == b"M":
            row_min = min(row_min, field(line, 3, 2))
            column_min = min(column_min, field(line, 5, 2))

    square = (row_min, column_min, 0.0, 0.0)  # before any mesh record: the grid origin
    mesh = None
    polylines, current, taking = [], None, False
    target = count = 0
    for number, line in enumerate(lines, start=1):
        kind = line[:1].upper()
        if kind in (b"H", b"M", b"N", b"A", b"L"):
            current = None
            taking = False
        if kind == b"M":
            square = (field(line, 3, 2), field(line, 5, 2), field(line, 7, 1), field(line, 8, 1))
            mesh = "%02d%02d%d%d" % square
        elif kind == b"L":
            class_code = line[4:6].decode("cp932").strip(" ")
            target, count = field(line, 50, 6), 0
            taking = class_code != "9"
            if taking:
                current = [class_code, mesh, int(target), False, number, []]
                polylines.append(current)
        elif kind not in (b"H", b"N", b"A") and taking:
            for slot in range(1, 8):
                x, y = field(line, 10 * slot - 9, 5), field(line, 10 * slot - 4, 5)
                if current is not None:
                    current[5].append(degrees(*square, x, y))
                count += 1
                if count == target:
                    if current is not None:
                        current[3] = True
                    current = None
                    break
    return [tuple(p) for p in polylines if len(p[5]) >= 2]


# ---------------------------------------------------------------------------
# Reading the output back.

def layer_features(path, layer_name=None):
    """(layers with geometry, srs, [(attributes..., [(x, y), ...])]) of the file's first
    (or named) layer."""
    dataset = gdal.OpenEx(str(path), gdal.OF_VECTOR)
    layer = dataset.GetLayerByName(layer_name) if layer_name else dataset.GetLayer(0)
    features = []
    for feature in layer:
        geometry = feature.GetGeometryRef()
        features.append((feature.GetField("class"), feature.GetField("mesh_code"), feature.GetField("vertices"),
                         bool(feature.GetField("reached")), feature.GetField("line_no"),
                         [(geometry.GetX(i), geometry.GetY(i)) for i in range(geometry.GetPointCount())],
                         feature.GetField("source") if feature.GetFieldIndex("source") >= 0 else None))
    feature_layers = sum(1 for i in range(dataset.GetLayerCount())
                         if dataset.GetLayer(i).GetGeomType() != ogr.wkbNone)
    return feature_layers, layer.GetSpatialRef(), features


def without_source(features):
    return [f[:6] for f in features]


def tokyo_to_wgs84_by_hand(lon, lat):
    """EPSG:15484: geodetic on Bessel 1841 -> geocentric, + (-146.414, 507.337, 680.507) m,
    -> geodetic on WGS 84 (heights 0 on the Tokyo side; the new height is dropped)."""
    def to_xyz(lon, lat, a, f):
        e2 = f * (2 - f)
        lo, la = math.radians(lon), math.radians(lat)
        n = a / math.sqrt(1 - e2 * math.sin(la) ** 2)
        return n * math.cos(la) * math.cos(lo), n * math.cos(la) * math.sin(lo), n * (1 - e2) * math.sin(la)

    def to_geodetic(x, y, z, a, f):
        e2 = f * (2 - f)
        lon = math.atan2(y, x)
        p = math.hypot(x, y)
        lat = math.atan2(z, p * (1 - e2))
        for _ in range(10):
            n = a / math.sqrt(1 - e2 * math.sin(lat) ** 2)
            h = p / math.cos(lat) - n
            lat = math.atan2(z, p * (1 - e2 * n / (n + h)))
        return math.degrees(lon), math.degrees(lat)

    x, y, z = to_xyz(lon, lat, 6377397.155, 1 / 299.1528128)
    return to_geodetic(x - 146.414, y + 507.337, z + 680.507, 6378137.0, 1 / 298.257223563)


def metres(a, b):
    """Distance on the ground between two (lon, lat) points a few hundred metres apart."""
    mean_lat = math.radians((a[1] + b[1]) / 2)
    return math.hypot((a[0] - b[0]) * 111320 * math.cos(mean_lat), (a[1] - b[1]) * 110574)


class SampleGeoPackageTest(unittest.TestCase):
    def test_every_polyline_at_its_latitude_and_longitude_on_the_tokyo_datum(self):
        with Scratch("4934.MBY") as scratch:
            done = convert(scratch.path, "--format", "GPKG", "4934.MBY")
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            self.assertEqual(scratch.names(), ["4934.MBY", "4934.gpkg"])
            layers, srs, features = layer_features(scratch.path / "4934.gpkg")
        self.assertEqual(layers, 1)
        self.assertEqual((srs.GetAuthorityName(None), srs.GetAuthorityCode(None)), ("EPSG", "4301"))
        expected = expected_features(SAMPLE)
        self.assertEqual(len(features), 90)
        self.assertEqual(without_source(features), [tuple(e[:5]) + ([*e[5]],) for e in expected])

        # The first polyline by hand: square 493412 (p 49, u 34, q 1, v 2), its first slot
        # " 7658 5000" and its last " 7658 5000" (an island closes on itself).
        first = features[0]
        self.assertEqual(first[:5], ("5", "493412", 61, True, 4))
        self.assertEqual(len(first[5]), 61)
        self.assertEqual(first[5][0], (134.0 + (2 + 0.7658) / 8, (49 + (1 + 0.5) / 8) / 1.5))
        self.assertEqual(first[5][0], first[5][-1])

        # Everything lies in the primary squares 4934 and 4935.
        for feature in features:
            for lon, lat in feature[5]:
                self.assertTrue(134.0 <= lon <= 136.0 and 49 / 1.5 <= lat <= 50 / 1.5, (lon, lat))

    def test_jgd2000_keeps_the_numbers_in_its_own_system(self):
        with Scratch("4934.MBY") as scratch:
            done = convert(scratch.path, "--format", "gpkg", "--datum", "jgd2000", "-o", ".", "4934.MBY")
            self.assertEqual(done.returncode, 0, done.stderr)
            _, srs, features = layer_features(scratch.path / "4934.gpkg")
        self.assertEqual(srs.GetAuthorityCode(None), "4612")
        self.assertEqual([f[5] for f in features], [e[5] for e in expected_features(SAMPLE)])


class GeoJsonTest(unittest.TestCase):
    def test_geojson_is_wgs84_after_the_tokyo_datum_shift(self):
        with Scratch("4934.MBY") as scratch:
            self.assertEqual(convert(scratch.path, "--format", "GPKG", "4934.MBY").returncode, 0)
            done = convert(scratch.path, "--format", "GeoJSON", "4934.MBY")
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            _, _, tokyo = layer_features(scratch.path / "4934.gpkg")
            _, srs, wgs84 = layer_features(scratch.path / "4934.geojson")
        self.assertEqual(srs.GetAuthorityCode(None), "4326")
        self.assertEqual([f[:5] for f in wgs84], [f[:5] for f in tokyo])

        source, target = osr.SpatialReference(), osr.SpatialReference()
        source.ImportFromEPSG(4301)
        target.ImportFromEPSG(4326)
        for srs_ in (source, target):
            srs_.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
        gdal_shift = osr.CoordinateTransformation(source, target)
        shifts = []
        for before, after in zip(tokyo, wgs84):
            self.assertEqual(len(before[5]), len(after[5]))
            for point, shifted in zip(before[5], after[5]):
                self.assertLess(metres(gdal_shift.TransformPoint(*point)[:2], shifted), 0.05)
                self.assertLess(metres(tokyo_to_wgs84_by_hand(*point), shifted), 0.05)
                shifts.append(metres(point, shifted))
        # Tokyo datum coordinates of southern Japan lie some 450 m off WGS 84.
        self.assertTrue(400 < min(shifts) <= max(shifts) < 500, (min(shifts), max(shifts)))

    def test_a_target_system_reprojects_and_geojson_takes_only_wgs84(self):
        with Scratch("4934.MBY") as scratch:
            done = convert(scratch.path, "--format", "FlatGeobuf", "--t-srs", "EPSG:3857", "4934.MBY")
            self.assertEqual(done.returncode, 0, done.stderr)
            _, srs, features = layer_features(scratch.path / "4934.fgb")
            self.assertEqual(srs.GetAuthorityCode(None), "3857")
            # FlatGeobuf keeps the file's order (no spatial index unless asked for one).
            # The first vertex is 134.3430569 E in WGS 84.
            self.assertEqual([f[4] for f in features], [e[4] for e in expected_features(SAMPLE)])
            x, _ = features[0][5][0]
            self.assertAlmostEqual(x, 134.3430569 * 20037508.342789244 / 180, delta=1)
            done = convert(scratch.path, "--format", "GeoJSON", "--t-srs", "EPSG:3857", "4934.MBY")
            self.assertEqual(done.returncode, 2)
            self.assertIn(b"GeoJSON is in WGS 84", done.stderr)
            self.assertFalse((scratch.path / "4934.geojson").exists())


def fake_ntv2_grid(path, north_seconds: float, east_seconds: float, south_degrees=20, north_degrees=46) -> None:
    """An NTv2 grid of one subfile over Japan (or the latitudes given of it) with the same shift everywhere, in
    seconds of arc (NTv2 counts longitude positive west)."""
    def record(key, value):
        key = key.ljust(8).encode()
        if isinstance(value, int):
            return key + struct.pack("<i4x", value)
        if isinstance(value, float):
            return key + struct.pack("<d", value)
        return key + value.ljust(8).encode()
    south, north = south_degrees * 3600.0, north_degrees * 3600.0
    west, east, step = -122 * 3600.0, -154 * 3600.0, 3600.0
    rows, columns = int((north - south) / step) + 1, int((west - east) / step) + 1
    overview = [record("NUM_OREC", 11), record("NUM_SREC", 11), record("NUM_FILE", 1), record("GS_TYPE", "SECONDS"),
                record("VERSION", "NTv2.0"), record("SYSTEM_F", "TOKYO"), record("SYSTEM_T", "JGD2000"),
                record("MAJOR_F", 6377397.155), record("MINOR_F", 6356078.963), record("MAJOR_T", 6378137.0),
                record("MINOR_T", 6356752.314)]
    subfile = [record("SUB_NAME", "CONSTANT"), record("PARENT", "NONE"), record("CREATED", "20270101"),
               record("UPDATED", "20270101"), record("S_LAT", south), record("N_LAT", north), record("E_LONG", east),
               record("W_LONG", west), record("LAT_INC", step), record("LONG_INC", step),
               record("GS_COUNT", rows * columns)]
    cells = struct.pack("<ffff", north_seconds, -east_seconds, 0.0, 0.0) * (rows * columns)
    pathlib.Path(path).write_bytes(b"".join(overview + subfile) + cells + b"END     " + bytes(8))


class DatumShiftTest(unittest.TestCase):
    """The operation PROJ takes for the datum shift, said once on standard error, and a grid
    in PROJ's data path taken when it is better: PROJ_DATA is a directory of the test's own
    holding proj.db (and the grid), so a grid installed on the machine changes nothing."""

    def proj_data(self, directory, grid: bool):
        database = next(pathlib.Path(p) / "proj.db" for p in osr.GetPROJSearchPaths()
                        if (pathlib.Path(p) / "proj.db").exists())
        directory.mkdir()
        (directory / "proj.db").symlink_to(database)
        if grid:
            fake_ntv2_grid(directory / "tky2jgd.gsb", 10.0, -12.0)
        env = {k: v for k, v in ENV.items() if k not in ("PROJ_LIB", "PROJ_DATA")}
        return dict(env, PROJ_DATA=str(directory))

    def run_with(self, env, cwd, *args):
        return subprocess.run([str(CONVERT), *map(str, args)], cwd=cwd, capture_output=True, timeout=TIMEOUT, env=env)

    def test_the_operation_and_its_accuracy_once_per_run(self):
        with Scratch("4934.MBY") as scratch:
            scratch.write("GEN5.MBY", generated(5, 3))
            env = self.proj_data(scratch.path / "proj", grid=False)
            done = self.run_with(env, scratch.path, "-f", "GeoJSON", "-j", "2", "4934.MBY", "GEN5.MBY")
            vertices = sum(len(e[5]) for e in expected_features(SAMPLE) + expected_features(generated(5, 3)))
            self.assertEqual((done.returncode, done.stderr.decode()),
                             (0, f"plenta-convert: datum shift Tokyo -> WGS 84: {vertices} vertices by PROJ's operation "
                                 "\"Tokyo to WGS 84 (108)\" (EPSG:15484), stated accuracy 9 m\n"))
            done = self.run_with(env, scratch.path, "-q", "-f", "GeoJSON", "4934.MBY")
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            # No datum shift, nothing said: the datum's own system, or a projection of it.
            for args in (["-f", "GPKG"], ["-f", "GPKG", "--datum", "jgd2011", "--t-srs", "EPSG:6677"]):
                done = self.run_with(env, scratch.path, *args, "4934.MBY")
                self.assertEqual((done.returncode, done.stderr), (0, b""), args)

    def test_a_grid_in_the_data_path_is_taken_also_for_wgs84(self):
        expected = expected_features(SAMPLE)
        with Scratch("4934.MBY") as scratch:
            env = self.proj_data(scratch.path / "proj", grid=True)
            done = self.run_with(env, scratch.path, "-f", "GPKG", "--t-srs", "EPSG:4612", "4934.MBY")
            vertices = sum(len(e[5]) for e in expected)
            self.assertEqual((done.returncode, done.stderr.decode()),
                             (0, f"plenta-convert: datum shift Tokyo -> JGD2000: {vertices} vertices by PROJ's operation "
                                 "\"Tokyo to JGD2000 (2)\" (EPSG:6712), stated accuracy 0.2 m\n"))
            _, srs, jgd2000 = layer_features(scratch.path / "4934.gpkg")
            done = self.run_with(env, scratch.path, "-f", "GeoJSON", "4934.MBY")
            self.assertEqual((done.returncode, done.stderr.decode()),
                             (0, f"plenta-convert: datum shift Tokyo -> WGS 84: {vertices} vertices by PROJ's operation "
                                 "\"Tokyo to JGD2000 (2)\" (EPSG:6712) + \"JGD2000 to WGS 84 (1)\" (EPSG:1826), "
                                 "stated accuracy 1.2 m\n"))
            _, _, wgs84 = layer_features(scratch.path / "4934.geojson")
        self.assertEqual(srs.GetAuthorityCode(None), "4612")
        # The grid's shift, 10" north and 12" west, at every vertex; JGD2000 to WGS 84 is
        # no shift at all.
        for want, got, geojson in zip(expected, jgd2000, wgs84):
            for (lon, lat), shifted, rounded in zip(want[5], got[5], geojson[5]):
                self.assertAlmostEqual(shifted[0], lon - 12 / 3600, delta=1e-9)
                self.assertAlmostEqual(shifted[1], lat + 10 / 3600, delta=1e-9)
                self.assertAlmostEqual(rounded[0], shifted[0], delta=5e-8 + 1e-11)
                self.assertAlmostEqual(rounded[1], shifted[1], delta=5e-8 + 1e-11)

    def region_file(self, row, column):
        """Two lines of four vertices in the primary square row/column (latitude row/1.5, longitude 100 + column):
        the file's extent is a few kilometres there."""
        out = [b"H %02d%02d" % (row, column)]
        for q in (2, 3):
            out += [b"M %02d%02d%d4" % (row, column, q), b"L  1" + b" " * 45 + b"     4",
                    b" 1000 1000 4000 2000 7000 5000 9000 9000"]
        return b"\r\n".join(out) + b"\r\n"

    def test_the_operation_for_each_regions_own_area_as_projinfo_finds_it(self):
        """Files in Kyushu (Kumamoto), Tohoku (Miyagi) and Kanto (Tokyo): the operation each takes is the one projinfo
        lists first for the file's extent (its grids installed), with its accuracy; where EPSG's operation for the
        place needs a grid that is missing (northern Honshu after the 2011 earthquake), no accuracy is stated."""
        regions = {"KYUSHU.MBY": (49, 30), "TOHOKU.MBY": (57, 40), "KANTO.MBY": (53, 39)}
        with Scratch() as scratch:
            env = self.proj_data(scratch.path / "proj", grid=False)
            for name, (row, column) in regions.items():
                scratch.write(name, self.region_file(row, column))
            for datum, source, target in [("jgd2000", "EPSG:4612", "EPSG:6668"), ("jgd2000", "EPSG:4612", "EPSG:4326"),
                                          ("tokyo", "EPSG:4301", "EPSG:6668")]:
                for name in regions:
                    with self.subTest(name=name, source=source, target=target):
                        points = [p for e in expected_features(scratch.read(name)) for p in e[5]]
                        bbox = ",".join(str(v) for v in (min(p[0] for p in points), min(p[1] for p in points),
                                                         max(p[0] for p in points), max(p[1] for p in points)))
                        listed = {}
                        for check in ("discard_missing", "none"):
                            done = subprocess.run(["projinfo", "-s", source, "-t", target, "--bbox", bbox,
                                                   "--spatial-test", "intersects", "--grid-check", check, "--summary"],
                                                  capture_output=True, timeout=TIMEOUT, env=env, check=True)
                            listed[check] = done.stdout.decode().splitlines()[1:]
                        code, op_name, accuracy = listed["discard_missing"][0].split(", ")[:3]
                        missing = [line for line in listed["none"] if line.endswith("at least one grid missing")]
                        done = self.run_with(env, scratch.path, "-f", "GPKG", "--datum", datum, "--t-srs", target, name)
                        self.assertEqual(done.returncode, 0, done.stderr)
                        note = done.stderr.decode()
                        way = f"\"{op_name}\"" + (f" ({code})" if code != "unknown id" else "")
                        self.assertTrue(note.startswith("plenta-convert: datum shift "), note)
                        self.assertIn(f": 8 vertices by PROJ's operation {way}, ", note)
                        if datum == "jgd2000":
                            # EPSG's operation for northern Honshu is the missing one, and only there.
                            self.assertEqual(bool(missing), name != "KYUSHU.MBY")
                        if "no accuracy stated" in note:
                            self.assertNotEqual(name, "KYUSHU.MBY")
                            wanted = next(line for line in missing if "northern Honshu" in line).split(", ")
                            self.assertIn(f"EPSG's operation for their place, \"{wanted[1]}\" ({wanted[0]}), needs ",
                                          note)
                        else:
                            self.assertEqual(name, "KYUSHU.MBY")
                            self.assertTrue(note.endswith(f", stated accuracy {float(accuracy.split()[0]):g} m\n"), note)

    def test_a_grid_covering_half_the_vertices_hands_the_rest_to_the_next_operation_as_cs2cs(self):
        """tky2jgd.gsb made here covers latitudes up to 33 degrees: the four vertices south of it are shifted by the
        grid, the four north of it by the next operation, Tokyo to JGD2000 (1), each as cs2cs transforms it, and the
        run says how many took which."""
        with Scratch() as scratch:
            env = self.proj_data(scratch.path / "proj", grid=False)
            fake_ntv2_grid(scratch.path / "proj" / "tky2jgd.gsb", 10.0, -12.0, 20, 33)
            data = self.region_file(49, 34).replace(b"M 493424", b"M 493414").replace(b"M 493434", b"M 493464")
            scratch.write("HALF.MBY", data)
            points = [p for e in expected_features(data) for p in e[5]]
            self.assertEqual(sum(1 for p in points if p[1] < 33), 4)
            done = self.run_with(env, scratch.path, "-f", "GPKG", "--t-srs", "EPSG:4612", "HALF.MBY")
            self.assertEqual((done.returncode, done.stderr.decode()),
                             (0, "plenta-convert: datum shift Tokyo -> JGD2000: 4 vertices by PROJ's operation "
                                 "\"Tokyo to JGD2000 (2)\" (EPSG:6712), stated accuracy 0.2 m; 4 vertices by PROJ's "
                                 "operation \"Tokyo to JGD2000 (1)\" (EPSG:15483), stated accuracy 9 m\n"))
            shifted = [p for f in layer_features(scratch.path / "HALF.gpkg")[2] for p in f[5]]
            cs2cs = subprocess.run(["cs2cs", "EPSG:4301", "EPSG:4612", "-f", "%.12f"], capture_output=True,
                                   timeout=TIMEOUT, env=env, check=True,
                                   input="".join(f"{lat!r} {lon!r}\n" for lon, lat in points).encode())
            for (lon, lat), line, (x, y) in zip(points, cs2cs.stdout.decode().splitlines(), shifted):
                want_lat, want_lon = (float(v) for v in line.split()[:2])
                self.assertAlmostEqual(x, want_lon, delta=1e-9)
                self.assertAlmostEqual(y, want_lat, delta=1e-9)
                if lat < 33:
                    self.assertAlmostEqual(x, lon - 12 / 3600, delta=1e-9)

    def test_a_grid_for_the_place_that_misses_a_vertex_leaves_its_accuracy_unstated(self):
        """touhokutaiheiyouoki2011.gsb made here ends at 38 degrees north: in Miyagi the four vertices south of it
        take "JGD2000 to JGD2011 (1)", the four north of it fall back to "JGD2000 to JGD2011 (2)", EPSG's operation
        for the rest of Japan, whose accuracy the run does not claim for them; a file in Kyushu takes (2) as its
        own."""
        with Scratch() as scratch:
            env = self.proj_data(scratch.path / "proj", grid=False)
            fake_ntv2_grid(scratch.path / "proj" / "touhokutaiheiyouoki2011.gsb", 1.0, 2.0, 20, 38)
            data = self.region_file(56, 40).replace(b"M 564024", b"M 564074").replace(b"M 564034", b"M 574004")
            scratch.write("MIYAGI.MBY", data)
            scratch.write("KYUSHU.MBY", self.region_file(49, 30))
            points = [p for e in expected_features(data) for p in e[5]]
            self.assertEqual(sum(1 for p in points if p[1] < 38), 4)
            done = self.run_with(env, scratch.path, "-f", "GPKG", "--datum", "jgd2000", "--t-srs", "EPSG:6668",
                                 "MIYAGI.MBY")
            self.assertEqual((done.returncode, done.stderr.decode()),
                             (0, "plenta-convert: datum shift JGD2000 -> JGD2011: 4 vertices by PROJ's operation "
                                 "\"JGD2000 to JGD2011 (1)\" (EPSG:6713), stated accuracy 0.2 m; 4 vertices by PROJ's "
                                 "operation \"JGD2000 to JGD2011 (2)\" (EPSG:6698), no accuracy stated: EPSG's operation "
                                 "for their place, \"JGD2000 to JGD2011 (1)\" (EPSG:6713), cannot transform them (its "
                                 "grid does not cover them)\n"))
            done = self.run_with(env, scratch.path, "-f", "GPKG", "--datum", "jgd2000", "--t-srs", "EPSG:6668",
                                 "KYUSHU.MBY")
            self.assertEqual((done.returncode, done.stderr.decode()),
                             (0, "plenta-convert: datum shift JGD2000 -> JGD2011: 8 vertices by PROJ's operation "
                                 "\"JGD2000 to JGD2011 (2)\" (EPSG:6698), stated accuracy 1 m\n"))

    def test_a_place_no_operation_covers_is_said_and_a_vertex_none_transforms_fails_its_file(self):
        """A square north of Japan: no operation covers it, which the run says instead of an accuracy. A target whose
        projection has no place for the vertices (the far side of an orthographic view) fails the file at the line
        record, naming the input, also in a merge; no format is written with infinite coordinates (FlatGeobuf would
        take them)."""
        far = b"\r\n".join([b"H 9934", b"M 993425", b"L  1" + b" " * 45 + b"     2", b" 1000 2000 3000 4000"]) + b"\r\n"
        with Scratch("4934.MBY") as scratch:
            scratch.write("FAR.MBY", far)
            env = self.proj_data(scratch.path / "proj", grid=True)
            done = self.run_with(env, scratch.path, "-f", "GPKG", "--t-srs", "EPSG:4612", "FAR.MBY")
            self.assertEqual((done.returncode, done.stderr.decode()),
                             (0, "plenta-convert: datum shift Tokyo -> JGD2000: 2 vertices by PROJ's operation "
                                 "\"Ballpark geographic offset from Tokyo to JGD2000\", no accuracy stated: no operation "
                                 "covers their place (PROJ's ballpark offset leaves the datum as it is)\n"))
            (scratch.path / "FAR.gpkg").unlink()
            far_side = "+proj=ortho +lat_0=-60 +lon_0=0 +datum=WGS84"
            for driver, args, subject in [("FlatGeobuf", ["FAR.MBY"], "FAR.MBY"), ("GPKG", ["FAR.MBY"], "FAR.MBY"),
                                          ("FlatGeobuf", ["--merge", "m.fgb", "FAR.MBY", "4934.MBY"], "FAR.MBY")]:
                with self.subTest(driver=driver, args=args):
                    done = self.run_with(env, scratch.path, "-q", "-f", driver, "--t-srs", far_side, *args)
                    self.assertEqual(done.returncode, 1)
                    lines = done.stderr.decode().splitlines()
                    self.assertEqual(lines[0], f"plenta-convert: {subject}: line 3: vertex 1 cannot be transformed")
                    self.assertEqual(sorted(p.name for p in scratch.path.iterdir()), ["4934.MBY", "FAR.MBY", "proj"])

    def test_jgd2011_is_its_own_system(self):
        with Scratch("4934.MBY") as scratch:
            done = convert(scratch.path, "-f", "GPKG", "--datum", "jgd2011", "4934.MBY")
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            _, srs, features = layer_features(scratch.path / "4934.gpkg")
        self.assertEqual((srs.GetAuthorityName(None), srs.GetAuthorityCode(None)), ("EPSG", "6668"))
        self.assertEqual([f[5] for f in features], [e[5] for e in expected_features(SAMPLE)])


class RecordReadingTest(unittest.TestCase):
    def test_the_polylines_of_the_edge_cases(self):
        """Records before any mesh record, counts never reached, lines after the count,
        class 9, short, empty and CR-only lines, NUL, 0x1A: as the DXF conversion reads them."""
        with Scratch() as scratch:
            for name, data in EDGY_FILES.items():
                scratch.write(name, data)
            done = convert(scratch.path, "--format", "GPKG", *EDGY_FILES)
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            for name, data in EDGY_FILES.items():
                with self.subTest(name=name):
                    _, _, features = layer_features(scratch.path / (name[:-4] + ".gpkg"))
                    self.assertEqual(without_source(features),
                                     [tuple(e[:5]) + ([*e[5]],) for e in expected_features(data)])

    def test_the_same_vertices_as_the_drawing(self):
        """Each POLYLINE of the drawing (its VERTEX groups up to SEQEND) with two or more
        vertices is one feature, its vertices the drawing's mapped back to degrees."""
        data = EDGY_FILES["EDGY.MBY"]
        with Scratch("DXFHEAD.TXT") as scratch:
            scratch.write("EDGY.MBY", data)
            self.assertEqual(convert(scratch.path, "EDGY.MBY").returncode, 0)
            self.assertEqual(convert(scratch.path, "--format", "GPKG", "EDGY.MBY").returncode, 0)
            drawing = scratch.read("EDGY.DXF").decode("ascii").split("\r\n")
            _, _, features = layer_features(scratch.path / "EDGY.gpkg")
        polylines, current = [], None
        for i in range(len(drawing) - 1):
            if drawing[i] == "POLYLINE":
                current = []
                polylines.append(current)
            elif drawing[i] == "SEQEND":
                current = None
            elif drawing[i] == "VERTEX" and current is not None:
                current.append((float(drawing[i + 4]), float(drawing[i + 6])))
        polylines = [p for p in polylines if len(p) >= 2]
        self.assertEqual([len(p) for p in polylines], [len(f[5]) for f in features])
        # Origin 4934 (column min 34, row min 49) and range 1: scale 800 / 16 = 50.
        for polyline, feature in zip(polylines, features):
            for (x, y), (lon, lat) in zip(polyline, feature[5]):
                self.assertAlmostEqual(x, (lon - 134.0) * 8 * 50, delta=1e-3)
                self.assertAlmostEqual(y, (lat * 1.5 - 49.0) * 8 * 50, delta=1e-3)


class ImpossibleSquareTest(unittest.TestCase):
    def test_a_mesh_code_off_the_grid_fails_the_geographic_output_at_its_line(self):
        lines = SAMPLE.split(b"\r\n")
        for code in (b"533988", b"AB3977"):
            with self.subTest(code=code), Scratch("4934.MBY", "DXFHEAD.TXT") as scratch:
                self.assertEqual(lines[11][:1], b" ")  # a coordinate line, of a polyline that goes on
                scratch.write("BAD.MBY", b"\r\n".join(lines[:11] + [b"M " + code] + lines[11:]))
                done = convert(scratch.path, "--format", "GPKG", "BAD.MBY", "4934.MBY")
                self.assertEqual((done.returncode, done.stderr.decode()),
                                 (1, f"plenta-convert: BAD.MBY: line 12: mesh code {code.decode()} "
                                     "is not a secondary grid square\n"))
                self.assertEqual(scratch.names(), ["4934.MBY", "4934.gpkg", "BAD.MBY", "DXFHEAD.TXT"])
                # The drawing keeps its own rules: the square is placed as the dialogue places it.
                self.assertEqual(convert(scratch.path, "BAD.MBY").returncode, 0)


class MergeTest(unittest.TestCase):
    def test_two_files_into_one_layer_in_input_order_whatever_the_jobs(self):
        second = generated(5, 30)
        with Scratch("4934.MBY") as scratch:
            (scratch.path / "in").mkdir()
            scratch.write("in/GEN5.MBY", second)
            results = []
            for jobs in ("1", "2"):
                done = convert(scratch.path, "--format", "GPKG", "--merge", f"coast{jobs}.gpkg", "-j", jobs,
                               "4934.MBY", "in/GEN5.MBY")
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                results.append(layer_features(scratch.path / f"coast{jobs}.gpkg", f"coast{jobs}"))
            self.assertEqual(scratch.names(), ["4934.MBY", "coast1.gpkg", "coast2.gpkg", "in"])
        (layers, srs, features), (_, _, features_j2) = results
        self.assertEqual(layers, 1)
        self.assertEqual(srs.GetAuthorityCode(None), "4301")
        self.assertEqual(features, features_j2)
        sample, generated_ = expected_features(SAMPLE), expected_features(second)
        self.assertEqual(without_source(features), [tuple(e[:5]) + ([*e[5]],) for e in sample + generated_])
        self.assertEqual([f[6] for f in features], ["4934.MBY"] * len(sample) + ["GEN5.MBY"] * len(generated_))

    def test_a_merge_onto_one_of_its_inputs_is_refused(self):
        """--merge A.MBY A.MBY B.MBY would write the layer over an input: 55, and the input as it was, however the
        merge names it."""
        with Scratch("4934.MBY") as scratch:
            scratch.write("B.MBY", generated(5, 3))
            os.symlink("4934.MBY", scratch.path / "LINK.MBY")
            for merge in ("4934.MBY", "./4934.MBY", "LINK.MBY"):
                with self.subTest(merge=merge):
                    done = convert(scratch.path, "--format", "GPKG", "--merge", merge, "4934.MBY", "B.MBY")
                    self.assertEqual((done.returncode, done.stderr.decode()),
                                     (1, f"plenta-convert: {merge}: error 55: {message(55)}\n"))
                    self.assertEqual(scratch.read("4934.MBY"), SAMPLE)
                    self.assertEqual(scratch.names(), ["4934.MBY", "B.MBY", "LINK.MBY"])

    def test_a_signal_while_one_large_input_is_read_ends_the_merge(self):
        """The input's read is held (the preload library) while the signal comes; once let go, the merge ends: the
        writes of the merged file past its header would fail and be reported, yet none is, the run ends by the signal
        and nothing is left. (That the writer stops at its next feature is GeoMerge.StopsBeforeTheNextFeatureOnceTold.)"""
        with Scratch() as scratch:
            chunk = generated(7, 400)
            scratch.write("BIG.MBY", chunk + chunk.split(b"\r\n", 1)[1] * 20)
            calls = HeldCalls(self)
            env = dict(ENV, **calls.hold("read", "BIG.MBY", 256 * 1024))
            env["PLENTA_FAIL"] = failing("write", "m.fgb", errno.EIO, 4096)["PLENTA_FAIL"]
            process = subprocess.Popen([str(CONVERT), "-q", "-f", "FlatGeobuf", "--merge", "m.fgb", "BIG.MBY"],
                                       cwd=scratch.path, env=env, stderr=subprocess.PIPE)
            stderr = terminated_at_the_hold(calls, process, TIMEOUT)
            self.assertEqual((process.returncode, stderr), (-signal.SIGTERM, b""))
            self.assertEqual(scratch.names(), ["BIG.MBY"])

    def test_a_failing_input_leaves_no_merged_file(self):
        data, code = FAILING["OVER.MBY"]
        with Scratch("4934.MBY") as scratch:
            scratch.write("OVER.MBY", data)
            done = convert(scratch.path, "--format", "GPKG", "--merge", "coast.gpkg", "-j", "2", "4934.MBY",
                           "OVER.MBY")
            self.assertEqual(done.returncode, 1)
            self.assertEqual(done.stderr.decode(), f"plenta-convert: OVER.MBY: error {code}: {message(code)}\n"
                                                   "plenta-convert: coast.gpkg: not written\n")
            self.assertEqual(scratch.names(), ["4934.MBY", "OVER.MBY"])


# A file whose line records carry class codes in Shift_JIS (katakana A, the kanji of
# Tokyo), to be merged under a kanji file name.
KANA = b"\r\n".join([b"H 4934 KANA", b"M 493425",
                      b"L  1" + "ア".encode("cp932") + b" " * 43 + b"     3",
                      b" 1000 2000 3000 4000 5000 6000",
                      b"L  1" + "東".encode("cp932") + b" " * 43 + b"     2",
                      b" 1234 5678 8765 4321"]) + b"\r\n"
KANA_NAME = "東京.MBY"


class ShapefileTest(unittest.TestCase):
    def test_kana_and_kanji_survive_in_utf8_said_in_a_cpg(self):
        with Scratch("4934.MBY") as scratch:
            scratch.write(KANA_NAME, KANA)
            done = convert(scratch.path, "--format", "ESRI Shapefile", "--merge", "m.shp", "4934.MBY", KANA_NAME)
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            self.assertEqual(scratch.read("m.cpg").strip(), b"UTF-8")
            _, _, features = layer_features(scratch.path / "m.shp")
        kana = [f for f in features if f[6] == KANA_NAME]
        self.assertEqual([f[0] for f in kana], ["ア", "東"])
        self.assertEqual(without_source(kana), [tuple(e[:5]) + ([*e[5]],) for e in expected_features(KANA)])


def driver_extension(driver) -> str:
    """The extension plenta-convert gives the driver's files: the one bearing its name,
    else its main one, else the first listed."""
    listed = (driver.GetMetadataItem("DMD_EXTENSIONS") or "").split()
    named = [e for e in listed if e.lower() == driver.ShortName.lower()]
    return (named or [driver.GetMetadataItem("DMD_EXTENSION") or ""])[0] or (listed or [""])[0]


def creating_vector_drivers() -> list:
    drivers = [gdal.GetDriver(i) for i in range(gdal.GetDriverCount())]
    return [d for d in drivers if d.GetMetadataItem("DCAP_VECTOR") == "YES" and d.GetMetadataItem("DCAP_CREATE") == "YES"]


# The largest difference from the vertex's double each driver's files allow, in degrees:
# 0 where a vertex is stored as a double (and for the spreadsheets' WKT of 17 digits);
# GDAL's 15 significant digits in the text formats; RFC 7946's 7 decimals in GeoJSON;
# MapInfo's 32-bit integers over the bounds of a longitude/latitude system; a file
# geodatabase's integers of its XY resolution (1e-9 degrees).
PRECISION = {"GPKG": 0, "SQLite": 0, "ESRI Shapefile": 0, "FlatGeobuf": 0, "netCDF": 0,
             "PCIDSK": 0, "OpenFileGDB": 1e-9, "XLSX": 0, "ODS": 0, "CSV": 1e-11, "GML": 1e-11, "OGR_GMT": 1e-11, "JML": 1e-11,
             "KML": 1e-11, "LIBKML": 1e-11, "GeoJSON": 5e-8 + 1e-11, "GeoJSONSeq": 5e-8 + 1e-11,
             "MapInfo File": 1e-6}


def points_of(feature) -> list:
    geometry = feature.GetGeometryRef()
    if geometry is None and feature.GetFieldIndex("WKT") >= 0:
        geometry = ogr.CreateGeometryFromWkt(feature.GetField("WKT"))
    if geometry is None:
        return []
    if geometry.GetGeometryCount() == 1 and geometry.GetPointCount() == 0:  # a multi-line of one part
        geometry = geometry.GetGeometryRef(0)
    return [(geometry.GetX(i), geometry.GetY(i)) for i in range(geometry.GetPointCount())]


class DriverMatrixTest(unittest.TestCase):
    """Every GDAL vector driver on the machine that creates files: the sample and the kana
    file merged, read back feature by feature; or the driver refused before any work."""

    def test_every_driver_keeps_everything_or_is_refused_up_front(self):
        expected = expected_features(SAMPLE) + expected_features(KANA)
        sources = ["4934.MBY"] * len(expected_features(SAMPLE)) + [KANA_NAME] * len(expected_features(KANA))
        tokyo = osr.SpatialReference()
        tokyo.ImportFromEPSG(4301)
        tokyo.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
        for driver in creating_vector_drivers():
            name = driver.ShortName
            if name == "DXF":
                continue  # --format DXF is the drawing
            with self.subTest(driver=name), Scratch("4934.MBY") as scratch:
                scratch.write(KANA_NAME, KANA)
                target = "m." + (driver_extension(driver) or "out")
                done = convert(scratch.path, "--format", name, "--merge", target, "4934.MBY", KANA_NAME)
                if done.returncode == 2:
                    lines = done.stderr.decode().splitlines()
                    self.assertRegex(lines[0], rf"^plenta-convert: format '{re.escape(name)}' is not written: it "
                                               r".+ \(accepted: DXF, .+\)$")
                    self.assertEqual(scratch.names(), sorted(["4934.MBY", KANA_NAME]))
                    self.assertNotIn(name, PRECISION, "a driver known to keep everything was refused")
                    continue
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                self.assertIn(name, PRECISION, "written, but with no known precision to check it against")
                dataset = gdal.OpenEx(str(scratch.path / target), gdal.OF_VECTOR)
                layer = dataset.GetLayer(0)
                srs = layer.GetSpatialRef()
                shift = None
                if srs is not None and not srs.IsSame(tokyo):
                    srs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
                    shift = osr.CoordinateTransformation(tokyo, srs)
                features = list(layer)
                self.assertEqual(len(features), len(expected))
                for feature, want, source in zip(features, expected, sources):
                    texts = {k: feature.GetFieldAsString(k) for k in ("class", "mesh_code", "source")}
                    self.assertEqual(texts, {"class": want[0], "mesh_code": want[1], "source": source})
                    numbers = [int(feature.GetFieldAsString(k)) for k in ("vertices", "reached", "line_no")]
                    self.assertEqual(numbers, [want[2], int(want[3]), want[4]])
                    points = points_of(feature)
                    self.assertEqual(len(points), len(want[5]), want[4])
                    for got, vertex in zip(points, want[5]):
                        if shift is not None:
                            vertex = shift.TransformPoint(*vertex)[:2]
                        self.assertLessEqual(max(abs(got[0] - vertex[0]), abs(got[1] - vertex[1])), PRECISION[name],
                                             (want[4], got, vertex))

    def test_every_driver_takes_a_file_under_its_mesh_code_name(self):
        """Data files are named by their mesh codes: the layer named for the output's stem is taken as the format can
        name it (a file geodatabase's names begin with a letter, "_4934"; GML's are XML names, "4934_2"); a name the
        user gave is kept as it stands or the file fails, and nothing is left of it."""
        renamed = {"4934": ("4934", "_4934"), "4934-2": ("4934-2", "4934_2", "_4934_2")}
        for driver in creating_vector_drivers():
            name = driver.ShortName
            if name == "DXF" or name not in PRECISION:
                continue  # the drawing, and the drivers refused up front (the test above)
            with self.subTest(driver=name), Scratch("4934.MBY") as scratch:
                scratch.write("4934-2.MBY", SAMPLE)
                done = convert(scratch.path, "--format", name, "4934.MBY", "4934-2.MBY")
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                for stem, names in renamed.items():
                    dataset = gdal.OpenEx(str(scratch.path / (stem + "." + (driver_extension(driver) or "out"))),
                                          gdal.OF_VECTOR)
                    layer = dataset.GetLayer(0)
                    self.assertIn(layer.GetName(), names)
                    self.assertEqual(len(list(layer)), len(expected_features(SAMPLE)))
        for driver, layer_name, status, text in [
                ("OpenFileGDB", "4934", 1, b"'4934' to '_4934'"),
                # GML's rule is known before any file is read.
                ("GML", "4934-2", 2, b"the GML format cannot name a layer '4934-2' (an XML name: ")]:
            with self.subTest(driver=driver, layer_name=layer_name), Scratch("4934.MBY") as scratch:
                done = convert(scratch.path, "--format", driver, "--nln", layer_name, "4934.MBY")
                self.assertEqual(done.returncode, status)
                self.assertIn(text, done.stderr)
                self.assertEqual(scratch.names(), ["4934.MBY"])

    def test_gml_of_a_file_named_by_its_digits_is_xml(self):
        """<ogr:4934> is no XML: the layer of the program's naming takes a name GML can be, "_4934"; a name that is
        one already is kept."""
        for stem, layer_name in [("4934", "_4934"), ("4934 copy", "_4934_copy"), ("coast", "coast")]:
            with self.subTest(stem=stem), Scratch("4934.MBY") as scratch:
                scratch.write(stem + ".MBY", SAMPLE)
                done = convert(scratch.path, "--format", "GML", stem + ".MBY")
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                root = ElementTree.parse(scratch.path / (stem + ".gml")).getroot()
                members = [member[0].tag for member in root if member.tag.endswith("featureMember")]
                self.assertEqual(len(members), len(expected_features(SAMPLE)))
                self.assertTrue(all(tag.endswith("}" + layer_name) for tag in members), members[:1])
                ElementTree.parse(scratch.path / (stem + ".xsd"))


# The drawing's look by class: linetype, colour (AutoCAD's 1, 6, 5, 7 as RGB, 7 black on a
# light ground) and the dash pattern at half a millimetre a drawing unit.
DRAWING_LOOK = {"1": ("DIVIDE", "255,0,0,255", "4;1;0.25;1;0.25;1"), "2": ("DOT", "255,0,255,255", "0.25;1"),
                "3": ("DASHDOT", "0,0,255,255", "4;1;0.25;1"), "4": ("BORDER", "0,0,0,255", "4;1;4;1;0.25;1"),
                None: ("CONTINUOUS", "0,0,0,255", None)}


def qml_look(qml: str) -> dict:
    """{class or None for the rest: (linetype in the label, colour, dash pattern or None)}."""
    root = ElementTree.fromstring(qml)
    symbols = {}
    for symbol in root.iter("symbol"):
        options = {o.get("name"): o.get("value") for o in symbol.iter("Option") if o.get("name")}
        symbols[symbol.get("name")] = (options["line_color"],
                                       options["customdash"] if options["use_custom_dash"] == "1" else None)
    look = {}
    for rule in root.iter("rule"):
        match = re.fullmatch(r"\"class\" = '(\w+)'", rule.get("filter"))
        key = match.group(1) if match else (None if rule.get("filter") == "ELSE" else "?")
        look[key] = (re.search(r"\((\w+)\)", rule.get("label")).group(1),) + symbols[rule.get("symbol")]
    return look


class StyleTest(unittest.TestCase):
    def test_the_drawings_look_as_the_default_style(self):
        with Scratch("4934.MBY") as scratch:
            done = convert(scratch.path, "-f", "GPKG", "4934.MBY")
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            done = convert(scratch.path, "-f", "Shapefile", "4934.MBY")
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            dataset = gdal.OpenEx(str(scratch.path / "4934.gpkg"), gdal.OF_VECTOR)
            styles = [{k: f.GetField(k) for k in ("f_table_name", "f_geometry_column", "styleName", "useAsDefault",
                                                 "styleQML", "styleSLD")} for f in dataset.GetLayerByName("layer_styles")]
            geometry_column = dataset.GetLayerByName("4934").GetGeometryColumn()
            with sqlite3.connect(scratch.path / "4934.gpkg") as database:
                registered = database.execute("SELECT data_type FROM gpkg_contents WHERE table_name = 'layer_styles'")
                self.assertEqual(registered.fetchall(), [("attributes",)])
            sidecar = scratch.read("4934.qml").decode()
        self.assertEqual(len(styles), 1)
        style = styles[0]
        self.assertEqual((style["f_table_name"], style["f_geometry_column"], style["useAsDefault"]),
                         ("4934", geometry_column, 1))
        self.assertEqual(qml_look(style["styleQML"]), DRAWING_LOOK)
        self.assertEqual(sidecar, style["styleQML"])
        sld = ElementTree.fromstring(style["styleSLD"])
        ns = {"se": "http://www.opengis.net/se", "ogc": "http://www.opengis.net/ogc", "sld": "http://www.opengis.net/sld"}
        strokes = {}
        for rule in sld.iter("{http://www.opengis.net/se}Rule"):
            literal = rule.find(".//ogc:Literal", ns)
            parameters = {p.get("name"): p.text for p in rule.iter("{http://www.opengis.net/se}SvgParameter")}
            strokes[literal.text if literal is not None else None] = (parameters["stroke"],
                                                                      parameters.get("stroke-dasharray"))
        self.assertEqual(strokes, {"1": ("#ff0000", "8 2 1 2 1 2"), "2": ("#ff00ff", "1 2"), "3": ("#0000ff", "8 2 1 2"),
                                   "4": ("#000000", "8 2 8 2 1 2"), None: ("#000000", None)})


    def test_every_format_that_holds_a_look_has_the_drawings(self):
        """A .qml beside GeoJSON and FlatGeobuf as beside a shapefile (a sidecar of the set: a stale one goes with
        the output it belonged to); KML and LIBKML placemarks styled per class from the features' style strings,
        read back: classes 1-4 in the drawing's colours, every other class black (class 5 is no longer red)."""
        data = SAMPLE + b"".join(b"M 493425\r\n" + line_record(c, b"     2") + b"\r\n 1000 1000 2000 2000\r\n"
                                 for c in (b" 1", b" 2", b"3 ", b" 4", b" 7"))
        colours = {"1": "#FF0000", "2": "#FF00FF", "3": "#0000FF", "4": "#000000"}
        with Scratch("4934.MBY") as scratch:
            scratch.write("4934.MBY", data)
            done = convert(scratch.path, "-f", "Shapefile", "4934.MBY")
            shapefile_qml = scratch.read("4934.qml")
            for driver, extension in [("GeoJSON", "geojson"), ("FlatGeobuf", "fgb")]:
                with self.subTest(driver=driver):
                    scratch.write("4934.qml", b"stale")
                    done = convert(scratch.path, "-f", driver, "--merge", f"m.{extension}", "4934.MBY")
                    self.assertEqual((done.returncode, done.stderr), (0, b""))
                    self.assertEqual(scratch.read("m.qml"), shapefile_qml)
                    done = convert(scratch.path, "-f", driver, "4934.MBY")
                    self.assertEqual((done.returncode, done.stderr), (0, b""))
                    self.assertEqual(scratch.read("4934.qml"), shapefile_qml)
                    # Written whole with its output: a second run replaces both.
                    self.assertEqual(qml_look(scratch.read("4934.qml").decode()), DRAWING_LOOK)
            for driver in ("KML", "LIBKML"):
                with self.subTest(driver=driver):
                    done = convert(scratch.path, "-f", driver, "--merge", f"{driver}.kml", "4934.MBY")
                    self.assertEqual((done.returncode, done.stderr), (0, b""))
                    # Read back through libkml, which reads a placemark's own <Style> (the KML driver
                    # reads no styles).
                    dataset = gdal.OpenEx(str(scratch.path / f"{driver}.kml"), gdal.OF_VECTOR,
                                          allowed_drivers=["LIBKML"])
                    seen = {}
                    for feature in dataset.GetLayer(0):
                        style = feature.GetStyleString() or ""
                        self.assertRegex(style, r"^PEN\(c:#[0-9A-Fa-f]{6}")
                        seen.setdefault(feature.GetField("class"), set()).add(style[6:13].upper())
                    self.assertEqual(seen, {c: {colours.get(c, "#000000")} for c in seen})
                    self.assertTrue({"1", "2", "3", "4", "5", "7"} <= set(seen))


class ShiftJisNamesTest(unittest.TestCase):
    """A data file named in Shift_JIS, as copied from a PC-9800 disk, on a UTF-8 system: its name reaches the formats
    as UTF-8 (a GeoJSON's name and description, a GeoPackage's table, a merge's source values), never as raw bytes
    that no JSON or SQLite reader decodes."""

    NAME = "東京".encode("cp932") + b".MBY"

    def run_convert(self, scratch, *args):
        return subprocess.run([os.fsencode(CONVERT), b"-q", *[a if isinstance(a, bytes) else a.encode() for a in args]],
                              cwd=scratch.path, capture_output=True, timeout=TIMEOUT, env=ENV)

    def test_names_in_shift_jis_become_utf8(self):
        with Scratch("4934.MBY") as scratch:
            directory = os.fsencode(scratch.path)
            with open(os.path.join(directory, self.NAME), "wb") as file:
                file.write(KANA)
            done = self.run_convert(scratch, "-f", "GeoJSON", self.NAME)
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            with open(os.path.join(directory, "東京".encode("cp932") + b".geojson"), "rb") as file:
                geojson = json.loads(file.read())
            self.assertEqual(geojson["name"], "東京")
            self.assertIn("Boundary lines of 東京.MBY ", geojson["description"])

            done = self.run_convert(scratch, "-f", "GPKG", self.NAME)
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            done = self.run_convert(scratch, "-f", "GPKG", "--merge", "m.gpkg", "4934.MBY", self.NAME)
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            for name, table, sources in [("東京".encode("cp932") + b".gpkg", "東京", set()),
                                         (b"m.gpkg", "m", {"4934.MBY", "東京.MBY"})]:
                with contextlib.closing(sqlite3.connect(os.path.join(directory, name))) as db:
                    db.text_factory = bytes
                    tables = [t.decode() for (t,) in db.execute("SELECT table_name FROM gpkg_contents "
                                                                "WHERE data_type = 'features'")]
                    self.assertEqual(tables, [table])
                    if sources:
                        got = {s.decode() for (s,) in db.execute(f'SELECT DISTINCT source FROM "{table}"')}
                        self.assertEqual(got, sources)


class ProvenanceTest(unittest.TestCase):
    def test_each_layer_says_where_it_came_from(self):
        with Scratch("4934.MBY") as scratch:
            scratch.write(KANA_NAME, KANA)
            done = convert(scratch.path, "-f", "GPKG", "--merge", "m.gpkg", "4934.MBY", KANA_NAME)
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            done = convert(scratch.path, "-f", "GeoJSON", "--datum", "jgd2000", "4934.MBY")
            self.assertEqual(done.returncode, 0, done.stderr)
            with sqlite3.connect(scratch.path / "m.gpkg") as database:
                (description,), = database.execute("SELECT description FROM gpkg_contents WHERE table_name = 'm'")
                (metadata,), = database.execute("SELECT metadata FROM gpkg_metadata JOIN gpkg_metadata_reference"
                                                " ON id = md_file_id WHERE table_name = 'm'")
            geojson = json.loads(scratch.read("4934.geojson"))
        version = subprocess.run([str(CONVERT), "--version"], capture_output=True, text=True).stdout.splitlines()[0]
        self.assertEqual(description,
                         f"Boundary lines of 2 files: 4934.MBY (header: H 49344935  2  1998 SAMPLE BLOCK), "
                         f"{KANA_NAME} (header: H 4934 KANA); datum Tokyo (EPSG:4301), assumed: the file does not say, "
                         f"and files of the PC-9800 era are on it (--datum); written by {version}")
        items = dict(re.findall(r'<MDI key="(\w+)">([^<]*)</MDI>', metadata))
        self.assertEqual(items, {"SOURCE": f"4934.MBY\n{KANA_NAME}",
                                 "HEADER": "H 49344935  2  1998 SAMPLE BLOCK\nH 4934 KANA",
                                 "DATUM": "Tokyo (EPSG:4301)", "DATUM_CHOSEN": "assumed (--datum default)",
                                 "PROGRAM": version})
        self.assertEqual(geojson["description"],
                         "Boundary lines of 4934.MBY (header: H 49344935  2  1998 SAMPLE BLOCK); datum JGD2000 "
                         f"(EPSG:4612), given with --datum; written by {version}")


class ProvenanceByFormatTest(unittest.TestCase):
    def test_gml_and_libkml_say_where_they_came_from(self):
        """GML in its <gml:description>, LIBKML in its document's and its folder's <description>, read back from
        the files; a user's own DESCRIPTION is kept."""
        with Scratch("4934.MBY") as scratch:
            version = subprocess.run([str(CONVERT), "--version"], capture_output=True, text=True).stdout.splitlines()[0]
            said = (f"Boundary lines of 4934.MBY (header: H 49344935  2  1998 SAMPLE BLOCK); datum Tokyo (EPSG:4301), "
                    f"assumed: the file does not say, and files of the PC-9800 era are on it (--datum); "
                    f"written by {version}")
            done = convert(scratch.path, "-f", "GML", "4934.MBY")
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            gml = ElementTree.parse(scratch.path / "4934.gml").getroot()
            self.assertEqual(gml.find("{http://www.opengis.net/gml/3.2}description").text, said)
            done = convert(scratch.path, "-f", "LIBKML", "4934.MBY")
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            kml = ElementTree.parse(scratch.path / "4934.kml").getroot()
            descriptions = [e.text for e in kml.iter("{http://www.opengis.net/kml/2.2}description")]
            self.assertEqual(descriptions[:2], [said, said])
            done = convert(scratch.path, "-f", "GML", "-dsco", "DESCRIPTION=mine", "4934.MBY")
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            gml = ElementTree.parse(scratch.path / "4934.gml").getroot()
            self.assertEqual(gml.find("{http://www.opengis.net/gml/3.2}description").text, "mine")


class Ogr2ogrHabitsTest(unittest.TestCase):
    def test_short_format_creation_options_layer_name_and_target_system(self):
        with Scratch("4934.MBY") as scratch:
            done = convert(scratch.path, "-f", "GPKG", "-nln", "coast", "--lco", "FID=line_id", "-lco",
                           "GEOMETRY_NAME=line", "--dsco", "VERSION=1.3", "-t_srs", "EPSG:6677", "4934.MBY")
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            dataset = gdal.OpenEx(str(scratch.path / "4934.gpkg"), gdal.OF_VECTOR)
            layer = dataset.GetLayer(0)
            self.assertEqual((layer.GetName(), layer.GetFIDColumn(), layer.GetGeometryColumn()),
                             ("coast", "line_id", "line"))
            self.assertEqual(layer.GetSpatialRef().GetAuthorityCode(None), "6677")
            self.assertEqual(scratch.read("4934.gpkg")[60:64], (10300).to_bytes(4, "big"))  # SQLite's user_version: 1.3
            # A user's option replaces the format's own: FlatGeobuf's index when asked for.
            done = convert(scratch.path, "--format", "FlatGeobuf", "--lco", "SPATIAL_INDEX=YES", "4934.MBY")
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            # The driver's options in any case, as GDAL takes them.
            done = convert(scratch.path, "--format", "FlatGeobuf", "--lco", "spatial_index=yes", "4934.MBY")
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            # A GeoPackage under another name is complete: GDAL's warning of the name is
            # one of the harmless ones.
            done = convert(scratch.path, "-f", "GPKG", "--merge", "coast.db", "4934.MBY")
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            self.assertEqual(len(layer_features(scratch.path / "coast.db")[2]), 90)
            # An option the driver does not know would be GDAL's warning, which fails every
            # file late: refused before any work, as GDAL's own check of the option list.
            done = convert(scratch.path, "-f", "GeoJSON", "--lco", "NO_SUCH_OPTION=1", "4934.MBY")
            self.assertEqual(done.returncode, 2)
            self.assertIn(b"NO_SUCH_OPTION", done.stderr)
            self.assertFalse((scratch.path / "4934.geojson").exists())


    def test_ogr2ogrs_spellings_as_ogr2ogr_reads_them(self):
        """Each word is one of ogr2ogr's options by its whole name, never a bundle of short ones: -overwrite is no
        -o 'verwrite', -t_srs=X no template '_srs=X', -s_srs the datum, -oo refused by its name."""
        with Scratch("4934.MBY", "DXFHEAD.TXT") as scratch:
            done = convert(scratch.path, "-overwrite", "-progress", "4934.MBY")
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            self.assertTrue((scratch.path / "4934.DXF").exists())
            done = convert(scratch.path, "-f", "GPKG", "-t_srs=EPSG:6673", "-s_srs", "EPSG:4612", "4934.MBY")
            self.assertEqual((done.returncode, done.stderr), (0, b""))  # JGD2000 to a zone of JGD2000: no shift
            _, srs, features = layer_features(scratch.path / "4934.gpkg")
            self.assertEqual(srs.GetAuthorityCode(None), "6673")
            self.assertEqual(len(features), 90)
            for args, text in [(["-oo", "DATUM=jgd2000"], "-oo is ogr2ogr's option for a driver's open options"),
                               (["-upsert"], "-upsert is ogr2ogr's option, not plenta-convert's"),
                               (["-s_srs", "EPSG:4326"], "-s_srs 'EPSG:4326' is not the system of a datum")]:
                with self.subTest(args=args):
                    done = convert(scratch.path, "-f", "GPKG", *args, "4934.MBY")
                    self.assertEqual(done.returncode, 2)
                    self.assertTrue(done.stderr.decode().startswith("plenta-convert: " + text), done.stderr)

    def test_without_f_the_merges_name_says_its_format(self):
        with Scratch("4934.MBY", "DXFHEAD.TXT") as scratch:
            scratch.write("GEN1.MBY", generated(1, 4))
            for name, driver, opened in [("coast.gpkg", "GPKG", "coast.gpkg"), ("coast.fgb", "FlatGeobuf", "coast.fgb"),
                                         ("coast.json", "GeoJSON", "coast.json"), ("coast.GML", "GML", "coast.GML"),
                                         ("sd", "ESRI Shapefile", "sd/sd.shp")]:
                with self.subTest(name=name):
                    done = convert(scratch.path, "--merge", name, "4934.MBY", "GEN1.MBY")
                    self.assertEqual((done.returncode, done.stderr), (0, b""))
                    dataset = gdal.OpenEx(str(scratch.path / opened), gdal.OF_VECTOR)
                    self.assertEqual(dataset.GetDriver().ShortName, driver)
            # -f still wins; the sheet-by-sheet outputs stay drawings.
            done = convert(scratch.path, "-f", "FlatGeobuf", "--merge", "other.gpkg", "4934.MBY")
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            self.assertEqual(gdal.OpenEx(str(scratch.path / "other.gpkg"), gdal.OF_VECTOR).GetDriver().ShortName,
                             "FlatGeobuf")
            done = convert(scratch.path, "GEN1.MBY")
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            self.assertTrue(scratch.read("GEN1.DXF").startswith(scratch.read("DXFHEAD.TXT")[:20]))
            for name, text in [("all.dxf", b"--merge is not supported by the DXF format"),
                               ("all.pdf", b"no format writes '.pdf' files ('all.pdf'): name one with -f")]:
                done = convert(scratch.path, "--merge", name, "4934.MBY")
                self.assertEqual(done.returncode, 2)
                self.assertIn(text, done.stderr)

    def test_nlt_multilinestring_makes_each_line_one_part_of_a_multi(self):
        expected = [e[5] for e in expected_features(SAMPLE)]
        for driver, name, nlt in [("GPKG", "4934.gpkg", "MULTILINESTRING"), ("SQLite", "4934.sqlite", "PROMOTE_TO_MULTI"),
                                  ("FlatGeobuf", "4934.fgb", "multilinestring")]:
            with self.subTest(driver=driver), Scratch("4934.MBY") as scratch:
                done = convert(scratch.path, "-f", driver, "-nlt", nlt, "--datum", "jgd2011", "4934.MBY")
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                dataset = gdal.OpenEx(str(scratch.path / name), gdal.OF_VECTOR)
                layer = dataset.GetLayer(0)
                self.assertEqual(layer.GetGeomType(), ogr.wkbMultiLineString)
                parts = []
                for feature in layer:
                    geometry = feature.GetGeometryRef()
                    self.assertEqual((geometry.GetGeometryType(), geometry.GetGeometryCount()),
                                     (ogr.wkbMultiLineString, 1))
                    part = geometry.GetGeometryRef(0)
                    parts.append([(part.GetX(i), part.GetY(i)) for i in range(part.GetPointCount())])
                self.assertEqual(parts, expected)

    def test_config_options_reach_gdal_before_its_drivers(self):
        with Scratch("4934.MBY") as scratch:
            # A key that acts only when the drivers are registered: the GeoPackage driver is skipped.
            done = convert(scratch.path, "--config", "OGR_SKIP", "GPKG", "-f", "GPKG", "4934.MBY")
            self.assertEqual(done.returncode, 2)
            self.assertIn(b"unknown format 'GPKG'", done.stderr)
            # GDAL's debugging notes are printed and fail nothing.
            done = convert(scratch.path, "--config", "CPL_DEBUG", "ON", "-f", "GPKG", "4934.MBY")
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(len(layer_features(scratch.path / "4934.gpkg")[2]), 90)

    def test_version_and_formats_as_gdals_programs_print_them(self):
        with Scratch() as scratch:
            done = convert(scratch.path, "--version")
            self.assertEqual(done.returncode, 0)
            self.assertEqual(done.stdout.decode().splitlines(),
                             ["plenta-convert 0.1.0", gdal.VersionInfo("--version"), "PROJ " + ".".join(
                                 str(osr.GetPROJVersionMajor() if i == 0 else osr.GetPROJVersionMinor() if i == 1
                                     else osr.GetPROJVersionMicro()) for i in range(3))])
            done = convert(scratch.path, "--formats")
            lines = done.stdout.decode().splitlines()
            self.assertEqual(done.returncode, 0)
            self.assertTrue(lines[0].startswith("Supported Formats:"))
            self.assertIn("  GPKG -vector- (w): GeoPackage (*.gpkg)", lines)
            self.assertIn("  ESRI Shapefile -vector- (w): ESRI Shapefile (*.shp)", lines)
            self.assertIn("  DXF -vector- (w): the drawing the dialogue writes (the default) (*.DXF)", lines)


class FilesTest(unittest.TestCase):
    def test_failing_files_leave_nothing_and_the_others_are_written(self):
        with Scratch("4934.MBY") as scratch:
            for name, (data, _) in FAILING.items():
                scratch.write(name, data)
            scratch.write("low.mby", generated(1, 5))
            done = convert(scratch.path, "--format", "ESRI Shapefile", "-j", "3", "4934.MBY", "low.mby", *FAILING)
            self.assertEqual(done.returncode, 1)
            self.assertEqual(sorted(done.stderr.decode().splitlines()),
                             sorted(f"plenta-convert: {name}: error {code}: {message(code)}"
                                    for name, (_, code) in FAILING.items()))
            sidecars = [".cpg", ".dbf", ".prj", ".qml", ".shp", ".shx"]
            self.assertEqual(scratch.names(), sorted(["4934.MBY", "low.mby", *FAILING]
                                                     + ["4934" + s for s in sidecars]
                                                     + ["low" + s for s in sidecars]))
            _, srs, features = layer_features(scratch.path / "4934.shp")
            self.assertEqual(len(features), 90)
            self.assertIn("Tokyo", srs.GetName())

    def test_formats_that_need_asking_keep_every_line(self):
        """A CSV file keeps its geometry as WKT and its field types in a .csvt; MapInfo, which has no 64-bit integers,
        gets the line numbers in 32 bits."""
        for driver, name in [("CSV", "4934.csv"), ("MapInfo File", "4934.tab")]:
            with self.subTest(driver=driver), Scratch("4934.MBY") as scratch:
                done = convert(scratch.path, "--format", driver, "4934.MBY")
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                _, _, features = layer_features(scratch.path / name)
                self.assertEqual([(f[4], len(f[5])) for f in features],
                                 [(e[4], len(e[5])) for e in expected_features(SAMPLE)])

    def test_usage_errors(self):
        with Scratch("4934.MBY") as scratch:
            for args, text in [(["--format", "NOSUCH"], b"unknown format 'NOSUCH' (accepted: DXF, "),
                               (["-f", "PDF"], b"format 'PDF' is not written: it draws the lines"),
                               # A driver that reads such files but cannot create them.
                               (["-f", "ESRIJSON"], b"unknown format 'ESRIJSON' (accepted: DXF, "),
                               (["--format", "GPKG", "--t-srs", "EPSG:99999"], b"EPSG:99999"),
                               (["--format", "GPKG", "-t", "DXFHEAD.TXT"], b"-t"),
                               (["--format", "GPKG", "--merge", "m.gpkg", "-o", "."], b"-o"),
                               # An empty layer name, one the format cannot take, an option
                               # the driver does not list: known before any file is read.
                               (["--format", "GPKG", "--nln", ""], b"--nln takes a layer name, not ''"),
                               (["--format", "GML", "--nln", "4934"], b"cannot name a layer '4934'"),
                               (["--format", "GPKG", "--dsco", "VERSIN=1.3"],
                                b"--dsco 'VERSIN' is not an option of the GPKG driver (its options: "),
                               (["--format", "GML", "--lco", "FID=id"],
                                b"--lco 'FID' is not an option of the GML driver (it has none)")]:
                with self.subTest(args=args):
                    done = convert(scratch.path, *args, "4934.MBY")
                    self.assertEqual(done.returncode, 2)
                    self.assertIn(text, done.stderr)
            self.assertEqual(scratch.names(), ["4934.MBY"])


if __name__ == "__main__":
    unittest.main()
