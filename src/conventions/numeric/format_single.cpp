#include "conventions/numeric/number_text.h"

#include <cassert>
#include <cstring>

#include "conventions/numeric/ieee.h"
#include "conventions/numeric/single_digits.h"

// Digits first, then layout: single_digits gives seven digits d1..d7, of which n are shown,
// and the position of the point (value = 0.d1...dn x 10^point); this file lays them out.
//   point 3, "1234567"  -> " 123.4567"        point 0, "5"   -> " .5"
//   point -6, "1"       -> " .0000001"        point 8, "1"   -> " 1E+07"
//   point -1, "1234567" -> " 1.234567E-02"    point 4, "12"  -> " 1200"
// The pieces are copied in blocks of seven or eight bytes, and the end of the text is then
// set by its length: no byte loop whose count varies from number to number.

namespace plenta {
namespace {

// Fixed notation holds values whose last digit stands at most seven places after the point
// and that have at most seven digits before it; everything else takes the exponent form.
constexpr bool uses_fixed_form(const ShownDigits& shown) {
  return shown.point - shown.count >= -7 && shown.point <= 7;
}

// The longest text is 13 bytes ("-1.234567E-38"); 15 fit a short string without allocation.
constexpr std::size_t kTextRoom = 15;

// "00" "01" ... "99": two digits at a time.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

void write_pair(char* out, unsigned pair) { std::memcpy(out, kDigitPairs + 2 * pair, 2); }

// d1..d7 of 1000000 .. 9999999.
void write_seven(char* out, std::uint32_t digits) {
  out[0] = static_cast<char>('0' + digits / 1000000);
  const unsigned rest = digits % 1000000;
  write_pair(out + 1, rest / 10000);
  write_pair(out + 3, rest / 100 % 100);
  write_pair(out + 5, rest % 100);
}

}  // namespace

Text format_single(float value) {
  const Single single(value);
  if (single.is_zero()) return " 0";  // 0, -0 and every subnormal pattern
  // Every operation raises 6 rather than make an infinity or a NaN.
  assert(!single.is_special());

  const ShownDigits shown =
      seven_digits(sixteen_digits(Single::from_bits(single.bits() & ~Single::kSignMask)));
  const int point = shown.point;
  const int count = shown.count;
  char digits[16];
  write_seven(digits, shown.digits);
  std::memcpy(digits + 7, "000000000", 9);

  // Written straight into the result's own small buffer: 15 bytes hold the longest text
  // (13) and every block copy below stays inside them.
  Text result(kTextRoom, ' ');
  char* const text = result.data();
  text[0] = single.sign() ? '-' : ' ';
  char* out = text + 1;
  if (uses_fixed_form(shown)) {
    if (point <= 0) {  // ".", then -point zeros (at most 6), then the digits
      std::memcpy(out, ".0000000", 8);
      out += 1 - point;
      std::memcpy(out, digits, 7);
      out += count;
    } else if (point < count) {  // the first point digits, ".", the others
      std::memcpy(out, digits, 8);
      out[point] = '.';
      std::memcpy(out + point + 1, digits + point, 7);
      out += count + 1;
    } else {  // whole: d1..d7 already end in the zeros that fill up to the point
      std::memcpy(out, digits, 8);
      out += point;
    }
  } else {
    out[0] = digits[0];
    out[1] = '.';
    std::memcpy(out + 2, digits + 1, 8);
    out += count > 1 ? count + 1 : 1;
    const int exponent = point - 1;  // "E-38" to "E+38"
    out[0] = 'E';
    out[1] = exponent < 0 ? '-' : '+';
    write_pair(out + 2, static_cast<unsigned>(exponent < 0 ? -exponent : exponent));
    out += 4;
  }
  result.resize(static_cast<std::size_t>(out - text));
  return result;
}

}  // namespace plenta
