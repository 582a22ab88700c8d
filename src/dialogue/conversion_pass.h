// The conversion pass on the work file and the drawing: every line record becomes a
// polyline whose vertices are mapped from their grid squares onto the drawing, and the
// trailer closes the drawing (the dialogue's adapter of converter/record_conversion.h
// and converter/entity_lines.h).
#pragma once

#include "converter/converter.h"
#include "dialogue/extent_pass.h"

namespace plenta {

// Reads `input` from its first line to its end and writes the entities to `output`,
// printing a progress mark "o" every 50 lines, the traps polled before each step.
// `converter` carries the current square, the vertex target and the vertex count from
// one pass to the next.
void convert_records(Converter& converter, int input, int output, const GridPlacement& placement);

// convert_records with the program's converter, which lives for the whole program: a
// second job starts where the first left.
void convert_records(int input, int output, const GridPlacement& placement);

// The program's one converter, made when first used (all 0).
Converter& program_converter();

// "SEQEND", "  8", "A", "  0", "ENDSEC", "  0", "EOF" at the end of `file`, the traps
// polled before each line.
void write_trailer(int file);

}  // namespace plenta
