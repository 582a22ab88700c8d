// Text: the system's byte string (Shift_JIS bytes with a known length) and its nine operations.
//
// A text holds 0 to 32767 bytes, any byte value included. Lengths and positions count
// bytes and positions are 1-based. Only upper_case, trim_left and trim_right know
// double-byte characters; the other operations work on bytes alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/sjis_char.h"

namespace plenta {

using Text = std::string;

inline constexpr int kMaxTextLength = 32767;

// text_length("漢a") -> 3 (the kanji takes two bytes).
int text_length(const Text& s);

// Same length and the same byte everywhere: "Y" differs from "y", "M" from "M ".
bool text_equal(const Text& a, const Text& b);

// a followed by b; error 5 when the result would exceed 32767 bytes.
Text concat(const Text& a, const Text& b);

// The first n bytes: left_text("ABC", 0) -> "", ("ABC", 4) -> "ABC"; n < 0 raises 5.
Text left_text(const Text& s, int n);

// At most n bytes from position start: ("ABC", 2, 2) -> "BC", ("ABC", 3, 5) -> "C",
// ("ABC", 4, 1) -> ""; n < 0 or start < 1 raises 5 (n is tested first).
Text mid_text(const Text& s, int start, int n);

// Position of the first occurrence of p in s, by bytes, or 0:
// ("4934.MBY", ".MBY") -> 5, ("ABC", "") -> 1, ("", "") -> 0.
int find_text(const Text& s, const Text& p);

// a-z and the full-width small letters 0x8281-0x829A become capitals; every other
// character, one-byte katakana and kanji included, stays. A trailing lone lead byte stays.
Text upper_case(const Text& s);

// Without leading (trailing) blanks 0x20 and full-width blanks 0x81 0x40:
// trim_left("  ab  ") -> "ab  ", trim_right("  ab  ") -> "  ab".
Text trim_left(const Text& s);
Text trim_right(const Text& s);

}  // namespace plenta
