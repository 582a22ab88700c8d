// The digits format_single shows of a single: the exact value rounded half up to a 16-digit
// decimal significand, then that significand rounded half up to at most seven digits.
#pragma once

#include <cstdint>

#include "conventions/numeric/ieee.h"

namespace plenta {

// digits x 10^(point - 16), digits 10^15 .. 10^16 - 1: the value is 0.d1d2...d16 x 10^point.
struct DecimalSignificand {
  std::uint64_t digits;
  int point;
};

// The exact magnitude of a nonzero single (exponent field 1..254) rounded to 16 significant
// digits, a tie going up; a carry out of the 16 digits gives 10^15 with point one higher.
// 0.1f = 0.100000001490116119384765625 -> {1000000014901161, 0}.
DecimalSignificand sixteen_digits(Single magnitude);

// Seven digits d1..d7 (10^6 .. 10^7 - 1) of which the first `count` are shown, the others
// being zeros: value = digits x 10^(point - 7).
struct ShownDigits {
  std::uint32_t digits;
  int count;
  int point;
};

// The first seven of the 16 digits, plus one when the eighth is 5 to 9 (the ninth and
// later are not looked at); a carry out of the first digit leaves 1 with point one higher.
// {1234567500000000, 7} -> {1234568, 7, 7}; {9999999500000000, -8} -> {1000000, 1, -7}.
ShownDigits seven_digits(DecimalSignificand significand);

// seven_digits(sixteen_digits(magnitude)) in one step, trailing zeros kept in the digits:
// value = digits x 10^(point - 7), digits 10^6 .. 10^7 - 1. From about 1.2E-04 to 9E+15,
// which holds every coordinate of a drawing, one product and one division give them;
// outside that the two steps above run.
// 0.1f -> {1000000, 0}; 799.99994f -> {7999999, 3}; 99999997952.0f -> {1000000, 12}.
struct SevenDigits {
  std::uint32_t digits;
  int point;
};
SevenDigits rounded_seven(Single magnitude);

}  // namespace plenta
