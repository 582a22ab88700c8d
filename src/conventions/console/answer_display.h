// AnswerDisplay: the answer of a question as it is shown on the screen while it is edited.
//
// The answer is shown from where the prompt left the cursor and wraps like any output:
// a row holds 80 columns, a double-byte character that would straddle column 80 moves
// to the next row and leaves column 80 blank, and an answer that runs past the last
// window row scrolls the window. Each change redraws the rows the answer takes (and
// blanks the rows it took before), so the screen always follows the buffer.
#pragma once

#include <cstddef>
#include <vector>

#include "conventions/console/console_output.h"
#include "conventions/text/text.h"

namespace plenta {

class AnswerDisplay {
 public:
  // The answer starts at the console's cursor (column 81: on the next row).
  explicit AnswerDisplay(ConsoleOutput& console);

  // Draws `answer` where it differs from what is shown, and when `show_cursor` shows
  // the cursor at index `cursor` (in the insert shape in insert mode).
  void show(const Text& answer, std::size_t cursor, bool insert_mode, bool show_cursor);

  // The screen lost what it showed: `prompt` (when it ends on the answer's first row,
  // where it was written) is drawn again before the answer, everything after it
  // erased, and the next show draws the answer anew.
  void redraw(const Text& prompt);

  // Puts the console's cursor right after the answer shown, as writing it would have
  // left it (column 81 when it ends in column 80).
  void place_console_after_answer();

 private:
  // A place relative to the answer's start: `line` rows below the start row.
  struct Place {
    int line = 0;
    int column = 1;
  };
  struct Layout {
    std::vector<Place> places;  // one per byte: where the character holding it starts
    Place end;                  // right after the last character (column may be 81)
  };

  Layout lay_out(const Text& answer) const;
  // Where the cursor shows for index `cursor`: on a character, or after the last one
  // (the start of the next row when the answer fills its row).
  static Place cursor_place(const Layout& layout, std::size_t cursor);
  void draw_lines(const Text& answer, const Layout& layout, int lines);

  ConsoleOutput& console_;
  int start_row_;     // may go above row 1 when a long answer scrolls a tiny window
  int start_column_;  // 1..81
  Text shown_;
  int lines_shown_ = 1;  // rows below and including the start row that the answer took
};

}  // namespace plenta
