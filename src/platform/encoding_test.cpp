/*
 * Checks how TerminalCodeset picks its kind from a codeset name, and what each kind then makes of
 * Shift_JIS texts. Typed characters are tested with EUC-JP, which goes through iconv; the expected
 * values are written as raw bytes, so the source file's own encoding plays no part.
 */
#include "platform/encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace plenta::platform {
namespace {

using Kind = TerminalCodeset::Kind;
using Typed = TerminalCodeset::Typed;

// Covers names in either case, the empty name and an unknown one; the last two fall back to UTF-8.
TEST(TerminalCodesetTest, KindFollowsTheLocalesCodeset) {
  struct Case {
    const char* codeset;
    Kind kind;
  };
  const Case cases[] = {
      {"UTF-8", Kind::kUtf8},      {"utf8", Kind::kUtf8},
      {"ANSI_X3.4-1968", Kind::kUtf8},  // the C/POSIX locale
      {"", Kind::kUtf8},           {"NO-SUCH-CODESET", Kind::kUtf8},
      {"SHIFT_JIS", Kind::kShiftJis}, {"CP932", Kind::kShiftJis}, {"SJIS", Kind::kShiftJis},
      {"EUC-JP", Kind::kOther},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codeset);
    EXPECT_EQ(TerminalCodeset(c.codeset).kind(), c.kind);
  }
}

TEST(TerminalCodesetTest, EucJpTextsAndTypedCharacters) {
  const TerminalCodeset euc("EUC-JP");
  // "漢字ｱ": Shift_JIS 8A BF 8E 9A B1 -> EUC-JP B4 C1 BB FA 8E B1.
  EXPECT_EQ(euc.from_sjis("\x8a\xbf\x8e\x9a\xb1"), std::string("\xb4\xc1\xbb\xfa\x8e\xb1"));
  // ASCII has the same bytes in both codesets.
  EXPECT_EQ(euc.from_sjis("abc"), std::string("abc"));

  struct Case {
    const char* name;
    std::string typed;
    Typed result;
    std::string sjis;
  };
  const Case cases[] = {
      {"kanji", "\xb4\xc1", Typed::kCharacter, "\x8a\xbf"},
      {"its first byte", "\xb4", Typed::kIncomplete, ""},
      {"half-width katakana", "\x8e\xb1", Typed::kCharacter, "\xb1"},
      {"no character", "\xb4\x41", Typed::kRefused, ""},
      {"no Shift_JIS form (U+4E02)", "\x8f\xb0\xa1", Typed::kRefused, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string sjis;
    EXPECT_EQ(euc.typed_to_sjis(c.typed, sjis), c.result);
    // Only a complete character sets `sjis`, so the other rows' empty strings are not compared.
    if (c.result == Typed::kCharacter) {
      EXPECT_EQ(sjis, c.sjis);
    }
  }
}

// The Shift_JIS terminal gets its bytes back unchanged, while the UTF-8 one gets the same kanji as
// three bytes.
TEST(TerminalCodesetTest, ShiftJisAndUtf8Terminals) {
  EXPECT_EQ(TerminalCodeset("CP932").from_sjis("\x8a\xbf"), std::string("\x8a\xbf"));
  EXPECT_EQ(TerminalCodeset("UTF-8").from_sjis("\x8a\xbf"), std::string("\xe6\xbc\xa2"));
}

}  // namespace
}  // namespace plenta::platform
