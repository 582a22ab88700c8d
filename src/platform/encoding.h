// Conversion between the system's Shift_JIS (code page 932) texts and the host's UTF-8,
// used only at the two boundaries: the terminal and the names handed to the kernel.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plenta::platform {

// UTF-8 to Shift_JIS; nullopt when a character has no Shift_JIS form or the UTF-8 is bad.
std::optional<std::string> utf8_to_sjis(std::string_view utf8);

// Shift_JIS to UTF-8; nullopt when the bytes are not valid Shift_JIS.
std::optional<std::string> sjis_to_utf8(std::string_view sjis);

// For the system's own message literals, which are known to convert: aborts otherwise.
std::string utf8_to_sjis_strict(std::string_view utf8);

}  // namespace plenta::platform
