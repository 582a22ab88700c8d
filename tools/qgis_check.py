#!/usr/bin/python3
"""QGIS on a .MBY file itself, through the build tree's MBY driver, headless:

    tools/qgis_check.py [build dir] [picture]     (defaults: build, docs/qgis_4934.png)

1. qgis_process runs native:extractvertices on examples/4934.MBY: 2827 vertices, the
   sample's every vertex, or the check fails;
2. the sample is opened as a QGIS vector layer and drawn, one colour per line class, into
   the README's picture.

Needs Debian's qgis and python3-qgis (apt-get install qgis python3-qgis);
tests/test_qgis_tools.py runs it into a scratch picture, and fails when it does not end
cleanly. QT_QPA_PLATFORM=offscreen: no display is needed.
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
BUILD = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build").resolve()
PICTURE = pathlib.Path(sys.argv[2] if len(sys.argv) > 2 else ROOT / "docs/qgis_4934.png").resolve()
SAMPLE = ROOT / "examples/4934.MBY"
VERTICES = 2827
os.environ.update(GDAL_DRIVER_PATH=str(BUILD), QT_QPA_PLATFORM="offscreen")

# Debian's wrapper adds an option (from /etc/default/qgis) that qgis_process refuses.
QGIS_PROCESS = shutil.which("qgis_process.bin") or shutil.which("qgis_process")


def extracted_vertices() -> int:
    with tempfile.TemporaryDirectory(prefix="qgis-check") as work:
        output = pathlib.Path(work) / "vertices.gpkg"
        done = subprocess.run([QGIS_PROCESS, "run", "native:extractvertices", f"--INPUT={SAMPLE}",
                               f"--OUTPUT={output}"], capture_output=True, timeout=300)
        if done.returncode != 0:
            sys.exit(f"qgis_process failed:\n{done.stdout.decode()}{done.stderr.decode()}")
        from osgeo import ogr
        dataset = ogr.Open(str(output))
        return dataset.GetLayer(0).GetFeatureCount()


def render(picture: pathlib.Path) -> None:
    from qgis.core import QgsApplication

    # QGIS ends cleanly only when nothing of its own is left: the layer, the settings and
    # the job live inside draw(), gone when it returns, before exitQgis (one left behind
    # is destroyed after it, at the interpreter's exit, and crashes there).
    app = QgsApplication([], False)
    app.initQgis()
    try:
        failure = draw(picture)
    finally:
        app.exitQgis()
    if failure:
        sys.exit(failure)


def draw(picture: pathlib.Path):
    """Draws the sample into `picture`; gives what went wrong, or None."""
    from qgis.core import QgsCategorizedSymbolRenderer, QgsLineSymbol, QgsRendererCategory, QgsVectorLayer
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    from qgis_picture import layer_picture

    layer = QgsVectorLayer(str(SAMPLE), "4934", "ogr")
    if not layer.isValid() or layer.dataProvider().storageType() != "MBY":
        return f"QGIS did not open {SAMPLE} through the MBY driver"
    colours = {"1": "#444444", "2": "#aa3377", "3": "#228833", "4": "#ee7733", "5": "#0077bb"}
    categories = []
    for code in sorted({str(f["class"]) for f in layer.getFeatures()}):
        symbol = QgsLineSymbol.createSimple({"line_color": colours.get(code, "#000000"), "line_width": "0.5"})
        categories.append(QgsRendererCategory(code, symbol, f"class {code}"))
    layer.setRenderer(QgsCategorizedSymbolRenderer("class", categories))

    image = layer_picture(layer, 960, 300, scale=1.05)
    picture.parent.mkdir(parents=True, exist_ok=True)
    if not image.save(str(picture), "PNG"):
        return f"cannot write {picture}"
    print(f"{layer.featureCount()} features of {SAMPLE.name} ({layer.crs().authid()}) drawn into {picture}")
    return None


if __name__ == "__main__":
    count = extracted_vertices()
    print(f"native:extractvertices on {SAMPLE.name}: {count} vertices")
    if count != VERTICES:
        sys.exit(f"expected {VERTICES}")
    render(PICTURE)
