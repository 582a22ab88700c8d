// The extent pass: one read of the work file that finds the block of primary grid
// squares its mesh records cover and from it the drawing scale.
#pragma once

namespace plenta {

// What the extent pass leaves for the conversion pass: the grid origin and the scale.
struct GridPlacement {
  float column_min = 0.0f;
  float row_min = 0.0f;
  float scale = 0.0f;  // drawing units per secondary square; 100 for one primary square
};

// Reads `file` (open for reading, at its first byte) to its end, printing a progress
// mark "o" every 200 lines and one line end after them.
GridPlacement measure_extent(int file);

}  // namespace plenta
