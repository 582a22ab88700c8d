#include "conventions/numeric/decimal_scaling.h"

#include <array>
#include <bit>

#include "conventions/errors/raised_error.h"
#include "conventions/numeric/ieee.h"
#include "conventions/numeric/uint128.h"

namespace plenta {
namespace {

constexpr std::uint64_t kTopBit = 0x8000000000000000u;

// A binary number m x 2^(e - 64) with the top bit of m set: 1.0 is {2^63, 1}.
using Binary64 = ScalingConstant;

// 10^(2^j) and 10^-(2^j) for j = 0..8, each the nearest 64-bit mantissa. 10^1 to 10^16 are
// exact; e.g. 10^-1 = 0xCCCCCCCCCCCCCCCD x 2^(-3-64), rounded up from ...CCCC.CCC.
constexpr Binary64 kTenToPlus[9] = {
    {0xA000000000000000u, 4},   {0xC800000000000000u, 7},   {0x9C40000000000000u, 14},
    {0xBEBC200000000000u, 27},  {0x8E1BC9BF04000000u, 54},  {0x9DC5ADA82B70B59Eu, 107},
    {0xC2781F49FFCFA6D5u, 213}, {0x93BA47C980E98CE0u, 426}, {0xAA7EEBFB9DF9DE8Eu, 851},
};
constexpr Binary64 kTenToMinus[9] = {
    {0xCCCCCCCCCCCCCCCDu, -3},   {0xA3D70A3D70A3D70Au, -6},   {0xD1B71758E219652Cu, -13},
    {0xABCC77118461CEFDu, -26},  {0xE69594BEC44DE15Bu, -53},  {0xCFB11EAD453994BAu, -106},
    {0xA87FEA27A539E9A5u, -212}, {0xDDD0467C64BCE4A1u, -425}, {0xC0314325637A193Au, -850},
};

// 10^0 to 10^22: the powers of ten that are doubles.
constexpr double kExactPowersOfTen[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The largest M for which M x 10^K stays below 2^53, so that M and the product are exact.
constexpr auto kExactBelow = [] {
  std::array<std::uint64_t, 23> limits{};
  std::uint64_t power = 1;
  for (std::size_t k = 0; k < limits.size(); ++k) {
    limits[k] = power <= (std::uint64_t{1} << 53) ? ((std::uint64_t{1} << 53) - 1) / power : 0;
    if (power <= (std::uint64_t{1} << 53)) power *= 10;
  }
  return limits;
}();

// The exact 128-bit product, made to have its top bit set, its upper half rounded by the
// lower half (ties to even).
Binary64 multiply(Binary64 a, Binary64 b) {
  Uint128 product = static_cast<Uint128>(a.mantissa) * b.mantissa;
  int exponent = a.exponent + b.exponent;
  if ((product >> 127) == 0) {
    product <<= 1;
    exponent -= 1;
  }
  std::uint64_t upper = static_cast<std::uint64_t>(product >> 64);
  const std::uint64_t lower = static_cast<std::uint64_t>(product);
  if (lower > kTopBit || (lower == kTopBit && (upper & 1u) != 0)) {
    upper += 1;
    if (upper == 0) {
      upper = kTopBit;
      exponent += 1;
    }
  }
  return {upper, exponent};
}

}  // namespace

ScalingConstant scaling_constant(int j, bool negative) {
  return negative ? kTenToMinus[j] : kTenToPlus[j];
}

double decimal_to_double(std::uint64_t digits, int exponent, bool negative) {
  // Where M x 10^K is itself a double, the scaling returns it exactly: the working mantissa
  // ends at most some 18 units (of 2^-64 of it) from the exact one, whose 11 low bits are
  // 0, and the rounding by those 11 bits comes back to it. The processor gets the same
  // value in one exact multiplication: "12" -> 12, "12E3" -> 12000.
  const auto k = static_cast<std::size_t>(exponent);
  if (exponent >= 0 && exponent <= 22 && digits <= kExactBelow[k]) {
    const double value = static_cast<double>(digits) * kExactPowersOfTen[k];
    return negative && digits != 0 ? -value : value;
  }
  if (digits != 0) {
    while (digits < kDigitLimit) {
      digits *= 10;
      exponent -= 1;
    }
  }
  if (exponent > 400) raise_error(kOverflow);
  if (digits == 0) return 0.0;

  const unsigned magnitude = static_cast<unsigned>(exponent < 0 ? -exponent : exponent);
  if (magnitude >= 512) return 0.0;  // only below: 10^-512 is under the smallest double

  const int shifts = std::countl_zero(digits);
  Binary64 value{digits << shifts, 64 - shifts};
  const Binary64* table = exponent > 0 ? kTenToPlus : kTenToMinus;
  for (int j = 0; j < 9; ++j) {
    if ((magnitude >> j) & 1u) value = multiply(value, table[j]);
  }

  // The upper 53 bits, rounded by the 11 below them alone.
  std::uint64_t fraction = value.mantissa >> 11;
  const std::uint64_t dropped = value.mantissa & 0x7FFu;
  if (dropped > 0x400u || (dropped == 0x400u && (fraction & 1u) != 0)) {
    fraction += 1;
    if (fraction == (std::uint64_t{1} << 53)) {
      fraction = std::uint64_t{1} << 52;
      value.exponent += 1;
    }
  }
  const int biased = value.exponent + 1022;
  if (biased <= 0) return 0.0;
  if (biased >= Double::kMaxExponentField) raise_error(kOverflow);
  return Double::from_parts(negative, biased, fraction).value();
}

}  // namespace plenta
