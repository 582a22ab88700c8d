// append_position: where the drawing's entities begin in a header template held as
// bytes, the place the file layer's open_append finds in the template's copy: at the
// first 0x1A among the template's last 128 bytes (which the first entity byte then
// replaces), else after its last byte.
//   append_position("...  0\r\n")              -> the size
//   append_position("...  0\r\n\x1A")          -> the offset of the 0x1A
//   a 0x1A 200 bytes from the end             -> the size: the mark stays in the drawing
#pragma once

#include <cstddef>
#include <string_view>

namespace plenta {

// open_append looks for the end-of-text mark among no more than the file's last bytes.
inline constexpr std::size_t kEndOfTextSearch = 128;

inline std::size_t append_position(std::string_view bytes) {
  const std::size_t from = bytes.size() > kEndOfTextSearch ? bytes.size() - kEndOfTextSearch : 0;
  const std::size_t mark = bytes.find('\x1A', from);
  return mark == std::string_view::npos ? bytes.size() : mark;
}

}  // namespace plenta
