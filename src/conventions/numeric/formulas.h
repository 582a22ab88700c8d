// The formulas of the two passes, each step carried out in the precision the system
// gives it. Nothing else in the system computes extents, scales or coordinates.
#pragma once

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
float vertex_coordinate(double field, float scale, float square);

// Conversion pass: to_int_rounded(slot x 10 + offset) in single; offset -9 or -4.
int field_start(float slot, float offset);

// counter + 1 in single (from 16,777,216 on the counter stays where it is).
float count_up(float counter);

// The progress test: long_remainder(to_long_rounded(counter), period) == period - 1.
bool progress_mark_due(float counter, std::int32_t period);

}  // namespace plenta
