// Terminal: the process's console, the terminal on the standard streams or the streams
// redirected.
//
// Which of the two the input and the output are is decided once, at construction: the
// standard output is the screen when it is a terminal, else redirected (the Shift_JIS
// bytes go out unchanged, BEL included); the standard input is the keyboard when it is a
// terminal, else its bytes are the keys.
//
// The screen is the terminal's top-left 80 columns and L rows: L = 25 when the terminal
// has at least 25 rows, 20 when it has 20 to 24, its own row count below that. Rows
// 1..L-1 are the text window, a scrolling region; row L stands for the PC-9800's
// function-key line, kept blank. The program wraps at 80 columns itself, so autowrap is
// off, and the cursor is hidden except while the line editor waits. Text goes out in
// the locale's codeset (platform/encoding.h): Shift_JIS bytes unchanged under a
// Shift_JIS (CP932) locale, UTF-8 under a UTF-8 or the C/POSIX locale, converted to the
// locale's own codeset (EUC-JP ...) under any other; typed characters come back the
// same way. Control bytes inside a text (a Ctrl+letter entered into an answer) are
// shown as "?" so that they cannot act on the terminal.
//
// At start-up, when the keyboard and the screen are one terminal (not the Linux console,
// which cannot parse the question), the terminal is asked whether its autowrap is on
// (platform/terminal_replies.h), and waited for at most half a second; the hand-back
// leaves autowrap as it was found (on when no answer came). The answers never reach
// the keys.
//
// When the keys come from a file and the screen is a terminal, that terminal's echo is
// off while the program holds it (TerminalOwner::hold_quiet_output).
//
// A terminal that cannot place the cursor (TERM unset, "dumb", or unknown: see
// platform/terminal_kind.h) is written to as a redirected output is, in plain lines with
// no control sequence (CR LF line ends and the bell only), the text in the locale's
// codeset; its keys are read as redirected input, line by line as the terminal's own
// line discipline edits and echoes them, and none of its modes is changed.
//
// A standard output that has gone (EPIPE: the pipe's reader ended) gets no more writes;
// the program goes on without it.
//
// Stop, continue and resize (the signals latched by TerminalOwner) are taken at the next
// call that draws, reads a key or polls: after a continue the terminal is taken again
// as at start-up (the keyboard's mode, the window, autowrap off, the cursor hidden, row
// L blank) and a question waiting for a key is told to draw itself again
// (read_key_at_question); after a resize the window is set again, the cursor left where
// it was, and the next output placed by absolute position.
//
// When the standard output is redirected but the keys come from a terminal, the person
// typing would see nothing of a question: its prompt and the answer being edited are
// echoed on the keyboard's terminal (the standard input itself when it is open for
// writing, else its terminal opened again by name), one row redrawn on each key, and
// the row ended after Enter. The echo changes none of that terminal's modes; it only
// writes text, CR, CR LF, EL and CHA, so the hand-back has nothing more to restore. A
// line longer than the row is shown from a later character on, so that the cursor
// always stands on the row.
//
// Every screen update is built in one buffer and sent with one write by flush(). The
// sequences sent, all VT100/xterm:
//
//   ESC [ 1 ; n r      DECSTBM  scrolling region rows 1..n (n = L-1): the text window
//   ESC [ r            DECSTBM  the whole screen scrolls again (hand-back, release)
//   ESC [ ? 7 l / h    DECAWM   autowrap off (take-over) / on (hand-back)
//   ESC [ ? 25 l / h   DECTCEM  cursor hidden / shown (the editor's wait, hand-back)
//   ESC [ r ; c H      CUP      cursor to row r, column c (before each drawn text)
//   ESC [ c G          CHA      cursor to column c, after each double-byte character, so
//                               that one a terminal draws one cell wide cannot shift
//                               the rest of the row
//   ESC [ n ; 1 H ESC [ 2 K    row n = L erased (the function-key line hidden)
//   ESC [ H ESC [ 2 J  CUP, ED  cursor home, the whole screen erased (clear)
//   ESC [ n ; 1 H ESC D  IND    at the region's last row, the window scrolls up one row
//   ESC [ 6 SP q       DECSCUSR bar cursor while the editor is in insert mode
//   ESC [ 0 SP q       DECSCUSR the terminal's default cursor (overwrite mode, hand-back);
//                               neither is sent to the Linux console, which reads them
//                               otherwise
//   ESC 7 ... ESC 8    DECSC/RC the cursor kept in place around ESC [ r (hand-back)
//   BEL                         the bell
// and on the keyboard's terminal, for the echo:
//   CR ... ESC [ K     EL       the echo's row drawn again from column 1, the rest of
//                               the row erased (what a longer answer left)
//   ESC [ c G          CHA      the cursor to its place in the answer; after each
//                               double-byte character as on the screen
//   CR LF                       the echo's row ended (no output processing in raw mode)
//
// The PC-9800 sequences the system sends are carried out with these, never sent raw:
//   ESC [>1h  function-key line hidden  -> region 1..L-1, row L erased
//   ESC [>1l  function-key line shown   -> region the whole screen
//   ESC [>3h / ESC [>3l  20 / 25 lines  -> never needed: L is taken from the terminal,
//                                          whose row count the program never changes.
//
// The keyboard (raw mode, see TerminalOwner::hold_keyboard) is read by a non-blocking
// pump at every polling point as well as at a question: keys typed while no question is
// open wait in the keyboard buffer, the STOP key (Ctrl+\, or SIGQUIT) is noted, Ctrl+S
// pauses. Key sequences: platform/key_decoder.h.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console_control.h"
#include "platform/console_device.h"
#include "platform/encoding.h"
#include "platform/key_decoder.h"
#include "platform/keyboard_buffer.h"
#include "platform/redirected_line_ends.h"
#include "platform/terminal_owner.h"
#include "platform/terminal_replies.h"

