// parse_number: the number at the beginning of a text field, as a double.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "conventions/text/text.h"

namespace plenta {

// The value of the longest beginning of `text` that forms a number, as a double:
// " 12" -> 12, "1 2" -> 12, "12AB" -> 12, "" -> 0, "12E3" -> 12000, "&H10" -> 16.
// Raises 6 (overflow), 13 (a mark character that does not fit) or 2 (bad "&J"/"&K").
double parse_number(const Text& text);
// The same reading of the bytes of `text` (a field cut from a line without a copy).
double parse_number(std::string_view text);

// The five bytes at `field` when they are blanks (any number, perhaps none) followed by
// ASCII digits only: true, and `value` is what parse_number gives them, a whole number
// from 0 to 99999 ("     " -> 0, "  857" -> 857, "06235" -> 6235). Any other five bytes
// ("1 2  ", " -12 ", "  8.5"): false, and parse_number reads them. The coordinate fields
// of the data file have this shape; their ten readings per line take no call and no test
// that depends on the digits. Every byte is looked at in the same few word operations:
inline bool read_blank_padded_digits(const char* field, double& value) {
  constexpr std::uint64_t kFive = 0xFFFFFFFFFFu;  // the field's bytes, the first one lowest
  constexpr std::uint64_t kHigh = 0x8080808080u & kFive;
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7Fu & kFive;
  constexpr std::uint64_t kZeros = 0x3030303030u & kFive;  // "00000"
  constexpr std::uint64_t kNibbles = 0xF0F0F0F0F0u & kFive;
  // Four bytes and one, joined in a register (a word put together in memory from two
  // stores would wait for both).
  std::uint32_t first_four;
  std::memcpy(&first_four, field, 4);
  const std::uint64_t bytes = first_four | std::uint64_t{static_cast<unsigned char>(field[4])} << 32;
  // A blank is a byte whose xor with 0x20 is 0: the high bit of its lane stays clear in
  // (low 7 bits + 0x7F) | byte, and no lane carries into the next.
  const std::uint64_t other = bytes ^ (0x2020202020u & kFive);
  const std::uint64_t blanks = ~(((other & kLow7) + kLow7) | other) & kHigh;
  // Each blank made a "0" (0x20 + 0x10): leading zeros, as leading blanks are nothing.
  const std::uint64_t digits = bytes + (blanks >> 3);
  // Every lane 0x30 .. 0x39: its high nibble 3, and still 3 after adding 6. A lane that
  // carries out of itself has high nibble F and fails the first test already.
  const bool all_digits = (digits & kNibbles) == kZeros && ((digits + 0x0606060606u) & kNibbles) == kZeros;
  // The blanks come first: their lanes, filled with ones, are the low lanes of the word.
  const std::uint64_t blank_lanes = (blanks >> 7) * 0xFF;
  const bool blanks_lead = (blank_lanes & (blank_lanes + 1)) == 0;
  if (!(all_digits && blanks_lead)) return false;
  // The five digits as the last five of eight (three leading zeros), then pairs, fours
  // and the eight-digit number, each step one product of the lanes.
  std::uint64_t lanes = (digits - kZeros) << 24;
  lanes = lanes * 10 + (lanes >> 8);
  lanes = ((lanes & 0x000000FF000000FFu) * (100 + (1000000ull << 32)) +
           ((lanes >> 16) & 0x000000FF000000FFu) * (1 + (10000ull << 32))) >>
          32;
  value = static_cast<double>(static_cast<std::uint32_t>(lanes));
  return true;
}

}  // namespace plenta
