// The arithmetic of singles, doubles and integers: every operation rounded to its own type,
// tiny results flushed to +0, and the numbered failures (6 overflow, 11 zero divisor,
// 5 a comparison meeting an all-ones exponent field).
//
// The type of a result follows from its two operands alone: single op single -> single,
// anything with a double -> double (the single widened first, exactly). Every zero an
// operation gives is +0, every pattern whose exponent field is 0 is read as zero.
#pragma once

#include <bit>
#include <cstdint>

namespace plenta {

// A single as a double: the same value; -0 and the subnormal patterns become +0.
double widen(float value);

// Rounded to nearest, ties to even. A result whose exact magnitude lies below the smallest
// normal (2^-126, 2^-1022) is +0 even where rounding would reach that normal; a rounded
// magnitude past the largest finite value raises 6. When the exponent fields of an
// addition's operands differ by more than 24 (single) or 53 (double), the result is the
// larger operand unchanged: add(1.0f, 0x1p-30f) -> 1.0f.
// add(1.0f, 0x1p-24f) -> 1.0f (tie to even); add(1.0f, 0x3p-24f) -> 1 + 2^-22.
float add(float a, float b);
double add(double a, double b);
double add(float a, double b);
double add(double a, float b);

float subtract(float a, float b);
double subtract(double a, double b);
double subtract(float a, double b);
double subtract(double a, float b);

// multiply(3e38f, 10.0f) raises 6; multiply(1e-30f, 1e-30f) -> +0.
float multiply(float a, float b);
double multiply(double a, double b);
double multiply(float a, double b);
double multiply(double a, float b);

// A zero divisor raises 11 before anything else is looked at: divide(0.0f, 0.0f) raises 11.
float divide(float a, float b);
double divide(double a, double b);
double divide(float a, double b);
double divide(double a, float b);

// A double stored into a single variable: nearest single, ties to even; magnitude below
// 2^-126 -> +0; 2^128 or more, or rounding to it, raises 6. store_single(1 + 2^-24) -> 1.
float store_single(double value);

// Numeric comparison, nothing rounded; +0 equals -0. An operand with an all-ones exponent
// field raises 5. Two singles compare with single_equal/less/greater; a single meeting a
// double is widened in the call, where the reader sees it: equal(widen(0.5f), 0.5).
bool equal(double a, double b);
bool less(double a, double b);
bool greater(double a, double b);
// A single passed here silently would skip widen, and a subnormal single would then be read
// as its tiny value instead of zero: such a call does not compile.
bool equal(float, float) = delete;
bool equal(float, double) = delete;
bool equal(double, float) = delete;
bool less(float, float) = delete;
bool less(float, double) = delete;
bool less(double, float) = delete;
bool greater(float, float) = delete;
bool greater(float, double) = delete;
bool greater(double, float) = delete;
inline bool single_equal(float a, float b);
bool single_less(float a, float b);
bool single_greater(float a, float b);

// Nearest integer, a tie going to the even one, worked on the magnitude so that it is
// symmetric: 2.5 -> 2, 3.5 -> 4, -2.5 -> -2, 0.75 -> 1, -0.5 -> 0. Outside the type's range
// (after rounding) raises 6: to_int_rounded(32767.5) raises 6, (-32768.5) -> -32768.
std::int16_t to_int_rounded(double value);
std::int16_t to_int_rounded(float value);
// to_long_rounded(32767.5) -> 32768; to_long_rounded(2147483648.0f) raises 6.
std::int32_t to_long_rounded(double value);
std::int32_t to_long_rounded(float value);

// n - d x (n / d truncated toward zero): magnitude |n| mod |d|, sign of n; d = 0 raises 11.
// (399, 200) -> 199, (-201, 200) -> -1, (7, -200) -> 7.
std::int32_t long_remainder(std::int32_t n, std::int32_t d);

namespace arithmetic_detail {
// single_equal with its checks, for every operand.
bool exact_single_equal(float a, float b);
}  // namespace arithmetic_detail

// Two singles that are each 0, -0 or normal (exponent field 1 to 254), as every count and
// flag of the passes is, meet none of the rules: the processor's comparison, where -0
// equals 0 as well. Any other pair (a subnormal or an all-ones field) takes the checks.
inline bool single_equal(float a, float b) {
  const auto plain = [](float value) {
    const std::uint32_t magnitude = std::bit_cast<std::uint32_t>(value) & 0x7FFFFFFFu;
    return magnitude == 0 || (magnitude >> 23) - 1 < 254;
  };
  if (plain(a) && plain(b)) [[likely]] return a == b;
  return arithmetic_detail::exact_single_equal(a, b);
}

}  // namespace plenta
