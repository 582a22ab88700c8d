// The driver's first use, in memory.
#include "geo/driver_warm_up.h"

#include <cpl_error.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogr_feature.h>
#include <ogr_geometry.h>
#include <ogrsf_frmts.h>

#include <memory>
#include <string>

#include "geo/gdal_errors.h"

namespace plenta {

void warm_up_driver(const VectorFormat& format) {
  if (!format.watched_io) return;
  register_gdal_drivers();
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(format.driver.c_str());
  if (driver == nullptr) return;
  GdalErrors quiet = GdalErrors::failures_only();
  const std::string directory = "/vsimem/plenta_warm_up";
  VSIMkdir(directory.c_str(), 0700);
  try {
    GDALDataset* dataset =
        driver->Create((directory + "/warm." + format.extension).c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    if (dataset != nullptr) {
      if (OGRLayer* layer = dataset->CreateLayer("warm", nullptr, wkbLineString, nullptr)) {
        OGRFeatureUniquePtr feature(OGRFeature::CreateFeature(layer->GetLayerDefn()));
        auto line = std::make_unique<OGRLineString>();
        line->addPoint(135.0, 35.0);
        line->addPoint(135.1, 35.1);
        feature->SetGeometryDirectly(line.release());
        // What it answers changes nothing: the library has been used.
        if (layer->CreateFeature(feature.get()) != OGRERR_NONE) CPLErrorReset();
      }
      GDALClose(dataset);
    }
  } catch (...) {
    // A driver that throws its own exceptions: it sets itself up when it writes.
  }
  VSIRmdirRecursive(directory.c_str());
}

}  // namespace plenta
