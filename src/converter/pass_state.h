// What the passes hand on: the grid placement the extent pass finds and the pass state
// of the conversion pass that outlives a pass.
#pragma once

namespace plenta {

// What the extent pass leaves for the conversion pass: the grid origin and the scale.
struct GridPlacement {
  float column_min = 0.0f;
  float row_min = 0.0f;
  float scale = 0.0f;  // drawing units per secondary square; 100 for one primary square
};

// The part of the conversion pass state that outlives a pass: all 0 when a converter is
// made, changed only by its conversion pass. The square changes only at mesh records, so
// coordinate lines of a line record met before any mesh record lie in the square the last
// one set (for the dialogue: the last one of an earlier job).
struct ConversionState {
  float square_column = 0.0f;  // secondary squares from the grid origin, x grows with it
  float square_row = 0.0f;     // secondary squares from the grid origin, y grows with it
  float vertex_target = 0.0f;  // vertex count of the current line record
  float vertex_count = 0.0f;   // vertices written for the current polyline
};

}  // namespace plenta
