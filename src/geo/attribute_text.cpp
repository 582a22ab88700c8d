// A data file's text as an attribute text.
#include "geo/attribute_text.h"

#include <optional>

#include "platform/encoding.h"

namespace plenta {

std::string attribute_text(std::string_view sjis) {
  bool ascii = true;
  for (const char byte : sjis) ascii = ascii && static_cast<unsigned char>(byte) < 0x80;
  if (ascii) return std::string(sjis);
  if (std::optional<std::string> utf8 = platform::sjis_to_utf8(sjis)) return *utf8;
  std::string text;
  for (const char byte : sjis) {
    if (static_cast<unsigned char>(byte) < 0x80) {
      text += byte;
    } else {
      text += "\xEF\xBF\xBD";  // U+FFFD: a byte that is no Shift_JIS character
    }
  }
  return text;
}

}  // namespace plenta
