#include "conventions/console/answer_display.h"

#include <algorithm>
#include <string>

#include "conventions/console/console.h"
#include "platform/sjis_char.h"

namespace plenta {

AnswerDisplay::AnswerDisplay(ConsoleOutput& console)
    : console_(console), start_row_(console.row()), start_column_(console.column()) {}

AnswerDisplay::Layout AnswerDisplay::lay_out(const Text& answer) const {
  Layout layout;
  layout.places.resize(answer.size());
  Place at{0, start_column_};
  for (std::size_t i = 0; i < answer.size();) {
    const std::size_t width = char_width_at(answer, i);
    // The same rule as any output: column 81 wraps, a double-byte character needs
    // its second column to be 80 or less.
    if (at.column + static_cast<int>(width) - 1 > kConsoleWidth) at = Place{at.line + 1, 1};
    for (std::size_t k = 0; k < width; ++k) layout.places[i + k] = at;
    at.column += static_cast<int>(width);
    i += width;
  }
  layout.end = at;
  return layout;
}

AnswerDisplay::Place AnswerDisplay::cursor_place(const Layout& layout, std::size_t cursor) {
  if (cursor < layout.places.size()) return layout.places[cursor];
  if (layout.end.column > kConsoleWidth) return Place{layout.end.line + 1, 1};
  return layout.end;
}

void AnswerDisplay::show(const Text& answer, std::size_t cursor, bool insert_mode,
                         bool show_cursor) {
  const Layout layout = lay_out(answer);
  const Place at_cursor = cursor_place(layout, cursor);
  const int lines = std::max(layout.end.line, at_cursor.line) + 1;
  // An answer running past the last window row scrolls the window, as output does.
  const int last_row = console_.last_window_row();
  while (start_row_ + lines - 1 > last_row) {
    console_.device().scroll_window();
    --start_row_;
  }
  if (answer != shown_ || lines != lines_shown_) {
    // Rows the answer no longer takes are blanked too.
    draw_lines(answer, layout, std::max(lines, lines_shown_));
    shown_ = answer;
    lines_shown_ = lines;
  }
  if (show_cursor) {
    console_.show_cursor(std::clamp(start_row_ + at_cursor.line, 1, last_row), at_cursor.column,
                         insert_mode);
  }
}

void AnswerDisplay::draw_lines(const Text& answer, const Layout& layout, int lines) {
  platform::ConsoleDevice& screen = console_.device();
  std::size_t next = 0;  // the first byte of the answer not yet drawn
  for (int line = 0; line < lines; ++line) {
    const int first_column = line == 0 ? start_column_ : 1;
    std::size_t end = next;
    while (end < answer.size() && layout.places[end].line == line) ++end;
    const int row = start_row_ + line;
    if (row >= 1 && first_column <= kConsoleWidth) {
      // The characters, then blanks to column 80 (the blank that a double-byte
      // character moved to the next row leaves in column 80 among them). Drawn apart
      // so that a lone lead byte ending the answer is not paired with a blank.
      int column = first_column;
      if (end > next) {
        screen.draw(row, first_column, std::string_view(answer).substr(next, end - next));
        column = first_column + static_cast<int>(end - next);
      }
      if (column <= kConsoleWidth) {
        screen.draw(row, column,
                    std::string(static_cast<std::size_t>(kConsoleWidth - column + 1), ' '));
      }
    }
    next = end;
  }
}

void AnswerDisplay::redraw(const Text& prompt) {
  platform::ConsoleDevice& screen = console_.device();
  int prompt_width = 0;
  for (std::size_t i = 0; i < prompt.size();) {
    const std::size_t width = char_width_at(prompt, i);
    prompt_width += static_cast<int>(width);
    i += width;
  }
  // The rows below the answer are blank for the console (its output goes on downwards),
  // whatever the terminal showed there meanwhile.
  const int prompt_column = start_column_ - prompt_width;
  const bool prompt_fits = prompt_column >= 1 && start_column_ <= kConsoleWidth + 1;
  if (start_row_ >= 1) {
    screen.erase_from(start_row_,
                      prompt_fits ? prompt_column : std::min(start_column_, kConsoleWidth));
    if (prompt_fits && prompt_width > 0) screen.draw(start_row_, prompt_column, prompt);
  }
  shown_ = Text();
  lines_shown_ = 1;
}

void AnswerDisplay::place_console_after_answer() {
  const Place end = lay_out(shown_).end;
  console_.place_cursor(start_row_ + end.line, end.column);
}

}  // namespace plenta
