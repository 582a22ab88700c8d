"""A QGIS layer drawn offscreen into a picture, the one way the tools that draw with QGIS
(render_qgis.py, render_joined.py, qgis_check.py) make their pictures.

    image = layer_picture(layer, 1600, 520, grow=0.02, dpi=150)
    image.save("out.png", "png")

The map settings and the rendering job live only inside the call, so nothing of QGIS
outlives the caller's own objects when it ends QGIS (exitQgis)."""
from qgis.core import QgsMapRendererSequentialJob, QgsMapSettings
from qgis.PyQt.QtCore import QSize
from qgis.PyQt.QtGui import QColor, QImage


def layer_picture(layer, width: int, height: int, grow: float = None, scale: float = None,
                  dpi: float = None) -> QImage:
    """`layer` on white in its own system, its extent grown by `grow` (map units) or
    scaled by `scale`."""
    settings = QgsMapSettings()
    settings.setLayers([layer])
    settings.setDestinationCrs(layer.crs())
    extent = layer.extent()
    if grow is not None:
        extent.grow(grow)
    if scale is not None:
        extent.scale(scale)
    settings.setExtent(extent)
    settings.setOutputSize(QSize(width, height))
    if dpi is not None:
        settings.setOutputDpi(dpi)
    settings.setBackgroundColor(QColor("white"))
    job = QgsMapRendererSequentialJob(settings)
    job.start()
    job.waitForFinished()
    return job.renderedImage()
