#!/usr/bin/python3
"""The converted sample, read back by two independent DXF consumers.

The real program converts examples/4934.MBY with the bundled examples/DXFHEAD.TXT in a
temporary directory, answering its dialogue on standard input. The expected drawing is
worked out here on its own, from the map data file: a small mapping of the records that
emulates every single-precision rounding with struct (pack to binary32 and back, ties
to even) and lays out each coordinate as seven significant digits with exact decimals.
Then:

  * the DXF file is the template followed by exactly the expected entity stream;
  * ezdxf opens it with a clean audit and sees every polyline, its layer, linetype,
    colour and vertices;
  * GDAL's ogrinfo sees the same polylines, vertices, linetypes and colours.

Every polyline of the sample reaches its vertex count, so each has its SEQEND (the
trailer's second SEQEND follows the last one); polylines without one are left to the
unit tests of the conversion pass.
"""

import decimal
import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest

import ezdxf

SOURCE_DIR = os.environ.get("PLENTA_SOURCE_DIR",
                            os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
EXAMPLES = os.path.join(SOURCE_DIR, "examples")

# Linetype and colour number of the classes that carry their own; other classes take
# the layer's (CONTINUOUS, colour 7 in the template).
CLASS_STYLES = {"1": ("DIVIDE", 1), "2": ("DOT", 6), "3": ("DASHDOT", 5), "4": ("BORDER", 7)}
LAYER_COLOUR = 7

# GDAL's pen colours for those colour numbers; 7 (black or white) is printed either way
# depending on GDAL's version.
OGR_PEN_COLOURS = {1: {"#ff0000"}, 5: {"#0000ff"}, 6: {"#ff00ff"}, 7: {"#000000", "#ffffff"}}


# ---------------------------------------------------------------------------
# Independent mapping of the map data file.

def single(value):
    """The binary32 nearest to `value` (ties to even), as a Python float."""
    return struct.unpack("<f", struct.pack("<f", value))[0]


def field(line, start, length):
    """A numeric field of the sample: digits and blanks, blank reads as 0."""
    text = line[start - 1:start - 1 + length].replace(" ", "")
    return float(int(text)) if text else 0.0


def seven_digits(value):
    """A coordinate's line in the DXF: sign position, at most seven significant digits.

    The exact value is rounded half up to 16 digits, then half up at the eighth digit.
    """
    if value == 0:
        return " 0"
    sign = "-" if value < 0 else " "
    with decimal.localcontext() as ctx:
        ctx.prec = 400
        exact = decimal.Decimal(abs(value))
        power = exact.adjusted() + 1  # value = 0.d1d2... x 10^power
        sixteen = (exact.scaleb(16 - power)).quantize(decimal.Decimal(1),
                                                      rounding=decimal.ROUND_HALF_UP)
    if sixteen >= 10 ** 16:
        sixteen //= 10
        power += 1
    digits = str(sixteen).rstrip("0")
    if len(digits) > 7:
        kept = int(digits[:7]) + (1 if digits[7] >= "5" else 0)
        if kept == 10 ** 7:
            kept = 1
            power += 1
        digits = str(kept)
    digits = digits.rstrip("0")
    n = len(digits)
    if power - n >= -7 and power <= 7:
        if power <= 0:
            return sign + "." + "0" * -power + digits
        if power < n:
            return sign + digits[:power] + "." + digits[power:]
        return sign + digits + "0" * (power - n)
    mantissa = digits[0] + ("." + digits[1:] if n > 1 else "")
    exponent = power - 1
    return sign + mantissa + "E" + ("+" if exponent >= 0 else "-") + "%02d" % abs(exponent)


def read_records(path):
    with open(path, "rb") as f:
        data = f.read()
    return data.decode("ascii").split("\r\n")[:-1]


def expected_polylines(path):
    """[(class, [(x text, y text), ...]), ...] in file order."""
    lines = read_records(path)

    # Extent: the first line seeds it, mesh records stretch it.
    row_max = row_min = field(lines[0], 3, 2)
    column_max = column_min = field(lines[0], 5, 2)
    for line in lines[1:]:
        if line[:1].upper() == "M":
            p, u = field(line, 3, 2), field(line, 5, 2)
            column_min, row_min = min(column_min, u), min(row_min, p)
            column_max, row_max = max(column_max, u), max(row_max, p)
    extent = max(single(column_max - column_min), single(row_max - row_min))
    scale = single(800.0 / single(single(extent * 8.0) + 8.0))

    def coordinate(value, square):
        return single(value * scale / 10000.0 + single(square * scale))

    polylines = []
    square_column = square_row = 0.0
    target = count = 0.0
    taking = False
    for line in lines:
        kind = line[:1].upper()
        if kind == "M":
            square_column = single((field(line, 5, 2) - column_min) * 8.0 + field(line, 8, 1))
            square_row = single((field(line, 3, 2) - row_min) * 8.0 + field(line, 7, 1))
            taking = False
        elif kind in ("H", "N", "A"):
            taking = False
        elif kind == "L":
            class_code = line[4:6].strip()
            target, count = single(field(line, 50, 6)), 0.0
            taking = class_code != "9"
            if taking:
                polylines.append((class_code, []))
        elif taking:
            for slot in range(1, 8):
                x = coordinate(field(line, slot * 10 - 9, 5), square_column)
                y = coordinate(field(line, slot * 10 - 4, 5), square_row)
                polylines[-1][1].append((seven_digits(x), seven_digits(y)))
                count += 1
                if count == target:
                    break
    return polylines


def entity_stream(polylines):
    out = []
    for class_code, vertices in polylines:
        out += ["POLYLINE", "  8", "A"]
        if class_code in CLASS_STYLES:
            linetype, colour = CLASS_STYLES[class_code]
            out += ["  6", linetype, " 62", "%6d" % colour]
        out += [" 66", "     1", "  0"]
        for x, y in vertices:
            out += ["VERTEX", "  8", "A", " 10", x, " 20", y, "  0"]
        out += ["SEQEND", "  8", "A", "  0"]
    out += ["SEQEND", "  8", "A", "  0", "ENDSEC", "  0", "EOF"]
    return "".join(line + "\r\n" for line in out).encode("ascii")


def style_of(class_code):
    return CLASS_STYLES.get(class_code, (None, LAYER_COLOUR))


# ---------------------------------------------------------------------------

class ConvertedSample(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # A short directory name keeps the full names of the files well within 129 bytes.
        cls.work = tempfile.mkdtemp(prefix="dxf")
        for name in ("4934.MBY", "DXFHEAD.TXT"):
            shutil.copyfile(os.path.join(EXAMPLES, name), os.path.join(cls.work, name))
        run = subprocess.run([os.environ["PLENTA_BIN"]], cwd=cls.work,
                             input=b"4934.MBY\r\nY\r\n", capture_output=True, timeout=120)
        cls.dialogue = run.stdout
        cls.dxf = os.path.join(cls.work, "4934.DXF")
        cls.expected = expected_polylines(os.path.join(EXAMPLES, "4934.MBY"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def setUp(self):
        self.assertTrue(os.path.exists(self.dxf),
                        "no 4934.DXF; the dialogue said: %r" % self.dialogue)

    def expected_points(self, vertices):
        return [(float(x), float(y)) for x, y in vertices]

    def test_sample_has_every_class(self):
        classes = {class_code for class_code, _ in self.expected}
        self.assertEqual(classes, {"1", "2", "3", "4", "5"})
        self.assertGreater(len(self.expected), 50)

    def test_file_is_template_and_expected_stream(self):
        with open(os.path.join(EXAMPLES, "DXFHEAD.TXT"), "rb") as f:
            template = f.read()
        with open(self.dxf, "rb") as f:
            written = f.read()
        self.assertEqual(written[:len(template)], template)
        self.assertEqual(written[len(template):], entity_stream(self.expected))

    def test_ezdxf_reads_every_polyline(self):
        doc = ezdxf.readfile(self.dxf)
        auditor = doc.audit()
        self.assertEqual([str(e) for e in auditor.errors], [])
        self.assertEqual([str(f) for f in auditor.fixes], [])
        self.assertEqual(doc.dxfversion, "AC1009")
        for name in ("CONTINUOUS", "DIVIDE", "DOT", "DASHDOT", "BORDER"):
            self.assertIn(name, doc.linetypes)
        self.assertIn("A", doc.layers)

        polylines = [e for e in doc.modelspace() if e.dxftype() == "POLYLINE"]
        self.assertEqual(len(polylines), len(self.expected))
        for index, (entity, (class_code, vertices)) in enumerate(zip(polylines, self.expected)):
            with self.subTest(polyline=index, class_code=class_code):
                linetype, colour = style_of(class_code)
                self.assertEqual(entity.dxf.layer, "A")
                self.assertEqual(entity.dxf.linetype, linetype or "BYLAYER")
                self.assertEqual(entity.dxf.color, colour if linetype else 256)
                points = [(v.dxf.location.x, v.dxf.location.y) for v in entity.vertices]
                self.assertEqual(points, self.expected_points(vertices))
                self.assertTrue(all(v.dxf.layer == "A" for v in entity.vertices))

    @unittest.skipUnless(shutil.which("ogrinfo"), "GDAL's ogrinfo is not installed (gdal-bin)")
    def test_ogrinfo_reads_every_polyline(self):
        run = subprocess.run(["ogrinfo", "-al", "-q", self.dxf], capture_output=True,
                             timeout=120, check=True)
        features = run.stdout.decode("utf-8", "replace").split("OGRFeature(")[1:]
        self.assertEqual(len(features), len(self.expected))
        for index, (feature, (class_code, vertices)) in enumerate(zip(features, self.expected)):
            with self.subTest(polyline=index, class_code=class_code):
                linetype, colour = style_of(class_code)
                self.assertRegex(feature, r"\n  Layer \(String\) = A\n")
                found = re.search(r"\n  Linetype \(String\) = (\S+)\n", feature)
                self.assertEqual(found.group(1) if found else None, linetype)
                pen = re.search(r"\n  Style = PEN\(c:(#[0-9a-f]{6})", feature)
                self.assertIsNotNone(pen)
                self.assertIn(pen.group(1), OGR_PEN_COLOURS[colour])
                geometry = re.search(r"\n  LINESTRING \(([^)]*)\)", feature)
                self.assertIsNotNone(geometry, feature)
                points = [tuple(float(c) for c in pair.split())
                          for pair in geometry.group(1).split(",")]
                self.assertEqual(points, self.expected_points(vertices))


class IndependentMapping(unittest.TestCase):
    """The test's own mapping, pinned by the system's worked values."""

    def test_worked_coordinates(self):
        scale = single(800.0 / single(single(2 * 8.0) + 8.0))
        self.assertEqual(scale, 33.333332061767578125)
        x = single(1869 * scale / 10000.0 + single(3 * scale))
        self.assertEqual(x, 106.23000335693359375)
        self.assertEqual(seven_digits(single(42812 * scale / 10000.0 + single(3 * scale))),
                         " 242.7067")
        self.assertEqual(seven_digits(single(210 * scale / 10000.0)), " .7")

    def test_seven_digits(self):
        cases = [(0.0, " 0"), (single(0.1), " .1"), (-3.5, "-3.5"),
                 (single(1 / 3), " .3333333"), (single(412.34567), " 412.3457"),
                 (single(0.01234567), " 1.234567E-02"), (single(1e7), " 1E+07"),
                 (single(1234567.5), " 1234568"), (single(1234566.5), " 1234567"),
                 (struct.unpack("<f", bytes.fromhex("77cc2b32"))[0], " 1E-08"),
                 (struct.unpack("<f", bytes.fromhex("ffff4744"))[0], " 799.9999")]
        for value, text in cases:
            with self.subTest(value=value):
                self.assertEqual(seven_digits(value), text)


if __name__ == "__main__":
    unittest.main()
