// GeoLayerWriter: one GDAL vector file of one layer of boundary lines, written whole or
// not at all.
//
//   GeoLayerWriter writer(settings, "out/4934.gpkg", "4934", false);
//   writer.add(polyline);   // one LineString feature per polyline of 2 or more vertices
//   writer.commit();        // out/4934.gpkg appears complete; until then nothing is there
//
// The file (and whatever sidecar files its driver makes, a shapefile's .shx, .dbf, .prj
// and .cpg, and the .qml of its style) is written into the staging directory of the
// output's placement and put in place whole by commit (host/output_placement.h), which
// removes the sidecars of an older output that this one does not have. What differs from
// one format to another is the format's row (vector_format.h): its styles
// (style_storage.h), its provenance (layer_provenance.h), its warnings that lose nothing
// (gdal_errors.h). A writer destroyed before commit, or a commit that fails, removes it
// all. A writer is used from one thread, any thread; writers on other threads are
// independent of it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "geo/coordinate_systems.h"
#include "geo/geo_polyline.h"
#include "geo/geo_settings.h"
#include "geo/layer_provenance.h"
#include "geo/line_join.h"

class OGRFeature;

namespace plenta {

class GeoLayerWriter {
 public:
  // Creates the file `path` with one layer `layer_name` (a `source` field too when
  // `with_source`), its datum shift chosen for `area` (the data's extent) when given.
  // Raises 76 when its directory does not exist and 75 when nothing can
  // be made in it, as a drawing's output would; GeoWriteError when GDAL cannot make it.
  GeoLayerWriter(const GeoLayerSettings& settings, const std::string& path, const std::string& layer_name,
                 bool with_source, const LayerProvenance* provenance = nullptr,
                 const std::optional<GeoArea>& area = std::nullopt);
  ~GeoLayerWriter();
  GeoLayerWriter(const GeoLayerWriter&) = delete;
  GeoLayerWriter& operator=(const GeoLayerWriter&) = delete;

  // The polyline as one feature, its vertices transformed to the target system; false,
  // and nothing written, for a polyline of fewer than two vertices and for one the
  // layer's filter (settings.where, spat, classes) leaves out. `source` fills the
  // source field of a merged layer. GeoWriteError when GDAL refuses.
  bool add(const GeoPolyline& polyline, std::string_view source = {});

  // GeoTransformError when a vertex of `polyline` cannot be transformed to the target
  // system, as add would raise it; nothing written. For a merge that holds an input back
  // until all of it is known to be written.
  void check(const GeoPolyline& polyline);

  // A layer of joined lines (settings.join_lines): the line as one feature with the
  // fields of a joined line, `source_names` naming its parts' sources in a merge (nothing
  // for one file). GeoTransformError names the line of its first piece.
  // false when the layer's filter (settings.where, spat, classes) leaves it out.
  bool add(const JoinedLine& line, const std::vector<std::string>* source_names = nullptr);

  // Completes the file and puts it in place whole; GeoWriteError, or the system's code
  // of what the disk said (61 for a full disk, 75 for a name held by a directory), when
  // that fails: nothing left, an older output whole. `keep_going` is called before the
  // older output is touched: what it throws (the run stopped by a signal) abandons the
  // file, which is then not committed.
  void commit(const std::function<void()>& keep_going = [] {});

 private:
  bool add_feature(const GeoPolyline& polyline, std::string_view source);
  // `vertices` in the target system; GeoTransformError names `line_number`.
  // `counted`: the ways the datum shift took are counted for the run's note (a feature's
  // vertices), or not (a piece looked at before it is joined).
  void transform(const std::vector<GridPosition>& vertices, std::int64_t line_number, std::vector<double>& xs,
                 std::vector<double>& ys, bool counted);
  // The feature of `vertices`, its attributes set by `set_attributes`; `line_number`
  // names it in a message.
  // false when the layer's filter leaves it out.
  bool write_feature(const std::vector<GridPosition>& vertices, std::int64_t line_number,
                     const std::function<void(OGRFeature&)>& set_attributes);

  struct Open;
  std::unique_ptr<Open> open_;
};

}  // namespace plenta
