#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

#include "conventions/errors/raised_error.h"
#include "conventions/numeric/decimal_scaling.h"
#include "conventions/numeric/ieee.h"
#include "conventions/numeric/parse_number.h"
#include "testing/parse_number_reference.h"
#include "testing/raised_code.h"

namespace plenta {
namespace {

// A text and what parse_number makes of it: a value (compared bit for bit, so that -0 is
// not taken for +0) or the error it raises.
struct Case {
  std::string_view text;
  double value;
  int error = 0;
};

constexpr int kOverflow = 6;
constexpr int kMismatch = 13;
constexpr int kSyntax = 2;

// The sanitizer build runs unoptimised: it checks fewer texts, never none.
#if defined(__SANITIZE_ADDRESS__) || !defined(__OPTIMIZE__)
constexpr int kSampleDivisor = 16;
#else
constexpr int kSampleDivisor = 1;
#endif

void expect_cases(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    SCOPED_TRACE(testing::Message() << '"' << std::string(c->text) << '"');
    try {
      const double value = parse_number(Text(c->text));
      EXPECT_EQ(c->error, 0) << "read as " << value;
      EXPECT_EQ(Double(value).bits(), Double(c->value).bits()) << value << " for " << c->value;
    } catch (const RaisedError& e) {
      EXPECT_EQ(e.code(), c->error);
    }
  }
}

TEST(ParseNumber, FieldsAsTheRecordsCutThem) {
  const Case cases[] = {
      {" 12", 12}, {"12 ", 12}, {"1 2", 12}, {"   ", 0}, {"", 0}, {"007", 7}, {"5", 5},
      {"  -  12", -12}, {"+7", 7}, {"--5", 0}, {"-0", 0}, {"12AB", 12}, {"AB12", 0},
      {"1,5", 1}, {"1.2.3", 1.2}, {".5", 0.5}, {"5.", 5}, {"abc", 0}, {"+", 0}, {".", 0},
      {"\t\n 42", 42}, {"\r12", 12}, {"1\r2", 12}, {"- 3", -3}, {"3-", 3}, {"99999", 99999},
      {" 1869", 1869}, {"10000", 10000}, {"-.5", -0.5}, {"0.1", 0.1}, {"123.4567", 123.4567},
  };
  expect_cases(std::begin(cases), std::end(cases));
}

TEST(ParseNumber, Exponents) {
  const Case cases[] = {
      {"12E3", 12000},  {"12e-3", 0.012}, {"12D2", 1200}, {"12d+2", 1200}, {"12E", 0},
      {"1E+", 0},       {"1.5+3", 1.5},   {"1 E 2", 100},  {"1E- 2", 0.01}, {"1E2 5", 1e25},
      {"1E308", 1e308}, {"1E309", 0, kOverflow},  {"1E400", 0, kOverflow},
      {"0E500", 0, kOverflow}, {"E500", 0, kOverflow}, {"0E400", 0}, {"1E-400", 0},
      {"1E-600", 0},    {"2.2250738585072011E-308", 0},
      {"2.2250738585072014E-308", 2.2250738585072014E-308},  // the smallest normal double
      {"1.7976931348623157E308", 1.7976931348623157E308}, {"1.8E308", 0, kOverflow},
      {"1E99999", 0, kOverflow}, {"1E-99999", 0}, {"D5", 0}, {"1E5E3", 1e5},
  };
  expect_cases(std::begin(cases), std::end(cases));
}

TEST(ParseNumber, FullWidthAndDoubleByteCharacters) {
  const Case cases[] = {
      {"\x82\x50\x82\x51\x82\x52", 123},      // full-width 123
      {"\x81\x7C\x82\x54", -5},               // full-width minus, 5
      {"\x81\x40" "12", 12},                  // full-width blank before digits
      {"1\x81\x40" "2", 12},                  // and inside them
      {"\x82\x50\x81\x44\x82\x54", 1.5},      // full-width point
      {"1\x82\x64" "2", 100},                 // full-width E
      {"1\x82\x85" "2", 100},                 // full-width small e
      {"\x8A\xBF" "5", 0},                    // a kanji ends the number at once
      {"5\x8A\xBF" "5", 5},
      {"1E1\xB1" "2", 10},                    // a one-byte katakana ends the exponent digits
      {"1\x81\x43" "5", 1},                   // full-width comma: no cut, but no digit either
      {"12\x82", 12},                         // lone lead byte at the end
      {"\x82", 0},
      {"12\x81\x93", 12},                     // full-width "%" as a mark
      {"1.5\x81\x93", 0, kMismatch},
  };
  expect_cases(std::begin(cases), std::end(cases));
}

TEST(ParseNumber, TextEndsAtNulCommaAnd255Characters) {
  const std::string ones(255, '1');
  const std::string two_hundred_fifty_four(254, '1');
  struct CutCase {
    std::string text;
    double value;
  };
  const Case cases[] = {
      {std::string_view("12\0" "3", 4), 12},
      {std::string_view("\0" "3", 2), 0},
      {"1,5", 1},
      {"1 ,5", 1},
      {",5", 0},
  };
  expect_cases(std::begin(cases), std::end(cases));

  // 255 characters counted from the first non-blank one: the 256th is not read.
  const CutCase cut[] = {
      {"." + std::string(253, '0') + "1", 1e-254},
      {"   ." + std::string(253, '0') + "1", 1e-254},
      {"\x81\x40." + std::string(253, '0') + "1", 1e-254},
      {"." + std::string(254, '0') + "1", 0},
      {"-." + std::string(253, '0') + "1", 0},
      {"\x82\x4F." + std::string(252, '0') + "1", 1e-253},  // a full-width digit is one character
      {"1" + std::string(254, '0') + "1", 1e254},
  };
  for (const CutCase& c : cut) {
    SCOPED_TRACE(c.text.size());
    EXPECT_EQ(parse_number(c.text), c.value);
  }
  // A mark past the 255th character is not seen; one within them is.
  EXPECT_NO_THROW(parse_number(Text(ones + "%")));
  try {
    parse_number(Text(two_hundred_fifty_four + "%"));
    ADD_FAILURE() << "no error";
  } catch (const RaisedError& e) {
    EXPECT_EQ(e.code(), kMismatch);
  }
}

// 20 and more digits keep their magnitude; digits past the limit only count their places.
TEST(ParseNumber, LongDigitStrings) {
  const Case cases[] = {
      {"9007199254740993", 9007199254740992},    // ties to even at 53 bits
      {"9007199254740995", 9007199254740996},
      {"123456789012345678901234567890", 1.2345678901234568E29},
      {"18445055223849287679", 18445055223849287679.0},  // 20 digits: the limit minus 1, 9
      {"00000000000000000000000000012", 12},
      {"0.00000000000000000000000000012", 1.2e-28},
      {"1.00000000000000000000000000000000001", 1},
      {"12345678901234567890.5", 12345678901234567890.0},
  };
  expect_cases(std::begin(cases), std::end(cases));
}

TEST(ParseNumber, MarkCharacters) {
  const Case cases[] = {
      {"12%", 12},     {"12 %", 12},   {"-32768%", -32768}, {"32767%", 32767},
      {"1.5%", 0, kMismatch},  {"32768%", 0, kMismatch},  {"-32769%", 0, kMismatch},
      {"1.&", 0, kMismatch},   {"2147483648&", 0, kMismatch}, {"2147483647&", 2147483647},
      {"-2147483648&", -2147483648.0}, {"1.%", 0, kMismatch}, {"1E3%", 0, kMismatch},
      {"12E%", 0, kMismatch},  {"1E999%", 0, kMismatch}, {"1E999#", 0, kOverflow},
      {"12E#", 0},     {"12#", 12},    {"1.5!", 1.5},   {"12&", 12},   {"%", 0},
      {"-%", 0},       {".%", 0, kMismatch}, {"-0%", 0}, {"5 5%", 55}, {"5%5", 5},
      {"\r&H10", 0},   // after a CR the "&" is a mark on an empty decimal number
      {"1E3 %", 0, kMismatch},
  };
  expect_cases(std::begin(cases), std::end(cases));
}

TEST(ParseNumber, AmpersandForms) {
  const Case cases[] = {
      {"&H10", 16},           {"&h1f", 31},          {"&O17", 15},       {"&o17", 15},
      {"&17", 15},            {"&HFFFF", -1},        {"&H8000", -32768}, {"&H7FFF", 32767},
      {"&HFFFF&", 65535},     {"&HFFFF%", -1},       {"&H10000", 65536}, {"&HFFFFFFFF", 4294967295.0},
      {"&H 10", 0},           {"&H1 2", 1},          {"&", 0},           {"&8", 0},
      {"&HZZ", 0},            {"&H100000000", 0},    {"&H-10", -16},     {"&H-FFFF", -65535},
      {"&H+10", 16},          {"&-17", -15},         {"&H-", 0},         {"  &H10", 16},
      {"&H10%", 16},          {"&H10000%", 0, kMismatch}, {"&H-FFFF%", 0, kMismatch},
      {"&HFFFFFFFF&", 0, kMismatch}, {"&H7FFFFFFF&", 2147483647}, {"&HFFFF#", -1},
      {"&177777", -1},        {"&O37777777777", 4294967295.0}, {"&O40000000000", 0},
      {"\x81\x95H10", 16},    // full-width "&"
      {"&H1,0", 1},
      {"&J2422", 539},        {"&j2422", 539},       {"&J2121", 256},    {"&J7E7E", 256 + 94 * 94 - 1},
      {"&J2422xyz", 539},     {"&J2422%", 539},
      {"&K0101", 256},        {"&K9494", 256 + 94 * 94 - 1}, {"&K0102%", 257},
      {"&K0199", 0, kSyntax}, {"&K0001", 0, kSyntax}, {"&K9501", 0, kSyntax}, {"&K010", 0, kSyntax},
      {"&J2G22", 0, kSyntax}, {"&J7F21", 0, kSyntax}, {"&J2020", 0, kSyntax}, {"&J24", 0, kSyntax},
      {"&J 2422", 0, kSyntax}, {"&K01 01", 0, kSyntax},
  };
  expect_cases(std::begin(cases), std::end(cases));
}

// parse_number next to the oracle: the same value to the bit, or the same error.
class ParseNumberOracle : public testing::Test {
 protected:
  reference::ParseOutcome actual(const Text& text) {
    try {
      return {parse_number(text), 0};
    } catch (const RaisedError& e) {
      return {0, e.code()};
    }
  }

