// The DXF entity stream on a numbered file: the exact lines of POLYLINE, VERTEX and
// SEQEND entities and of the drawing's closing groups, written after the header template
// (the dialogue's adapter of converter/entity_lines.h).
#pragma once

#include "conventions/text/text.h"

namespace plenta {

// "POLYLINE", layer "A", linetype and colour for classes "1" to "4", " 66" "     1", "  0".
void write_polyline_header(int file, const Text& class_code);

// "VERTEX", layer "A", " 10" X, " 20" Y (texts of format_single), "  0".
void write_vertex(int file, float x, float y);

// "SEQEND", "  8", "A", "  0".
void write_seqend(int file);

// "SEQEND", "  8", "A", "  0", "ENDSEC", "  0", "EOF".
void write_trailer(int file);

}  // namespace plenta
