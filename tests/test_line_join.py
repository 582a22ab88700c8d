#!/usr/bin/python3
"""plenta-convert --join: the pieces a map boundary file cuts at every square's edge made
one line again, checked against an independent line merge (shapely's, GEOS's
LineMerge) of the plain output, across the two sheets of a merge, in every format;
and --skip-failures, which merges what converts of a merge with a broken sheet.
"""
import os
import subprocess
import sys
import unittest

from osgeo import gdal, ogr
from shapely.geometry import LineString
from shapely.ops import linemerge

sys.path.insert(0, os.path.dirname(__file__))
from plenta_run import EXAMPLES, Scratch  # noqa: E402
from convert_run import CONVERT, ENV, FAILING, TIMEOUT, field, line_record, message  # noqa: E402
from test_geo_output import (KANA, KANA_NAME, PRECISION, DatumShiftTest, creating_vector_drivers,  # noqa: E402
                             driver_extension, points_of)

gdal.UseExceptions()
SAMPLE = (EXAMPLES / "4934.MBY").read_bytes()


def convert(cwd, *args, quiet=True):
    return subprocess.run([str(CONVERT), *(["-q"] if quiet else []), *map(str, args)], cwd=cwd,
                          capture_output=True, timeout=TIMEOUT, env=ENV)


def features(path):
    """Every feature of the file's first layer: its fields as texts (None when null) and
    its points."""
    dataset = gdal.OpenEx(str(path), gdal.OF_VECTOR)
    layer = dataset.GetLayer(0)
    names = [layer.GetLayerDefn().GetFieldDefn(i).GetName() for i in range(layer.GetLayerDefn().GetFieldCount())]
    out = []
    for feature in layer:
        fields = {n: (feature.GetFieldAsString(n) if feature.IsFieldSetAndNotNull(n) else None) for n in names}
        out.append((fields, points_of(feature)))
    return out


def sheets(data: bytes) -> tuple:
    """The sample cut in two sheets at the edge of its primary squares: the squares of
    4934 and those of 4935, each after the sample's first line (the header record)."""
    lines = data.split(b"\r\n")
    west, east = [lines[0]], [lines[0].replace(b"49344935", b"49354935")]
    into = west
    for line in lines[1:]:
        if line[:1] in (b"M", b"m"):
            into = west if line[2:6] == b"4934" else east
        into.append(line)
    return b"\r\n".join(west), b"\r\n".join(east)


