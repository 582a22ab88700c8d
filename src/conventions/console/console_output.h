// ConsoleOutput: the console's cursor and how items reach the screen or a redirected output.
//
// On the screen the console does its own wrapping at 80 columns: the cursor has a row in
// the text window (rows 1..L-1) and a column 1..81, where 81 is the line-full state
// (column 80 written, the next character starts the next row). A double-byte character
// never straddles column 80: when only column 80 is left it stays blank and the
// character starts the next row. A line end on the last window row scrolls the window.
//
// On a redirected output the bytes go out unchanged, nothing wraps inside an item, each
// line end is CR LF, and a column counter stands in for the cursor column so that the
// line-full test between items still works (80 columns written -> CR LF before the next
// item).
//
// The print and question operations of console.h share the one instance of the_console().
#pragma once

#include <string_view>

#include "platform/console_device.h"

namespace plenta {

class ConsoleOutput {
 public:
  // Binds the device; cursor to row 1, column 1, column counter to 1, cursor taken as
  // hidden (the start-up hides it when it takes the console over).
  void attach(platform::ConsoleDevice& device);

  // Unbinds the console when it is bound to `device` (a test's screen going away).
  void detach(const platform::ConsoleDevice& device);

  bool attached() const { return device_ != nullptr; }

  // The bound device; a console used before attach_console is a fault of the program
  // and aborts.
  platform::ConsoleDevice& device() const;

  // True when output goes to the screen, false when to a redirected output.
  bool to_screen() const { return device().output_is_screen(); }

  // The last row of the text window, L-1 (at least 1 on a tiny terminal).
  int last_window_row() const;

  // One item: the line-full test, then its bytes. write_item("o") 80 times from column
  // 1 fills one row and leaves the cursor at column 81.
  void write_item(std::string_view item);

  // Bytes with no line-full test before them: the rest of a line already begun.
  void write_bytes(std::string_view bytes);

  // Column 1 of the next row; on the last window row the window scrolls instead.
  // Redirected: CR LF, counter back to 1.
  void line_end();

  // Rows 1..L blank, cursor to row 1, column 1. Nothing reaches a redirected output.
  void clear();

  // One bell on the device.
  void bell();

  // The cursor row (1..L-1) and column (1..81); on a redirected output the column
  // is the column counter and the row stays 1.
  int row() const { return row_; }
  int column() const { return column_; }

  // Moves the cursor without writing (where the line editor left the answer's end, or
  // where a command left the screen's cursor). Clamped to the window and 1..81.
  void place_cursor(int row, int column);

  // The screen's cursor shown (only while the line editor waits for a key) or hidden
  // (whenever text is written). Nothing happens on a redirected output.
  void show_cursor(int row, int column, bool insert_shape);
  void hide_cursor();

  void flush() { device().flush(); }

 private:
  void write_on_screen(std::string_view bytes);
  void write_to_redirected(std::string_view bytes);

  platform::ConsoleDevice* device_ = nullptr;
  int row_ = 1;
  int column_ = 1;
  bool cursor_shown_ = false;
};

// The console of the program: one for the whole run.
ConsoleOutput& the_console();

}  // namespace plenta
