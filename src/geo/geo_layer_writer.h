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
// removes the sidecars of an older output that this one does not have; a GeoPackage gets the style in its
// layer_styles table (layer_style.h). Any GDAL warning while the file is written fails
// it, but for a few that lose nothing. A writer destroyed before commit, or a commit
// that fails, removes it all. A writer is used from one thread, any thread; writers on
// other threads are independent of it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conventions/text/text.h"
#include "geo/boundary_feature.h"
#include "geo/datum_shift.h"
#include "geo/geo_datum.h"
#include "geo/geo_polyline.h"
#include "geo/vector_format.h"

namespace plenta {

struct GeoLayerSettings {
  VectorFormat format;
  GeoDatum datum = kDefaultDatum;       // the source system: EPSG:4301, 4612 or 6668
  std::optional<std::string> target_srs;  // anything GDAL's SetFromUserInput takes
  // The user's creation options (--lco, --dsco), after the format's own, so that a user's
  // value replaces the format's ("SPATIAL_INDEX=YES").
  CreationOptions layer_options;
  CreationOptions dataset_options;
  // The layer's name was the user's (--nln), to be kept as it stands: a format that would
  // change it fails the file. A name of the program's own choosing (the output's stem)
  // may take the form the format gives it: a file geodatabase's "_4934" for "4934", GML's
  // "4934_copy" for "4934 copy".
  bool layer_name_given = false;
  // The operation to the target system, chosen once by check_geo_settings so that every
  // file of the run has the same; a writer given none chooses it itself.
  std::shared_ptr<const DatumShift> shift;
};

// Where a layer came from, for its metadata: the data files, their header records, the
// datum and why it was taken, the program. Kept where the format has a place for it: a
// GeoPackage's layer description (gpkg_contents) and its gpkg_metadata; the DESCRIPTION
// layer option of the drivers that have one (GeoJSON, FlatGeobuf, ...).
struct LayerProvenance {
  std::vector<std::string> sources;  // the data files' names: "4934.MBY"
  std::vector<Text> headers;         // their header records as they stand (Shift_JIS), "" if none
  bool datum_given = false;          // --datum named it; else the default was assumed
  std::string program;               // "plenta-convert 1.2.0"
};

// "Boundary lines of 4934.MBY (header: H 49344935  2  1998 SAMPLE BLOCK); datum Tokyo
// (EPSG:4301), assumed: the file does not say, and files of the PC-9800 era are on it
// (--datum); written by plenta-convert 1.2.0".
std::string provenance_text(const LayerProvenance& provenance, GeoDatum datum);

// The system the layer is in, as WKT, and the transformation checked: GeoSettingError
// when the target system is no coordinate system, PROJ has no way to it, or the format is
// one that holds WGS 84 only and the target is another. Called once before any
// file is read, so a bad setting fails the run rather than every file. A target other
// than WGS 84 is refused for the formats that hold nothing else (GeoJSON, KML).
// The note of the datum shift (datum_shift_note) goes into `note` when the output
// changes the datum, else "" .
std::string check_geo_settings(GeoLayerSettings& settings, std::string* note = nullptr);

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

  // Completes the file and puts it in place whole; GeoWriteError, or the system's code
  // of what the disk said (61 for a full disk, 75 for a name held by a directory), when
  // that fails: nothing left, an older output whole. `keep_going` is called before the
  // older output is touched: what it throws (the run stopped by a signal) abandons the
  // file, which is then not committed.
  void commit(const std::function<void()>& keep_going = [] {});

 private:
  bool add_feature(const GeoPolyline& polyline, std::string_view source);

  struct Open;
  std::unique_ptr<Open> open_;
};

}  // namespace plenta
