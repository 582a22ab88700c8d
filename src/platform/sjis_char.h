// The Shift_JIS character rule: which byte leads a double-byte character, and how many
// bytes the character at a position takes.
//
// One rule for every layer: the platform's names, keys and terminal use it, and so do
// the texts, the console and the files above it. It stands on the standard library alone.
//   is_lead_byte(0x8A) -> true, is_lead_byte(0xB1) -> false (one-byte katakana)
//   char_width_at("\x8A\xBF" "a", 0) -> 2, (.., 2) -> 1; char_width_at("a\x8A", 1) -> 1
#pragma once

#include <cstddef>
#include <string_view>

namespace plenta {

// A byte 0x81-0x9F or 0xE0-0xFC leads a double-byte character, whatever byte follows it.
constexpr bool is_lead_byte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// The bytes of the character that starts at `pos` (0-based, below text.size()): 2 for a
// lead byte with a byte after it, else 1 (a lead byte ending the text stands alone).
constexpr std::size_t char_width_at(std::string_view text, std::size_t pos) {
  return is_lead_byte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size() ? 2 : 1;
}

}  // namespace plenta
