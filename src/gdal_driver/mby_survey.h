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
#include <string>

#include "conventions/text/text.h"
#include "converter/pass_state.h"
#include "gdal_driver/vsi_lines.h"

namespace plenta::gdal_driver {

struct MbySurvey {
  GridPlacement placement;
  std::int64_t features = 0;  // polylines of two or more vertices
  OGREnvelope extent;         // of their vertices; empty without features
  vsi_lines::FilePrint print; // what was read, for every later read to be checked against
  Text header;                // the first line, the header record, as it stands
};

// Where a read of the file failed: the system's code, or (code 0) why the file could not
// be read as it was (vsi_lines::FileChanged, FileNotRewound), and the line being read
// (from 1).
struct MbyReadFailure {
  int code;
  std::int64_t line;
  std::string reason = {};
};

// Reads `lines` from its first line to its end (rewinding it once; the second pass is
// checked against the first); MbyReadFailure for the code a field or a read raises, or
// for a file that changes between the passes.
MbySurvey survey_file(VsiLines& lines);

}  // namespace plenta::gdal_driver
