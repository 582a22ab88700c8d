#include "conventions/numeric/number_text.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "conventions/errors/raised_error.h"
#include "conventions/numeric/decimal_scaling.h"

namespace plenta {
namespace {


// At most this many characters, counted from the first non-blank one, make up a number.
constexpr int kMaxNumberCharacters = 255;
// The exponent of a decimal number stops growing here: "1E99999" is "1E32767".
constexpr int kMaxExponent = 32767;

// Reads a text one character at a time, each normalised: a full-width form counts as the
// ASCII character it stands for, a small letter as the capital. The text ends at its last
// byte, at a NUL, at a lead byte without its second byte, at the first "," and after the
// 255th character of the number.
class NumberReader {
 public:
  static constexpr int kEnd = -1;
  // A double-byte character with no one-byte form: neither blank, digit, sign, point nor
  // letter, so it ends whatever it meets.
  static constexpr int kOtherWide = 0x100;

  explicit NumberReader(std::string_view text)
      : at_(reinterpret_cast<const unsigned char*>(text.data())), end_(at_ + text.size()) {
    // An empty view may have no storage at all: nothing to search then.
    if (const void* nul = text.empty() ? nullptr : std::memchr(at_, 0, text.size())) {
      end_ = static_cast<const unsigned char*>(nul);
    }
    decode();
  }

  int peek() const { return current_; }

  void advance() {
    at_ += width_;
    if (counting_) ++taken_;
    decode();
  }

  // Before a number: space, TAB and LF, not counted among its characters.
  void skip_leading_blanks() {
    while (current_ == ' ' || current_ == '\t' || current_ == '\n') advance();
    counting_ = true;
  }

  // Inside a number and before its mark: CR is a blank as well.
  void skip_blanks() {
    while (current_ == ' ' || current_ == '\t' || current_ == '\n' || current_ == '\r') advance();
  }

 private:
  void decode() {
    width_ = 0;
    if (taken_ >= kMaxNumberCharacters || at_ == end_) {
      current_ = kEnd;
      return;
    }
    const unsigned char lead = *at_;
    if (!is_lead_byte(lead)) {
      width_ = 1;
      current_ = (lead >= 'a' && lead <= 'z') ? lead - 'a' + 'A' : lead;
    } else if (end_ - at_ < 2) {
      current_ = kEnd;
      return;
    } else {
      width_ = 2;
      current_ = narrow(static_cast<unsigned>(lead << 8 | at_[1]));
    }
    if (current_ == ',') current_ = kEnd;
  }

  // The full-width characters that mean something in a number. Every other full-width form
  // of an ASCII character would end the number as its ASCII form does, so it can stay wide;
  // the full-width comma 0x8143 does not cut the text, as the one-byte comma does.
  static int narrow(unsigned code) {
    if (code >= 0x824F && code <= 0x8258) return static_cast<int>(code - 0x824F) + '0';
    if (code >= 0x8260 && code <= 0x8279) return static_cast<int>(code - 0x8260) + 'A';
    if (code >= 0x8281 && code <= 0x829A) return static_cast<int>(code - 0x8281) + 'A';
    switch (code) {
      case 0x8140: return ' ';
      case 0x8149: return '!';
      case 0x8194: return '#';
      case 0x8193: return '%';
      case 0x8195: return '&';
      case 0x817B: return '+';
      case 0x817C: return '-';
      case 0x8144: return '.';
      default: return kOtherWide;
    }
  }

  const unsigned char* at_;
  const unsigned char* end_;
  int current_ = kEnd;
  int width_ = 0;
  int taken_ = 0;
  bool counting_ = false;
};

int digit_value(int c, int radix) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  return value < radix ? value : -1;
}

bool is_sign(int c) { return c == '+' || c == '-'; }

// A mark character after the number: "#" and "!" change nothing; "%" asks for a whole
// number within 16 bits, "&" one within 32 bits, else error 13.
void check_mark(int mark, bool whole, double value) {
  if (mark == '%' && !(whole && value >= -32768.0 && value <= 32767.0)) raise_error(kTypeMismatch);
  if (mark == '&' && !(whole && value >= -2147483648.0 && value <= 2147483647.0)) {
    raise_error(kTypeMismatch);
  }
}

// The working number of a decimal text: digits M and decimal exponent K, value M x 10^K.
struct DecimalText {
  std::uint64_t digits = 0;
  int exponent = 0;
  bool negative = false;
  bool point = false;
  bool exponent_letter = false;
  bool exponent_digits = false;

