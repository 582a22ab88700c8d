// The page's Shift_JIS texts decoded by the browser: its decoder of the encoding
// standard's "shift_jis" (the code page 932 that the host's iconv has), in place of the
// host's iconv, whose WebAssembly C library knows only plain Shift_JIS. The geographic
// record reading and the page's attributes reach it as the host's conversion.
#include <emscripten/emscripten.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/encoding.h"

// The UTF-8 of `size` Shift_JIS bytes written at `out` (room for `room` bytes); its
// length, or -1 when the bytes are no Shift_JIS text.
EM_JS(int, browser_sjis_to_utf8, (const char* bytes, std::size_t size, char* out, std::size_t room), {
  let text;
  try {
    text = new TextDecoder("shift_jis", { fatal: true }).decode(HEAPU8.subarray(bytes, bytes + size));
  } catch (e) {
    return -1;
  }
  const written = new TextEncoder().encodeInto(text, HEAPU8.subarray(out, out + room));
  return written.read === text.length ? written.written : -1;
});

namespace plenta::platform {

std::optional<std::string> sjis_to_utf8(std::string_view sjis) {
  if (sjis.empty()) return std::string();
  // A character of one or two bytes takes at most three in UTF-8.
  std::string utf8(sjis.size() * 3, '\0');
  const int length = browser_sjis_to_utf8(sjis.data(), sjis.size(), utf8.data(), utf8.size());
  if (length < 0) return std::nullopt;
  utf8.resize(static_cast<std::size_t>(length));
  return utf8;
}

}  // namespace plenta::platform
