// The last steps of reading a decimal number: the working number M x 10^K made binary with
// the 64-bit scaling table, then rounded to a double.
#pragma once

#include <cstdint>

namespace plenta {

// M stops taking digits once it reaches this limit (0x1999 followed by twelve zero digits,
// 1 844 505 522 384 928 768): below it M x 10 + 9 still fits in 64 bits.
inline constexpr std::uint64_t kDigitLimit = 0x1999000000000000u;

// One constant of the scaling table: mantissa x 2^(exponent - 64), the top bit of the
// mantissa set. scaling_constant(0, false) -> {0xA000000000000000, 4}, that is 10.
struct ScalingConstant {
  std::uint64_t mantissa;
  int exponent;
};

// 10^(2^j) (negative false) or 10^-(2^j) (negative true) for j = 0..8, each the nearest
// 64-bit mantissa; 10^1 to 10^16 are exact.
ScalingConstant scaling_constant(int j, bool negative);

// The double of sign x M x 10^K, M as collected (at most 20 digits, a dropped nonzero digit
// leaving the lowest bit set). Normalises M up to the digit limit, then
//   K above 400 raises 6 (whatever M: "0E500"), M = 0 gives +0,
//   K below -511 gives +0, a result of 2^1024 or more raises 6, one below 2^-1022 gives +0.
// decimal_to_double(12, 3, false) -> 12000; (9007199254740993, 0, false) -> 9007199254740992.
// Not correct rounding: each of the up to nine table products is rounded to 64 bits, then
// the 64 bits to 53 by their 11 low bits alone.
double decimal_to_double(std::uint64_t digits, int exponent, bool negative);

}  // namespace plenta
