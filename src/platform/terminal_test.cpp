#include "platform/terminal.h"

#include <gtest/gtest.h>

namespace plenta::platform {
namespace {

TEST(TerminalTest, LineCountFollowsTheTerminalsRows) {
  struct Case {
    int rows;
    int lines;
  };
  const Case cases[] = {
      {0, 25},  // size unknown
      {80, 25}, {25, 25}, {24, 20}, {20, 20}, {19, 19}, {5, 5}, {3, 3},
      {2, 3},   {1, 3},   // a window of two rows at least, even past the screen's end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    EXPECT_EQ(console_line_count(c.rows), c.lines);
  }
}

TEST(TerminalTest, ShiftJisCodesetNames) {
  for (const char* name : {"SHIFT_JIS", "Shift_JIS", "SJIS", "CP932", "cp932", "WINDOWS-31J",
                           "MS_KANJI"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(is_shift_jis_codeset(name));
  }
  for (const char* name : {"UTF-8", "ANSI_X3.4-1968", "EUC-JP", "", "SHIFT_JISX0213"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(is_shift_jis_codeset(name));
  }
}

}  // namespace
}  // namespace plenta::platform