  void check(const Text& text) {
    const reference::ParseOutcome expected = reference_.parse(text);
    const reference::ParseOutcome got = actual(text);
    const bool same = got.error == expected.error &&
                      Double(got.value).bits() == Double(expected.value).bits();
    if (!same && ++mismatches_ <= 10) {
      std::string shown;
      for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
          shown += static_cast<char>(byte);
        } else {
          shown.append("\\x").append(1, "0123456789ABCDEF"[byte >> 4]).append(1, "0123456789ABCDEF"[byte & 15]);
        }
      }
      ADD_FAILURE() << '"' << shown << "\": " << got.value << " error " << got.error << ", expected "
                    << expected.value << " error " << expected.error;
    }
  }

  const reference::ParseNumberReference reference_;
  std::mt19937 random_{19880217};
  int mismatches_ = 0;
};

TEST_F(ParseNumberOracle, ScalingTableHoldsTheNearestMantissas) {
  for (int j = 0; j < 9; ++j) {
    for (bool negative : {false, true}) {
      SCOPED_TRACE(testing::Message() << "10^" << (negative ? "-" : "") << (1 << j));
      const ScalingConstant constant = scaling_constant(j, negative);
      const auto [mantissa, exponent] = reference_.table(negative, j);
      EXPECT_EQ(constant.mantissa, mantissa);
      EXPECT_EQ(constant.exponent, exponent);
    }
  }
}

