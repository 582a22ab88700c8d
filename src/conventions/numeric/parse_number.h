// parse_number: the number at the beginning of a text field, as a double.
#pragma once

#include <string_view>

#include "conventions/text/text.h"

namespace plenta {

// The value of the longest beginning of `text` that forms a number, as a double:
// " 12" -> 12, "1 2" -> 12, "12AB" -> 12, "" -> 0, "12E3" -> 12000, "&H10" -> 16.
// Raises 6 (overflow), 13 (a mark character that does not fit) or 2 (bad "&J"/"&K").
double parse_number(const Text& text);
// The same reading of the bytes of `text` (a field cut from a line without a copy).
double parse_number(std::string_view text);

}  // namespace plenta