class SampleJoinTest(unittest.TestCase):
    def test_the_lines_are_a_line_merge_of_the_plain_output_and_hold_each_piece_once(self):
        with Scratch("4934.MBY") as scratch:
            (scratch.path / "plain").mkdir()
            (scratch.path / "joined").mkdir()
            for args in (["-o", "plain"], ["--join", "-o", "joined"]):
                done = convert(scratch.path, "-f", "GPKG", *args, "4934.MBY")
                self.assertEqual((done.returncode, done.stderr), (0, b""))
            plain = features(scratch.path / "plain/4934.gpkg")
            joined = features(scratch.path / "joined/4934.gpkg")
        # shapely's line merge of the plain lines, class by class, as GEOS merges them:
        # through points where exactly two ends meet.
        merged = {}
        for fields, points in plain:
            merged.setdefault(fields["class"], []).append(LineString(points))
        expected = 0
        for lines in merged.values():
            result = linemerge(lines)
            expected += 1 if result.geom_type == "LineString" else len(result.geoms)
        self.assertEqual(len(joined), expected)
        self.assertEqual(len(plain), 90)
        self.assertEqual(len(joined), 6)

        # Every plain line in exactly one joined line, its vertices there in order (or
        # turned round), the vertex two pieces share once.
        by_line = {int(fields["line_no"]): (fields, points) for fields, points in plain}
        used = []
        for fields, points in joined:
            line_nos = [int(n) for n in fields["line_nos"].split("|")]
            used += line_nos
            self.assertEqual(fields["mesh_codes"].split("|"), [by_line[n][0]["mesh_code"] for n in line_nos])
            self.assertEqual(int(fields["pieces"]), len(line_nos))
            self.assertEqual(int(fields["vertices"]), len(points))
            self.assertEqual({by_line[n][0]["class"] for n in line_nos}, {fields["class"]})
            rebuilt = []
            for n in line_nos:
                piece = by_line[n][1]
                if rebuilt and piece[0] != rebuilt[-1]:
                    piece = piece[::-1]
                self.assertTrue(not rebuilt or piece[0] == rebuilt[-1], (n, fields["line_nos"]))
                rebuilt += piece[1 if rebuilt else 0:]
            self.assertEqual(points, rebuilt)
            self.assertEqual(fields["closed"] == "1", points[0] == points[-1])
        self.assertEqual(sorted(used), sorted(by_line))
        # The sample's two rings: an island of one piece and a boundary of nine.
        self.assertEqual(sorted(int(f["pieces"]) for f, _ in joined if f["closed"] == "1"), [1, 9])

    def test_two_adjacent_sheets_merged_join_across_their_common_edge_whatever_the_jobs(self):
        west, east = sheets(SAMPLE)
        with Scratch("4934.MBY") as scratch:
            scratch.write("W.MBY", west)
            scratch.write("E.MBY", east)
            done = convert(scratch.path, "-f", "GPKG", "--join", "-o", ".", "4934.MBY")
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            whole = features(scratch.path / "4934.gpkg")
            results = []
            for jobs in ("1", "3"):
                done = convert(scratch.path, "-f", "GPKG", "--join", "-j", jobs, "--merge", f"m{jobs}.gpkg",
                               "W.MBY", "E.MBY")
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                results.append(features(scratch.path / f"m{jobs}.gpkg"))
        self.assertEqual(results[0], results[1])
        merged = results[0]
        # The same lines as the one file gives (their pieces at other lines of the two
        # sheets), each now naming the sheet of every piece.
        self.assertEqual([(f["class"], f["mesh_codes"], f["pieces"], p) for f, p in merged],
                         [(f["class"], f["mesh_codes"], f["pieces"], p) for f, p in whole])
        across = [f for f, _ in merged if set(f["sources"].split("|")) == {"W.MBY", "E.MBY"}]
        self.assertGreater(len(across), 0)
        for fields, _ in merged:
            sources = fields["sources"].split("|")
            self.assertEqual(sources, ["W.MBY" if code.startswith("4934") else "E.MBY"
                                       for code in fields["mesh_codes"].split("|")])
        # Merged without --join, the pieces stay as they are.
        with Scratch() as scratch:
            scratch.write("W.MBY", west)
            scratch.write("E.MBY", east)
            done = convert(scratch.path, "-f", "GPKG", "--merge", "m.gpkg", "W.MBY", "E.MBY")
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            self.assertEqual(len(features(scratch.path / "m.gpkg")), 90)

    def test_join_is_refused_with_the_drawing(self):
        with Scratch("4934.MBY") as scratch:
            done = convert(scratch.path, "--join", "4934.MBY")
            self.assertEqual(done.returncode, 2)
            self.assertIn(b"--join is for the GIS formats", done.stderr)
            self.assertEqual(scratch.names(), ["4934.MBY"])


def pieces_file(pieces) -> bytes:
    """A data file of `pieces`: (class, square "493425", [(x, y), ...]) each, a mesh record
    and a line record before each piece's coordinate lines."""
    out = [b"H 4934 JUNCTIONS"]
    for class_code, square, points in pieces:
        out.append(b"M " + square.encode())
        out.append(line_record(class_code.rjust(2).encode(), field(len(points), 6)))
        for i in range(0, len(points), 7):
            out.append(b"".join(field(x, 5) + field(y, 5) for x, y in points[i:i + 7]))
    return b"\r\n".join(out) + b"\r\n"


