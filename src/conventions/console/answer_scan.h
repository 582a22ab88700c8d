// scan_answer: the value that a question's answer gives, or none when it must be asked again.
#pragma once

#include <optional>

#include "conventions/text/text.h"

namespace plenta {

// Leading blanks (space, TAB, LF, full-width space) are skipped. A value in double
// quotes runs to the closing quote, or to the end when there is none, blanks and commas
// included; only blanks may follow a closing quote. Otherwise the value runs to a comma
// or the end, without its trailing spaces and full-width spaces (a trailing TAB stays),
// and a comma is not allowed. Double-byte characters are taken whole: the full-width
// comma and quote are ordinary characters. The bytes are returned unchanged.
//
//   scan_answer("  4934.MBY  ")      -> "4934.MBY"
//   scan_answer("\"a,b  ")           -> "a,b  "
//   scan_answer("\"a\" x")           -> nullopt (ask again)
//   scan_answer("4934.MBY,X")        -> nullopt (ask again)
//   scan_answer("   ")               -> ""
std::optional<Text> scan_answer(const Text& answer);

}  // namespace plenta
