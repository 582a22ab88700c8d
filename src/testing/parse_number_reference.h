// The oracle of parse_number for its tests: a plain second reading of the same rules that
// shares no code with the real one. It first turns the text into its list of normalised
// characters (cut at NUL, ",", 255 characters), drops the blanks of a decimal number all at
// once, takes the mantissa as a digit string, and does the binary scaling with a table it
// derives itself from exact big integers and with products built from 32-bit halves.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace plenta::reference {

// A value, or the error code parse_number raises instead.
struct ParseOutcome {
  double value = 0;
  int error = 0;
  friend bool operator==(const ParseOutcome&, const ParseOutcome&) = default;
};

class ParseNumberReference {
 public:
  ParseNumberReference() { build_table(); }

  ParseOutcome parse(const std::string& text) const {
    std::vector<int> chars = normalised(text);
    std::size_t first = 0;
    while (first < chars.size() && (chars[first] == ' ' || chars[first] == '\t' || chars[first] == '\n')) {
      ++first;
    }
    std::vector<int> number;
    for (std::size_t i = first; i < chars.size() && number.size() < 255 && chars[i] != ','; ++i) {
      number.push_back(chars[i]);
    }
    if (!number.empty() && number[0] == '&') return radix_form(number);
    return decimal(number);
  }

  // The scaling table as this oracle derives it: {mantissa, exponent} of 10^(2^j) for
  // j = 0..8 (`negative` false) or of 10^-(2^j), value mantissa x 2^(exponent - 64).
  std::pair<std::uint64_t, int> table(bool negative, int j) const {
    return negative ? minus_[static_cast<std::size_t>(j)] : plus_[static_cast<std::size_t>(j)];
  }

  // Steps from the working number on: M x 10^K with its sign, or error 6.
  ParseOutcome scale(std::uint64_t m, int k, bool negative) const {
    constexpr std::uint64_t kLimit = 0x1999000000000000u;
    if (m != 0) {
      while (m < kLimit) {
        m *= 10;
        k -= 1;
      }
    }
    if (k > 400) return {0, 6};
    if (m == 0) return {0, 0};
    const int magnitude = k < 0 ? -k : k;
    if (magnitude > 511) return {0, 0};
    int e = 64;
    while ((m >> 63) == 0) {
      m <<= 1;
      e -= 1;
    }
    for (int j = 0; j < 9; ++j) {
      if (((magnitude >> j) & 1) == 0) continue;
      const auto [cm, ce] = table(k < 0, j);
      // 128-bit product from four 32-bit partial products.
      const std::uint64_t a1 = m >> 32, a0 = m & 0xFFFFFFFFu, b1 = cm >> 32, b0 = cm & 0xFFFFFFFFu;
      const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
      const std::uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
      std::uint64_t high = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
      std::uint64_t low = (middle << 32) | (p00 & 0xFFFFFFFFu);
      e += ce;
      if ((high >> 63) == 0) {
        high = (high << 1) | (low >> 63);
        low <<= 1;
        e -= 1;
      }
      const std::uint64_t half = std::uint64_t{1} << 63;
      if (low > half || (low == half && (high & 1) != 0)) {
        if (high == ~std::uint64_t{0}) {
          high = half;
          e += 1;
        } else {
          high += 1;
        }
      }
      m = high;
    }
    std::uint64_t kept = m >> 11;
    const std::uint64_t rest = m & 2047;
    if (rest > 1024 || (rest == 1024 && (kept & 1) != 0)) kept += 1;
    if (kept == (std::uint64_t{1} << 53)) {
      kept >>= 1;
      e += 1;
    }
    const int biased = e + 1022;
    if (biased <= 0) return {0, 0};
    if (biased >= 2047) return {0, 6};
    const std::uint64_t bits = (negative ? std::uint64_t{1} << 63 : 0) |
                               (static_cast<std::uint64_t>(biased) << 52) |
                               (kept & ((std::uint64_t{1} << 52) - 1));
    return {std::bit_cast<double>(bits), 0};
  }

 private:
  static constexpr int kWide = 0x100;  // a double-byte character with no one-byte form

  static std::vector<int> normalised(const std::string& text) {
    static const std::map<int, int> wide = {
        {0x8140, ' '}, {0x8149, '!'}, {0x8194, '#'}, {0x8193, '%'}, {0x8195, '&'},
        {0x817B, '+'}, {0x817C, '-'}, {0x8144, '.'},
    };
    std::vector<int> chars;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const int byte = static_cast<unsigned char>(text[i]);
      if (byte == 0) break;
      const bool lead = (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
      if (!lead) {
        chars.push_back(byte >= 'a' && byte <= 'z' ? byte - 32 : byte);
        continue;
      }
      if (i + 1 == text.size() || text[i + 1] == '\0') break;
      const int code = byte * 256 + static_cast<unsigned char>(text[++i]);
      int c = kWide;
      if (code >= 0x824F && code <= 0x8258) c = '0' + (code - 0x824F);
      if (code >= 0x8260 && code <= 0x8279) c = 'A' + (code - 0x8260);
      if (code >= 0x8281 && code <= 0x829A) c = 'A' + (code - 0x8281);
      if (auto it = wide.find(code); it != wide.end()) c = it->second;
      chars.push_back(c);
    }
    return chars;
  }

