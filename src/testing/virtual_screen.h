// VirtualScreen: an 80 x L cell model of the console screen with a scripted keyboard,
// for tests that assert what a person would see.
//
// It is a ConsoleDevice, fed by exactly the calls the real terminal gets. Cells hold
// Shift_JIS bytes; a double-byte character occupies two cells (lead byte, then second
// byte), and writing over either half of one blanks the other half, as a screen does.
// A call the console must never make (a character crossing column 80, a row outside
// the screen, a screen operation on a redirected output, a control byte drawn as a
// cell, an echo while the screen is the output or the keys are not typed) throws
// std::logic_error, so the test that provokes it fails.
//
//   VirtualScreen screen;            // 80 x 25, screen output, keyboard input
//   attach_console(screen);
//   screen.type("4934.mby\r");       // keys typed ahead
//   Text answer = ask_line(sjis("ファイル名＝"));
//   EXPECT_EQ(screen.row(1), sjis("ファイル名＝4934.mby"));
//
// Destroying a screen unbinds the console from it.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "conventions/console/line_editor.h"
#include "conventions/text/text.h"
#include "platform/console_device.h"
#include "platform/redirected_line_ends.h"

namespace plenta {

// A key script written readably: UTF-8 text typed as its Shift_JIS bytes, with keys
// named in angle brackets: <enter> <bs> <del> <left> <right> <up> <down> <home> <end>
// <ins> <tab> <esc> <lf> <c-b> <c-c> <c-e> <c-f> <c-t> <c-u>, and <0x01> for any code.
//   key_script("漢<left>x<enter>") -> "\x8A\xBF\x1Dx\r"
Text key_script(std::string_view notation);

class VirtualScreen : public platform::ConsoleDevice {
 public:
  // A screen of `rows` lines (L), all blank, the cursor hidden at row 1, column 1.
  explicit VirtualScreen(int rows = 25);
  ~VirtualScreen() override;
  VirtualScreen(const VirtualScreen&) = delete;
  VirtualScreen& operator=(const VirtualScreen&) = delete;

  // --- set-up ---

  // The standard output is redirected: bytes and bells are captured, the screen is
  // not used. With the keyboard still the input, a question's echo is recorded (see
  // echoed()).
  void redirect_output() { output_is_screen_ = false; }

  // The standard input is redirected: keys are its bytes as the terminal layer
  // delivers them: a CR, or an LF not right after a CR, gives 13; an LF after a CR is
  // swallowed; read_key gives -1 after the last byte.
  void redirect_input() { input_is_keyboard_ = false; }

  // Called with the screen each time a key is asked for: what a person sees while
  // the line editor waits.
  void on_key_wait(std::function<void(const VirtualScreen&)> watcher) {
    key_wait_watcher_ = std::move(watcher);
  }

  // Keys typed: each byte is one key code. Each call is one burst of typing, typed
  // after the keys of the bursts before it have been read. Emptying the keyboard buffer
  // (discard_keys) drops what is left of the burst being read; later bursts are typed
  // after it. When every key has been read, read_key gives -1 (for the keyboard too:
  // the script has ended).
  //   screen.type("ab\x03zz");  // Ctrl+C: the break drops "zz"
  //   screen.type("x");         // the key pressed at the key wait that follows
  void type(std::string_view keys);

  // --- what a person would see ---

  // Row r (1..L) as Shift_JIS bytes, trailing blanks removed: row(3) -> "ooo".
  Text row(int r) const;
  // Row r, all 80 cells.
  Text row_cells(int r) const;
  // Rows 1..L, trailing blanks removed from each, trailing empty rows dropped, each
  // ended with '\n': a whole-screen transcript.
  Text text() const;

  bool cursor_visible() const { return cursor_visible_; }
  int cursor_row() const { return cursor_row_; }
  int cursor_column() const { return cursor_column_; }
  bool cursor_insert_shape() const { return cursor_insert_shape_; }

  // How often the bell sounded (on the screen or in the redirected output).
  int bells() const { return bells_; }
  // The bytes written to the redirected output, bells included.
  const std::string& redirected_output() const { return redirected_; }
  // The echo of the questions answered at the keyboard while the output is redirected,
  // as the keyboard's terminal shows it: each ended line (prompt and answer) with '\n'
  // after it, then the line being edited, if one is open.
  //   "Q=4934.MBY\nOK=" while the second question waits
  const Text& echoed() const { return echoed_; }
  // The cursor's index in the answer of the line being echoed.
  std::size_t echo_cursor() const { return echo_cursor_; }

  // Times the keyboard buffer was emptied; keys still waiting to be read.
  int discards() const { return discards_; }
  int keys_left() const;
  // Times the text window scrolled; times the output was flushed.
  int scrolls() const { return scrolls_; }
  int flushes() const { return flushes_; }

  // --- ConsoleDevice ---

  bool output_is_screen() const override { return output_is_screen_; }
  bool input_is_keyboard() const override { return input_is_keyboard_; }
  int screen_rows() const override { return rows_; }
  void draw(int row, int column, std::string_view sjis) override;
  void scroll_window() override;
  void clear() override;
  void show_cursor(int row, int column, bool insert_shape) override;
  void hide_cursor() override;
  void write_redirected(std::string_view bytes) override;
  void echo_answer(std::string_view prompt, std::string_view answer,
                   std::size_t cursor) override;
  void echo_line_end() override;
  void bell() override;
  void flush() override { ++flushes_; }
  int read_key() override;
  void discard_keys() override;

 private:
  // What a cell holds: a one-column character, or one half of a double-byte one.
  enum class Half : unsigned char { kWhole, kLead, kSecond };
  struct Cell {
    char byte = ' ';
    Half half = Half::kWhole;
  };
  using Row = std::vector<Cell>;

  void require_screen(const char* operation) const;
  void require_row(int row, const char* operation) const;
  // Puts one character (one or two bytes) at column `column` of `row`, blanking the
  // other half of any double-byte character it partly covers.
  void put(Row& row, int column, std::string_view character);
  void blank_cell(Row& row, int column);

  int rows_;
  std::vector<Row> cells_;  // cells_[r - 1][c - 1]
  bool output_is_screen_ = true;
  bool input_is_keyboard_ = true;
  bool cursor_visible_ = false;
  int cursor_row_ = 1;
  int cursor_column_ = 1;
  bool cursor_insert_shape_ = false;
  int bells_ = 0;
  std::string redirected_;
  Text echoed_;
  std::size_t echo_line_start_ = 0;  // where the line being echoed starts in echoed_
  std::size_t echo_cursor_ = 0;
  std::deque<std::string> bursts_;  // keys typed, oldest burst first
  platform::RedirectedLineEnds line_ends_;  // for a redirected input
  std::function<void(const VirtualScreen&)> key_wait_watcher_;
  int discards_ = 0;
  int scrolls_ = 0;
  int flushes_ = 0;
};

// Test support: `piece` written `times` times, for rows of marks and long answers:
// repeat("o", 80) is a full row of progress marks.
inline Text repeat(const Text& piece, int times) {
  Text text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

}  // namespace plenta
