// The formulas of the two passes, each step carried out in the precision the system
// gives it. Nothing else in the system computes extents, scales or coordinates.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

// The passes store parsed doubles with store_single and compare singles with
// single_equal/less/greater, declared with the rest of the arithmetic.
#include "conventions/numeric/arithmetic.h"

namespace plenta {

// Extent pass: column max - column min, replaced by row max - row min when greater.
float extent_range(float column_max, float column_min, float row_max, float row_min);

// Extent pass: 800 / (range x 8 + 8), every step in single. 0 -> 100, 1 -> 50.
float scale_for_range(float range);

// Conversion pass: (code - origin) x 8 + digit, in double, stored as single:
// the square column from u, column min and v; the square row from p, row min and q.
float square_index(double code, float origin, double digit);

// Conversion pass: field x scale / 10000 + square x scale with its five roundings.
// vertex_coordinate(1869, 33.333332f, 3) -> 106.23000335693359375.
// Inline, so that the two coordinates of a vertex are worked out side by side.
inline float vertex_coordinate(double field, float scale, float square);

// Conversion pass: to_int_rounded(slot x 10 + offset) in single; offset -9 or -4.
int field_start(float slot, float offset);

// counter + 1 in single (from 16,777,216 on the counter stays where it is).
inline float count_up(float counter);

// The progress test: long_remainder(to_long_rounded(counter), period) == period - 1.
inline bool progress_mark_due(float counter, std::int32_t period);

namespace formulas_detail {

// The fast paths use the processor's own operations (round to nearest, ties to even, each
// result in its own type: no contraction, no wider intermediates) only where none of the
// system's own rules can act: no subnormal operand, no result below the smallest normal or
// past the largest finite value. Any other operand hands the formula to the exact
// routines, which give the same bits for every input.

// Zero (either sign) or a normal magnitude in [2^-60, 2^60]. A subnormal, an infinity or a
// NaN is none of these and so declines. The patterns of nonnegative values are ordered as
// the values are (NaN patterns above the infinity), so the magnitude's pattern is tested:
// 2^-60 is 0x21800000, 2^60 0x5D800000 (doubles: 0x3C3..., 0x43B...).
inline bool tame(float value) {
  const std::uint32_t magnitude = std::bit_cast<std::uint32_t>(value) & 0x7FFFFFFFu;
  return magnitude == 0 || magnitude - 0x21800000u <= 0x5D800000u - 0x21800000u;
}

inline bool tame(double value) {
  const std::uint64_t magnitude = std::bit_cast<std::uint64_t>(value) & 0x7FFFFFFFFFFFFFFFu;
  return magnitude == 0 || magnitude - 0x3C30000000000000u <= 0x43B0000000000000u - 0x3C30000000000000u;
}

inline int exponent_field(double value) {
  return static_cast<int>((std::bit_cast<std::uint64_t>(value) >> 52) & 0x7FFu);
}

// vertex_coordinate one checked routine at a time, for every operand.
float exact_vertex_coordinate(double field, float scale, float square);

// count_up and progress_mark_due with the exact routines, for every operand.
float exact_count_up(float counter);
bool exact_progress_mark_due(float counter, std::int32_t period);

}  // namespace formulas_detail

inline float vertex_coordinate(double field, float scale, float square) {
  using namespace formulas_detail;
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
  // A zero operand makes its products a zero of either sign where the exact routines make
  // +0; a signed zero added to a nonzero term leaves that term, and a zero result is
  // flushed to +0 by the store's test, so the sign of an intermediate zero never shows.
  if (!(tame(field) && tame(scale) && tame(square))) [[unlikely]] {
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

inline float count_up(float counter) {
  // For a counter of magnitude 2^-20 .. below 2^25 the exponent fields of counter and 1
  // differ by at most 24, so the sum is the processor's; both terms are multiples of 2^-43,
  // so a nonzero sum is normal, and it stays below 2^26. 0 + 1 -> 1; -1 + 1 -> +0.
  // Any other counter (from 2^25 on the sum is the counter itself) takes the exact add.
  // 2^-20 is the pattern 0x35800000, 2^25 0x4C000000.
  const std::uint32_t magnitude = std::bit_cast<std::uint32_t>(counter) & 0x7FFFFFFFu;
  if (magnitude == 0 || magnitude - 0x35800000u < 0x4C000000u - 0x35800000u) [[likely]] {
    return counter + 1.0f;
  }
  return formulas_detail::exact_count_up(counter);
}

inline bool progress_mark_due(float counter, std::int32_t period) {
  // A whole counter of magnitude up to 2^24 converts without rounding and without error;
  // the remainder then takes the sign of the counter, as long_remainder's does. Every
  // other counter, and a zero period (error 11), takes the exact routines.
  if (period != 0 && std::fabs(counter) <= 0x1p24f) [[likely]] {
    const auto whole = static_cast<std::int32_t>(counter);
    if (static_cast<float>(whole) == counter) return whole % period == period - 1;
  }
  return formulas_detail::exact_progress_mark_due(counter, period);
}

}  // namespace plenta
