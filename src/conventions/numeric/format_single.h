// format_single: a single written as the system's number text.
#pragma once

#include <cstddef>
#include <span>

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

// format_single written at the start of `room`, its length returned; the bytes after the
// text are scratch. Nothing is allocated: for a caller that puts the text into a buffer of
// its own.   char room[kSingleTextRoom]; format_single(0.1f, room) -> 3, room holds " .1".
std::size_t format_single(float value, std::span<char, kSingleTextRoom> room);

}  // namespace plenta
