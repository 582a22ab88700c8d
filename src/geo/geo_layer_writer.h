// GeoLayerWriter: one GDAL vector file of one layer of boundary lines, written whole or
// not at all.
//
//   GeoLayerWriter writer(settings, "out/4934.gpkg", "4934", false);
//   writer.add(polyline);   // one LineString feature per polyline of 2 or more vertices
//   writer.commit();        // out/4934.gpkg appears complete; until then nothing is there
//
// The file (and whatever sidecar files its driver makes, a shapefile's .shx, .dbf, .prj
// and .cpg, and the .qml of its style) is written into a temporary directory made beside
// the target and moved into place by commit. What differs from one format to another is
// the format's row (vector_format.h): its styles (style_storage.h), its provenance
// (layer_provenance.h), its warnings that lose nothing (gdal_errors.h). A writer
// destroyed before commit, or a commit that fails, removes it all. A writer is used from
// one thread, any thread; writers on other threads are independent of it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "geo/coordinate_systems.h"
#include "geo/geo_polyline.h"
#include "geo/geo_settings.h"
#include "geo/layer_provenance.h"

namespace plenta {

class GeoLayerWriter {
 public:
  // Creates the file `path` with one layer `layer_name` (a `source` field too when
  // `with_source`). Raises 76 when its directory does not exist and 75 when nothing can
  // be made in it, as a drawing's output would; GeoWriteError when GDAL cannot make it.
  GeoLayerWriter(const GeoLayerSettings& settings, const std::string& path, const std::string& layer_name,
                 bool with_source, const LayerProvenance* provenance = nullptr);
  ~GeoLayerWriter();
  GeoLayerWriter(const GeoLayerWriter&) = delete;
  GeoLayerWriter& operator=(const GeoLayerWriter&) = delete;

  // The polyline as one feature, its vertices transformed to the target system; false,
  // and nothing written, for a polyline of fewer than two vertices. `source` fills the
  // source field of a merged layer. GeoWriteError when GDAL refuses.
  bool add(const GeoPolyline& polyline, std::string_view source = {});

  // Completes the file and moves it into place; GeoWriteError (and nothing left) when
  // that fails.
  void commit();

 private:
  struct Open;
  std::unique_ptr<Open> open_;
};

}  // namespace plenta