  // The first 19 or 20 significant digits are kept; the others only count their places,
  // and a dropped digit other than 0 leaves the lowest bit set so that it still rounds up.
  void take_digit(int digit) {
    if (digits < kDigitLimit) {
      digits = digits * 10 + static_cast<std::uint64_t>(digit);
      if (point) exponent -= 1;
    } else {
      if (digit != 0) digits |= 1u;
      if (!point) exponent += 1;
    }
  }
};

// "  -  12" -> -12, "1.2.3" -> 1.2, "12E-3" -> 0.012, "12E" -> 0, "1.5+3" -> 1.5, "--5" -> 0.
double parse_decimal(NumberReader& in) {
  DecimalText number;
  in.skip_blanks();
  if (is_sign(in.peek())) {
    number.negative = in.peek() == '-';
    in.advance();
  }
  for (;; in.advance()) {
    in.skip_blanks();
    const int c = in.peek();
    if (c >= '0' && c <= '9') {
      number.take_digit(c - '0');
    } else if (c == '.' && !number.point) {
      number.point = true;
    } else {
      break;
    }
  }
  int exponent = 0;
  if (in.peek() == 'E' || in.peek() == 'D') {
    number.exponent_letter = true;
    in.advance();
    in.skip_blanks();
    bool exponent_negative = false;
    if (is_sign(in.peek())) {
      exponent_negative = in.peek() == '-';
      in.advance();
    }
    for (;; in.advance()) {
      in.skip_blanks();
      const int c = in.peek();
      if (c < '0' || c > '9') break;
      number.exponent_digits = true;
      exponent = exponent * 10 + (c - '0');
      if (exponent > kMaxExponent) exponent = kMaxExponent;
    }
    if (exponent_negative) exponent = -exponent;
  }
  number.exponent += exponent;

  // The mark is judged before any other outcome: "12E%" and "1E999%" raise 13. A number
  // with a point or an exponent is never whole; a whole one holds at most 255 digits and
  // cannot overflow, so its value is safe to take here.
  in.skip_blanks();
  const int mark = in.peek();
  if (mark == '%' || mark == '&') {
    const bool whole = !number.point && !number.exponent_letter;
    const double value =
        whole ? decimal_to_double(number.digits, number.exponent, number.negative) : 0.0;
    check_mark(mark, whole, value);
    return value;
  }
  if (number.exponent_letter && !number.exponent_digits) return 0.0;
  return decimal_to_double(number.digits, number.exponent, number.negative);
}

// "&J" and four hexadecimal digits: a JIS X 0208 code, two bytes of 0x21-0x7E each.
// "&J2422" -> 256 + 94 x 3 + 1 = 539.
double parse_jis_code(NumberReader& in) {
  int code = 0;
  for (int i = 0; i < 4; ++i, in.advance()) {
    const int digit = digit_value(in.peek(), 16);
    if (digit < 0) raise_error(kSyntaxError);
    code = code * 16 + digit;
  }
  const int first = code >> 8;
  const int second = code & 0xFF;
  if (first < 0x21 || first > 0x7E || second < 0x21 || second > 0x7E) raise_error(kSyntaxError);
  return 256 + 94 * (first - 0x21) + (second - 0x21);
}

// "&K" and four decimal digits: row 01-94 and cell 01-94. "&K0101" -> 256.
double parse_kuten_code(NumberReader& in) {
  int code = 0;
  for (int i = 0; i < 4; ++i, in.advance()) {
    const int digit = digit_value(in.peek(), 10);
    if (digit < 0) raise_error(kSyntaxError);
    code = code * 10 + digit;
  }
  const int row = code / 100;
  const int cell = code % 100;
  if (row < 1 || row > 94 || cell < 1 || cell > 94) raise_error(kSyntaxError);
  return 256 + 94 * (row - 1) + (cell - 1);
}

// After "&": "H" hexadecimal, "O" or anything else octal, "J" and "K" character codes.
// Without a minus sign a value below 65536 is a 16-bit integer unless an "&" mark follows:
// "&HFFFF" -> -1, "&HFFFF&" -> 65535, "&H10000" -> 65536, "&H-10" -> -16, "&H 10" -> 0.
double parse_radix_form(NumberReader& in) {
  int radix = 8;
  switch (in.peek()) {
    case 'J': in.advance(); return parse_jis_code(in);
    case 'K': in.advance(); return parse_kuten_code(in);
    case 'H': radix = 16; in.advance(); break;
    case 'O': in.advance(); break;
    default: break;  // "&17" is 15: the octal digits start right after the "&"
  }
  bool negative = false;
  if (is_sign(in.peek())) {
    negative = in.peek() == '-';
    in.advance();
  }
  std::uint64_t value = 0;
  bool any_digit = false;
  bool too_large = false;
  for (int digit; (digit = digit_value(in.peek(), radix)) >= 0; in.advance()) {
    any_digit = true;
    if (!too_large) value = value * static_cast<unsigned>(radix) + static_cast<unsigned>(digit);
    if (value > 0xFFFFFFFFu) too_large = true;
  }
  if (!any_digit || too_large) value = 0;  // "&8", "&HZZ", "&H100000000" -> 0

  in.skip_blanks();
  const int mark = in.peek();
  double result = static_cast<double>(value);
  if (negative) {
    if (value != 0) result = -result;
  } else if (value >= 32768 && value < 65536 && mark != '&') {
    result -= 65536.0;
  }
  check_mark(mark, true, result);
  return result;
}

// The fields of the data file: blanks, perhaps one sign, then at most 15 digits and blanks,
// nothing else. Such a field reads as its whole number exactly (below 2^53); anything else,
// or a field too long to escape the 255-character cut, declines to the full reading.
bool read_plain_field(std::string_view text, double& value) {
  if (text.size() > kMaxNumberCharacters) return false;
  std::uint64_t digits = 0;
  int count = 0;
  bool negative = false;
  bool signed_or_digit = false;
  for (const char c : text) {
    const unsigned digit = static_cast<unsigned char>(c) - unsigned{'0'};
    if (digit < 10) {
      digits = digits * 10 + digit;
      if (++count > 15) return false;
      signed_or_digit = true;
    } else if ((c == '-' || c == '+') && !signed_or_digit) {
      negative = c == '-';
      signed_or_digit = true;
    } else if (c != ' ') {
      return false;
    }
  }
  value = static_cast<double>(digits);
  if (negative && digits != 0) value = -value;
  return true;
}

}  // namespace

double parse_number(std::string_view text) {
  if (double value; read_plain_field(text, value)) return value;
  NumberReader in(text);
  in.skip_leading_blanks();
  if (in.peek() == '&') {
    in.advance();
    return parse_radix_form(in);
  }
  return parse_decimal(in);
}

double parse_number(const Text& text) { return parse_number(std::string_view(text)); }

}  // namespace plenta