// Where M x 10^K is itself a double the processor's product stands in for the scaling; the
// scaling must give that same double, on both sides of the limit of 2^53.
TEST_F(ParseNumberOracle, ExactProductsOfTen) {
  std::mt19937_64 random(5);
  for (int k = 0; k <= 24; ++k) {
    for (int n = 0; n < 20000 / kSampleDivisor; ++n) {
      const int bits = 1 + static_cast<int>(random() % 56);
      const std::uint64_t m = random() >> (64 - bits);
      const bool negative = n % 2 == 1;
      const reference::ParseOutcome expected = reference_.scale(m, k, negative);
      const double value = decimal_to_double(m, k, negative);
      ASSERT_EQ(Double(value).bits(), Double(expected.value).bits()) << m << "E" << k;
    }
  }
}

// Every field of one to three characters over the alphabet of numbers, then random fields
// of four to six.
TEST_F(ParseNumberOracle, ShortFields) {
  static constexpr std::string_view kAlphabet = "0123456789 +-.EDed%#&";
  Text field;
  for (char a : kAlphabet) {
    for (char b : kAlphabet) {
      for (char c : kAlphabet) check(Text{a, b, c});
      check(Text{a, b});
    }
    check(Text{a});
  }
  // Digits come most often, as in the data file's fields.
  static constexpr std::string_view kWeighted = "00112233445566778899012345678901234567  +-.ED";
  for (int n = 0; n < 2000000 / kSampleDivisor; ++n) {
    field.assign(4 + random_() % 3, ' ');
    for (char& c : field) c = kWeighted[random_() % kWeighted.size()];
    check(field);
  }
  EXPECT_EQ(mismatches_, 0);
}

