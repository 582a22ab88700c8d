// format_integer: the text of an integer item on the console.
#pragma once

#include <cstdint>

#include "conventions/text/text.h"

namespace plenta {

// The sign position, the digits, one blank: 62 -> " 62 ", 0 -> " 0 ", -32768 -> "-32768 ".
Text format_integer(std::int16_t value);

}  // namespace plenta
