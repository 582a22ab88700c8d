/*
 * Replays both passes over a file's lines in memory and returns the entities the drawing should
 * hold, so that a fuzz target can compare them with real output. model_drawing first has measure
 * work out the minimum column, the minimum row and the scale, then walks the lines, carrying the
 * current square, the vertex count and the open polyline from one to the next. A field that cannot
 * be read or a result that overflows throws Failed, which ends the walk and becomes the drawing's
 * failure code.
 */
#include "vertex_model.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "testing/format_single_reference.h"
#include "testing/parse_number_reference.h"

namespace plenta::fuzzing {
namespace {

const reference::ParseNumberReference& reader() {
  static const reference::ParseNumberReference instance;
  return instance;
}

const reference::SingleFormatReference& layout() {
  static const reference::SingleFormatReference instance;
  return instance;
}

// The bytes of columns first..first+width-1 (1-based), as far as the line has them.
std::string columns(const Text& line, std::size_t first, std::size_t width) {
  if (first > line.size()) return "";
  return line.substr(first - 1, width);
}

struct Failed {
  int code;
};

double number(const Text& line, std::size_t first, std::size_t width) {
  const reference::ParseOutcome read = reader().parse(columns(line, first, width));
  if (read.error != 0) throw Failed{read.error};
  return read.value;
}

// The arithmetic of the passes: each result rounded to its type; a magnitude below the
// type's smallest normal number is +0, one beyond its largest fails with 6. A single
// result is the exact one rounded to double first, which for one operation of two singles
// gives the same single as rounding the exact result directly.
float single(double exact) {
  // Tested before rounding, so a value just under 2^-126 gives 0 even where rounding would have
  // lifted it to the smallest normal number.
  if (std::fabs(exact) < 0x1p-126) return 0.0F;
  const auto rounded = static_cast<float>(exact);
  if (std::isinf(rounded)) throw Failed{6};
  return rounded;
}

double in_double(double rounded) {
  if (std::isinf(rounded)) throw Failed{6};
  return std::fabs(rounded) < 0x1p-1022 ? 0.0 : rounded;
}

float add(float a, float b) { return single(static_cast<double>(a) + static_cast<double>(b)); }
float subtract(float a, float b) { return single(static_cast<double>(a) - static_cast<double>(b)); }
float multiply(float a, float b) { return single(static_cast<double>(a) * static_cast<double>(b)); }
float divide(float a, float b) { return single(static_cast<double>(a) / static_cast<double>(b)); }

char kind_of(const Text& line) {
  if (line.empty()) return ' ';
  const char c = line[0];
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string text_of(float value) { return layout().format(std::bit_cast<std::uint32_t>(value)); }

std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

struct Extent {
  float column_min;
  float row_min;
  float scale;
};

Extent measure(const std::vector<Text>& lines) {
  float row_max = single(number(lines[0], 3, 2));
  float column_max = single(number(lines[0], 5, 2));
  float column_min = column_max;
  float row_min = row_max;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (kind_of(lines[i]) != 'M') continue;
    const float p = single(number(lines[i], 3, 2));
    const float u = single(number(lines[i], 5, 2));
    if (column_min > u) column_min = u;
    if (row_min > p) row_min = p;
    if (column_max < u) column_max = u;
    if (row_max < p) row_max = p;
  }
  float range = subtract(column_max, column_min);
  const float rows = subtract(row_max, row_min);
  if (rows > range) range = rows;
  return {column_min, row_min, divide(800.0F, add(multiply(range, 8.0F), 8.0F))};
}

// With scale 50, position 5000 in square 8 gives 5000 x 50 / 10000 = 25 plus 8 x 50 = 400, so 425.
float mapped(double position, float square, float scale) {
  const double inside = in_double(in_double(position * static_cast<double>(scale)) / 10000.0);
  const float corner = multiply(square, scale);
  return single(in_double(inside + static_cast<double>(corner)));
}

}  // namespace

ModelDrawing model_drawing(const std::vector<Text>& lines) {
  ModelDrawing drawing;
  try {
    const Extent extent = measure(lines);
    // Kept from program start: a first job starts them at 0.
    float square_column = 0;
    float square_row = 0;
    float target = 0;
    float count = 0;
    bool in_polyline = false;
    for (const Text& line : lines) {
      const char kind = kind_of(line);
      if (kind == 'H' || kind == 'N' || kind == 'A') {
        in_polyline = false;
      } else if (kind == 'M') {
        // Each field is read as its formula comes to it.
        const double u = number(line, 5, 2);
        const double v = number(line, 8, 1);
        // With a minimum column of 52, u = 54 and v = 3 give (54 - 52) x 8 + 3 = 19.
        square_column = single(in_double(in_double(in_double(u - static_cast<double>(extent.column_min)) * 8.0) + v));
        const double p = number(line, 3, 2);
        const double q = number(line, 7, 1);
        square_row = single(in_double(in_double(in_double(p - static_cast<double>(extent.row_min)) * 8.0) + q));
        in_polyline = false;
      } else if (kind == 'L') {
        const std::string class_code = trimmed(columns(line, 5, 2));
        target = single(number(line, 50, 6));
        count = 0;
        // Class 9 opens no polyline, so the coordinate lines after it are passed over with their
        // fields unread and cannot fail. Its own vertex count has already been read and can.
        in_polyline = class_code != "9";
        if (in_polyline) drawing.entities.push_back({'P', "", ""});
      } else if (in_polyline) {
        // Any other kind of line, an empty one included, is a coordinate line while a polyline is
        // open.
        for (std::size_t slot = 1; slot <= 7; ++slot) {
          const double x = number(line, slot * 10 - 9, 5);
          // X is worked out before y is read, so if X overflows and y is malformed too, the code
          // is X's 6. The vertex is added only once both have succeeded.
          const float X = mapped(x, square_column, extent.scale);
          const double y = number(line, slot * 10 - 4, 5);
          const float Y = mapped(y, square_row, extent.scale);
          drawing.entities.push_back({'V', text_of(X), text_of(Y)});
          count = add(count, 1.0F);
          // The count runs on across lines: with target 9 the first line adds seven vertices, and
          // slot 2 of the second adds the ninth and the end, leaving slots 3 to 7 unread. A target
          // of 0 or 2.5 is never equal, so no end is added.
          if (target == count) {
            drawing.entities.push_back({'S', "", ""});
            break;
          }
        }
      }
    }
  } catch (const Failed& failed) {
    // Entities added before the throw stay in the drawing; a failure in measure leaves none.
    drawing.failure = failed.code;
  }
  return drawing;
}

}  // namespace plenta::fuzzing
