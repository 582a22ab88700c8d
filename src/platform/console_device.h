// ConsoleDevice: what the system's console needs from the screen and the keyboard.
//
// The console (conventions/console/console.h) keeps the 80-column screen model, the
// cursor and the line editor; it draws through this interface and takes keys from it.
// Two implementations: the real terminal or redirected standard streams
// (platform/terminal.h), and the virtual screen of the tests, an 80 x L cell model fed
// by the same calls (with a record of the answer's echo when the output is redirected).
#pragma once

#include <cstddef>
#include <string_view>

namespace plenta::platform {

class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;

  // True when the standard output is the console screen; false when it is redirected
  // (bytes then go out unchanged with write_redirected, line ends as CR LF, and the
  // screen operations below are not called).
  virtual bool output_is_screen() const = 0;

  // True when the keys come from the keyboard; false when the standard input is
  // redirected (keys are then its bytes).
  virtual bool input_is_keyboard() const = 0;

  // L: the screen's line count. Rows 1..L-1 are the text window, row L stays blank.
  virtual int screen_rows() const = 0;

  // Screen: writes Shift_JIS bytes into the cells from (row, column) on, both 1-based;
  // the caller never lets a character cross column 80 or leave the window.
  virtual void draw(int row, int column, std::string_view sjis) = 0;
  // Screen: rows 1..L-1 move up by one; row L-1 becomes blank; row L is untouched.
  virtual void scroll_window() = 0;
  // Screen: every cell of rows 1..L becomes a blank.
  virtual void clear() = 0;
  // Screen: the cursor is shown at (row, column), in the insert shape or the normal one.
  virtual void show_cursor(int row, int column, bool insert_shape) = 0;
  virtual void hide_cursor() = 0;

  // Redirected output: the bytes exactly as given.
  virtual void write_redirected(std::string_view bytes) = 0;

  // Keys from the keyboard while the output is redirected: the person typing sees
  // nothing of what goes to the redirected output, so the question is echoed on the
  // keyboard's own terminal, one line redrawn for each key: the prompt, then the answer
  // being edited with the cursor at index `cursor` of the answer. None of it reaches the
  // redirected output or moves the console's cursor. A device with nowhere to show it
  // does nothing.
  virtual void echo_answer(std::string_view /*prompt*/, std::string_view /*answer*/,
                           std::size_t /*cursor*/) {}
  // Ends the echoed line (the answer accepted, the break, the keyboard gone): the next
  // question's echo starts on the line below.
  virtual void echo_line_end() {}

  // One bell (BEL), on the screen or in the redirected output.
  virtual void bell() = 0;

  // Sends what the calls above have queued.
  virtual void flush() = 0;
  // What a pass writes between its steps (the progress marks): sent as flush() does,
  // or kept for a few milliseconds to go out with what follows, in the same order. A
  // device with nothing to gain sends it at once.
  virtual void flush_soon() { flush(); }

  // The next key code 0-255, waiting for it. A double-byte character arrives as its
  // lead byte and then its second byte. Special keys arrive as the line editor's codes
  // (28 right, 29 left, 30 up, 31 down, 11 Home, 14 End, 18 Insert, 127 Delete,
  // 8 Backspace, 13 Enter, 27 a lone ESC); function keys arrive as nothing.
  // -1 when redirected input has reached its end.
  virtual int read_key() = 0;

  // read_key for a question, which may also be told to draw itself again: the terminal
  // gave its screen away for a while (a stop) and has been taken back, so what the
  // question showed may be gone. A device whose screen cannot be lost reads a key.
  static constexpr int kRedrawQuestion = -2;
  virtual int read_key_at_question() { return read_key(); }

  // Screen: every cell from (row, column) to the end of row L, and every row below,
  // becomes a blank (a question drawing itself again). A device whose screen is never
  // lost needs nothing here.
  virtual void erase_from(int /*row*/, int /*column*/) {}

  // Empties the keyboard buffer (before the key wait, and at the break).
  virtual void discard_keys() = 0;
};

}  // namespace plenta::platform
