#include "conventions/numeric/arithmetic.h"

#include <cmath>

#include "conventions/errors/raised_error.h"
#include "conventions/numeric/ieee.h"

// The processor's binary32 and binary64 operations round to nearest with ties to even, each
// result to its own type (no contraction, no wider intermediates: see the build flags). What
// they do not do is the system's own rules, added here around them:
//   - operands: a pattern with exponent field 0 is zero (subnormals read as +0);
//   - results: an exact magnitude below the smallest normal is +0, -0 becomes +0;
//   - an infinity or NaN result is the overflow error 6, never a value.

namespace plenta {
namespace {

constexpr float kSmallestNormalSingle = 0x1p-126f;
constexpr double kSmallestNormalDouble = 0x1p-1022;

float single_operand(float value) { return Single(value).is_zero() ? 0.0f : value; }
double double_operand(double value) { return Double(value).is_zero() ? 0.0 : value; }

// A rounded single result whose exact value is known to be below 2^-126 exactly when the
// rounded one is (true of sums, whose exact values below 2^-126 are representable).
float single_result(float rounded) {
  if (Single(rounded).is_special()) raise_error(kOverflow);
  if (std::fabs(rounded) < kSmallestNormalSingle) return 0.0f;
  return rounded;
}

double double_result(double rounded) {
  if (Double(rounded).is_special()) raise_error(kOverflow);
  if (std::fabs(rounded) < kSmallestNormalDouble) return 0.0;
  return rounded;
}

// Sums: when the exponent fields differ by more than `gap` the larger operand is the result
// as it stands; otherwise the processor's sum is exact wherever it lands below the normal
// range, so its size alone tells whether to flush.
float single_sum(float a, float b) {
  const int fa = Single(a).exponent_field();
  const int fb = Single(b).exponent_field();
  if (fa - fb > 24) return single_result(a);
  if (fb - fa > 24) return single_result(b);
  return single_result(a + b);
}

double double_sum(double a, double b) {
  const int fa = Double(a).exponent_field();
  const int fb = Double(b).exponent_field();
  if (fa - fb > 53) return double_result(a);
  if (fb - fa > 53) return double_result(b);
  return double_result(a + b);
}

// Whether the exact product (quotient) of two nonzero doubles lies below 2^-1022 when the
// rounded one came out at exactly 2^-1022. Scaled up by 2^512 the operation leaves the
// subnormal range: its rounded result is below 2^-510 or, when it is 2^-510 itself, the
// error of that rounding is exact and shows from which side the exact value came.
bool exact_product_below_normal(double a, double b) {
  const double scaled = std::fabs(a) * 0x1p512;
  const double rounded = scaled * std::fabs(b);
  if (rounded != 0x1p-510) return rounded < 0x1p-510;
  return std::fma(scaled, std::fabs(b), -rounded) < 0.0;
}

bool exact_quotient_below_normal(double a, double b) {
  const double scaled = std::fabs(a) * 0x1p512;
  const double rounded = scaled / std::fabs(b);
  if (rounded != 0x1p-510) return rounded < 0x1p-510;
  return std::fma(-rounded, std::fabs(b), scaled) < 0.0;
}

void check_comparable(double a, double b) {
  if (Double(a).is_special() || Double(b).is_special()) raise_error(kIllegalArgument);
}

void check_comparable(float a, float b) {
  if (Single(a).is_special() || Single(b).is_special()) raise_error(kIllegalArgument);
}

// Nearest whole number of |value|, a tie to the even one (exact: floor and the difference
// of a double and its floor are exact).
double rounded_magnitude(double value) {
  const double magnitude = std::fabs(value);
  const double whole = std::floor(magnitude);
  const double fraction = magnitude - whole;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) return whole + 1.0;
  return whole;
}

// The rounded value if it lies in -limit-1 .. limit, else error 6.
double rounded_within(double value, double limit) {
  if (Double(value).is_special()) raise_error(kOverflow);
  if (Double(value).is_zero()) return 0.0;
  const double magnitude = rounded_magnitude(value);
  if (value < 0.0) {
    if (magnitude > limit + 1.0) raise_error(kOverflow);
    return -magnitude;
  }
  if (magnitude > limit) raise_error(kOverflow);
  return magnitude;
}

}  // namespace

double widen(float value) { return static_cast<double>(single_operand(value)); }

