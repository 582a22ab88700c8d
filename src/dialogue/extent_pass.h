// The extent pass on the work file: one read that finds the block of primary grid
// squares its mesh records cover and from it the drawing scale (the dialogue's adapter
// of converter/extent_measure.h).
#pragma once

#include "converter/pass_state.h"

namespace plenta {

// Reads `file` (open for reading, at its first byte) to its end, printing a progress
// mark "o" every 200 lines and one line end after them; the traps are polled before
// each step.
GridPlacement measure_extent(int file);

}  // namespace plenta
