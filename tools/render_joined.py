#!/usr/bin/python3
"""Remakes docs/sample_joined.png: the sample converted to GeoPackages with the real batch
command, as it comes (above: each of its 90 pieces in a colour of its own) and with
--join (below: each of the 6 joined lines in a colour of its own), drawn by QGIS
offscreen. A line of one colour across many squares is one feature.

    /usr/bin/python3 tools/render_joined.py [build/plenta-convert] [docs/sample_joined.png]

Needs QGIS's Python bindings (Debian: qgis, python3-qgis); not part of the test suite.
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
from qgis.core import (QgsApplication, QgsLineSymbol, QgsProperty, QgsSingleSymbolRenderer,  # noqa: E402
                       QgsSymbolLayer, QgsVectorLayer)
from qgis.PyQt.QtCore import QPoint  # noqa: E402
from qgis.PyQt.QtGui import QColor, QFont, QImage, QPainter  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qgis_picture import layer_picture  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parent.parent
WIDTH, HEIGHT = 1600, 520


def drawn(path: str, layer_name: str, title: str) -> QImage:
    layer = QgsVectorLayer(f"{path}|layername={layer_name}", layer_name, "ogr")
    if not layer.isValid():
        raise SystemExit(f"QGIS cannot open {path}")
    # One colour a feature, from its id: neighbouring features differ.
    symbol = QgsLineSymbol.createSimple({"width": "0.6"})
    symbol.symbolLayer(0).setDataDefinedProperty(
        QgsSymbolLayer.PropertyStrokeColor, QgsProperty.fromExpression("color_hsv(($id * 137) % 360, 85, 80)"))
    layer.setRenderer(QgsSingleSymbolRenderer(symbol))
    image = layer_picture(layer, WIDTH, HEIGHT, grow=0.02, dpi=150)
    painter = QPainter(image)
    painter.setFont(QFont("DejaVu Sans", 14))
    painter.drawText(QPoint(16, 36), f"{title}: {layer.featureCount()} features")
    painter.end()
    return image


def main() -> int:
    binary = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build" / "plenta-convert").resolve()
    target = pathlib.Path(sys.argv[2] if len(sys.argv) > 2 else ROOT / "docs" / "sample_joined.png").resolve()
    application = QgsApplication([], False)
    application.initQgis()
    try:
        with tempfile.TemporaryDirectory(prefix="plenta-qgis") as work:
            shutil.copy(ROOT / "examples" / "4934.MBY", work)
            os.mkdir(f"{work}/joined")
            subprocess.run([str(binary), "-q", "-f", "GPKG", "4934.MBY"], cwd=work, check=True, timeout=60)
            subprocess.run([str(binary), "-q", "-f", "GPKG", "--join", "-o", "joined", "4934.MBY"], cwd=work,
                           check=True, timeout=60)
            plain = drawn(f"{work}/4934.gpkg", "4934", "plenta-convert -f GPKG")
            joined = drawn(f"{work}/joined/4934.gpkg", "4934", "plenta-convert -f GPKG --join")
            both = QImage(WIDTH, 2 * HEIGHT, QImage.Format_ARGB32)
            both.fill(QColor("white"))
            painter = QPainter(both)
            painter.drawImage(0, 0, plain)
            painter.drawImage(0, HEIGHT, joined)
            painter.end()
            if not both.save(str(target), "png"):
                print(f"cannot write {target}", file=sys.stderr)
                return 1
    finally:
        application.exitQgis()
    print(target)
    return 0


if __name__ == "__main__":
    sys.exit(main())
