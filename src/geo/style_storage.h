// The drawing's look (layer_style.h) stored where the format keeps it, as its row says
// (vector_format.h): a GeoPackage's layer_styles table, which QGIS reads when it opens
// the layer, or a QML file beside a shapefile, a GeoJSON or a FlatGeobuf file ("4934.qml"
// with "4934.shp"). A format whose features carry their style strings keeps it there.
#pragma once

#include <string>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include "geo/vector_format.h"
#include "host/output_placement.h"

namespace plenta {

// The style of `layer` in `dataset`, which is made in the staging directory of
// `placement` (a QML file goes in there beside the shapefile, inside the directory the
// driver made of a name without ".shp"). GeoWriteError when it cannot be made, the
// system's code (61 for a full disk) when the disk refuses a file of it.
void store_layer_style(const VectorFormat& format, GDALDataset& dataset, OGRLayer& layer,
                       platform::OutputPlacement& placement);

}  // namespace plenta
