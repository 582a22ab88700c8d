// The style written into the dataset or beside its file.
#include "geo/style_storage.h"

#include <cerrno>
#include <cstdio>

#include "conventions/errors/raised_error.h"
#include "conventions/files/file_failures.h"
#include "geo/gdal_errors.h"
#include "geo/geo_failure.h"
#include "geo/layer_style.h"
#include "host/host_files.h"
#include "host/message_catalogue.h"

namespace plenta {

namespace fs = std::filesystem;
using platform::fill;
using platform::translated;

namespace {

// The drawing's look as the GeoPackage's default style: QGIS's layer_styles table (an
// attribute table of the GeoPackage), which QGIS reads when it opens the layer.
void add_style_table(GDALDataset& dataset, OGRLayer& layer, const std::string& path,
                     const std::vector<std::string>& harmless) {
  GdalErrors errors(harmless);
  const char* const options[] = {"FID=id", nullptr};
  OGRLayer* styles = dataset.CreateLayer("layer_styles", nullptr, wkbNone, const_cast<char**>(options));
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

// A shapefile's style beside it, "4934.qml", which QGIS loads with "4934.shp".
void add_style_sidecar(const fs::path& shapefile, const std::string& path) {
  fs::path sidecar = shapefile;
  sidecar.replace_extension(".qml");
  std::FILE* file = std::fopen(sidecar.c_str(), "wb");
  if (file == nullptr) throw GeoWriteError(fill(translated("cannot create the style of '%1'"), {path}));
  const std::string qml = boundary_style_qml();
  const bool written = std::fwrite(qml.data(), 1, qml.size(), file) == qml.size();
  int error = written ? 0 : errno;
  if (std::fclose(file) != 0 && error == 0) error = errno;
  // A failed write or close of the sidecar fails the file as one of GDAL's files would:
  // with the code of what the disk said (61 for a full disk).
  if (!written || error != 0) {
    raise_error(output_code(platform::failure_of_errno(error != 0 ? error : ENOSPC, platform::PathPart::kFile)));
  }
}

}  // namespace

void store_layer_style(const VectorFormat& format, GDALDataset& dataset, OGRLayer& layer, const fs::path& file,
                       const std::string& path) {
  switch (format.style_place) {
    case StylePlace::kNone: return;
    case StylePlace::kStyleTable: add_style_table(dataset, layer, path, format.harmless_warnings); return;
    case StylePlace::kQmlBeside: add_style_sidecar(file, path); return;
  }
}

}  // namespace plenta