// Digit strings around and far past the digit limit, with points and exponents.
TEST_F(ParseNumberOracle, LongDigitStrings) {
  for (int n = 0; n < 300000 / kSampleDivisor; ++n) {
    Text text = random_() % 4 == 0 ? "-" : "";
    const int length = 15 + static_cast<int>(random_() % 50);
    const int point = static_cast<int>(random_() % static_cast<unsigned>(length + 10));
    for (int i = 0; i < length; ++i) {
      if (i == point) text += '.';
      // Runs of 9s and 0s reach the rounding boundaries.
      const unsigned kind = random_() % 8;
      text += static_cast<char>(kind == 0 ? '0' : kind == 1 ? '9' : '0' + random_() % 10);
    }
    if (random_() % 2 == 0) text.append(1, 'E').append(std::to_string(static_cast<int>(random_() % 700) - 350));
    check(text);
  }
  EXPECT_EQ(mismatches_, 0);
}

// Any byte string: a value or error 2, 6 or 13 exactly as the oracle says, and (in the
// sanitizer build) no read outside the text.
TEST_F(ParseNumberOracle, AnyByteString) {
  static constexpr std::string_view kNumberish = "0123456789 +-.,EDHOJK&%#!\t\r\n";
  static constexpr unsigned char kWideSecond[] = {0x40, 0x44, 0x49, 0x4F, 0x52, 0x58, 0x60, 0x64,
                                                  0x7B, 0x7C, 0x81, 0x85, 0x93, 0x94, 0x95, 0x43};
  for (int n = 0; n < 400000 / kSampleDivisor; ++n) {
    const std::size_t length = n % 16 == 0 ? random_() % 300 : random_() % 12;
    Text text;
    while (text.size() < length) {
      switch (random_() % 6) {
        case 0: text += static_cast<char>(random_() % 256); break;
        case 1: text += static_cast<char>(0x81 + random_() % 2);
                text += static_cast<char>(kWideSecond[random_() % std::size(kWideSecond)]); break;
        default: text += kNumberish[random_() % kNumberish.size()]; break;
      }
    }
    const reference::ParseOutcome outcome = actual(text);
    EXPECT_TRUE(outcome.error == 0 || outcome.error == 2 || outcome.error == 6 || outcome.error == 13);
    check(text);
  }
  EXPECT_EQ(mismatches_, 0);
}

// A view into a longer text reads its own bytes and nothing past them, as the copy of
// those bytes would: "123" viewed as "12" is 12, a lead byte ending the view ends the text.
TEST_F(ParseNumberOracle, ViewReadsOnlyItsBytes) {
  const Text line = "5\x82\x50" "123 -4E2";
  EXPECT_EQ(parse_number(std::string_view(line).substr(0, 2)), 5);
  EXPECT_EQ(parse_number(std::string_view(line).substr(0, 3)), 51);
  EXPECT_EQ(parse_number(std::string_view(line).substr(3, 2)), 12);
  EXPECT_EQ(parse_number(std::string_view(line).substr(6, 3)), -4);
  EXPECT_EQ(parse_number(std::string_view(line).substr(6, 4)), 0);  // " -4E": no exponent digit
  EXPECT_EQ(parse_number(std::string_view()), 0);
  static constexpr char kBytes[] = "0123456789 +-.,EDH&%#\x82\x50\x00";
  static constexpr std::string_view kNumberish(kBytes, sizeof kBytes - 1);
  for (int n = 0; n < 100000 / kSampleDivisor; ++n) {
    Text buffer;
    while (buffer.size() < 24) buffer += kNumberish[random_() % kNumberish.size()];
    const std::size_t from = random_() % 20;
    const std::string_view view = std::string_view(buffer).substr(from, random_() % 8);
    const reference::ParseOutcome expected = reference_.parse(Text(view));
    reference::ParseOutcome got{0, 0};
    try {
      got = {parse_number(view), 0};
    } catch (const RaisedError& e) {
      got = {0, e.code()};
    }
    EXPECT_EQ(got.error, expected.error) << Text(view);
    EXPECT_EQ(Double(got.value).bits(), Double(expected.value).bits()) << Text(view);
  }
}

// Five bytes of blanks then digits, the shape of a coordinate field.
bool blanks_then_digits(std::string_view field) {
  std::size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  for (; i < field.size(); ++i) {
    if (field[i] < '0' || field[i] > '9') return false;
  }
  return true;
}