namespace plenta::platform {

// L for a terminal of `rows` rows: 25 from 25 rows up, 20 for 20 to 24, the row count
// below that but at least 3 (a window of two rows is the least that can scroll), and 25
// when the size is unknown (0).
int console_line_count(int rows);

// The characters of an echoed line that a terminal row of `columns` columns shows.
// `widths` are the line's characters' widths (1 or 2), `cursor` the index of the
// character the cursor is on (widths.size(): after the last). The line may use all
// columns but the last, so that the cursor after a full line still stands on the row;
// when the cursor would fall beyond that, the line is shown from a later character.
//   widths 1 x 10, cursor 10, 80 columns -> characters 0..9, cursor in column 11
//   widths 1 x 100, cursor 100, 80 columns -> characters 22..99, cursor in column 79
struct EchoWindow {
  std::size_t first = 0;  // the first character shown
  std::size_t end = 0;    // one past the last character shown
  int cursor_column = 1;  // 1-based, on the row
};
EchoWindow echo_window(const std::vector<int>& widths, std::size_t cursor, int columns);

class Terminal final : public ConsoleDevice, public ConsoleControl {
 public:
  // Looks at the standard streams, the screen's size and the locale, and finds the
  // keyboard's terminal for the echo when the output is redirected; changes nothing
  // until take_over.
  Terminal();
  // An exit that skipped the ending still hands the terminal back.
  ~Terminal() override;

  // ConsoleDevice.
  bool output_is_screen() const override { return output_is_screen_; }
  bool input_is_keyboard() const override { return input_is_keyboard_; }
  int screen_rows() const override { return rows_; }
  void draw(int row, int column, std::string_view sjis) override;
  void scroll_window() override;
  void clear() override;
  void show_cursor(int row, int column, bool insert_shape) override;
  void hide_cursor() override;
  void write_redirected(std::string_view bytes) override;
  // Redirected output, keys from the keyboard: the question's row on the keyboard's
  // terminal (nothing when no writable terminal was found at start).
  void echo_answer(std::string_view prompt, std::string_view answer,
                   std::size_t cursor) override;
  void echo_line_end() override;
  void erase_from(int row, int column) override;
  void bell() override;
  void flush() override;
  // On the screen: at once when the last flush was not a pass's (the first mark shows
  // as it is made) or the interval has passed since; else kept for the next. A
  // redirected output: at once.
  void flush_soon() override;
  // Keyboard: waits for a key; STOP presses and the pause are noted on the way, and a
  // refused character rings the bell. -1 once the terminal has gone (hang-up).
  // Redirected input: its next byte, with CR -> 13, LF -> 13 unless it comes right
  // after a CR (then it is skipped), every other byte unchanged; -1 at its end.
  int read_key() override;
  // As read_key, or kRedrawQuestion once the terminal has been taken again after a
  // stop.
  int read_key_at_question() override;
  void discard_keys() override;

