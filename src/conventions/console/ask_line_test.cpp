/*
 * Runs the answer scan alone, then whole questions through ask_line against a VirtualScreen. A
 * question test attaches a screen, queues its keys with type and only then calls ask_line, which
 * keeps reading until an answer scans, the input ends or a break comes. What is checked afterwards
 * is the screen's rows, the redirected output or the typist's echo, depending on which streams are
 * redirected. Where the state between keys matters, an on_key_wait callback records it at each
 * wait, so entry n shows the effect of the first n keys.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "conventions/console/answer_scan.h"
#include "conventions/console/console.h"
#include "conventions/console/program_exit.h"
#include "conventions/console/virtual_screen.h"
#include "conventions/errors/raised_error.h"
#include "platform/sjis_message.h"

namespace plenta {
namespace {

// A screen transcript: the rows, each ended with a newline.
Text rows(std::initializer_list<Text> lines) {
  Text text;
  for (const Text& line : lines) text += line + '\n';
  return text;
}

const Text kWideBlank = "\x81\x40";

TEST(AnswerScan, ValuesAndAnswersAskedAgain) {
  struct Case {
    const char* name;
    Text answer;
    std::optional<Text> value;  // nullopt: asked again
  };
  // Blanks only gives an empty value, not nullopt: an empty answer is accepted and is not asked
  // again. A full-width quote opens no quoted value, so the one-byte comma after it still counts
  // and the answer is refused.
  const Case cases[] = {
      {"blanks around", "  4934.MBY  ", "4934.MBY"},
      {"full-width blanks around", kWideBlank + "4934.MBY" + kWideBlank + kWideBlank, "4934.MBY"},
      {"leading TAB and LF skipped, trailing TAB kept", "\t\n4934.MBY\t", "4934.MBY\t"},
      {"empty", "", ""},
      {"blanks only", "  " + kWideBlank + "\t", ""},
      {"a comma", "4934.MBY,X", std::nullopt},
      {"a trailing comma", "4934.MBY,", std::nullopt},
      {"quoted, comma inside", "\"a, b\"", "a, b"},
      {"quoted, blanks around", "  \"a,b\"  " + kWideBlank, "a,b"},
      {"no closing quote: trailing blanks kept", "\"ab, c  ", "ab, c  "},
      {"a lone quote", "\"", ""},
      {"text after the closing quote", "\"a\"x", std::nullopt},
      {"text after blanks after the closing quote", "\"a\" x", std::nullopt},
      {"a comma after the closing quote", "\"a\",", std::nullopt},
      {"full-width comma is ordinary", "4934" + sjis("，") + "MBY", "4934" + sjis("，") + "MBY"},
      {"full-width quote is ordinary", sjis("”") + "a,b", std::nullopt},
      {"inner blanks kept", "a b", "a b"},
      {"bytes unchanged", sjis("ａｂｃ") + "abc", sjis("ａｂｃ") + "abc"},
      // 0x88 0x81 is one character; the 0x40 after it is "@", not half of a
      // full-width blank.
      {"second byte 0x81 then @", "\x88\x81\x40", "\x88\x81\x40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(scan_answer(c.answer), c.value);
  }
}

class Question : public ::testing::Test {
 protected:
  // The members are built before this body runs, so screen_ is complete when the console keeps its
  // address. Attaching also puts the cursor back to row 1, column 1, which the row numbers in the
  // tests rely on.
  Question() { attach_console(screen_); }
  VirtualScreen screen_;
  const Text prompt_ = sjis("      終了はリターンキー＝");
};

TEST_F(Question, PromptIsFollowedDirectlyByTheAnswer) {
  screen_.type(key_script("4934.mby<enter>"));
  EXPECT_EQ(ask_line(prompt_), "4934.mby");
  EXPECT_EQ(screen_.text(), prompt_ + "4934.mby\n");
  EXPECT_EQ(console_row(), 2);
  EXPECT_EQ(console_column(), 1);
  EXPECT_FALSE(screen_.cursor_visible());
}

TEST_F(Question, BlanksAroundTheNameAreShownButNotReturned) {
  screen_.type(key_script("  4934.MBY  <enter>"));
  EXPECT_EQ(ask_line(prompt_), "4934.MBY");
  // The two blanks typed after the name are absent here because row leaves out trailing blanks;
  // row_cells keeps them.
  EXPECT_EQ(screen_.row(1), prompt_ + "  4934.MBY");
}

TEST_F(Question, CommaAsksAgainAfterAnEmptyRow) {
  // Both answers are queued beforehand, since ask_line returns only once the second one has
  // scanned.
  screen_.type(key_script("4934.MBY,X<enter>4934.MBY<enter>"));
  EXPECT_EQ(ask_line(prompt_), "4934.MBY");
  EXPECT_EQ(screen_.text(), rows({prompt_ + "4934.MBY,X",      //
                                  "",                          //
                                  sjis("再入力してください"),  //
                                  prompt_ + "4934.MBY"}));
}

TEST_F(Question, TextAfterTheClosingQuoteAsksAgainWithAnEmptyEditor) {
  screen_.type(key_script("\"a\" b<enter>"));
  // Only the enter key reaches the second question, so an empty result proves that nothing of the
  // refused answer stayed in the editor.
  screen_.type(key_script("<enter>"));
  EXPECT_EQ(ask_line("Q="), "");
  EXPECT_EQ(screen_.text(), rows({"Q=\"a\" b", "", sjis("再入力してください"), "Q="}));
}

TEST_F(Question, TheCursorWaitsAfterTheAnswerInTheShapeOfTheMode) {
  struct Seen {
    int row;
    int column;
    bool visible;
    bool insert_shape;
  };
  std::vector<Seen> seen;
  screen_.on_key_wait([&](const VirtualScreen& s) {
    seen.push_back(
        {s.cursor_row(), s.cursor_column(), s.cursor_visible(), s.cursor_insert_shape()});
  });
  screen_.type(key_script("ab<left><ins><enter>"));
  ask_line("Q=");
  // Five keys make five waits: before a, b, left, ins and enter. The assert stops the test here if
  // one is lacking, before the indexes below could run past the end.
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0].column, 3);  // right after the prompt
  EXPECT_TRUE(seen[0].visible);
  EXPECT_EQ(seen[2].column, 5);
  EXPECT_EQ(seen[3].column, 4);
  EXPECT_FALSE(seen[3].insert_shape);
  EXPECT_TRUE(seen[4].insert_shape);
  EXPECT_EQ(seen[4].row, 1);
  EXPECT_FALSE(screen_.cursor_visible());
}

TEST_F(Question, DisplayFollowsTheBufferAcrossRows) {
  // 85 bytes wrap onto row 2; Ctrl+U blanks both rows again.
  screen_.type(key_script(repeat("x", 85) + "<c-u>y<enter>"));
  EXPECT_EQ(ask_line("P"), "y");
  // P and 79 of the x fill row 1 and the other 6 wrap to row 2. The text has a single row only if
  // the redraw blanked row 2 as well.
  EXPECT_EQ(screen_.text(), "Py\n");
  EXPECT_EQ(console_row(), 2);
}

TEST_F(Question, DoubleByteCharacterOfTheAnswerMovesPastColumnEighty) {
  screen_.type(key_script("a漢<enter>"));
  ask_line(repeat("o", 78));
  // The a takes column 79, and the double-byte character needs two columns with only column 80
  // left. That column stays blank and the character starts row 2, so the line end leads to row 3.
  EXPECT_EQ(screen_.row_cells(1), repeat("o", 78) + "a ");
  EXPECT_EQ(screen_.row(2), sjis("漢"));
  EXPECT_EQ(console_row(), 3);

  // Deleting the character before it brings it back to columns 79 and 80.
  screen_.type(key_script("a漢<home><del><enter>"));
  ask_line(repeat("o", 78));
  EXPECT_EQ(screen_.row(3), repeat("o", 78) + sjis("漢"));
  EXPECT_EQ(screen_.row(4), "");
}

TEST_F(Question, AnswerFillingItsRowEndsWithOneLineEnd) {
  screen_.type(key_script(repeat("x", 78) + "<enter>"));
  ask_line("Q=");
  print_text("next");
  // Q= and 78 characters fill column 80 and leave the console in column 81. The line end must use
  // up that state; wrapping first and ending the line after it would put an empty row before next.
  EXPECT_EQ(screen_.text(), "Q=" + repeat("x", 78) + "\nnext\n");
}

TEST_F(Question, PromptFillingItsRowPutsTheAnswerOnTheNextRow) {
  std::vector<int> cursor_rows;
  screen_.on_key_wait([&](const VirtualScreen& s) { cursor_rows.push_back(s.cursor_row()); });
  screen_.type(key_script("ab<enter>"));
  ask_line(repeat("o", 80));
  EXPECT_EQ(screen_.text(), rows({repeat("o", 80), "ab"}));
  // One wait each before a, b and enter. The first is already on row 2, though nothing has been
  // typed yet.
  EXPECT_EQ(cursor_rows, (std::vector<int>{2, 2, 2}));
  EXPECT_EQ(console_row(), 3);
}

TEST(QuestionOnATinyWindow, LongAnswerScrollsTheWindow) {
  VirtualScreen screen(4);  // window rows 1..3
  attach_console(screen);
  // Two printed lines put the question on row 3, the last window row, so the answer's second row
  // can only appear by scrolling.
  print_line("one");
  print_line("two");
  screen.type(key_script(repeat("x", 100) + "<enter>"));
  EXPECT_EQ(ask_line("Q="), repeat("x", 100));
  // The answer's second row scrolled "one" away, its line end scrolled "two" away.
  EXPECT_EQ(screen.text(), "Q=" + repeat("x", 78) + "\n" + repeat("x", 22) + "\n");
  EXPECT_EQ(screen.row(3), "");
  EXPECT_EQ(screen.row(4), "");
  EXPECT_EQ(screen.scrolls(), 2);
  EXPECT_EQ(console_row(), 3);
}

TEST_F(Question, EditorBellsSoundOnTheScreen) {
  screen_.type(key_script("<up>a<enter>"));
  EXPECT_EQ(ask_line("Q="), "a");
  EXPECT_EQ(screen_.bells(), 1);
}

TEST_F(Question, CtrlCWritesBreakAfterTheAnswerShown) {
  screen_.type(key_script("ab<home><c-c>zz"));
  screen_.type("k");  // typed later, at the key wait of the ending
  EXPECT_THROW(ask_line(prompt_), BreakPressed);
  // The cursor stood on the a when the break came, yet *Break* follows the b: the console is
  // placed after the whole answer first. No line end is written; the newline here is only how text
  // closes a row.
  EXPECT_EQ(screen_.text(), prompt_ + "ab*Break*\n");
  EXPECT_EQ(screen_.discards(), 1);
  // The discard takes the zz queued along with the break and leaves the k of the separate type
  // call.
  EXPECT_EQ(screen_.keys_left(), 1);
}

// Gives the code of the RaisedError that the operation throws, or 0 when it returns normally, so
// an expected 62 also fails if nothing is raised.
int error_of(auto&& operation) {
  try {
    operation();
  } catch (const RaisedError& e) {
    return e.code();
  }
  return 0;
}

TEST(RedirectedQuestion, EndOfInputRaises62) {
  VirtualScreen screen;
  screen.redirect_input();
  attach_console(screen);
  screen.type("abc");
  EXPECT_EQ(error_of([] { ask_line("Q="); }), 62);
  EXPECT_EQ(screen.row(1), "Q=abc");
  print_text("!");
  // The unfinished abc is not returned but stays on the screen, and output goes on right after it
  // because no line end was written.
  EXPECT_EQ(screen.row(1), "Q=abc!");
}

TEST(RedirectedQuestion, LfAndCrLfLinesBothAnswer) {
  struct Case {
    const char* name;
    Text input;
  };
  const Case cases[] = {
      {"CR LF", "4934.MBY\r\nY\r\n"},
      {"LF", "4934.MBY\nY\n"},
      {"CR", "4934.MBY\rY\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualScreen screen;
    screen.redirect_input();
    screen.redirect_output();
    attach_console(screen);
    screen.type(c.input);
    EXPECT_EQ(ask_line("Q="), "4934.MBY");
    EXPECT_EQ(ask_line("OK="), "Y");
    // The third question finds the input used up. Had the LF of a CR LF pair counted as a key of
    // its own, OK= would have received an empty answer instead of Y.
    EXPECT_EQ(error_of([] { ask_line("Q="); }), 62);
    EXPECT_EQ(screen.redirected_output(), "Q=4934.MBY\r\nOK=Y\r\nQ=");
  }
}

TEST(RedirectedQuestion, OutputGetsPromptAnswerAndCrLfOnly) {
  VirtualScreen screen;
  screen.redirect_output();
  attach_console(screen);
  screen.type(key_script("a,b<enter>"));
  screen.type(key_script("<up>a<bs>c" + repeat("x", 300) + "<enter>"));
  // The answer stops at 255 bytes: c and 254 x are kept and the remaining 46 x are refused.
  EXPECT_EQ(ask_line("Q="), "c" + repeat("x", 254));
  EXPECT_EQ(screen.redirected_output(),
            "Q=a,b\r\n\r\n" + sjis("再入力してください") + "\r\nQ=c" + repeat("x", 254) + "\r\n");
  EXPECT_EQ(screen.bells(), 0);  // the refused keys ring for no one
  // The typist saw both questions; the request to answer again is the output's alone.
  EXPECT_EQ(screen.echoed(), "Q=a,b\nQ=c" + repeat("x", 254) + "\n");
}

TEST(RedirectedQuestion, BreakOnRedirectedOutput) {
  VirtualScreen screen;
  screen.redirect_output();
  attach_console(screen);
  screen.type(key_script("ab<c-c>"));
  EXPECT_THROW(ask_line("Q="), BreakPressed);
  // The answer goes to a redirected output only when it is accepted, so the ab is missing before
  // *Break*.
  EXPECT_EQ(screen.redirected_output(), "Q=*Break*");
  EXPECT_EQ(screen.echoed(), "Q=ab\n");  // the typist's row ended under the answer
}

TEST(RedirectedQuestion, KeyboardAnswerIsEchoedAsItIsEdited) {
  VirtualScreen screen;
  screen.redirect_output();
  attach_console(screen);
  print_line("head");
  struct Seen {
    Text echoed;
    std::size_t cursor;
    std::string output;
  };
  std::vector<Seen> seen;
  screen.on_key_wait([&](const VirtualScreen& s) {
    seen.push_back({s.echoed(), s.echo_cursor(), s.redirected_output()});
  });
  screen.type(key_script("a漢c<left><left>X<home><ins>Z<end><bs><enter>"));
  screen.type(key_script("<enter>"));
  const Text prompt = sjis("ファイル名＝");
  EXPECT_EQ(ask_line(prompt), "ZaX");
  EXPECT_EQ(ask_line("OK="), "");

  struct Step {
    std::size_t wait;  // the key wait, 0 before the first key
    Text echoed;
    std::size_t cursor;
  };
  const Step steps[] = {
      {0, prompt, 0},
      {2, prompt + "a", 1},  // half a double-byte character is not shown
      {4, prompt + "a" + sjis("漢") + "c", 4},
      {7, prompt + "aXc", 2},          // X overwrote the double-byte character whole
      {10, prompt + "ZaXc", 1},        // inserted at the start
      {12, prompt + "ZaX", 3},         // <end>, then the backspace
      {13, prompt + "ZaX\nOK=", 0},    // the row ended, the next question
  };
  // The first script gives 13 keys, the double-byte character counting as two, and the second
  // gives one: 14 waits, numbered 0 to 13.
  ASSERT_EQ(seen.size(), 14u);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.wait);
    EXPECT_EQ(seen[step.wait].echoed, step.echoed);
    EXPECT_EQ(seen[step.wait].cursor, step.cursor);
  }
  // The redirected output got the prompt before the first key and nothing while the
  // answer was edited; then exactly what it gets without an echo.
  for (std::size_t wait = 0; wait <= 12; ++wait) {
    SCOPED_TRACE(wait);
    EXPECT_EQ(seen[wait].output, "head\r\n" + prompt);
  }
  EXPECT_EQ(screen.redirected_output(), "head\r\n" + prompt + "ZaX\r\nOK=\r\n");
  // The line head is not in the echo, which carries questions and answers but no ordinary output.
  EXPECT_EQ(screen.echoed(), prompt + "ZaX\nOK=\n");
}

}  // namespace
}  // namespace plenta
