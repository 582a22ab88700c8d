// Single and Double: bit views of the two floating-point types, the one place where a
// value becomes its IEEE 754 pattern (sign, exponent field, fraction) and back.
#pragma once

#include <bit>
#include <cstdint>

namespace plenta {

// binary32: 1 sign bit, 8-bit exponent field biased by 127, 23-bit fraction.
// Single::from_bits(0x3F800000).value() -> 1.0f; Single(-0.0f).bits() -> 0x80000000.
class Single {
 public:
  static constexpr int kFractionBits = 23;
  static constexpr int kMaxExponentField = 0xFF;
  static constexpr std::uint32_t kSignMask = 0x80000000u;
  static constexpr std::uint32_t kFractionMask = 0x007FFFFFu;
  static constexpr std::uint32_t kHiddenBit = 0x00800000u;

  constexpr explicit Single(float value) : bits_(std::bit_cast<std::uint32_t>(value)) {}
  static constexpr Single from_bits(std::uint32_t bits) {
    return Single(std::bit_cast<float>(bits));
  }

  constexpr std::uint32_t bits() const { return bits_; }
  constexpr float value() const { return std::bit_cast<float>(bits_); }
  constexpr bool sign() const { return (bits_ & kSignMask) != 0; }
  constexpr int exponent_field() const { return static_cast<int>((bits_ >> kFractionBits) & 0xFFu); }

  // Every pattern whose exponent field is 0 counts as zero, subnormal patterns included.
  constexpr bool is_zero() const { return exponent_field() == 0; }
  // An all-ones exponent field: a pattern no operation of the system produces.
  constexpr bool is_special() const { return exponent_field() == kMaxExponentField; }

  // For a nonzero value: value = significand() x 2^exponent(), significand 2^23..2^24-1.
  // 1.0f -> 0x800000 x 2^-23.
  constexpr std::uint32_t significand() const { return (bits_ & kFractionMask) | kHiddenBit; }
  constexpr int exponent() const { return exponent_field() - 127 - kFractionBits; }

 private:
  std::uint32_t bits_;
};

// binary64: 1 sign bit, 11-bit exponent field biased by 1023, 52-bit fraction.
class Double {
 public:
  static constexpr int kFractionBits = 52;
  static constexpr int kMaxExponentField = 0x7FF;
  static constexpr std::uint64_t kSignMask = 0x8000000000000000u;
  static constexpr std::uint64_t kFractionMask = 0x000FFFFFFFFFFFFFu;
  static constexpr std::uint64_t kHiddenBit = 0x0010000000000000u;

  constexpr explicit Double(double value) : bits_(std::bit_cast<std::uint64_t>(value)) {}
  static constexpr Double from_bits(std::uint64_t bits) {
    return Double(std::bit_cast<double>(bits));
  }
  // The double sign x fraction x 2^(exponent_field - 1075), fraction holding the hidden bit.
  static constexpr Double from_parts(bool negative, int exponent_field, std::uint64_t fraction) {
    return from_bits((negative ? kSignMask : 0u) |
                     (static_cast<std::uint64_t>(exponent_field) << kFractionBits) |
                     (fraction & kFractionMask));
  }

  constexpr std::uint64_t bits() const { return bits_; }
  constexpr double value() const { return std::bit_cast<double>(bits_); }
  constexpr bool sign() const { return (bits_ & kSignMask) != 0; }
  constexpr int exponent_field() const { return static_cast<int>((bits_ >> kFractionBits) & 0x7FFu); }

  constexpr bool is_zero() const { return exponent_field() == 0; }
  constexpr bool is_special() const { return exponent_field() == kMaxExponentField; }

  constexpr std::uint64_t significand() const { return (bits_ & kFractionMask) | kHiddenBit; }
  constexpr int exponent() const { return exponent_field() - 1023 - kFractionBits; }

 private:
  std::uint64_t bits_;
};

}  // namespace plenta