  // ConsoleControl.
  void take_over() override;
  void hand_back() override;
  void release() override;
  void reclaim() override;
  bool take_stop_presses() override;
  bool watches_keyboard() const override { return input_is_keyboard_; }
  int polls_per_look() const override;
  bool pause_pending() override;
  void wait_for_resume() override;

 private:
  using Clock = std::chrono::steady_clock;

  void set_up_screen();
  // The keyboard in raw mode, or the screen's echo off when the keys come from a file.
  void hold_modes();
  // Asks the terminal whether autowrap is on. Nothing waits for the answers: they are
  // taken out of the keyboard's bytes when they come (feed_keyboard).
  void ask_autowrap();
  // The keyboard's bytes as keys, the start-up's answers taken out while they are due.
  void feed_keyboard(std::string_view bytes, std::vector<KeyEvent>& events);
  // The answers are no longer awaited: gives what is left of a beginning, which was keys.
  std::string end_replies();
  // A beginning of an answer still held when the answers' time is up goes to the keys.
  void expire_replies();
  // Before the terminal is handed back: the answers still due are waited for, until
  // their time is up, so that none reaches the next program as typed keys.
  void await_replies();
  // Takes the latched stop, continue and resize; true when the terminal was taken again.
  bool attend_signals();
  void retake();
  void move_to(int row, int column);
  // Appends `sjis` to `out` in the terminal's codeset as drawn from `column` on; gives
  // the column after it.
  int append_text(std::string& out, std::string_view sjis, int column) const;
  std::string plain_lines(std::string_view sjis) const;
  void append_number(int value);
  // The keys typed so far, read when `now` or when the pump's interval has passed since
  // the last read (`time` is the clock's reading).
  void pump(bool now, Clock::time_point time);
  void wait_for_bytes();
  void read_bytes();
  void deliver(const std::vector<KeyEvent>& events);
  bool quit_pressed_unseen() const { return owner_.quit_presses() != quit_seen_; }
  int read_redirected();

  TerminalOwner owner_;
  // A terminal that cannot place the cursor (terminal_kind.h): it gets the dialogue as
  // plain lines, as a redirected output does, but in its locale's codeset, and its
  // keys are read as the terminal's own line discipline delivers them.
  bool plain_terminal_;
  // What the plain terminal does itself: it echoes the keys as they are typed (so the
  // answer and its line end are not written again), and it turns LF into CR LF.
  bool plain_echoes_ = false;
  bool plain_adds_cr_ = false;
  std::string typed_line_;  // the plain terminal's line being typed
  std::string echoed_;      // what the terminal has shown already and is not written again
  bool output_is_screen_;
  bool input_is_keyboard_;
  TerminalCodeset codeset_;
  bool cursor_shapes_;  // the terminal understands DECSCUSR
  int rows_;            // L

  bool asks_autowrap_;  // the keyboard and the screen are one terminal that can answer
  bool held_ = false;      // between take_over and hand_back
  bool redraw_due_ = false;  // taken again: the question has to draw itself again
  bool output_gone_ = false;  // the standard output's reader has gone
  bool released_ = false;  // between release and reclaim

  // The screen: what flush() sends, and where the terminal's cursor is (0: unknown).
  std::string out_;
  Clock::time_point last_flush_{};
  bool screen_throttled_ = false;  // the last flush was a pass's (flush_soon)
  int cursor_row_ = 0;
  int cursor_column_ = 0;
  bool cursor_visible_ = true;
  bool insert_shape_ = false;

  // The echo on the keyboard's terminal: its descriptor (-1: none), whether this
  // object opened it, and what flush() sends there.
  int echo_fd_ = -1;
  bool echo_fd_opened_ = false;
  std::string echo_out_;

  // The keyboard.
  KeyDecoder decoder_;
  KeyboardBuffer keyboard_;
  Clock::time_point sequence_deadline_{};
  Clock::time_point last_pump_{};
  bool keyboard_gone_ = false;
  // The start-up's answers: due from the questions until the attributes' answer or the
  // answers' time; the bytes that may still begin one.
  bool replies_due_ = false;
  Clock::time_point replies_deadline_{};
  TerminalReplies replies_;
  std::string reply_bytes_;
  int quit_seen_ = 0;

  // Redirected input.
  std::string input_;
  std::size_t input_next_ = 0;
  bool input_ended_ = false;
  RedirectedLineEnds line_ends_;
};

}  // namespace plenta::platform
