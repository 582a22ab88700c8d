#include "conventions/numeric/format_single.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace plenta {

void format_single_detail::refuse_special() {
  throw std::logic_error(
      "format_single: an infinity or NaN has no text (the arithmetic raises 6 first)");
}

// The text is made in the room and moved into a text of 15 bytes, which a text holds
// without allocating, in two blocks of fixed size; the length then cuts it.
Text format_single(float value) {
  constexpr std::size_t kShortText = 15;
  char room[kSingleTextRoom];
  const std::size_t length = format_single_detail::format_into(room, value);
  Text text(kShortText, ' ');
  std::memcpy(text.data(), room, kShortText);
  text.resize(std::min(length, kShortText));  // the bound spares the path that would grow it
  return text;
}

}  // namespace plenta
