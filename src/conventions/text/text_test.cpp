/*
 * Compares the text operations with expected results byte for byte, mostly from tables of small
 * cases. Double-byte characters are spelled as hex escapes, so the inputs do not depend on the
 * encoding of the source. Failures are compared by number through code_of. The tests share no
 * state and can run in any order.
 */
#include "conventions/text/text.h"

#include <gtest/gtest.h>

#include "conventions/errors/raised_code.h"
#include "conventions/errors/raised_error.h"

namespace plenta {
namespace {

TEST(UpperCase, MakesOnlySmallLatinLettersCapital) {
  struct Case {
    Text in;
    Text out;
  };
  // 0x61 is the letter a but also the second byte of full-width B, 0x82 0x61. A byte-by-byte scan
  // would turn it into 0x41, so the row 0x82 0x61 0x78 passes only if the pair is stepped over
  // whole and just the final x changes.
  const Case cases[] = {
      {"abc xyz{AZ", "ABC XYZ{AZ"},
      {"\x60\x7B", "\x60\x7B"},                               // neighbours of a and z
      {"\x82\x81\x82\x82\x82\x9A", "\x82\x60\x82\x61\x82\x79"},  // ａｂｚ -> ＡＢＺ
      {"\x8A\xBF\x82\x4F\x81\x43", "\x8A\xBF\x82\x4F\x81\x43"},  // kanji, ０, full-width comma
      {"\xB1\xB2", "\xB1\xB2"},                               // one-byte katakana ｱｲ
      {"\x82\x61\x78", "\x82\x61X"},                          // 0x61 is a second byte
      {"ab\x82", "AB\x82"},                                   // lone lead byte at the end
      {"4934.mby", "4934.MBY"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(upper_case(c.in), c.out);
  }
}

TEST(Trim, BlanksAndFullWidthBlanks) {
  struct Case {
    Text in;
    Text left;
    Text right;
  };
  // A lone 0x81 stays: it is a full-width blank only together with 0x40.
  const Case cases[] = {
      {"  ab  ", "ab  ", "  ab"},
      {" \x81\x40 \x81\x40", "", ""},
      {"\x81", "\x81", "\x81"},
      {" \x81\x40x", "x", " \x81\x40x"},
      {"", "", ""},
      {" 9", "9", " 9"},
      {"9 ", "9 ", "9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(trim_left(c.in), c.left);
    EXPECT_EQ(trim_right(c.in), c.right);
  }
}

TEST(FindText, FirstOccurrenceByBytes) {
  struct Case {
    Text s;
    Text p;
    int at;
  };
  // The last row matches at 2, inside the character 0x82 0x4D. Its literals are split because B
  // would otherwise be taken as another digit of the hex escape.
  const Case cases[] = {
      {"4934.MBY", ".MBY", 5}, {"A.MBY.MBY", ".MBY", 2}, {"abab", "ab", 1},
      {"AB", "ABC", 0},        {"ABC", "", 1},           {"", "", 0},
      {"", "A", 0},            {"MAP.MBYX", ".MBY", 4},  {"\x82\x4D" "B", "\x4D" "B", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s + " / " + c.p);
    EXPECT_EQ(find_text(c.s, c.p), c.at);
  }
}

TEST(LeftAndMid, CutByBytes) {
  EXPECT_EQ(left_text("ABC", 0), "");
  EXPECT_EQ(left_text("ABC", 2), "AB");
  EXPECT_EQ(left_text("ABC", 4), "ABC");
  EXPECT_EQ(left_text("\x8A\xBF" "a", 1), "\x8A");  // may end after a lead byte
  EXPECT_EQ(mid_text("ABC", 2, 2), "BC");
  EXPECT_EQ(mid_text("ABC", 3, 5), "C");
  EXPECT_EQ(mid_text("ABC", 4, 1), "");
  EXPECT_EQ(mid_text("ABC", 2, 0), "");
  EXPECT_EQ(mid_text("ABC", 1, 2), "AB");
  // A start beyond the end is no error: even the empty text gives "" for starts 1 to 4.
  for (int start = 1; start < 5; ++start) {
    for (int n = 0; n < 3; ++n) EXPECT_EQ(mid_text("", start, n), "");
  }
}

TEST(TextErrors, NegativeLengthsAndStartsRaiseFive) {
  EXPECT_EQ(code_of([] { left_text("ABC", -1); }), 5);
  EXPECT_EQ(code_of([] { mid_text("ABC", 0, 1); }), 5);
  EXPECT_EQ(code_of([] { mid_text("ABC", 1, -1); }), 5);
  EXPECT_EQ(code_of([] { mid_text("ABC", 0, -1); }), 5);
}

TEST(Concat, LimitIs32767Bytes) {
  // 16384 + 16383 bytes is exactly 32767; one more b makes 32768 and raises 5.
  const Text a(16384, 'a');
  EXPECT_EQ(text_length(concat(a, Text(16383, 'b'))), 32767);
  EXPECT_EQ(code_of([&] { concat(a, Text(16384, 'b')); }), 5);
  EXPECT_EQ(concat("", ""), "");
  EXPECT_EQ(concat("4934", ".DXF"), "4934.DXF");
}

TEST(TextEqualAndLength, ExactBytes) {
  EXPECT_TRUE(text_equal("", ""));
  EXPECT_FALSE(text_equal("A", "AB"));
  EXPECT_FALSE(text_equal("Y", "y"));
  EXPECT_FALSE(text_equal("M", "M "));
  EXPECT_EQ(text_length("\x8A\xBF" "a"), 3);
  // The explicit length keeps both NUL bytes; built from the bare literal, the text would end at
  // the first one and have length 0.
  EXPECT_EQ(text_length(Text("\0\0", 2)), 2);
}

}  // namespace
}  // namespace plenta
