// The helpers of the geographic record reading that are the same for every line source.
#include "geo/geo_records.h"

#include <cmath>

#include "geo/geo_failure.h"
#include "platform/encoding.h"

namespace plenta::geo_records {

namespace {

// A decoded field that is a whole number from 0 to `largest`, as the grid codes are.
bool whole_within(double value, double largest) {
  return value >= 0.0 && value <= largest && std::floor(value) == value;
}

void append_digits(Text& code, double value, int width) {
  const int whole = static_cast<int>(value);
  if (width == 2) code += static_cast<char>('0' + whole / 10);
  code += static_cast<char>('0' + whole % 10);
}

}  // namespace

Text mesh_code(const Text& line, double p, double u, double q, double v) {
  if (!whole_within(p, 99.0) || !whole_within(u, 99.0) || !whole_within(q, 9.0) ||
      !whole_within(v, 9.0)) {
    return mid_text(line, 3, 6);
  }
  Text code;
  append_digits(code, p, 2);
  append_digits(code, u, 2);
  append_digits(code, q, 1);
  append_digits(code, v, 1);
  return code;
}

bool is_secondary_square(const Text& line, double q, double v) {
  const Text columns = mid_text(line, 3, 6);
  for (const char byte : columns) {
    if (byte != ' ' && (byte < '0' || byte > '9')) return false;
  }
  return whole_within(q, 7.0) && whole_within(v, 7.0);
}

void raise_impossible_square(const Text& line, std::int64_t line_number) {
  const Text columns = trim_right(mid_text(line, 3, 6));
  const std::optional<std::string> utf8 = platform::sjis_to_utf8(columns);
  throw GeoDataError(line_number, utf8 ? *utf8 : std::string(columns.begin(), columns.end()));
}

}  // namespace plenta::geo_records
