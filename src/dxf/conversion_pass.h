// The conversion pass: every line record of the work file becomes a polyline whose
// vertices are mapped from their grid squares onto the drawing.
#pragma once

#include "mapdata/extent_pass.h"

namespace plenta {

// Reads `input` from its first line to its end and writes the entities to `output`,
// printing a progress mark "o" every 50 lines. The current square, the vertex target and
// the vertex count live for the whole program: a second job starts where the first left.
void convert_records(int input, int output, const GridPlacement& placement);

}  // namespace plenta
