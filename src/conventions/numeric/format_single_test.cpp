#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "conventions/numeric/format_single_reference.h"
#include "conventions/numeric/ieee.h"
#include "conventions/numeric/number_text.h"
#include "conventions/numeric/single_digits.h"

namespace plenta {
namespace {

// The sanitizer build runs unoptimised: it checks fewer values, never none.
#if defined(__SANITIZE_ADDRESS__) || !defined(__OPTIMIZE__)
constexpr std::uint32_t kSampleDivisor = 16;
#else
constexpr std::uint32_t kSampleDivisor = 1;
#endif

struct Case {
  std::uint32_t bits;
  std::string_view text;
};

void expect_texts(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    SCOPED_TRACE(testing::Message() << std::hex << c->bits);
    EXPECT_EQ(format_single(Single::from_bits(c->bits).value()), c->text);
  }
}

TEST(FormatSingle, WorkedExamples) {
  const Case cases[] = {
      {0x00000000, " 0"},
      {0x80000000, " 0"},
      {0x00000001, " 0"},  // smallest subnormal
      {0x3F800000, " 1"},
      {0xBF800000, "-1"},
      {0x3F000000, " .5"},
      {0x3DCCCCCD, " .1"},
      {0x3EAAAAAB, " .3333333"},
      {0x3F2AAAAB, " .6666667"},
      {0x3F7FFFFF, " .9999999"},  // largest below 1
      {0x42F6E9D5, " 123.4567"},
      {0x43CE2C3F, " 412.3457"},
      {0x43C7FFFF, " 400"},  // largest below 400
      {0x4447FFFF, " 799.9999"},  // largest below 800
      {0x44480000, " 800"},
      {0x44960000, " 1200"},
      {0xC0600000, "-3.5"},
      {0x3D800000, " .0625"},
      {0x3A83126F, " .001"},
      {0x38D1B717, " .0001"},
      {0x3DFCD6DE, " .1234567"},
      {0x3C4A457E, " 1.234567E-02"},
      {0x33D6BF95, " .0000001"},
      {0xB3D6BF95, "-.0000001"},
      {0x3400D959, " 1.2E-07"},
      {0x357F0381, " 9.5E-07"},
      {0x322BCC77, " 1E-08"},
      {0x374F2040, " 1.234567E-05"},
      {0x4996B434, " 1234567"},  // 1234566.5
      {0x4996B438, " 1234567"},
      {0x4996B43C, " 1234568"},  // 1234567.5
      {0x4B18967F, " 9999999"},
      {0x4B189680, " 1E+07"},
      {0x4B3C614E, " 1.234568E+07"},
      {0x505F8476, " 1.5E+10"},
      {0x00800000, " 1.175494E-38"},  // smallest normal
      {0x7F7FFFFF, " 3.402823E+38"},  // largest
  };
  expect_texts(std::begin(cases), std::end(cases));
}

TEST(FormatSingle, CarryThroughAllSevenDigitsRaisesThePoint) {
  const Case cases[] = {
      {0x322BCC77, " 1E-08"},  // 9.99999993922529E-09
      {0x51BA43B7, " 1E+11"},  // 99999997952
      {0x3F7FFFFF, " .9999999"},  // .99999994: the eighth digit 4 keeps seven nines
      {0x461C3FFF, " 9999.999"},  // 9999.99902...: eighth digit 0
      {0x461C3FFE, " 9999.998"},
      {0x4B7FFFFF, " 1.677722E+07"},
  };
  expect_texts(std::begin(cases), std::end(cases));
}

// The sixteen-digit rounding comes first and the seventh-digit rounding looks only at the
// eighth of those sixteen digits: a single whose exact value is ...4999999999 at the eighth
// place, but whose sixteen digits carry into it, rounds up.
TEST(FormatSingle, SeventhDigitRoundsTheSixteenDigitsNotTheExactValue) {
  // 0.3f = 0.300000011920928955078125: 16 digits 3000000119209290, seven digits 3000000.
  const DecimalSignificand third = sixteen_digits(Single(0.3f));
  EXPECT_EQ(third.digits, 3000000119209290u);
  EXPECT_EQ(third.point, 0);
  // A tie of the 16 digits goes up: 2^-24 = 5.9604644775390625E-8 has 17 digits.
  const DecimalSignificand tie = sixteen_digits(Single::from_bits(0x33800000));
  EXPECT_EQ(tie.digits, 5960464477539063u);
  EXPECT_EQ(tie.point, -7);

  EXPECT_EQ(seven_digits({1234567500000000u, 7}).digits, 1234568u);
  EXPECT_EQ(seven_digits({1234566500000000u, 7}).digits, 1234567u);
  EXPECT_EQ(seven_digits({1234567499999999u, 7}).digits, 1234567u);
  const ShownDigits trimmed = seven_digits({1200000049999999u, 2});
  EXPECT_EQ(trimmed.digits, 1200000u);
  EXPECT_EQ(trimmed.count, 2);
  const ShownDigits carried = seven_digits({9999999500000000u, -8});
  EXPECT_EQ(carried.digits, 1000000u);
  EXPECT_EQ(carried.count, 1);
  EXPECT_EQ(carried.point, -7);
}

TEST(FormatSingle, FixedOrExponentFormAtTheEdges) {
  const Case cases[] = {
      {0x4B189680, " 1E+07"},       // point 8: exponent form
      {0x4B189681, " 1E+07"},       // 10000001 rounds to seven digits, still point 8
      {0x4A989680, " 5000000"},     // point 7, no point shown
      {0x33D6BF95, " .0000001"},    // last digit 7 places after the point
      {0x3400D959, " 1.2E-07"},     // last digit 8 places after the point
      {0x3C23D70A, " .01"},
      {0x3C4A457E, " 1.234567E-02"},
      {0x3E000000, " .125"},
      {0x3B800000, " 3.90625E-03"},  // 2^-8 = .00390625: eight places after the point
      {0x3A800000, " 9.765625E-04"},  // 2^-10: nine places after the point
      {0xC6F3E600, "-31219"},
      {0x80000001, " 0"},           // a negative subnormal: zero, and no sign
      {0xCB189680, "-1E+07"},
  };
  expect_texts(std::begin(cases), std::end(cases));
}

// rounded_seven takes the point of a binade that holds a power of ten from one comparison:
// the singles on both sides of each power of ten, and the ends of the binades where the
// quick path starts and stops, against the oracle.
TEST(FormatSingle, BothSidesOfEachPowerOfTen) {
  const reference::SingleFormatReference reference;
  std::vector<std::uint32_t> patterns = {
      0x38FFFFFF, 0x39000000,  // field 113 to 114: the quick path begins
      0x59FFFFFF, 0x5A000000,  // field 179 to 180: it ends (2^53)
  };
  float power = 1e-6f;
  for (int p = -6; p <= 18; ++p, power *= 10.0f) {
    // The single nearest to 10^p and its neighbours: one of them is the last below 10^p.
    const std::uint32_t bits = Single(power).bits();
    for (std::uint32_t near = bits - 2; near <= bits + 2; ++near) patterns.push_back(near);
  }
  for (const std::uint32_t bits : patterns) {
    for (const std::uint32_t sign : {0u, 0x80000000u}) {
      SCOPED_TRACE(testing::Message() << std::hex << (bits | sign));
      EXPECT_EQ(format_single(Single::from_bits(bits | sign).value()), reference.format(bits | sign));
    }
  }
}

TEST(FormatSingle, OneStepGivesTheDigitsOfTheTwoSteps) {
  std::mt19937 random(20261221);
  for (std::uint32_t field = 1; field < 255; ++field) {
    for (std::uint32_t i = 0; i < 2048 / kSampleDivisor; ++i) {
      const std::uint32_t fraction = i < 2 ? i * 0x7FFFFF : random() & 0x7FFFFF;
      const Single magnitude = Single::from_bits(field << 23 | fraction);
      SCOPED_TRACE(testing::Message() << std::hex << magnitude.bits());
      const ShownDigits two_steps = seven_digits(sixteen_digits(magnitude));
      const SevenDigits one_step = rounded_seven(magnitude);
      ASSERT_EQ(one_step.digits, two_steps.digits);
      ASSERT_EQ(one_step.point, two_steps.point);
    }
  }
}

// Every seven-digit pattern goes through the digit bytes: the whole numbers of seven
// digits are singles, each shown as its own decimal digits.
TEST(FormatSingle, EverySevenDigitWholeNumber) {
  for (std::uint32_t n = 1000000; n <= 9999999; n += kSampleDivisor) {
    std::string expected(1, ' ');
    expected += std::to_string(n);
    if (format_single(static_cast<float>(n)) != expected) {
      ADD_FAILURE() << n << ": \"" << format_single(static_cast<float>(n)) << '"';
      return;
    }
  }
}

// The room form writes the same text and says its length; the longest text fills 13 bytes.
TEST(FormatSingle, IntoTheCallersRoom) {
  const Case cases[] = {
      {0x00000000, " 0"}, {0x3DCCCCCD, " .1"}, {0xC0600000, "-3.5"}, {0x4447FFFF, " 799.9999"},
      {0x33D6BF95, " .0000001"}, {0x4B3C614E, " 1.234568E+07"}, {0x80800000, "-1.175494E-38"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.bits);
    char room[kSingleTextRoom];
    const std::size_t length = format_single(Single::from_bits(c.bits).value(), room);
    EXPECT_EQ(std::string_view(room, length), c.text);
  }
}

// No operation makes an infinity or a NaN (they raise 6); a caller that passes one anyway
// is stopped in every build, Release included, by both forms.
TEST(FormatSingle, InfinityOrNanIsRefusedInEveryBuild) {
  for (const std::uint32_t bits : {0x7F800000u, 0xFF800000u, 0x7FC00000u, 0xFFFFFFFFu, 0x7F800001u}) {
    SCOPED_TRACE(testing::Message() << std::hex << bits);
    const float value = Single::from_bits(bits).value();
    EXPECT_THROW(format_single(value), std::logic_error);
    char room[kSingleTextRoom];
    EXPECT_THROW(format_single(value, room), std::logic_error);
  }
}

// Compares format_single, and the 16-digit significand under it, with the big-integer
// oracle; reports the first few differences.
class FormatSingleOracle : public testing::Test {
 protected:
  void check(std::uint32_t bits) {
    const std::string expected = reference_.format(bits);
    const Text actual = format_single(Single::from_bits(bits).value());
    if (actual != expected && ++mismatches_ <= 10) {
      ADD_FAILURE() << std::hex << bits << ": \"" << actual << "\", expected \"" << expected << '"';
    }
    const Single magnitude = Single::from_bits(bits & 0x7FFFFFFF);
    if (magnitude.is_zero()) return;
    const auto expected_digits = reference_.sixteen_digits(bits);
    const DecimalSignificand digits = sixteen_digits(magnitude);
    if ((std::to_string(digits.digits) != expected_digits.digits ||
         digits.point != expected_digits.point) &&
        ++mismatches_ <= 10) {
      ADD_FAILURE() << std::hex << bits << ": " << std::dec << digits.digits << " point "
                    << digits.point << ", expected " << expected_digits.digits << " point "
                    << expected_digits.point;
    }
  }

