// The pass a map boundary file gets when it is opened: the extent pass for the grid
// origin, then every polyline read once and dropped, which proves the file reads to its
// end and gives the layer's feature count and extent.
//
// So a file that would fail the converter fails at open, with the converter's code and
// the line it was read from, and a layer is never shown that ends early. The pass holds
// one polyline at a time: its memory does not grow with the file.
#pragma once

#include <ogr_core.h>

#include <cstdint>

#include "converter/pass_state.h"
#include "gdal_driver/vsi_lines.h"

namespace plenta::gdal_driver {

struct MbySurvey {
  GridPlacement placement;
  std::int64_t features = 0;  // polylines of two or more vertices
  OGREnvelope extent;         // of their vertices; empty without features
};

// Where a read of the file failed: the system's code, and the line being read (from 1).
struct MbyReadFailure {
  int code;
  std::int64_t line;
};

// Reads `lines` from its first line to its end (rewinding it once); MbyReadFailure for
// the code a field or a read raises.
MbySurvey survey_file(VsiLines& lines);

}  // namespace plenta::gdal_driver