  static bool is_digit(int c) { return c >= '0' && c <= '9'; }

  static ParseOutcome mark_check(int mark, bool whole, double value) {
    if (mark == '%' && (!whole || value < -32768 || value > 32767)) return {0, 13};
    if (mark == '&' && (!whole || value < -2147483648.0 || value > 2147483647.0)) return {0, 13};
    return {value, 0};
  }

  ParseOutcome decimal(const std::vector<int>& number) const {
    std::vector<int> c;  // the blanks of a decimal number count for nothing anywhere
    for (int ch : number) {
      if (ch != ' ' && ch != '\t' && ch != '\n' && ch != '\r') c.push_back(ch);
    }
    c.push_back(-1);
    std::size_t i = 0;
    bool negative = false;
    if (c[i] == '+' || c[i] == '-') negative = c[i++] == '-';
    std::string digits;
    std::size_t before_point = std::string::npos;
    for (; is_digit(c[i]) || (c[i] == '.' && before_point == std::string::npos); ++i) {
      if (c[i] == '.') {
        before_point = digits.size();
      } else {
        digits += static_cast<char>(c[i]);
      }
    }
    const bool point = before_point != std::string::npos;
    if (!point) before_point = digits.size();
    bool letter = false;
    bool exponent_digits = false;
    long exponent = 0;
    if (c[i] == 'E' || c[i] == 'D') {
      letter = true;
      ++i;
      bool exponent_negative = false;
      if (c[i] == '+' || c[i] == '-') exponent_negative = c[i++] == '-';
      for (; is_digit(c[i]); ++i) {
        exponent_digits = true;
        exponent = std::min(exponent * 10 + (c[i] - '0'), 32767L);
      }
      if (exponent_negative) exponent = -exponent;
    }
    const int mark = c[i];

    // M takes the significant digits while it is below the limit; the rest only count.
    const std::size_t significant_from = digits.find_first_not_of('0');
    const std::string significant =
        significant_from == std::string::npos ? "" : digits.substr(significant_from);
    std::uint64_t m = 0;
    std::size_t taken = 0;
    while (taken < significant.size() && m < 0x1999000000000000u) {
      m = m * 10 + static_cast<std::uint64_t>(significant[taken++] - '0');
    }
    if (significant.find_first_not_of('0', taken) != std::string::npos) m |= 1;
    const int k = static_cast<int>(before_point) - static_cast<int>(digits.size()) +
                  static_cast<int>(significant.size() - taken) + static_cast<int>(exponent);

    if (mark == '%' || mark == '&') {
      const bool whole = !point && !letter;
      return whole ? mark_check(mark, true, scale(m, k, negative).value) : ParseOutcome{0, 13};
    }
    if (letter && !exponent_digits) return {0, 0};
    return scale(m, k, negative);
  }