  const reference::SingleFormatReference reference_;
  int mismatches_ = 0;
};

TEST_F(FormatSingleOracle, EveryExponentFieldBothSigns) {
  std::mt19937 random(20240601);
  const std::uint32_t edges[] = {0, 1, 2, 0x7FFFFF, 0x7FFFFE, 0x400000, 0x3FFFFF};
  const std::uint32_t per_field = 8192 / kSampleDivisor;
  for (std::uint32_t field = 0; field < 255; ++field) {
    for (std::uint32_t i = 0; i < per_field; ++i) {
      const std::uint32_t fraction = i < std::size(edges) ? edges[i] : random() & 0x7FFFFF;
      check((i & 1u) << 31 | field << 23 | fraction);
    }
  }
  EXPECT_EQ(mismatches_, 0);
}

TEST_F(FormatSingleOracle, StrideThroughZeroTo1000) {
  const std::uint32_t thousand = Single(1000.0f).bits();
  const std::uint32_t stride = 1151 * kSampleDivisor;  // odd, so every last bit is met
  for (std::uint32_t bits = 0; bits <= thousand; bits += stride) check(bits);
  for (std::uint32_t bits = thousand - 20000; bits <= thousand; ++bits) check(bits);
  EXPECT_EQ(mismatches_, 0);
}

// Field 137 (1024 to 2048) has exact expansions of 17 digits: every odd significand is a
// tie of the 16-digit rounding, which goes up.
TEST_F(FormatSingleOracle, SixteenDigitTiesGoUp) {
  const std::uint32_t stride = 97 * kSampleDivisor;
  for (std::uint32_t bits = 137u << 23 | 1; bits < 138u << 23; bits += 2 * stride) check(bits);
  EXPECT_EQ(mismatches_, 0);
}

}  // namespace
}  // namespace plenta
