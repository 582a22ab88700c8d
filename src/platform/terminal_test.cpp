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

TEST(TerminalTest, EchoWindowKeepsTheCursorOnTheRow) {
  struct Case {
    const char* name;
    std::vector<int> widths;
    std::size_t cursor;
    int columns;
    EchoWindow window;
  };
  const std::vector<int> ten(10, 1);
  const std::vector<int> hundred(100, 1);
  const Case cases[] = {
      {"a short line", ten, 10, 80, {0, 10, 11}},
      {"the cursor inside", ten, 3, 80, {0, 10, 4}},
      {"an empty line", {}, 0, 80, {0, 0, 1}},
      // 79 columns of room: the cursor after 78 characters stands in column 79.
      {"a line filling the room", std::vector<int>(78, 1), 78, 80, {0, 78, 79}},
      {"one character more", std::vector<int>(79, 1), 79, 80, {1, 79, 79}},
      {"a long line, the cursor at its end", hundred, 100, 80, {22, 100, 79}},
      {"a long line, the cursor at its start", hundred, 0, 80, {0, 79, 1}},
      // The tail that does not fit is cut at a whole character.
      {"double-byte characters cut whole", std::vector<int>(50, 2), 0, 80, {0, 39, 1}},
      // The double-byte character under the cursor fits whole: one more goes off the left.
      {"a double-byte character under the cursor", {1, 1, 1, 2}, 3, 5, {1, 4, 3}},
      {"a narrow terminal", {2, 2}, 1, 1, {1, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EchoWindow window = echo_window(c.widths, c.cursor, c.columns);
    EXPECT_EQ(window.first, c.window.first);
    EXPECT_EQ(window.end, c.window.end);
    EXPECT_EQ(window.cursor_column, c.window.cursor_column);
  }
}

}  // namespace
}  // namespace plenta::platform