// The quick reading of five bytes next to parse_number: every field of blanks and digits
// (161,051 of them), each taken exactly when its blanks lead and then read to the same bit
// as parse_number and the oracle read it, raising nothing; every byte value in every place
// declines unless it makes that shape, and so do all fields over bytes at the edges of the
// word tests (their lanes just below, at and above a blank and the digits, and with the
// high bit set).
TEST_F(ParseNumberOracle, BlankPaddedDigitFieldsReadAsTheFullReadingDoes) {
  static constexpr std::string_view kShapeBytes = " 0123456789";
  char field[5];
  int taken = 0;
  for (int n = 0; n < 161051; ++n) {
    for (int i = 0, rest = n; i < 5; ++i, rest /= 11) field[i] = kShapeBytes[static_cast<std::size_t>(rest % 11)];
    const std::string_view text(field, 5);
    double quick = -1;
    const bool took = read_blank_padded_digits(field, quick);
    ASSERT_EQ(took, blanks_then_digits(text)) << Text(text);
    if (!took) continue;
    ++taken;
    double full = -1;
    ASSERT_EQ(code_of([&] { full = parse_number(text); }), 0) << Text(text);
    ASSERT_EQ(Double(quick).bits(), Double(full).bits()) << Text(text);
    if (n % kSampleDivisor == 0) check(Text(text));  // parse_number against the oracle
  }
  EXPECT_EQ(taken, 111111);  // 1 + 10 + ... + 10^5 fields: blanks, then 0 to 5 digits
  EXPECT_EQ(mismatches_, 0);

  // Any five bytes: taken exactly when blanks lead digits, then read as parse_number
  // reads them.
  auto check_field = [&field] {
    const std::string_view text(field, 5);
    double quick = -1;
    const bool took = read_blank_padded_digits(field, quick);
    ASSERT_EQ(took, blanks_then_digits(text)) << Text(text);
    if (took) {
      ASSERT_EQ(Double(quick).bits(), Double(parse_number(text)).bits()) << Text(text);
    }
  };
  static constexpr char kFillers[][6] = {"     ", "  857", "12345", "00000", "99999", " 1 2 "};
  for (const char* filler : kFillers) {
    for (int place = 0; place < 5; ++place) {
      for (int byte = 0; byte < 256; ++byte) {
        std::memcpy(field, filler, 5);
        field[place] = static_cast<char>(byte);
        check_field();
      }
    }
  }

  static constexpr unsigned char kEdgeBytes[] = {0x00, 0x10, 0x1F, ' ', 0x21, 0x2F, '0', '9',
                                                 0x3A, 0x3F, 0x6A, 0x7F, 0x80, 0xA0, 0xB0, 0xFF};
  for (int n = 0; n < (1 << 20); n += kSampleDivisor) {
    for (int i = 0; i < 5; ++i) field[i] = static_cast<char>(kEdgeBytes[(n >> (4 * i)) & 15]);
    check_field();
  }
}

// The oracle itself next to correct rounding: whole numbers below 2^53 come out exact, and
// a decimal of at most 19 digits is never more than one unit in the last place away.
TEST(ParseNumberRounding, ExactWholeNumbersAndAtMostOneUnitOff) {
  const reference::ParseNumberReference reference;
  for (int n = 0; n <= 999999; n += kSampleDivisor) {
    ASSERT_EQ(parse_number(std::to_string(n)), n);
  }
  std::mt19937_64 random(7);
  int off_by_one = 0;
  for (int n = 0; n < 200000 / kSampleDivisor; ++n) {
    const std::uint64_t whole = random() >> (11 + random() % 53);
    ASSERT_EQ(parse_number(std::to_string(whole)), static_cast<double>(whole)) << whole;

    const std::string text = std::to_string(random() % 10000000000000000000u) + "E" +
                             std::to_string(static_cast<int>(random() % 600) - 320);
    double correct = 0;
    std::from_chars(text.data(), text.data() + text.size(), correct);
    const double value = reference.parse(text).value;
    if (correct == 0 || !std::isnormal(correct)) continue;
    const auto distance = static_cast<std::int64_t>(Double(value).bits() - Double(correct).bits());
    ASSERT_LE(std::abs(distance), 1) << text;
    if (distance != 0) ++off_by_one;
  }
  // Not a bound to keep, only what the table's roundings do: a small share is one unit off.
  EXPECT_LT(off_by_one, 200000 / kSampleDivisor / 10);
}

}  // namespace
}  // namespace plenta
