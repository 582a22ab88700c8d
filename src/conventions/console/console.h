// The system's console: 80-column text output with the line-full state, the bell, and
// questions answered through the line editor.
//
// Output goes to the screen (a ConsoleDevice with output_is_screen) with the system's
// own wrapping, or unchanged to a redirected standard output with CR LF line ends.
#pragma once

#include <cstdint>

#include "conventions/text/text.h"
#include "platform/console_device.h"

namespace plenta {

// Binds the console to its device at start-up (tests bind a virtual screen); resets the
// cursor to row 1, column 1 and the redirected column counter to 1.
void attach_console(platform::ConsoleDevice& device);
platform::ConsoleDevice& console_device();

// Unbinds the console if it is bound to `device` (a test's virtual screen going away);
// a console used while unbound aborts.
void detach_console(const platform::ConsoleDevice& device);

// Every cell of rows 1..L blank, the cursor to row 1, column 1. Writes nothing to a
// redirected output.
void clear_screen();

// One text item; the next item continues on the same row.
void print_text(const Text& item);

// print_text for the progress marks of a pass, thousands of them: the bytes may wait a
// few milliseconds on their way (ConsoleDevice::flush_soon). Whatever comes next that
// waits or asks (a question, a key wait, a command, the ending) sends them first.
void print_progress(const Text& item);

// One item followed by a line end: print_line(Text()) ends the row; print_line(62)
// shows " 62 ".
void print_line(const Text& item = Text());
void print_line(std::int16_t item);

// One bell.
void beep();

// The terminal's cursor shown where the console's next output goes, for the user's shell
// or a command to go on from; column 81 (the line-full state) shows in column 80. Nothing
// on a redirected output.
void show_console_cursor();

// Writes the prompt (as print_text does, nothing added), reads an answer with the line
// editor, writes a line end and returns the scanned value (blanks around it removed,
// quotes taken away): ask_line(p) with "  4934.MBY  " typed -> "4934.MBY". An answer
// that does not scan (a comma, text after a closing quote) is followed by an empty row
// and "再入力してください", and the question is asked again. Redirected input at its
// end raises 62; Ctrl+C empties the keyboard buffer, writes "*Break*" right after the
// answer shown and throws BreakPressed.
Text ask_line(const Text& prompt);

// The current output column, 1-based; 81 when column 80 has been written and nothing
// after it (on a redirected output: the column counter).
int console_column();

// The current cursor row in the text window, 1..L-1 (1 on a redirected output).
int console_row();

// Takes over the cursor position that the screen shows after a command has written to
// it, so the next output continues below what the command wrote. Row 1..L-1 and column
// 1..80 are taken as they are; a cursor left on row L (the function-key line) makes one
// line end at row L-1 (the window scrolls, output goes on at row L-1, column 1).
void set_console_cursor(int row, int column);

// The console's width in columns: 80.
inline constexpr int kConsoleWidth = 80;

}  // namespace plenta
