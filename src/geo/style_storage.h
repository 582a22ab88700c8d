// The drawing's look (layer_style.h) stored where the format keeps it, as its row says
// (vector_format.h): a GeoPackage's layer_styles table, which QGIS reads when it opens
// the layer, or a QML file beside a shapefile ("4934.qml" with "4934.shp").
#pragma once

#include <filesystem>
#include <string>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include "geo/vector_format.h"

namespace plenta {

// The style of `layer` in `dataset`, whose main file is `file` (in the directory it is
// made in); `path` names the output in messages. GeoWriteError when it cannot be made,
// the system's code (61 for a full disk) when the disk refuses a file of it.
void store_layer_style(const VectorFormat& format, GDALDataset& dataset, OGRLayer& layer,
                       const std::filesystem::path& file, const std::string& path);

}  // namespace plenta
