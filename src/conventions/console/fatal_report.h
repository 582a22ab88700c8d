// The texts of the fatal error report, written when no handler can take an error.
#pragma once

#include <cstdint>

#include "conventions/text/text.h"

namespace plenta {

// The error's message, in Shift_JIS: 53 -> "ファイルが見つかりません(ERR=53)"; a code
// with no message of its own -> "未定義のエラーが発生しました(ERR=??)", the same text
// for every such code.
Text fatal_error_text(std::uint16_t code);

// The report's second line for the error location segment:offset:
// 0x12AB0034 -> "line=[No line number]  module=PLENTA   at address 12AB:0034".
Text fatal_location_text(std::uint32_t location);

}  // namespace plenta
