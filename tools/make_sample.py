#!/usr/bin/python3
"""Writes the bundled sample map boundary file examples/4934.MBY.

The sample covers the block of the two primary squares 4934 and 4935 (row code 49,
column codes 34 and 35): 16 x 8 secondary squares. It holds a wavy coastline with an
island (class 5), a prefectural boundary (1), a town boundary loop (2), a city
boundary (3), a district boundary (4) and one line of class 9, each cut into vertex
runs at the edges of the secondary squares, as the file's layout requires: a mesh
record ends the vertex run before it, so a line that leaves one square goes on in a
new line record under the next square's mesh record, starting at the crossing point.

The output depends on nothing but this script (no random numbers), so running it again
writes the same bytes:

    /usr/bin/python3 tools/make_sample.py [output path]
"""

import math
import os
import sys

ROW_CODE = 49          # p of both primary squares
COLUMN_CODES = (34, 35)  # u of the two primary squares, west to east
SIDE = 10000           # a secondary square's side in the file's units
COLUMNS = 8 * len(COLUMN_CODES)
ROWS = 8
WIDTH = COLUMNS * SIDE
HEIGHT = ROWS * SIDE
SLOTS_PER_LINE = 7


# ---------------------------------------------------------------------------
# The features, as polylines in block units (0..WIDTH, 0..HEIGHT, y up).

def coast_y(x):
    return (36000 + 14000 * math.sin(2 * math.pi * x / 70000)
            + 4000 * math.sin(2 * math.pi * x / 13000 + 1.0)
            + 900 * math.sin(2 * math.pi * x / 2100))


def coastline():
    return [(x, coast_y(x)) for x in range(0, WIDTH + 1, 100)]


def island():
    cx, cy, radius = 25000, 15000, 2600
    points = []
    for k in range(60):
        a = 2 * math.pi * k / 60
        r = radius + 300 * math.sin(3 * a) + 120 * math.sin(7 * a + 0.5)
        points.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    points.append(points[0])
    return points


def meander_down(x_of_y, top, step):
    """A boundary running south from the block's top edge until it meets the coast."""
    points = []
    y = top
    while True:
        x = x_of_y(y)
        if y <= coast_y(x):
            points.append((x, coast_y(x)))
            return points
        points.append((x, y))
        y -= step


def prefectural_x(y):
    return 93000 + 3000 * math.sin(y / 7000) + 800 * math.sin(y / 900)


def city_x(y):
    return 41000 + 2500 * math.sin(y / 5000 + 0.7) + 600 * math.sin(y / 700)


def town_loop():
    cx, cy, radius = 125000, 66000, 7600
    points = []
    for k in range(160):
        a = 2 * math.pi * k / 160
        r = radius + 900 * math.sin(4 * a) + 350 * math.sin(9 * a + 1.3)
        points.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    points.append(points[0])
    return points


def district_line():
    start = prefectural_x(77000)
    points = []
    steps = 260
    for k in range(steps + 1):
        x = start + (WIDTH - start) * k / steps
        points.append((x, 77000 - 500 * k / steps + 1200 * math.sin(x / 4000)))
    return points


def ninth_class_line():
    # A short line inside one square whose class the converter leaves out.
    return [(61200 + 700 * k, 23400 + 300 * math.sin(k)) for k in range(9)]


FEATURES = [
    ("5", coastline()),
    ("5", island()),
    ("1", meander_down(prefectural_x, HEIGHT, 150)),
    ("2", town_loop()),
    ("3", meander_down(city_x, HEIGHT, 130)),
    ("4", district_line()),
    ("9", ninth_class_line()),
]


# ---------------------------------------------------------------------------
# Cutting a polyline into runs that each stay inside one secondary square.

def crossings(a, b):
    """Parameters t in (0, 1) where segment a-b meets a square edge, sorted."""
    ts = set()
    for axis in (0, 1):
        lo, hi = sorted((a[axis], b[axis]))
        first = math.floor(lo / SIDE) + 1
        for edge in range(first, math.ceil(hi / SIDE)):
            if a[axis] != b[axis]:
                t = (edge * SIDE - a[axis]) / (b[axis] - a[axis])
                if 0 < t < 1:
                    ts.add(t)
    return sorted(ts)


def snap(point):
    return (round(point[0]), round(point[1]))


def square_of(a, b):
    mx, my = (a[0] + b[0]) / 2, (a[1] + b[1]) / 2
    return (min(int(mx // SIDE), COLUMNS - 1), min(int(my // SIDE), ROWS - 1))


def runs_of(points):
    """[(column, row), [(x, y) in block units, integers]] for each run in order."""
    runs = []
    for a, b in zip(points, points[1:]):
        cuts = [0.0] + crossings(a, b) + [1.0]
        for t0, t1 in zip(cuts, cuts[1:]):
            p0 = snap((a[0] + t0 * (b[0] - a[0]), a[1] + t0 * (b[1] - a[1])))
            p1 = snap((a[0] + t1 * (b[0] - a[0]), a[1] + t1 * (b[1] - a[1])))
            if p0 == p1:
                continue
            square = square_of(p0, p1)
            if runs and runs[-1][0] == square and runs[-1][1][-1] == p0:
                runs[-1][1].append(p1)
            else:
                runs.append((square, [p0, p1]))
    return runs


def local(point, square):
    x = point[0] - square[0] * SIDE
    y = point[1] - square[1] * SIDE
    assert 0 <= x <= SIDE and 0 <= y <= SIDE, (point, square)
    return x, y


# ---------------------------------------------------------------------------
# The file's records.

def mesh_code(square):
    column, row = square
    return "%02d%02d%d%d" % (ROW_CODE, COLUMN_CODES[column // 8], row, column % 8)


def line_record(sequence, class_code, feature, part, count):
    head = "L%3d%2s%6d%4d" % (sequence, class_code, feature, part)
    return head.ljust(49) + "%6d" % count


def coordinate_lines(vertices):
    lines = []
    for i in range(0, len(vertices), SLOTS_PER_LINE):
        lines.append("".join("%5d%5d" % v for v in vertices[i:i + SLOTS_PER_LINE]))
    return lines


def build_lines():
    by_square = {}
    for feature, (class_code, points) in enumerate(FEATURES, start=1):
        for part, (square, run) in enumerate(runs_of(points), start=1):
            vertices = [local(p, square) for p in run]
            by_square.setdefault(square, []).append((class_code, feature, part, vertices))

    lines = [
        "H %02d%02d%02d%02d%3d  1998 SAMPLE BLOCK"
        % (ROW_CODE, COLUMN_CODES[0], ROW_CODE, COLUMN_CODES[-1], len(COLUMN_CODES)),
        "N %02d%02d%02d%02d  COAST AND BOUNDARIES"
        % (ROW_CODE, COLUMN_CODES[0], ROW_CODE, COLUMN_CODES[-1]),
    ]
    # Squares south to north, west to east within each row, as mesh codes sort.
    for square in sorted(by_square, key=mesh_code):
        runs = by_square[square]
        lines.append("M %s%5d" % (mesh_code(square), len(runs)))
        if any(class_code in "1234" for class_code, _, _, _ in runs):
            lines.append("A %s%6d" % (mesh_code(square), 40000 + square[0] * 10 + square[1]))
        for sequence, (class_code, feature, part, vertices) in enumerate(runs, start=1):
            lines.append(line_record(sequence, class_code, feature, part, len(vertices)))
            lines.extend(coordinate_lines(vertices))
    return lines


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "examples", "4934.MBY")
    data = "".join(line + "\r\n" for line in build_lines()).encode("ascii")
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
