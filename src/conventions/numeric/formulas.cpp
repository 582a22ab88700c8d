#include "conventions/numeric/formulas.h"

#include <cmath>
#include <cstdint>

#include "conventions/numeric/arithmetic.h"

// Each formula is spelled out one operation at a time, so that the type of every step (and
// with it the rounding) is the one the passes have always had. The constants keep their
// types: 8 and 10000 are doubles where the conversion pass uses them, every other is a single.

namespace plenta {

float extent_range(float column_max, float column_min, float row_max, float row_min) {
  const float column_span = subtract(column_max, column_min);
  const float row_span = subtract(row_max, row_min);
  // Equal sides keep the column span.
  return single_greater(row_span, column_span) ? row_span : column_span;
}

float scale_for_range(float range) {
  // 800 / (range x 8 + 8): the product, the sum and the quotient each rounded to single.
  // Range 2 -> 800 / 24 -> 33.333332061767578125.
  return divide(800.0f, add(multiply(range, 8.0f), 8.0f));
}

float square_index(double code, float origin, double digit) {
  // (code - origin) x 8 + digit in double; the sum rounded to single when stored.
  return store_single(add(multiply(subtract(code, origin), 8.0), digit));
}

// The vertex formula one checked routine at a time. Field 1869, scale
// 33.333332061767578125, square 3:
//   1869 x scale         = 62299.997623443603515625        (double, exact)
//   / 10000              = 6.22999976234436037003661...    (double, rounded)
//   square x scale       = 99.999996185302734375 -> 100    (single, rounded)
//   sum                  = 106.229999762344363034571...    (double, rounded)
//   stored               = 106.23000335693359375           (single, rounded)
float formulas_detail::exact_vertex_coordinate(double field, float scale, float square) {
  const double inside = divide(multiply(field, scale), 10000.0);
  const float corner = multiply(square, scale);
  return store_single(add(inside, corner));
}

int field_start(float slot, float offset) {
  // Slot 1 -> columns 1 and 6, slot 7 -> columns 61 and 66.
  return to_int_rounded(add(multiply(slot, 10.0f), offset));
}

float formulas_detail::exact_count_up(float counter) { return add(counter, 1.0f); }

bool formulas_detail::exact_progress_mark_due(float counter, std::int32_t period) {
  return long_remainder(to_long_rounded(counter), period) == period - 1;
}

}  // namespace plenta
