// The oracle of format_single for its tests and check programs: a slow, plain computation
// that shares nothing with the real one. The exact decimal expansion of the single comes
// from big-integer arithmetic (m x 2^e, or m x 5^k with the point k digits from the right),
// and both roundings and the layout are done on that string of digits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plenta::reference {

class SingleFormatReference {
 public:
  SingleFormatReference() {
    // Base 10^9 limbs, least significant first. 2^104 and 5^149 are the largest needed.
    Limbs power{1};
    for (int e = 0; e <= 104; ++e) {
      twos_.push_back(power);
      power = times(power, 2);
    }
    power = Limbs{1};
    for (int k = 0; k <= 149; ++k) {
      fives_.push_back(power);
      power = times(power, 5);
    }
  }

  // The 16-digit significand of a nonzero finite single: the exact magnitude rounded half
  // up to 16 digits, as a digit string (16 digits, trailing zeros kept) and the point.
  struct Significand {
    std::string digits;
    int point;
  };
  Significand sixteen_digits(std::uint32_t bits) const {
    const int field = static_cast<int>((bits >> 23) & 0xFF);
    const std::uint32_t m = (bits & 0x7FFFFF) | 0x800000;
    const int e = field - 150;

    // value = 0.digits x 10^point
    Significand s;
    if (e >= 0) {
      s.digits = decimal(times(twos_[static_cast<std::size_t>(e)], m));
      s.point = static_cast<int>(s.digits.size());
    } else {
      s.digits = decimal(times(fives_[static_cast<std::size_t>(-e)], m));
      s.point = static_cast<int>(s.digits.size()) + e;  // m x 5^k / 10^k
    }
    round_half_up(s.digits, s.point, 16);
    s.digits.resize(16, '0');
    return s;
  }

  // The text for the bit pattern of a finite single (exponent field 0 to 254).
  std::string format(std::uint32_t bits) const {
    const int field = static_cast<int>((bits >> 23) & 0xFF);
    if (field == 0) return " 0";
    const std::string sign = (bits >> 31) != 0 ? "-" : " ";

    Significand s = sixteen_digits(bits);
    std::string& digits = s.digits;
    int& point = s.point;
    strip_trailing_zeros(digits);
    round_half_up(digits, point, 7);
    strip_trailing_zeros(digits);

    const int n = static_cast<int>(digits.size());
    const int last = point - n;
    std::string text;
    if (last >= -7 && point <= 7) {
      if (point <= 0) {
        text.assign(1, '.').append(static_cast<std::size_t>(-point), '0').append(digits);
      } else if (point < n) {
        text.assign(digits, 0, static_cast<std::size_t>(point)).append(1, '.');
        text.append(digits, static_cast<std::size_t>(point));
      } else {
        text.assign(digits).append(static_cast<std::size_t>(point - n), '0');
      }
    } else {
      text.assign(1, digits[0]);
      if (n > 1) text.append(1, '.').append(digits, 1);
      const int exponent = point - 1;
      const int magnitude = exponent < 0 ? -exponent : exponent;
      text += exponent < 0 ? "E-" : "E+";
      text += static_cast<char>('0' + magnitude / 10);
      text += static_cast<char>('0' + magnitude % 10);
    }
    return text.insert(0, sign);
  }

 private:
  using Limbs = std::vector<std::uint32_t>;
  static constexpr std::uint32_t kBase = 1000000000;

  static Limbs times(const Limbs& a, std::uint32_t factor) {
    Limbs product;
    std::uint64_t carry = 0;
    for (std::uint32_t limb : a) {
      const std::uint64_t x = static_cast<std::uint64_t>(limb) * factor + carry;
      product.push_back(static_cast<std::uint32_t>(x % kBase));
      carry = x / kBase;
    }
    while (carry != 0) {
      product.push_back(static_cast<std::uint32_t>(carry % kBase));
      carry /= kBase;
    }
    return product;
  }

  static std::string decimal(const Limbs& a) {
    std::string text = std::to_string(a.back());
    for (std::size_t i = a.size() - 1; i-- > 0;) {
      const std::string limb = std::to_string(a[i]);
      text += std::string(9 - limb.size(), '0') + limb;
    }
    return text;
  }

  // Keep `count` digits; the first dropped digit 5 to 9 adds one to the last kept digit.
  static void round_half_up(std::string& digits, int& point, std::size_t count) {
    if (digits.size() <= count) return;
    const bool up = digits[count] >= '5';
    digits.resize(count);
    if (!up) return;
    for (std::size_t i = count; i-- > 0;) {
      if (digits[i] != '9') {
        ++digits[i];
        return;
      }
      digits[i] = '0';
    }
    digits.assign(count, '0');  // carried out of the first digit: 1 and zeros
    digits[0] = '1';
    point += 1;
  }

  static void strip_trailing_zeros(std::string& digits) {
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  }

  std::vector<Limbs> twos_;
  std::vector<Limbs> fives_;
};

}  // namespace plenta::reference
