#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "conventions/numeric/ieee.h"
#include "conventions/numeric/number_text.h"
#include "conventions/numeric/single_digits.h"

namespace plenta {
namespace {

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
  const ShownDigits carried = seven_digits({9999999500000000u, -8});
  EXPECT_EQ(carried.digits, 1u);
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
      {0xCB189680, "-1E+07"},
  };
  expect_texts(std::begin(cases), std::end(cases));
}

}  // namespace
}  // namespace plenta
