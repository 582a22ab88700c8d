// The column layout of the map boundary file's records.
#include "mapdata/record_fields.h"

#include <string_view>

#include "conventions/numeric/parse_number.h"

namespace plenta {
namespace {

// A field cut from its columns and read as a number; a field beyond the line's end
// is empty and reads as 0. The field holds the bytes of mid_text(line, start, length)
// (every start column here is 1 or more), viewed in the line rather than copied: ten
// fields of every coordinate line come through here. substr keeps what exists of a
// field that runs past the end: ("12", 2, 5) -> "2".
double number_at(const Text& line, int start, int length) {
  const auto from = static_cast<std::size_t>(start - 1);
  const std::string_view whole(line);
  if (from >= whole.size()) return parse_number(std::string_view());
  return parse_number(whole.substr(from, static_cast<std::size_t>(length)));
}

}  // namespace

double primary_row_code(const Text& line) { return number_at(line, 3, 2); }

double primary_column_code(const Text& line) { return number_at(line, 5, 2); }

double secondary_row_digit(const Text& line) { return number_at(line, 7, 1); }

double secondary_column_digit(const Text& line) { return number_at(line, 8, 1); }

Text line_class(const Text& line) { return trim_left(trim_right(mid_text(line, 5, 2))); }

double vertex_count_field(const Text& line) { return number_at(line, 50, 6); }

double coordinate_field_in_full(const Text& line, int start) { return number_at(line, start, 5); }

}  // namespace plenta
