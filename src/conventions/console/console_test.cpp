/*
 * Drives the console's print operations against a simulated screen and checks what ends up in its
 * rows or, with redirected output, in its byte stream. The operations take no console argument:
 * attach_console binds the one shared console to a VirtualScreen, so a test attaches before it
 * prints, and attaching another screen starts again at row 1, column 1. The last tests check the
 * VirtualScreen model itself, since the other results are read through it.
 */
#include "conventions/console/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conventions/console/virtual_screen.h"
#include "platform/sjis_message.h"

namespace plenta {
namespace {

// Prints each mark as an item of its own, so the line-full test runs before every one; repeat("o",
// n) passed to print_text is a single item instead.
void print_marks(int count) {
  for (int i = 0; i < count; ++i) print_text("o");
}

class ScreenOutput : public ::testing::Test {
 protected:
  ScreenOutput() { attach_console(screen_); }
  VirtualScreen screen_{25};
};

TEST_F(ScreenOutput, EightyMarksFillOneRowAndTheEmptyLineLeavesOneEmptyRow) {
  print_marks(80);
  EXPECT_EQ(screen_.row(1), repeat("o", 80));
  EXPECT_EQ(screen_.row(2), "");
  EXPECT_EQ(console_row(), 1);
  EXPECT_EQ(console_column(), 81);  // line full: nothing has moved to row 2 yet

  // The empty item still takes the line-full test, which moves from column 81 to row 2; the line
  // end then moves to row 3, where "x" lands.
  print_line();
  print_text("x");
  EXPECT_EQ(screen_.text(), repeat("o", 80) + "\n\nx\n");
}

TEST_F(ScreenOutput, SeventyNineMarksAreOnlyEnded) {
  print_marks(79);
  print_line();
  print_text("x");
  EXPECT_EQ(screen_.text(), repeat("o", 79) + "\nx\n");
}

TEST_F(ScreenOutput, DoubleByteCharacterNeverStraddlesColumnEighty) {
  const Text kanji = sjis("漢");
  struct Case {
    const char* name;
    std::vector<Text> items;
  };
  const Case cases[] = {
      {"separate items", {repeat("o", 79), kanji}},
      {"inside one item", {repeat("o", 79) + kanji}},
  };
  // Both ways of passing the text must agree: after 79 marks only column 80 is left, so the
  // two-column character takes columns 1-2 of row 2 and the cursor stands at column 3.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualScreen screen;
    attach_console(screen);
    for (const Text& item : c.items) print_text(item);
    EXPECT_EQ(screen.row_cells(1), repeat("o", 79) + " ");  // column 80 stays blank
    EXPECT_EQ(screen.row(2), kanji);
    EXPECT_EQ(console_row(), 2);
    EXPECT_EQ(console_column(), 3);
  }
}

// The counterpart that does fit: after 78 marks the character takes columns 79-80, with no blank
// left and no early move to row 2.
TEST_F(ScreenOutput, DoubleByteCharacterEndingAtColumnEightyFillsTheRow) {
  print_text(repeat("o", 78) + sjis("漢"));
  EXPECT_EQ(screen_.row(1), repeat("o", 78) + sjis("漢"));
  EXPECT_EQ(console_column(), 81);
  print_text(sjis("字"));
  EXPECT_EQ(screen_.row(2), sjis("字"));
}

// With no second byte in the same item, the lead byte counts as one column; counted as two it
// would leave column 80 blank and go to row 2.
TEST_F(ScreenOutput, LeadByteEndingAnItemTakesOneColumn) {
  print_marks(79);
  print_text("\x88");  // fits in column 80 alone
  EXPECT_EQ(screen_.row_cells(1), repeat("o", 79) + "\x88");
  EXPECT_EQ(console_row(), 1);
  EXPECT_EQ(console_column(), 81);
}

// On the screen CR and LF each end a line, and the bell takes no column, so "b" follows "a"
// directly.
TEST_F(ScreenOutput, ControlBytesRingAndEndLines) {
  print_text("a\ab\rc\nd");
  EXPECT_EQ(screen_.bells(), 1);
  EXPECT_EQ(screen_.text(), "ab\nc\nd\n");
}

TEST(ScreenScrolling, WindowScrollsAtRowLMinusOneAndRowLStaysBlank) {
  VirtualScreen screen(20);
  attach_console(screen);
  for (int n = 1; n <= 25; ++n) print_line(std::to_string(n));
  // 25 line ends: 18 move down to row 19, the other 7 scroll the window.
  for (int r = 1; r <= 18; ++r) EXPECT_EQ(screen.row(r), std::to_string(r + 7));
  // "25" was written on row 19, and its own line end scrolled it up to row 18.
  EXPECT_EQ(screen.row(19), "");
  EXPECT_EQ(screen.row(20), "");
  EXPECT_EQ(screen.scrolls(), 7);
  EXPECT_EQ(console_row(), 19);
  EXPECT_EQ(console_column(), 1);
}

// With 3 rows the window is rows 1-2. The marks start on row 2, and the 81st needs a new row, so
// one scroll pushes "top" out and the full row moves to row 1.
TEST(ScreenScrolling, WrapOnTheLastWindowRowScrolls) {
  VirtualScreen screen(3);
  attach_console(screen);
  print_line("top");
  print_text(repeat("o", 81));
  EXPECT_EQ(screen.text(), repeat("o", 80) + "\no\n");
  EXPECT_EQ(screen.row(3), "");
}

TEST_F(ScreenOutput, IntegerItems) {
  struct Case {
    std::int16_t value;
    Text text;
  };
  const Case cases[] = {
      {62, " 62 "}, {0, " 0 "}, {-32768, "-32768 "}, {32767, " 32767 "}, {-1, "-1 "}, {7, " 7 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(format_integer(c.value), c.text);
  }
  print_line(std::int16_t{62});
  print_text("x");
  // The item is four characters wide; the fifth blank is a cell that was not written.
  EXPECT_EQ(screen_.row_cells(1).substr(0, 5), " 62  ");
  EXPECT_EQ(screen_.row(2), "x");
}

TEST_F(ScreenOutput, LineAfterTextContinuesTheSameRow) {
  print_marks(3);
  print_line(sjis("中断しました"));
  print_text("x");
  EXPECT_EQ(screen_.text(), "ooo" + sjis("中断しました") + "\nx\n");
}

TEST_F(ScreenOutput, ClearScreenBlanksRowLToo) {
  print_line("text");
  print_marks(5);
  screen_.draw(25, 1, "F1");  // what another program left on the function-key line
  clear_screen();
  EXPECT_EQ(screen_.text(), "");
  EXPECT_EQ(console_row(), 1);
  EXPECT_EQ(console_column(), 1);
  print_text("x");
  EXPECT_EQ(screen_.row(1), "x");
}

TEST_F(ScreenOutput, CursorStaysHiddenAndOutputIsFlushed) {
  print_text("x");
  beep();
  EXPECT_FALSE(screen_.cursor_visible());
  EXPECT_EQ(screen_.bells(), 1);
  // One flush for the print and one for the bell, so output appears without waiting for a later
  // operation.
  EXPECT_EQ(screen_.flushes(), 2);
}

TEST_F(ScreenOutput, CursorTakenOverAfterACommand) {
  set_console_cursor(5, 12);
  print_text("x");
  EXPECT_EQ(screen_.row_cells(5).substr(11, 1), "x");

  // A command that left the cursor on the function-key line: one scroll, row L-1.
  screen_.draw(24, 1, "last");
  // Row 25 lies outside the window (rows 1-24), so taking the cursor over there scrolls "last"
  // from row 24 to 23 and starts at column 1; the given column 7 is dropped.
  set_console_cursor(25, 7);
  EXPECT_EQ(screen_.row(23), "last");
  EXPECT_EQ(console_row(), 24);
  EXPECT_EQ(console_column(), 1);
}

class RedirectedOutput : public ::testing::Test {
 protected:
  RedirectedOutput() {
    screen_.redirect_output();
    attach_console(screen_);
  }
  VirtualScreen screen_;
};

TEST_F(RedirectedOutput, BytesUnchangedWithCrLfLineEnds) {
  print_text(sjis("ファイル名＝"));
  print_line(sjis("４９３４"));
  print_line(std::int16_t{62});
  // Clearing adds no bytes to a redirected output, while the bell both enters the stream as \a and
  // counts as a ring.
  clear_screen();
  beep();
  EXPECT_EQ(screen_.redirected_output(), sjis("ファイル名＝４９３４") + "\r\n 62 \r\n\a");
  EXPECT_EQ(screen_.bells(), 1);
}

TEST_F(RedirectedOutput, LineFullTestBetweenItemsOnly) {
  struct Case {
    const char* name;
    std::vector<Text> items;
    std::string output;
  };
  // The test looks at the column reached before an item, not at the item's length, so 100 marks
  // pass whole and even an empty item after 80 columns brings CR LF. In the CR case the count
  // restarts, leaving the counter at column 2 before the last "o"; without the restart a CR LF
  // would come first.
  const Case cases[] = {
      {"80 marks, then a mark", {repeat("o", 80), "o"}, repeat("o", 80) + "\r\no"},
      {"80 marks, then an empty line", {repeat("o", 80), ""}, repeat("o", 80) + "\r\n"},
      {"79 marks, then a mark", {repeat("o", 79), "o"}, repeat("o", 80)},
      {"no wrap inside an item", {repeat("o", 100)}, repeat("o", 100)},
      {"40 kanji are 80 columns", {repeat(sjis("漢"), 40), "o"}, repeat(sjis("漢"), 40) + "\r\no"},
      {"a CR in an item restarts the count",
       {repeat("o", 79) + "\r" + "o", "o"},
       repeat("o", 79) + "\r" + "oo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualScreen screen;
    screen.redirect_output();
    attach_console(screen);
    for (const Text& item : c.items) print_text(item);
    EXPECT_EQ(screen.redirected_output(), c.output);
  }
}

// The first CR LF comes from the line-full test before the empty item, the second from the line
// end itself.
TEST_F(RedirectedOutput, EightyMarksAndAnEmptyLineGiveTwoLineEnds) {
  print_marks(80);
  print_line();
  EXPECT_EQ(screen_.redirected_output(), repeat("o", 80) + "\r\n\r\n");
  EXPECT_EQ(console_column(), 1);
}

// The characters cover columns 1-2 and 3-4. "x" hits the second half of one and "y" that of the
// other, so columns 1 and 3 turn blank. A double-byte character at column 80 or a row off the
// screen throws instead of being clipped.
TEST(VirtualScreenModel, WritingOverHalfADoubleByteCharacterBlanksTheOtherHalf) {
  VirtualScreen screen;
  screen.draw(1, 1, sjis("漢字"));
  screen.draw(1, 2, "x");
  screen.draw(1, 4, "y");
  EXPECT_EQ(screen.row(1), " x y");
  EXPECT_THROW(screen.draw(1, 80, sjis("漢")), std::logic_error);
  EXPECT_THROW(screen.draw(26, 1, "x"), std::logic_error);
}

// Each type() call is a separate burst. Discarding after 'a' drops 'b' from the same burst but
// keeps 'c', whose burst has not been started; a discard with nothing to drop is still counted.
TEST(VirtualScreenModel, DiscardDropsTheRestOfTheBurstBeingRead) {
  VirtualScreen screen;
  screen.type("ab");
  screen.type("c");
  EXPECT_EQ(screen.read_key(), 'a');
  screen.discard_keys();  // "b" was waiting in the buffer
  EXPECT_EQ(screen.read_key(), 'c');
  screen.discard_keys();  // nothing left to drop
  EXPECT_EQ(screen.read_key(), -1);
  EXPECT_EQ(screen.discards(), 2);
}

}  // namespace
}  // namespace plenta