  static ParseOutcome radix_form(const std::vector<int>& number) {
    std::vector<int> c(number.begin() + 1, number.end());
    c.insert(c.end(), 5, -1);  // the end, repeated past the four digits of "&J" and "&K"
    std::size_t i = 0;
    if (c[0] == 'J' || c[0] == 'K') {
      const bool jis = c[0] == 'J';
      int d[4];
      for (int n = 0; n < 4; ++n) {
        const int ch = c[static_cast<std::size_t>(n) + 1];
        if (is_digit(ch)) {
          d[n] = ch - '0';
        } else if (jis && ch >= 'A' && ch <= 'F') {
          d[n] = ch - 'A' + 10;
        } else {
          return {0, 2};
        }
      }
      const int base = jis ? 16 : 10;
      const int hi = d[0] * base + d[1];
      const int lo = d[2] * base + d[3];
      const int least = jis ? 0x21 : 1;
      const int most = jis ? 0x7E : 94;
      if (hi < least || hi > most || lo < least || lo > most) return {0, 2};
      return {256.0 + 94 * (hi - least) + (lo - least), 0};
    }
    int radix = 8;
    if (c[0] == 'H') {
      radix = 16;
      i = 1;
    } else if (c[0] == 'O') {
      i = 1;
    }
    bool negative = false;
    if (c[i] == '+' || c[i] == '-') negative = c[i++] == '-';
    std::string digits;
    auto value_of = [radix](int ch) {
      if (is_digit(ch) && ch - '0' < radix) return ch - '0';
      if (radix == 16 && ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
      return -1;
    };
    for (; value_of(c[i]) >= 0; ++i) digits += static_cast<char>(c[i]);
    while (c[i] == ' ' || c[i] == '\t' || c[i] == '\n' || c[i] == '\r') ++i;
    const int mark = c[i];

    // Leading zeros cannot make a value too large; beyond 32 bits it is 0.
    const std::size_t from = digits.find_first_not_of('0');
    const std::string significant = from == std::string::npos ? "" : digits.substr(from);
    const std::size_t bits_per_digit = radix == 16 ? 4 : 3;
    double value = 0;
    if (significant.size() * bits_per_digit <= 33) {
      const unsigned long long collected = std::stoull(significant.empty() ? "0" : significant, nullptr, radix);
      if (collected <= 0xFFFFFFFFull) value = static_cast<double>(collected);
    }
    if (negative) {
      value = value == 0 ? 0 : -value;
    } else if (value >= 32768 && value <= 65535 && mark != '&') {
      value -= 65536;
    }
    return mark_check(mark, true, value);
  }

  // Base 2^32 big integers, least significant first, for the table.
  using Big = std::vector<std::uint32_t>;

  static Big times10(const Big& a) {
    Big r;
    std::uint64_t carry = 0;
    for (std::uint32_t w : a) {
      const std::uint64_t x = std::uint64_t{w} * 10 + carry;
      r.push_back(static_cast<std::uint32_t>(x));
      carry = x >> 32;
    }
    if (carry != 0) r.push_back(static_cast<std::uint32_t>(carry));
    return r;
  }

  static int bit_length(const Big& a) {
    int bits = static_cast<int>(a.size() - 1) * 32;
    for (std::uint32_t top = a.back(); top != 0; top >>= 1) ++bits;
    return bits;
  }

  static bool bit(const Big& a, int n) {
    if (n < 0) return false;
    return ((a[static_cast<std::size_t>(n / 32)] >> (n % 32)) & 1u) != 0;
  }

  static bool less(const Big& a, const Big& b) {  // same length assumed after padding
    for (std::size_t i = a.size(); i-- > 0;) {
      if (a[i] != b[i]) return a[i] < b[i];
    }
    return false;
  }

  // The nearest 64-bit mantissa of a value given by its first bits (a generator of the
  // binary digits from the top) and whether any later bit is set.
  static std::pair<std::uint64_t, int> round_to_64(const std::vector<bool>& first_bits, int exponent) {
    std::uint64_t m = 0;
    for (int i = 0; i < 64; ++i) m = (m << 1) | (first_bits[static_cast<std::size_t>(i)] ? 1u : 0u);
    const bool half = first_bits[64];
    bool beyond = false;
    for (std::size_t i = 65; i < first_bits.size(); ++i) beyond = beyond || first_bits[i];
    if (half && (beyond || (m & 1) != 0)) {
      if (m == ~std::uint64_t{0}) return {std::uint64_t{1} << 63, exponent + 1};
      m += 1;
    }
    return {m, exponent};
  }

  void build_table() {
    Big power{1};
    int exponent10 = 0;
    for (int j = 0; j < 9; ++j) {
      while (exponent10 < (1 << j)) {
        power = times10(power);
        ++exponent10;
      }
      // 10^n itself: its bits from the top; 2^(e-1) <= 10^n < 2^e.
      const int length = bit_length(power);
      std::vector<bool> bits;
      for (int n = length - 1; n >= length - 1 - 200; --n) bits.push_back(bit(power, n));
      plus_.push_back(round_to_64(bits, length));

      // 10^-n by long division of 1 by 10^n, one binary digit at a time.
      Big remainder(power.size() + 1, 0);
      Big divisor = power;
      divisor.push_back(0);
      remainder[0] = 1;
      std::vector<bool> quotient_bits;
      int first_one = 0;
      for (int n = 1; quotient_bits.size() < 200; ++n) {
        // remainder *= 2
        std::uint32_t carry = 0;
        for (std::uint32_t& w : remainder) {
          const std::uint32_t next = w >> 31;
          w = (w << 1) | carry;
          carry = next;
        }
        const bool one = !less(remainder, divisor);
        if (one) {
          std::int64_t borrow = 0;
          for (std::size_t i = 0; i < remainder.size(); ++i) {
            std::int64_t x = std::int64_t{remainder[i]} - divisor[i] - borrow;
            borrow = x < 0 ? 1 : 0;
            if (x < 0) x += std::int64_t{1} << 32;
            remainder[i] = static_cast<std::uint32_t>(x);
          }
        }
        if (quotient_bits.empty() && !one) continue;
        if (quotient_bits.empty()) first_one = n;  // 10^-n = 0.000..1.. with the 1 at 2^-n
        quotient_bits.push_back(one);
      }
      minus_.push_back(round_to_64(quotient_bits, 1 - first_one));
    }
  }

  std::vector<std::pair<std::uint64_t, int>> plus_;
  std::vector<std::pair<std::uint64_t, int>> minus_;
};

}  // namespace plenta::reference
