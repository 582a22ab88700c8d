#!/usr/bin/python3
"""Remakes docs/sample_drawing.png: converts examples/4934.MBY with the real converter in a
scratch directory and renders the drawing with ezdxf's drawing add-on and matplotlib.

    /usr/bin/python3 tools/render_drawing.py [build/plenta] [docs/sample_drawing.png]
"""
import pathlib
import shutil
import subprocess
import sys
import tempfile

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import ezdxf  # noqa: E402
from ezdxf.addons.drawing import Frontend, RenderContext  # noqa: E402
from ezdxf.addons.drawing.properties import LayoutProperties  # noqa: E402
from ezdxf.addons.drawing.matplotlib import MatplotlibBackend  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parent.parent


def convert(binary: pathlib.Path, work: pathlib.Path) -> pathlib.Path:
    for name in ("4934.MBY", "DXFHEAD.TXT"):
        shutil.copy(ROOT / "examples" / name, work / name)
    subprocess.run([str(binary)], cwd=work, input=b"4934.MBY\r\nY\r\n",
                   stdout=subprocess.DEVNULL, check=True, timeout=60)
    return work / "4934.DXF"


def render(dxf_path: pathlib.Path, png_path: pathlib.Path) -> None:
    doc = ezdxf.readfile(dxf_path)
    figure = plt.figure(figsize=(8, 8))
    axes = figure.add_axes([0, 0, 1, 1])
    modelspace = doc.modelspace()
    # On paper white: the renderer then draws colour 7 (white on a dark screen) in black.
    paper = LayoutProperties.from_layout(modelspace)
    paper.set_colors("#ffffff")
    Frontend(RenderContext(doc), MatplotlibBackend(axes)).draw_layout(
        modelspace, layout_properties=paper)
    axes.set_aspect("equal")
    figure.savefig(png_path, dpi=100, facecolor="white")


def main() -> None:
    binary = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build" / "plenta").resolve()
    png = pathlib.Path(sys.argv[2] if len(sys.argv) > 2 else ROOT / "docs" / "sample_drawing.png")
    with tempfile.TemporaryDirectory() as scratch:
        render(convert(binary, pathlib.Path(scratch)), png)
    print(f"wrote {png}")


if __name__ == "__main__":
    main()
