// The text of an integer item on the console: sign position, digits, one blank.
#include "conventions/console/format_integer.h"

namespace plenta {

// format_integer(62)     -> " 62 "
// format_integer(0)      -> " 0 "
// format_integer(-32768) -> "-32768 "   (the magnitude is taken in 32 bits)
Text format_integer(std::int16_t value) {
  std::int32_t magnitude = value < 0 ? -static_cast<std::int32_t>(value) : value;
  char digits[5];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  Text text(1, value < 0 ? '-' : ' ');
  while (count > 0) text.push_back(digits[--count]);
  text.push_back(' ');
  return text;
}

}  // namespace plenta
