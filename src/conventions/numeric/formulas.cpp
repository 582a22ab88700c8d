#include "conventions/numeric/formulas.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "conventions/numeric/arithmetic.h"

// Each formula is spelled out one operation at a time, so that the type of every step (and
// with it the rounding) is the one the passes have always had. The constants keep their
// types: 8 and 10000 are doubles where the conversion pass uses them, every other is a single.

namespace plenta {
namespace {

// The fast paths below use the processor's own operations (round to nearest, ties to even,
// each result in its own type: no contraction, no wider intermediates) only where none of
// the system's own rules can act: no subnormal operand, no result below the smallest normal
// or past the largest finite value. Any other operand hands the formula to the exact
// routines, which give the same bits for every input.

// Zero (either sign) or a normal magnitude in [2^-60, 2^60]. A subnormal, an infinity or a
// NaN is none of these and so declines.
bool tame(float value) {
  const float magnitude = std::fabs(value);
  return magnitude == 0.0f || (magnitude >= 0x1p-60f && magnitude <= 0x1p60f);
}

bool tame(double value) {
  const double magnitude = std::fabs(value);
  return magnitude == 0.0 || (magnitude >= 0x1p-60 && magnitude <= 0x1p60);
}

int exponent_field(double value) {
  return static_cast<int>((std::bit_cast<std::uint64_t>(value) >> 52) & 0x7FFu);
}

}  // namespace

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

namespace {

// The vertex formula one checked routine at a time. Field 1869, scale
// 33.333332061767578125, square 3:
//   1869 x scale         = 62299.997623443603515625        (double, exact)
//   / 10000              = 6.22999976234436037003661...    (double, rounded)
//   square x scale       = 99.999996185302734375 -> 100    (single, rounded)
//   sum                  = 106.229999762344363034571...    (double, rounded)
//   stored               = 106.23000335693359375           (single, rounded)
float exact_vertex_coordinate(double field, float scale, float square) {
  const double inside = divide(multiply(field, scale), 10000.0);
  const float corner = multiply(square, scale);
  return store_single(add(inside, corner));
}

}  // namespace

float vertex_coordinate(double field, float scale, float square) {
  // With every operand zero or of magnitude 2^-60 .. 2^60 the processor's steps give the
  // exact routines' bits:
  //   field x scale     nonzero: 2^-120 .. 2^120, a normal double, rounded once -> same;
  //   / 10000           nonzero: 2^-134 .. 2^107, normal, no overflow          -> same;
  //   square x scale    nonzero: 2^-120 .. 2^120 in single: above 2^-126, and rounding
  //                     cannot reach 2^128; the one rounding of the exact
  //                     product                                                -> same;
  //   sum               the exponent-field rule is applied here as the exact add applies
  //                     it; otherwise both terms are multiples of 2^-186, so a nonzero
  //                     sum is at least 2^-186 (normal) and below 2^121        -> same;
  //   stored            below 2^-126 -> +0 (tested here), else rounded; |sum| < 2^121
  //                     cannot round to 2^128                                  -> same.
  // A zero operand makes its products a zero of either sign where the exact routines make +0; a signed zero
  // added to a nonzero term leaves that term, and a zero result is flushed to +0 by the
  // store's test, so the sign of an intermediate zero never shows.
  if (!tame(field) || !tame(scale) || !tame(square)) {
    return exact_vertex_coordinate(field, scale, square);
  }
  const double inside = field * static_cast<double>(scale) / 10000.0;
  const double corner = static_cast<double>(square * scale);
  const int inside_field = exponent_field(inside);
  const int corner_field = exponent_field(corner);
  double sum;
  if (inside_field - corner_field > 53) {
    sum = inside;
  } else if (corner_field - inside_field > 53) {
    sum = corner;
  } else {
    sum = inside + corner;
  }
  if (std::fabs(sum) < 0x1p-126) return 0.0f;
  return static_cast<float>(sum);
}

int field_start(float slot, float offset) {
  // Slot 1 -> columns 1 and 6, slot 7 -> columns 61 and 66.
  return to_int_rounded(add(multiply(slot, 10.0f), offset));
}

float count_up(float counter) {
  // For a counter of magnitude 2^-20 .. below 2^25 the exponent fields of counter and 1
  // differ by at most 24, so the sum is the processor's; both terms are multiples of 2^-43,
  // so a nonzero sum is normal, and it stays below 2^26. 0 + 1 -> 1; -1 + 1 -> +0.
  // Any other counter (from 2^25 on the sum is the counter itself) takes the exact add.
  const float magnitude = std::fabs(counter);
  if (magnitude == 0.0f || (magnitude >= 0x1p-20f && magnitude < 0x1p25f)) {
    return counter + 1.0f;
  }
  return add(counter, 1.0f);
}

bool progress_mark_due(float counter, std::int32_t period) {
  // A whole counter of magnitude up to 2^24 converts without rounding and without error;
  // the remainder then takes the sign of the counter, as long_remainder's does. Every
  // other counter, and a zero period (error 11), takes the exact routines.
  if (period != 0 && std::fabs(counter) <= 0x1p24f) {
    const auto whole = static_cast<std::int32_t>(counter);
    if (static_cast<float>(whole) == counter) return whole % period == period - 1;
  }
  return long_remainder(to_long_rounded(counter), period) == period - 1;
}

}  // namespace plenta
