#include "conventions/numeric/ieee.h"
#include "conventions/numeric/number_text.h"
#include "conventions/numeric/single_digits.h"

// Digits first, then layout: single_digits gives at most seven digits d1..dn and the
// position of the point (value = 0.d1...dn x 10^point); this file only lays them out.
//   point 3, "1234567"  -> " 123.4567"        point 0, "5"   -> " .5"
//   point -6, "1"       -> " .0000001"        point 8, "1"   -> " 1E+07"
//   point -1, "1234567" -> " 1.234567E-02"    point 4, "12"  -> " 1200"

namespace plenta {
namespace {

// Fixed notation holds values whose last digit stands at most seven places after the point
// and that have at most seven digits before it; everything else takes the exponent form.
constexpr bool uses_fixed_form(const ShownDigits& shown) {
  return shown.point - shown.count >= -7 && shown.point <= 7;
}

// The longest text: "-1.234567E-38".
constexpr int kLongestText = 13;

}  // namespace

Text format_single(float value) {
  const Single single(value);
  if (single.is_zero()) return " 0";  // 0, -0 and every subnormal pattern

  char text[kLongestText + 3];
  int length = 0;
  text[length++] = single.sign() ? '-' : ' ';

  const ShownDigits shown = seven_digits(sixteen_digits(Single::from_bits(single.bits() & ~Single::kSignMask)));
  char digits[8];
  std::uint32_t rest = shown.digits;
  for (int i = shown.count - 1; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  }

  if (uses_fixed_form(shown)) {
    if (shown.point <= 0) {
      text[length++] = '.';
      for (int i = shown.point; i < 0; ++i) text[length++] = '0';
      for (int i = 0; i < shown.count; ++i) text[length++] = digits[i];
    } else if (shown.point < shown.count) {
      for (int i = 0; i < shown.point; ++i) text[length++] = digits[i];
      text[length++] = '.';
      for (int i = shown.point; i < shown.count; ++i) text[length++] = digits[i];
    } else {
      for (int i = 0; i < shown.count; ++i) text[length++] = digits[i];
      for (int i = shown.count; i < shown.point; ++i) text[length++] = '0';
    }
  } else {
    text[length++] = digits[0];
    if (shown.count > 1) {
      text[length++] = '.';
      for (int i = 1; i < shown.count; ++i) text[length++] = digits[i];
    }
    const int exponent = shown.point - 1;
    const int magnitude = exponent < 0 ? -exponent : exponent;
    text[length++] = 'E';
    text[length++] = exponent < 0 ? '-' : '+';
    text[length++] = static_cast<char>('0' + magnitude / 10);
    text[length++] = static_cast<char>('0' + magnitude % 10);
  }
  return Text(text, static_cast<std::size_t>(length));
}

}  // namespace plenta