float add(float a, float b) { return single_sum(single_operand(a), single_operand(b)); }
double add(double a, double b) { return double_sum(double_operand(a), double_operand(b)); }
double add(float a, double b) { return add(widen(a), b); }
double add(double a, float b) { return add(a, widen(b)); }

float subtract(float a, float b) { return single_sum(single_operand(a), -single_operand(b)); }
double subtract(double a, double b) { return double_sum(double_operand(a), -double_operand(b)); }
double subtract(float a, double b) { return subtract(widen(a), b); }
double subtract(double a, float b) { return subtract(a, widen(b)); }

float multiply(float a, float b) {
  // Two 24-bit significands give at most 48 bits: the double product is the exact one,
  // so the flush test and the one rounding to single both see the exact value.
  const double exact = static_cast<double>(single_operand(a)) * static_cast<double>(single_operand(b));
  if (std::isnan(exact)) raise_error(kOverflow);
  if (std::fabs(exact) < static_cast<double>(kSmallestNormalSingle)) return 0.0f;
  return single_result(static_cast<float>(exact));
}

double multiply(double a, double b) {
  a = double_operand(a);
  b = double_operand(b);
  const double rounded = a * b;
  if (std::fabs(rounded) == kSmallestNormalDouble && exact_product_below_normal(a, b)) return 0.0;
  return double_result(rounded);
}

double multiply(float a, double b) { return multiply(widen(a), b); }
double multiply(double a, float b) { return multiply(a, widen(b)); }

float divide(float a, float b) {
  b = single_operand(b);
  if (b == 0.0f) raise_error(kDivisionByZero);
  a = single_operand(a);
  const float rounded = a / b;
  // A quotient of two 24-bit significands is a power of two or differs from every power of
  // two by more than 2^-25 of it, so the double quotient is below 2^-126 exactly when the
  // exact one is.
  if (std::fabs(rounded) <= kSmallestNormalSingle &&
      std::fabs(static_cast<double>(a) / static_cast<double>(b)) <
          static_cast<double>(kSmallestNormalSingle)) {
    return 0.0f;
  }
  return single_result(rounded);
}

double divide(double a, double b) {
  b = double_operand(b);
  if (b == 0.0) raise_error(kDivisionByZero);
  a = double_operand(a);
  const double rounded = a / b;
  if (std::fabs(rounded) == kSmallestNormalDouble && exact_quotient_below_normal(a, b)) return 0.0;
  return double_result(rounded);
}

double divide(float a, double b) { return divide(widen(a), b); }
double divide(double a, float b) { return divide(a, widen(b)); }

float store_single(double value) {
  value = double_operand(value);
  if (Double(value).is_special()) raise_error(kOverflow);
  if (std::fabs(value) < static_cast<double>(kSmallestNormalSingle)) return 0.0f;
  const float stored = static_cast<float>(value);
  if (Single(stored).is_special()) raise_error(kOverflow);
  return stored;
}

bool equal(double a, double b) {
  check_comparable(a, b);
  return double_operand(a) == double_operand(b);
}

bool less(double a, double b) {
  check_comparable(a, b);
  return double_operand(a) < double_operand(b);
}

bool greater(double a, double b) {
  check_comparable(a, b);
  return double_operand(a) > double_operand(b);
}

bool arithmetic_detail::exact_single_equal(float a, float b) {
  check_comparable(a, b);
  return single_operand(a) == single_operand(b);
}

bool single_less(float a, float b) {
  check_comparable(a, b);
  return single_operand(a) < single_operand(b);
}

bool single_greater(float a, float b) {
  check_comparable(a, b);
  return single_operand(a) > single_operand(b);
}

std::int16_t to_int_rounded(double value) {
  return static_cast<std::int16_t>(rounded_within(double_operand(value), 32767.0));
}

std::int16_t to_int_rounded(float value) { return to_int_rounded(widen(value)); }

std::int32_t to_long_rounded(double value) {
  return static_cast<std::int32_t>(rounded_within(double_operand(value), 2147483647.0));
}

std::int32_t to_long_rounded(float value) { return to_long_rounded(widen(value)); }

std::int32_t long_remainder(std::int32_t n, std::int32_t d) {
  if (d == 0) raise_error(kDivisionByZero);
  // In 64 bits so that -2147483648 by -1 is the remainder 0 and not a trap.
  return static_cast<std::int32_t>(static_cast<std::int64_t>(n) % static_cast<std::int64_t>(d));
}

}  // namespace plenta
