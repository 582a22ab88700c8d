// format_single: a single written as the system's number text.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "conventions/numeric/ieee.h"
#include "conventions/numeric/single_digits.h"
#include "conventions/text/text.h"

namespace plenta {

// The sign position and at most seven significant digits:
// format_single(0.1f) -> " .1", (-3.5f) -> "-3.5", (1e7f) -> " 1E+07", (0.0f) -> " 0".
// The value is finite (the arithmetic raises 6 instead of making an infinity); a subnormal
// pattern counts as 0. An infinity or NaN is a caller's fault and throws std::logic_error,
// in every build, never a text.
Text format_single(float value);

// Room for format_single's text (13 bytes at most) and the scratch of its block writes.
inline constexpr std::size_t kSingleTextRoom = 24;
inline constexpr std::size_t kSingleTextMax = 13;  // "-1.234567E-38"

// format_single written at the start of `room`, its length returned; the bytes after the
// text are scratch. Nothing is allocated: for a caller that puts the text into a buffer of
// its own.   char room[kSingleTextRoom]; format_single(0.1f, room) -> 3, room holds " .1".
inline std::size_t format_single(float value, std::span<char, kSingleTextRoom> room);

namespace format_single_detail {

// Digits first, then layout: rounded_seven_pairs gives seven digits d1..d7 (as four pairs)
// with their trailing zeros and the position of the point (value = 0.d1...d7 x 10^point);
// this file shows the first n of them, n counting up to the last digit that is not 0.
//   point 3, "1234567"  -> " 123.4567"        point 0, "5000000" -> " .5"
//   point -6, "1000000" -> " .0000001"        point 8, "1000000" -> " 1E+07"
//   point -1, "1234567" -> " 1.234567E-02"    point 4, "1200000" -> " 1200"
// The seven digits are held as the eight characters of one 64-bit word, d1 in its lowest
// byte and a "0" after d7: the count comes from the word's highest byte that is not "0", and the
// pieces of the text are shifts of the word stored eight bytes at a time, the end of the
// text being set by its length. No byte loop and no branch whose way varies from number
// to number of a drawing.

// The word's bytes go to memory lowest first: d1 leads the text.
static_assert(std::endian::native == std::endian::little, "digit words are stored lowest byte first");

inline constexpr std::uint64_t kZeroDigits = 0x3030303030303030u;  // "00000000"

// Fixed notation holds values whose last digit stands at most seven places after the point
// and that have at most seven digits before it; everything else takes the exponent form.
constexpr bool uses_fixed_form(int point, int count) { return point - count >= -7 && point <= 7; }

// "00" to "99", the first digit in the lower byte.
inline constexpr auto kDigitPairs = [] {
  std::array<std::uint16_t, 100> pairs{};
  for (int n = 0; n < 100; ++n) {
    pairs[static_cast<std::size_t>(n)] = static_cast<std::uint16_t>(('0' + n / 10) | ('0' + n % 10) << 8);
  }
  return pairs;
}();

// The text of d1..d7 and a "0" after them, d1 lowest: four pairs from the table.
// {12, 34, 56, 70} -> "12345670".
inline std::uint64_t digit_text(const SevenDigitPairs& seven) {
  return std::uint64_t{kDigitPairs[seven.pair[0]]} | std::uint64_t{kDigitPairs[seven.pair[1]]} << 16 |
         std::uint64_t{kDigitPairs[seven.pair[2]]} << 32 | std::uint64_t{kDigitPairs[seven.pair[3]]} << 48;
}

inline void store(char* to, std::uint64_t bytes) { std::memcpy(to, &bytes, sizeof bytes); }

// An infinity or a NaN has no text of the system: a fault of the caller, not of the data.
[[noreturn, gnu::cold, gnu::noinline]] void refuse_special();

// The text at `text`, kSingleTextRoom bytes of room; its length. Both forms of
// format_single take it whole, without a call, and so does a caller that writes the two
// numbers of a vertex: the two texts are then worked out side by side.
inline __attribute__((always_inline)) std::size_t format_into(char* const text, float value) {
  const Single single(value);
  if (single.is_zero()) {  // 0, -0 and every subnormal pattern
    text[0] = ' ';
    text[1] = '0';
    return 2;
  }
  // Every operation raises 6 rather than make an infinity or a NaN, so none reaches here
  // from the passes; a caller that breaks the contract is stopped in every build.
  if (single.is_special()) [[unlikely]] refuse_special();

  const SevenDigitPairs seven = rounded_seven_pairs(Single::from_bits(single.bits() & ~Single::kSignMask));
  const std::uint64_t digits = digit_text(seven);
  // The digits' values, a 0 above d7: the count comes from the highest that is not 0.
  // d1 is never 0: the lowest bit set below it changes no count and spares a test for 0.
  const std::uint64_t bytes = digits ^ kZeroDigits;
  const int count = 8 - (std::countl_zero(bytes | 1u) >> 3);
  const int point = seven.point;
  text[0] = single.sign() ? '-' : ' ';

  if (uses_fixed_form(point, count)) {
    // The whole part is the first `whole` digits (zeros past d7 reach a point at 7); after
    // the point stand -point zeros and the digits from d(whole + 1) up to dn: at most 7.
    const int whole = point > 0 ? point : 0;
    const int zeros = point < 0 ? -point : 0;
    const std::uint64_t fraction = (digits >> (8 * whole)) << (8 * zeros) |
                                   (kZeroDigits & ((std::uint64_t{1} << (8 * zeros)) - 1));
    store(text + 1, digits);
    text[1 + whole] = '.';
    store(text + 2 + whole, fraction);
    const int after = count - point;
    const int length = 1 + whole + (after > 0 ? 1 + after : 0);
    return static_cast<std::size_t>(length);
  }

  // d1, then "." and d2..dn when n is above 1, then "E", the sign, two digits: "E-38" to "E+38".
  text[1] = static_cast<char>(digits);
  text[2] = '.';
  store(text + 3, digits >> 8);
  char* const out = text + (count > 1 ? count + 2 : 2);
  const int exponent = point - 1;
  const int magnitude = exponent < 0 ? -exponent : exponent;
  out[0] = 'E';
  out[1] = exponent < 0 ? '-' : '+';
  out[2] = static_cast<char>('0' + magnitude / 10);
  out[3] = static_cast<char>('0' + magnitude % 10);
  return static_cast<std::size_t>(out + 4 - text);
}

}  // namespace format_single_detail

inline std::size_t format_single(float value, std::span<char, kSingleTextRoom> room) {
  return format_single_detail::format_into(room.data(), value);
}

}  // namespace plenta
