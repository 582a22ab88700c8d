#include "conventions/numeric/single_digits.h"

#include <array>

#include "conventions/numeric/uint128.h"

// A single is m x 2^e with m below 2^24. Its 16-digit significand is the whole number
// nearest to m x 10^s x 2^e with s = 16 - point, a tie going up:
//   e >= 0: a whole number; for point <= 16 it is exact, past that a division by 10^-s.
//   e < 0:  (m x 10^s + 2^(k-1)) >> k with k = -e, an exact shift of an exact product.
// m x 10^s fits 128 bits down to point -15 (s = 31), which holds every value of a drawing;
// smaller values hand over to the same computation in 256 bits.
// rounded_seven goes further for the binades of a drawing's numbers (single_digits.h):
// the point from one comparison, and the seven digits from one product, with no 16-digit
// value formed in between; the table of those binades is worked out here when compiled.

namespace plenta {
namespace {

using single_digits::QuickBinade;
using single_digits::kFirstQuickField;
using single_digits::kLastQuickField;

constexpr std::uint64_t kSixteenDigits = 10000000000000000u;  // 10^16
constexpr std::uint64_t kFifteenDigits = 1000000000000000u;   // 10^15

constexpr auto kPowersOfTen = [] {
  std::array<Uint128, 39> powers{};
  powers[0] = 1;
  for (std::size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 10u;
  return powers;
}();

// Just enough of a 256-bit unsigned integer for m x 10^s down to the smallest normal single
// (m x 10^54 < 2^204).
struct Uint256 {
  std::array<std::uint64_t, 4> word{};  // least significant first

  static Uint256 from(std::uint64_t low) {
    Uint256 value;
    value.word[0] = low;
    return value;
  }

  void multiply(std::uint64_t factor) {
    Uint128 carry = 0;
    for (std::uint64_t& w : word) {
      const Uint128 product = static_cast<Uint128>(w) * factor + carry;
      w = static_cast<std::uint64_t>(product);
      carry = product >> 64;
    }
  }

  friend Uint256 operator+(Uint256 a, const Uint256& b) {
    unsigned carry = 0;
    for (std::size_t i = 0; i < a.word.size(); ++i) {
      const Uint128 sum = static_cast<Uint128>(a.word[i]) + b.word[i] + carry;
      a.word[i] = static_cast<std::uint64_t>(sum);
      carry = static_cast<unsigned>(sum >> 64);
    }
    return a;
  }

  // 2^bit times a small factor.
  static Uint256 shifted(std::uint64_t factor, int bit) {
    Uint256 value;
    const std::size_t index = static_cast<std::size_t>(bit / 64);
    const int within = bit % 64;
    value.word[index] = factor << within;
    if (within != 0 && index + 1 < value.word.size()) value.word[index + 1] = factor >> (64 - within);
    return value;
  }

  // The low 64 bits of value >> bits (0 < bits < 192).
  std::uint64_t low_after_shift(int bits) const {
    const std::size_t index = static_cast<std::size_t>(bits / 64);
    const int within = bits % 64;
    if (within == 0) return word[index];
    return (word[index] >> within) | (word[index + 1] << (64 - within));
  }
};

// The operations the rounding below needs, for both widths.
Uint128 power_of_two_times(std::uint64_t factor, int bit, Uint128) {
  return static_cast<Uint128>(factor) << bit;
}
Uint256 power_of_two_times(std::uint64_t factor, int bit, const Uint256&) {
  return Uint256::shifted(factor, bit);
}
std::uint64_t low_after_shift(Uint128 value, int bits) {
  return static_cast<std::uint64_t>(value >> bits);
}
std::uint64_t low_after_shift(const Uint256& value, int bits) { return value.low_after_shift(bits); }

// scaled = m x 10^(16 - point), the value being scaled x 2^-k. `point` may be one short of
// the true one (the estimate from the binary exponent); then the scaled value has 17 digits.
template <typename Wide>
DecimalSignificand round_scaled(const Wide& scaled, int k, int point) {
  std::uint64_t digits;
  if (low_after_shift(scaled, k) >= kSixteenDigits) {
    // 17 digits: round scaled / 10, as the whole of it and not its rounded 17 digits.
    digits = low_after_shift(scaled + power_of_two_times(5, k, scaled), k) / 10;
    point += 1;
  } else {
    digits = low_after_shift(scaled + power_of_two_times(1, k - 1, scaled), k);
  }
  if (digits == kSixteenDigits) {  // 9999999999999999.5 -> 1000000000000000, point + 1
    digits = kFifteenDigits;
    point += 1;
  }
  return {digits, point};
}

// Whole numbers: m x 2^e for e >= 0, below 2^128.
DecimalSignificand whole_digits(std::uint64_t m, int e, int point) {
  const Uint128 whole = static_cast<Uint128>(m) << e;
  if (point < 39 && whole >= kPowersOfTen[static_cast<std::size_t>(point)]) point += 1;
  if (point <= 16) {
    return {static_cast<std::uint64_t>(whole) *
                static_cast<std::uint64_t>(kPowersOfTen[static_cast<std::size_t>(16 - point)]),
            point};
  }
  // Past 16 digits the divisor 10^(point - 16) is even: adding its half rounds a tie up.
  const Uint128 divisor = kPowersOfTen[static_cast<std::size_t>(point - 16)];
  std::uint64_t digits = static_cast<std::uint64_t>((whole + divisor / 2) / divisor);
  if (digits == kSixteenDigits) {
    digits = kFifteenDigits;
    point += 1;
  }
  return {digits, point};
}

// m x 2^e >= 10^p, both sides made whole numbers (exact in 128 bits over these binades).
constexpr bool reaches_power_of_ten(std::uint64_t m, int e, int p) {
  Uint128 left = m;
  Uint128 right = 1;
  if (e >= 0) left <<= e; else right <<= -e;
  if (p >= 0) right *= kPowersOfTen[static_cast<std::size_t>(p)];
  else left *= kPowersOfTen[static_cast<std::size_t>(-p)];
  return left >= right;
}

// Each binade's lowest point by counting up, its threshold by halving the range of m, both
// with the exact comparison above.
constexpr auto kQuickBinadeTable = [] {
  std::array<QuickBinade, kLastQuickField - kFirstQuickField + 1> binades{};
  for (int field = kFirstQuickField; field <= kLastQuickField; ++field) {
    QuickBinade& binade = binades[static_cast<std::size_t>(field - kFirstQuickField)];
    const int e = field - 150;
    // 0.d1d2... x 10^point: the point of a value is the least p with value < 10^p.
    int point = -20;
    while (reaches_power_of_ten(Single::kHiddenBit, e, point)) ++point;
    binade.low_point = point;
    std::uint32_t low = Single::kHiddenBit;  // the least m reaching 10^point, by halving
    std::uint32_t high = 2 * Single::kHiddenBit;
    while (low < high) {
      const std::uint32_t middle = low + (high - low) / 2;
      if (reaches_power_of_ten(middle, e, point)) high = middle; else low = middle + 1;
    }
    binade.threshold = low;
    binade.shift = e < 0 ? -e : 0;
    for (int higher = 0; higher < 2; ++higher) {
      const int s = 16 - (point + higher);
      if (s < 0) continue;  // only the highest binade, which holds no power of ten
      const Uint128 multiplier = kPowersOfTen[static_cast<std::size_t>(s)] << (e > 0 ? e : 0);
      if ((multiplier >> 64) != 0) throw "a multiplier does not fit 64 bits";
      binade.multiplier[higher] = static_cast<std::uint64_t>(multiplier);
    }
    const int k = binade.shift;
    binade.round = (k > 0 ? Uint128{1} << (k - 1) : Uint128{0}) + (Uint128{500000000} << k);
  }
  return binades;
}();

}  // namespace

DecimalSignificand sixteen_digits(Single magnitude) {
  const std::uint64_t m = magnitude.significand();
  const int e = magnitude.exponent();
  // 2^b <= value < 2^(b+1) gives floor(b x log10 2) + 1 <= point <= that + 1;
  // 1233 / 4096 is log10 2 closely enough for |b| < 1000.
  const int b = magnitude.exponent_field() - 127;
  const int point = ((b * 1233) >> 12) + 1;

  if (e >= 0) return whole_digits(m, e, point);
  const int k = -e;
  const int s = 16 - point;
  if (s <= 31) {
    return round_scaled(static_cast<Uint128>(m) * kPowersOfTen[static_cast<std::size_t>(s)], k, point);
  }
  Uint256 scaled = Uint256::from(m);
  for (int left = s; left > 0; left -= 19) {
    scaled.multiply(static_cast<std::uint64_t>(kPowersOfTen[static_cast<std::size_t>(left < 19 ? left : 19)]));
  }
  return round_scaled(scaled, k, point);
}

ShownDigits seven_digits(DecimalSignificand significand) {
  const std::uint64_t eight = significand.digits / 100000000u;  // d1 .. d8
  std::uint32_t digits = static_cast<std::uint32_t>((eight + 5) / 10);
  int point = significand.point;
  if (digits == 10000000u) {
    digits = 1000000u;
    point += 1;
  }
  // Trailing zeros, counted without a loop: the drawing's numbers have all counts alike.
  const int zeros = (digits % 10 == 0) + (digits % 100 == 0) + (digits % 1000 == 0) +
                    (digits % 10000 == 0) + (digits % 100000 == 0) + (digits % 1000000 == 0);
  return {digits, 7 - zeros, point};
}

namespace single_digits {

const std::array<QuickBinade, kLastQuickField - kFirstQuickField + 1> kQuickBinades = kQuickBinadeTable;

SevenDigits rounded_seven_in_two_steps(Single magnitude) {
  const ShownDigits shown = seven_digits(sixteen_digits(magnitude));
  return {shown.digits, shown.point};
}

}  // namespace single_digits

}  // namespace plenta
