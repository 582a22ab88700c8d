#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "conventions/console/raised_error.h"
#include "conventions/numeric/ieee.h"
#include "conventions/numeric/number_text.h"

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

}  // namespace
}  // namespace plenta
