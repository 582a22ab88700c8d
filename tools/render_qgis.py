#!/usr/bin/python3
"""Remakes docs/sample_qgis.png: converts examples/4934.MBY to a GeoPackage with the real
batch command in a scratch directory and has QGIS draw it offscreen with the style the
GeoPackage carries (its layer_styles table, which QGIS loads when it opens the layer): the
drawing's four linetypes in their colours, the other classes black.

    /usr/bin/python3 tools/render_qgis.py [build/plenta-convert] [docs/sample_qgis.png]

Needs QGIS's Python bindings (Debian: qgis, python3-qgis); tests/test_qgis_tools.py runs
it into a scratch picture, and fails when it does not end cleanly.
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
from qgis.core import QgsApplication, QgsVectorLayer  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qgis_picture import layer_picture  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parent.parent


def main() -> int:
    binary = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build" / "plenta-convert").resolve()
    target = pathlib.Path(sys.argv[2] if len(sys.argv) > 2 else ROOT / "docs" / "sample_qgis.png").resolve()
    # QGIS ends cleanly only when nothing of its own is left: every layer, setting and job
    # lives inside draw(), gone when it returns, before exitQgis (one left behind is
    # destroyed after it, at the interpreter's exit, and crashes there).
    application = QgsApplication([], False)
    application.initQgis()
    try:
        status = draw(binary, target)
    finally:
        application.exitQgis()
    if status == 0:
        print(target)
    return status


def draw(binary: pathlib.Path, target: pathlib.Path) -> int:
    with tempfile.TemporaryDirectory(prefix="plenta-qgis") as work:
        shutil.copy(ROOT / "examples" / "4934.MBY", work)
        subprocess.run([str(binary), "-q", "--format", "GPKG", "4934.MBY"], cwd=work, check=True, timeout=60)
        layer = QgsVectorLayer(f"{work}/4934.gpkg|layername=4934", "4934", "ogr")
        if not layer.isValid():
            print("QGIS cannot open the GeoPackage", file=sys.stderr)
            return 1
        # The style QGIS took from the file, not one of its own making.
        renderer = layer.renderer()
        if renderer.type() != "RuleRenderer":
            print(f"QGIS did not load the GeoPackage's style (renderer {renderer.type()})", file=sys.stderr)
            return 1
        if not layer_picture(layer, 1600, 520, grow=0.02, dpi=150).save(str(target), "png"):
            print(f"cannot write {target}", file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
