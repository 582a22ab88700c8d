// The digits format_single shows of a single: the exact value rounded half up to a 16-digit
// decimal significand, then that significand rounded half up to at most seven digits.
#pragma once

#include <array>
#include <cstdint>

#include "conventions/numeric/ieee.h"
#include "conventions/numeric/uint128.h"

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
// value = digits x 10^(point - 7), digits 10^6 .. 10^7 - 1.
// 0.1f -> {1000000, 0}; 799.99994f -> {7999999, 3}; 99999997952.0f -> {1000000, 12}.
struct SevenDigits {
  std::uint32_t digits;
  int point;
};
inline SevenDigits rounded_seven(Single magnitude);

// The same seven digits as four pairs, for the text: d1d2, d3d4, d5d6 and d7 with a 0
// after it (0 .. 99 each). The quick binades give every pair straight from the 16 digits,
// each from one or two divisions by a power of ten that do not wait for one another.
// 0.1f -> {10, 0, 0, 0, 0}; 799.99994f -> {79, 99, 99, 90, 3}.
struct SevenDigitPairs {
  std::uint32_t pair[4];
  int point;
};
inline SevenDigitPairs rounded_seven_pairs(Single magnitude);

namespace single_digits {

// From field 114 (2^-13, point -3) to field 179 (2^52 to 2^53, below 10^16), which hold
// every coordinate of a drawing, the 16 digits are m x 10^(16 - point) x 2^e with
// 10^(16 - point), times 2^e when e > 0, below 2^64: one product of at most 88 bits. A
// binade holds at most one power of ten, so its point is the point of its lowest value or
// one more, told by one comparison of m.
constexpr int kFirstQuickField = 114;
constexpr int kLastQuickField = 179;

// With higher = (m >= threshold) the point is low_point + higher, and
//   digits = ((m x multiplier[higher] + round) >> shift) / 10^9
// are the seven digits before their carry. The 16 digits are the whole number nearest to
// m x multiplier / 2^shift, a tie going up: the 2^(shift - 1) in round. The seven are
// those 16 and 5 x 10^8, over 10^9: the 5 x 10^8 x 2^shift in round, so that an eighth
// digit 5 to 9 adds one and nothing after it counts. A carry of the 16 digits to 10^16
// gives 10^7, the same carry as the seventh digit's.
struct QuickBinade {
  Uint128 round;
  std::uint64_t multiplier[2];  // 10^(16 - point) x 2^max(e, 0), for the two points
  std::uint32_t threshold;      // the least m whose value reaches 10^low_point; 2^24 if none
  int low_point;
  int shift;                    // -e when e < 0, else 0
};

// One binade for each field from kFirstQuickField on, worked out when compiled.
extern const std::array<QuickBinade, kLastQuickField - kFirstQuickField + 1> kQuickBinades;

// rounded_seven outside those binades: the two steps one after the other.
SevenDigits rounded_seven_in_two_steps(Single magnitude);

}  // namespace single_digits

namespace single_digits {

// The pairs of d1..d7 (1000000 .. 9999999).
inline SevenDigitPairs pairs_of(std::uint32_t digits, int point) {
  const std::uint32_t d1_to_d6 = digits / 10;
  const std::uint32_t d1_to_d4 = digits / 1000;
  const std::uint32_t d1_to_d2 = digits / 100000;
  return {{d1_to_d2, d1_to_d4 - d1_to_d2 * 100, d1_to_d6 - d1_to_d4 * 100, (digits - d1_to_d6 * 10) * 10}, point};
}

}  // namespace single_digits

// Inline: it is most of what format_single does for a coordinate.
inline SevenDigitPairs rounded_seven_pairs(Single magnitude) {
  using namespace single_digits;
  const int field = magnitude.exponent_field();
  if (field < kFirstQuickField || field > kLastQuickField) [[unlikely]] {
    const SevenDigits seven = rounded_seven_in_two_steps(magnitude);
    return pairs_of(seven.digits, seven.point);
  }
  const QuickBinade& binade = kQuickBinades[static_cast<std::size_t>(field - kFirstQuickField)];
  const std::uint32_t m = magnitude.significand();
  const bool higher = m >= binade.threshold;
  // Both multipliers are read with the threshold and one is chosen by a mask: no read
  // waits for the comparison, and no branch on it (which half of a binade a number lies
  // in varies from number to number).
  const std::uint64_t low_multiplier = binade.multiplier[0];
  const std::uint64_t high_multiplier = binade.multiplier[1];
  const std::uint64_t multiplier =
      low_multiplier ^ ((low_multiplier ^ high_multiplier) & (std::uint64_t{0} - higher));
  const Uint128 scaled = static_cast<Uint128>(m) * multiplier + binade.round;
  // The 16 digits and 5 x 10^8: d1..d7 are the quotient by 10^9, d1..d6 that by 10^10,
  // and so on; a whole number's quotient by 10^a and then 10^b is its quotient by 10^(a+b).
  const auto sixteen = static_cast<std::uint64_t>(scaled >> binade.shift);
  const auto d1_to_d7 = static_cast<std::uint32_t>(sixteen / 1000000000u);
  const auto d1_to_d6 = static_cast<std::uint32_t>(sixteen / 10000000000u);
  const auto d1_to_d4 = static_cast<std::uint32_t>(sixteen / 1000000000000u);
  const auto d1_to_d2 = static_cast<std::uint32_t>(sixteen / 100000000000000u);
  const int point = binade.low_point + higher;
  if (d1_to_d7 == 10000000u) return {{10, 0, 0, 0}, point + 1};  // 9999999.5 and up: one place higher
  return {{d1_to_d2, d1_to_d4 - d1_to_d2 * 100, d1_to_d6 - d1_to_d4 * 100, (d1_to_d7 - d1_to_d6 * 10) * 10}, point};
}

inline SevenDigits rounded_seven(Single magnitude) {
  const SevenDigitPairs pairs = rounded_seven_pairs(magnitude);
  return {pairs.pair[0] * 100000 + pairs.pair[1] * 1000 + pairs.pair[2] * 10 + pairs.pair[3] / 10, pairs.point};
}

}  // namespace plenta
