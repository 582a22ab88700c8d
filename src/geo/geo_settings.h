// GeoLayerSettings: what a run of the geographic output writes with, the same for every
// file of the run: the format's row, the datum, the target system, the user's creation
// options and layer name. Made once from the command line and handed to each writer.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "geo/datum_shift.h"
#include "geo/geo_datum.h"
#include "geo/vector_format.h"

namespace plenta {

struct GeoLayerSettings {
  VectorFormat format;
  GeoDatum datum = kDefaultDatum;       // the source system: EPSG:4301, 4612 or 6668
  bool datum_given = false;             // --datum named it; else the default was assumed
  std::optional<std::string> target_srs;  // anything GDAL's SetFromUserInput takes
  // The user's creation options (--lco, --dsco), after the format's own, so that a user's
  // value replaces the format's ("SPATIAL_INDEX=YES").
  CreationOptions layer_options;
  CreationOptions dataset_options;
  // The layer's name as the user gave it (--nln), to be kept as it stands: a format that
  // would change it fails the file. Without it the name is of the program's own choosing
  // (the output's stem), made valid in the format (default_layer_name), and may take the
  // form the driver gives it: a file geodatabase's "_4934" for "4934".
  std::optional<std::string> layer_name;
  // Each line as a MultiLineString of one part (--nlt MULTILINESTRING, PROMOTE_TO_MULTI)
  // instead of a LineString, for the tools that take only multi-part layers.
  bool multi_lines = false;
  // --join: the layer's features are the boundary lines joined where their pieces' ends
  // meet (line_join.h), with the fields of a joined line (boundary_feature.h).
  bool join_lines = false;
  // What the output does to a file already at its name: replaces it (the default);
  // --update adds the layer to it; --append adds the features to its layer of the same
  // name and fields. Either way the file changes whole or not at all: it is copied, the
  // copy changed and put in place (only formats whose row says adds_to_file).
  enum class AddTo { kNewFile, kNewLayer, kSameLayer } add_to = AddTo::kNewFile;
  // The features kept (feature_filter.h): --where, an OGR SQL condition over the layer's
  // fields; --spat xmin ymin xmax ymax, a rectangle a line's extent meets, in the layer's
  // system or --spat-srs; --classes, the class codes kept. Nothing given: every feature.
  std::optional<std::string> where;
  std::optional<std::array<double, 4>> spat;
  std::optional<std::string> spat_srs;
  std::vector<std::string> classes;
  // The operations to the target system, chosen once by check_geo_settings wherever the
  // systems are used; a writer given the data's area chooses them again for it, and one
  // given none chooses them itself.
  std::shared_ptr<const DatumShift> shift;
  // The vertices of the run by the ways they were shifted, summed by every writer of the
  // run when its file is put in place (made by check_geo_settings when there is a shift).
  std::shared_ptr<ShiftTally> tally;
};

}  // namespace plenta
