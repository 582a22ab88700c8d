// The conversion pass: every line record of the work file becomes a polyline whose
// vertices are mapped from their grid squares onto the drawing.
#pragma once

#include "mapdata/extent_pass.h"

namespace plenta {

// Reads `input` from its first line to its end and writes the entities to `output`,
// printing a progress mark "o" every 50 lines. The current square, the vertex target and
// the vertex count live for the whole program: a second job starts where the first left.
void convert_records(int input, int output, const GridPlacement& placement);

// The part of the pass state that outlives a pass: all 0 at program start, changed
// only by convert_records. The square changes only at mesh records, so coordinate lines
// of a line record met before any mesh record lie in the square the last one set.
struct ConversionState {
  float square_column = 0.0f;  // secondary squares from the grid origin, x grows with it
  float square_row = 0.0f;     // secondary squares from the grid origin, y grows with it
  float vertex_target = 0.0f;  // vertex count of the current line record
  float vertex_count = 0.0f;   // vertices written for the current polyline
};

// The program's one pass state, for the tests to read and set between passes.
ConversionState& conversion_state();

}  // namespace plenta
