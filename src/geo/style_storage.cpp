// The style written into the dataset or beside its file.
#include "geo/style_storage.h"

#include "conventions/errors/raised_error.h"
#include "conventions/files/file_failures.h"
#include "geo/gdal_errors.h"
#include "geo/geo_failure.h"
#include "geo/layer_style.h"
#include "host/host_files.h"
#include "host/message_catalogue.h"

namespace plenta {

using platform::fill;
using platform::translated;

namespace {

// The drawing's look as the GeoPackage's default style: QGIS's layer_styles table (an
// attribute table of the GeoPackage), which QGIS reads when it opens the layer.
void add_style_table(GDALDataset& dataset, OGRLayer& layer, const std::string& path,
                     const std::vector<std::string>& harmless) {
  GdalErrors errors(harmless);
  const char* const options[] = {"FID=id", nullptr};
  // A GeoPackage a layer is added to (--update) may have the table already.
  OGRLayer* styles = dataset.GetLayerByName("layer_styles");
  if (styles == nullptr) {
    styles = dataset.CreateLayer("layer_styles", nullptr, wkbNone, const_cast<char**>(options));
    if (styles == nullptr) throw GeoWriteError(errors.message(fill(translated("cannot create the style of '%1'"), {path})));
    for (const char* name : {"f_table_catalog", "f_table_schema", "f_table_name", "f_geometry_column", "styleName",
                             "styleQML", "styleSLD", "description", "owner", "ui"}) {
      OGRFieldDefn field(name, OFTString);
      styles->CreateField(&field);
    }
    OGRFieldDefn default_field("useAsDefault", OFTInteger);
    default_field.SetSubType(OFSTBoolean);
    styles->CreateField(&default_field);
    OGRFieldDefn time_field("update_time", OFTDateTime);
    styles->CreateField(&time_field);
  }

  OGRFeatureUniquePtr style(OGRFeature::CreateFeature(styles->GetLayerDefn()));
  style->SetField("f_table_catalog", "");
  style->SetField("f_table_schema", "");
  style->SetField("f_table_name", layer.GetName());
  style->SetField("f_geometry_column", layer.GetGeometryColumn());
  style->SetField("styleName", kStyleName);
  style->SetField("styleQML", boundary_style_qml().c_str());
  style->SetField("styleSLD", boundary_style_sld(layer.GetName()).c_str());
  style->SetField("useAsDefault", 1);
  style->SetField("description", "The drawing's linetypes and colours by class");
  style->SetField("owner", "");
  style->SetField("ui", "");
  if (styles->CreateFeature(style.get()) != OGRERR_NONE || errors.failed()) {
    throw GeoWriteError(errors.message(fill(translated("cannot create the style of '%1'"), {path})));
  }
}

// A shapefile's style beside it, "4934.qml", which QGIS loads with "4934.shp": beside the
// output, or inside the directory the driver made of a name without ".shp" ("--merge sd"
// writes "sd/sd.shp", the layer's file, and its style "sd/sd.qml"). A failed write fails
// the file as one of GDAL's files would: with the code of what the disk said (61 for a
// full disk).
void add_style_sidecar(platform::OutputPlacement& placement, OGRLayer& layer) {
  std::string name = placement.path().substr(placement.path().rfind('/') + 1);
  if (platform::host_files::is_directory(placement.staged_output())) {
    name += std::string("/") + layer.GetName() + ".qml";
  } else {
    const std::size_t dot = name.rfind('.');
    name = (dot == std::string::npos || dot == 0 ? name : name.substr(0, dot)) + ".qml";
  }
  try {
    placement.write_file(name, boundary_style_qml());
  } catch (const platform::PlacementFailure& failure) {
    raise_error(output_code(failure.failure));
  }
}

}  // namespace

void store_layer_style(const VectorFormat& format, GDALDataset& dataset, OGRLayer& layer,
                       platform::OutputPlacement& placement) {
  const std::string& path = placement.path();
  switch (format.style_place) {
    case StylePlace::kNone: return;
    case StylePlace::kStyleTable: add_style_table(dataset, layer, path, format.harmless_warnings); return;
    case StylePlace::kQmlBeside: add_style_sidecar(placement, layer); return;
  }
}

}  // namespace plenta
