// The column layout of the map boundary file's records.
#include "mapdata/record_fields.h"

#include "conventions/numeric/number_text.h"

namespace plenta {
namespace {

// A field cut from its columns and read as a number; a field beyond the line's end
// is empty and reads as 0.
double number_at(const Text& line, int start, int length) {
  return parse_number(mid_text(line, start, length));
}

}  // namespace

RecordKind record_kind(const Text& line) {
  const Text kind = upper_case(mid_text(line, 1, 1));
  if (text_equal(kind, "H")) return RecordKind::kHeader;
  if (text_equal(kind, "M")) return RecordKind::kMesh;
  if (text_equal(kind, "N")) return RecordKind::kN;
  if (text_equal(kind, "A")) return RecordKind::kA;
  if (text_equal(kind, "L")) return RecordKind::kLine;
  return RecordKind::kCoordinate;
}

double primary_row_code(const Text& line) { return number_at(line, 3, 2); }

double primary_column_code(const Text& line) { return number_at(line, 5, 2); }

double secondary_row_digit(const Text& line) { return number_at(line, 7, 1); }

double secondary_column_digit(const Text& line) { return number_at(line, 8, 1); }

Text line_class(const Text& line) { return trim_left(trim_right(mid_text(line, 5, 2))); }

double vertex_count_field(const Text& line) { return number_at(line, 50, 6); }

double coordinate_field(const Text& line, int start) { return number_at(line, start, 5); }

}  // namespace plenta