class JunctionsTest(unittest.TestCase):
    def test_junctions_rings_and_chains_as_shapely_merges_them(self):
        """Pieces of three classes meeting at junctions of 3 and 4 ends, a ring over four
        squares, a chain through square corners and a T where a piece ends on another's
        middle: the joined lines are shapely's line merge of the plain lines, class by class."""
        pieces = [
            # class 1: a star of three at (493425, 5000, 5000), one arm crossing into 493426
            ("1", "493425", [(5000, 5000), (10000, 5000)]),
            ("1", "493426", [(0, 5000), (4000, 6000)]),
            ("1", "493425", [(1000, 1000), (5000, 5000)]),
            ("1", "493425", [(5000, 5000), (5000, 9000)]),
            # class 2: a ring over the four squares around the corner of 493433/34/43/44
            ("2", "493433", [(5000, 10000), (10000, 5000)]),
            ("2", "493434", [(0, 5000), (5000, 10000)]),
            ("2", "493444", [(5000, 0), (0, 5000)]),
            ("2", "493443", [(10000, 5000), (5000, 0)]),
            # class 3: a chain through the corner the four squares share, and a T
            ("3", "493411", [(2000, 2000), (10000, 10000)]),
            ("3", "493422", [(0, 0), (3000, 3000)]),
            ("3", "493422", [(3000, 3000), (9000, 3000)]),
            ("3", "493422", [(6000, 3000), (6000, 8000)]),  # ends on the middle of the last
            # class 5: four ends at one point
            ("5", "493466", [(0, 0), (5000, 5000)]),
            ("5", "493466", [(5000, 5000), (9000, 0)]),
            ("5", "493466", [(9000, 9000), (5000, 5000)]),
            ("5", "493466", [(5000, 5000), (0, 9000)]),
        ]
        with Scratch() as scratch:
            scratch.write("J.MBY", pieces_file(pieces))
            (scratch.path / "plain").mkdir()
            for args in (["-o", "plain"], ["--join", "-o", "."]):
                done = convert(scratch.path, "-f", "GPKG", *args, "J.MBY")
                self.assertEqual((done.returncode, done.stderr), (0, b""))
            plain = features(scratch.path / "plain/J.gpkg")
            joined = features(scratch.path / "J.gpkg")
        self.assertEqual(len(plain), len(pieces))

        def normal(points):
            points = [tuple(p) for p in points]
            return min(points, points[::-1])

        expected = []
        for class_code in sorted({f["class"] for f, _ in plain}):
            merged = linemerge([LineString(p) for f, p in plain if f["class"] == class_code])
            lines = [merged] if merged.geom_type == "LineString" else list(merged.geoms)
            expected += [(class_code, normal(line.coords)) for line in lines]
        got = [(f["class"], normal(p)) for f, p in joined]
        # A ring's start is the first piece's: shapely's may be elsewhere on it.
        rings = lambda lines: sorted((c, frozenset(p)) for c, p in lines if p[0] == p[-1])  # noqa: E731
        self.assertEqual(rings(got), rings(expected))
        self.assertEqual(sorted(l for l in got if l[1][0] != l[1][-1]), sorted(l for l in expected if l[1][0] != l[1][-1]))
        # Class 1: two arms joined across the square edge, the star's other two alone; the
        # ring of four; class 3: three through the corner, the T's stem alone; class 5: four alone.
        self.assertEqual([f["pieces"] for f, _ in joined], ["2", "1", "1", "4", "3", "1", "1", "1", "1", "1"])


class JoinedDriverMatrixTest(unittest.TestCase):
    """Every format the output accepts holds a joined line's attributes as a GeoPackage
    does, or says before the run what it cuts (a shapefile's texts of 254 bytes)."""

    def test_every_accepted_driver_holds_the_joined_attributes_or_says_what_it_cuts(self):
        with Scratch("4934.MBY") as scratch:
            scratch.write(KANA_NAME, KANA)
            done = convert(scratch.path, "-f", "GPKG", "--join", "--merge", "ref.gpkg", "4934.MBY", KANA_NAME)
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            reference = features(scratch.path / "ref.gpkg")
        self.assertEqual(len(reference), 8)
        self.assertIn({"4934.MBY"}, [set(f["sources"].split("|")) for f, _ in reference])
        for driver in creating_vector_drivers():
            name = driver.ShortName
            if name == "DXF" or name not in PRECISION:
                continue
            with self.subTest(driver=name), Scratch("4934.MBY") as scratch:
                scratch.write(KANA_NAME, KANA)
                target = "m." + (driver_extension(driver) or "out")
                done = convert(scratch.path, "-f", name, "--join", "--merge", target, "4934.MBY", KANA_NAME,
                               quiet=False)
                self.assertEqual(done.returncode, 0, done.stderr)
                cut = b"holds 254 bytes of a text: a joined line's mesh_codes, line_nos and sources" in done.stderr
                self.assertEqual(cut, name in ("ESRI Shapefile", "MapInfo File"))
                got = features(scratch.path / target)
                self.assertEqual(len(got), len(reference))
                for (fields, points), (want, want_points) in zip(got, reference):
                    for key in ("class", "vertices", "pieces", "closed"):
                        self.assertEqual(fields[key], want[key], key)
                    for key in ("mesh_codes", "line_nos", "sources"):
                        if cut and len(want[key].encode()) > 254:
                            self.assertTrue(fields[key].endswith("|..."), fields[key])
                            self.assertLessEqual(len(fields[key].encode()), 254)
                            self.assertTrue(want[key].startswith(fields[key][:-3]))
                        else:
                            self.assertEqual(fields[key], want[key], key)
                    self.assertEqual(len(points), len(want_points))
                    if driver.ShortName in ("GeoJSON", "GeoJSONSeq", "KML", "LIBKML"):
                        continue  # WGS 84: the points are the shift's, checked in test_geo_output
                    for a, b in zip(points, want_points):
                        self.assertLessEqual(max(abs(a[0] - b[0]), abs(a[1] - b[1])), PRECISION[name])


