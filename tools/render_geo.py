#!/usr/bin/python3
"""Remakes docs/sample_geo.png: converts examples/4934.MBY to a GeoPackage with the real
batch command in a scratch directory and draws its polylines with matplotlib on a
latitude/longitude graticule of the grid squares (primary squares bold, secondary squares
thin), in the class colours of the drawing.

    /usr/bin/python3 tools/render_geo.py [build/plenta-convert] [docs/sample_geo.png]
"""
import math
import pathlib
import shutil
import subprocess
import sys
import tempfile

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from matplotlib.ticker import FixedLocator, FuncFormatter  # noqa: E402
from osgeo import gdal  # noqa: E402

gdal.UseExceptions()
ROOT = pathlib.Path(__file__).resolve().parent.parent

# The drawing's colour and linetype of each class; 5 (the coast) takes the layer's black.
CLASS_STYLES = {"1": ("red", (0, (8, 2, 1, 2))), "2": ("magenta", (0, (1, 2))),
                "3": ("blue", (0, (6, 2, 1, 2))), "4": ("black", (0, (6, 2, 6, 2, 1, 2))),
                "5": ("black", "solid")}


def convert(binary: pathlib.Path, work: pathlib.Path) -> pathlib.Path:
    shutil.copy(ROOT / "examples" / "4934.MBY", work / "4934.MBY")
    subprocess.run([str(binary), "-q", "--format", "GPKG", "4934.MBY"], cwd=work, check=True, timeout=60)
    return work / "4934.gpkg"


def degrees_minutes(value: float, east: bool) -> str:
    whole = math.floor(value + 1e-9)
    minutes = round((value - whole) * 60, 1)
    return f"{whole}°{minutes:g}′{'E' if east else 'N'}"


def render(gpkg: pathlib.Path, png: pathlib.Path) -> None:
    dataset = gdal.OpenEx(str(gpkg), gdal.OF_VECTOR)
    layer = dataset.GetLayer(0)
    srs_name = layer.GetSpatialRef().GetName()
    figure, axes = plt.subplots(figsize=(11, 4.6))
    for feature in layer:
        geometry = feature.GetGeometryRef()
        xs = [geometry.GetX(i) for i in range(geometry.GetPointCount())]
        ys = [geometry.GetY(i) for i in range(geometry.GetPointCount())]
        colour, style = CLASS_STYLES.get(feature.GetField("class"), ("grey", "solid"))
        axes.plot(xs, ys, color=colour, linestyle=style, linewidth=1.0)

    south, north = 49 / 1.5, 50 / 1.5
    west, east = 134.0, 136.0
    for k in range(17):  # secondary columns: 7.5' of longitude
        axes.axvline(west + k / 8, color="0.6" if k % 8 else "0.2", linewidth=0.4 if k % 8 else 1.2, zorder=0)
    for k in range(9):  # secondary rows: 5' of latitude
        axes.axhline(south + k / 12, color="0.6" if k % 8 else "0.2", linewidth=0.4 if k % 8 else 1.2, zorder=0)
    axes.xaxis.set_major_locator(FixedLocator([west + k / 4 for k in range(9)]))
    axes.yaxis.set_major_locator(FixedLocator([south + k / 6 for k in range(5)]))
    axes.xaxis.set_major_formatter(FuncFormatter(lambda v, _: degrees_minutes(v, True)))
    axes.yaxis.set_major_formatter(FuncFormatter(lambda v, _: degrees_minutes(v, False)))
    axes.set_xlim(west, east)
    axes.set_ylim(south, north)
    # A degree of longitude is cos(latitude) of a degree of latitude on the ground.
    axes.set_aspect(1 / math.cos(math.radians((south + north) / 2)))
    axes.set_title(f"4934.MBY: primary squares 4934 and 4935 ({srs_name} datum, latitude/longitude)", fontsize=10)
    figure.tight_layout()
    figure.savefig(png, dpi=100, facecolor="white")


def main() -> None:
    binary = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build" / "plenta-convert").resolve()
    png = pathlib.Path(sys.argv[2] if len(sys.argv) > 2 else ROOT / "docs" / "sample_geo.png")
    with tempfile.TemporaryDirectory() as scratch:
        render(convert(binary, pathlib.Path(scratch)), png)
    print(f"wrote {png}")


if __name__ == "__main__":
    main()
