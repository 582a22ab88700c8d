// The records of a map boundary file: the kind of each line and the columns each kind
// carries. Both passes read the work file through these helpers and nothing else.
#pragma once

#include <cstddef>

#include "conventions/numeric/parse_number.h"
#include "conventions/text/text.h"

namespace plenta {

// What a line is, told by its first byte after upper_case. Every byte that is not one
// of the five record letters, and an empty line, makes a coordinate line.
enum class RecordKind {
  kHeader,      // "H"
  kMesh,        // "M": the secondary grid square of the coordinate lines that follow
  kN,           // "N"
  kA,           // "A"
  kLine,        // "L": class and vertex count of one boundary line
  kCoordinate,  // anything else: seven vertex slots of ten columns
};

// record_kind("M 493425") -> kMesh, ("m493425") -> kMesh, ("l  1 5") -> kLine,
// (" 250010000") -> kCoordinate, ("x") -> kCoordinate, ("") -> kCoordinate.
inline RecordKind record_kind(const Text& line);

// Columns 3-4 and 5-6 of the first line and of a mesh record: the row code p and the
// column code u of a primary square. "M 493425" -> 49 and 34; "M" -> 0 and 0.
double primary_row_code(const Text& line);
double primary_column_code(const Text& line);

// Columns 7 and 8 of a mesh record: the row q (from the bottom) and the column v (from
// the left) of the secondary square inside its primary one. "M 493425" -> 2 and 5;
// a blank digit reads as 0.
double secondary_row_digit(const Text& line);
double secondary_column_digit(const Text& line);

// Columns 5-6 of a line record, blanks cut off both ends: " 9", "9 " and "9" -> "9".
Text line_class(const Text& line);

// Columns 50-55 of a line record: the number of vertices; a blank field reads as 0.
double vertex_count_field(const Text& line);

// The five columns of a coordinate line from `start` on: slot k holds x at 10k - 9 and
// y at 10k - 4. Columns past the end of a short line read as 0.
// A whole field of blanks then digits is read here; any other goes to parse_number.
double coordinate_field_in_full(const Text& line, int start);
inline double coordinate_field(const Text& line, int start) {
  const auto from = static_cast<std::size_t>(start - 1);
  if (double value; from + 5 <= line.size() && read_blank_padded_digits(line.data() + from, value)) {
    return value;
  }
  return coordinate_field_in_full(line, start);
}

// The kind is upper_case(mid_text(line, 1, 1)): one byte, in which only a-z change (a
// lead byte alone stays as it is), so the first byte decides with a-z folded. Inline: the
// passes ask it of every line.
inline RecordKind record_kind(const Text& line) {
  if (line.empty()) return RecordKind::kCoordinate;
  unsigned char kind = static_cast<unsigned char>(line.front());
  if (kind >= 'a' && kind <= 'z') kind = static_cast<unsigned char>(kind - ('a' - 'A'));
  switch (kind) {
    case 'H': return RecordKind::kHeader;
    case 'M': return RecordKind::kMesh;
    case 'N': return RecordKind::kN;
    case 'A': return RecordKind::kA;
    case 'L': return RecordKind::kLine;
    default: return RecordKind::kCoordinate;
  }
}

}  // namespace plenta