class NotAMapBoundaryFileTest(unittest.TestCase):
    def test_an_input_that_does_not_begin_with_a_header_record_is_refused(self):
        """A zip given as a data file was read as records and made an empty output, exit 0 (a name ending in .zip
        is read as an archive: test_input_archives)."""
        import io
        import zipfile
        archive = io.BytesIO()
        with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("4934.MBY", SAMPLE)
        refused = "not a map boundary file (its first line is no header record 'H pppp...')"
        for name, data in [("ZIPPED.MBY", archive.getvalue()), ("NOHEAD.MBY", SAMPLE.split(b"\r\n", 1)[1]),
                           ("SHORT.MBY", b"H 49\r\nM 493425\r\n")]:
            for args in (["-t", EXAMPLES / "DXFHEAD.TXT"], ["-f", "GPKG"], ["-f", "GPKG", "--merge", "m.gpkg"]):
                with self.subTest(name=name, args=args), Scratch("4934.MBY") as scratch:
                    scratch.write(name, data)
                    done = convert(scratch.path, *args, name)
                    self.assertEqual(done.returncode, 1)
                    self.assertEqual(done.stderr.decode().splitlines()[0], f"plenta-convert: {name}: {refused}")
                    self.assertEqual(scratch.names(), sorted(["4934.MBY", name]))


class SkipFailuresTest(unittest.TestCase):
    def test_a_merge_with_a_broken_sheet_with_and_without_skip_failures(self):
        over, code = FAILING["OVER.MBY"]
        for join in ([], ["--join"]):
            for jobs in ("1", "3"):
                with self.subTest(join=join, jobs=jobs), Scratch("4934.MBY") as scratch:
                    scratch.write("OVER.MBY", over)
                    scratch.write(KANA_NAME, KANA)
                    inputs = ["4934.MBY", "OVER.MBY", "MISSING.MBY", KANA_NAME]
                    # Without it: all or nothing, as ever.
                    done = convert(scratch.path, "-f", "GPKG", *join, "-j", jobs, "--merge", "m.gpkg",
                                   *[i for i in inputs if i != "MISSING.MBY"])
                    self.assertEqual(done.returncode, 1)
                    self.assertEqual(done.stderr.decode(), f"plenta-convert: OVER.MBY: error {code}: {message(code)}\n"
                                                           "plenta-convert: m.gpkg: not written\n")
                    self.assertNotIn("m.gpkg", scratch.names())
                    # With it: every failing input reported, the others merged, exit 1.
                    done = convert(scratch.path, "-f", "GPKG", *join, "-j", jobs, "--skip-failures", "--merge",
                                   "m.gpkg", *inputs)
                    self.assertEqual(done.returncode, 1)
                    self.assertEqual(sorted(done.stderr.decode().splitlines()),
                                     [f"plenta-convert: MISSING.MBY: error 53: {message(53)}",
                                      f"plenta-convert: OVER.MBY: error {code}: {message(code)}"])
                    merged = features(scratch.path / "m.gpkg")
                    done = convert(scratch.path, "-f", "GPKG", *join, "--merge", "good.gpkg", "4934.MBY", KANA_NAME)
                    self.assertEqual((done.returncode, done.stderr), (0, b""))
                    self.assertEqual(merged, features(scratch.path / "good.gpkg"))

    def test_an_input_with_a_vertex_that_cannot_be_transformed_is_left_out_whole(self):
        """A square on the far side of an orthographic target (a vertex north of a grid falls back to the next
        operation instead): its second line record's vertex cannot be transformed after its first was read; the
        input is left out whole, whatever the jobs."""
        far = b"\r\n".join([b"H 9934", b"M 493425", b"L  1 1" + b" " * 43 + b"     2", b" 1000 2000 3000 4000",
                             b"M 993425", b"L  1 1" + b" " * 43 + b"     2", b" 1000 2000 3000 4000"]) + b"\r\n"
        for join, count in (([], 90), (["--join"], 6)):
            for jobs in ("1", "3"):
                with self.subTest(join=join, jobs=jobs), Scratch("4934.MBY") as scratch:
                    scratch.write("FAR.MBY", far)
                    env = DatumShiftTest.proj_data(self, scratch.path / "proj", grid=True)
                    far_side = "+proj=ortho +lat_0=-30 +lon_0=134 +datum=WGS84"
                    done = subprocess.run([str(CONVERT), "-q", "-f", "GPKG", "--t-srs", far_side, *join, "-j", jobs,
                                           "--skip-failures", "--merge", "m.gpkg", "FAR.MBY", "4934.MBY"],
                                          cwd=scratch.path, capture_output=True, timeout=TIMEOUT, env=env)
                    self.assertEqual(done.returncode, 1)
                    self.assertEqual(done.stderr.decode(), "plenta-convert: FAR.MBY: line 6: vertex 1 cannot be "
                                                           "transformed\n")
                    merged = features(scratch.path / "m.gpkg")
                    self.assertEqual(len(merged), count)
                    self.assertNotIn("FAR.MBY", {f.get("source") or f.get("sources") for f, _ in merged})


if __name__ == "__main__":
    unittest.main()
