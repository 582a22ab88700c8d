#include "platform/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/command_interrupt.h"
#include "platform/encoding.h"
#include "platform/sjis_char.h"
#include "platform/stop_signal.h"
#include "platform/system_calls.h"
#include "platform/terminal_kind.h"
#include "platform/terminal_replies.h"

namespace plenta::platform {
namespace {

constexpr int kKeyboardFd = 0;
constexpr int kScreenFd = 1;

// How long the bytes of one key's sequence may take to arrive: an ESC with nothing after
// it for this long was the ESC key itself.
constexpr auto kSequenceTimeout = std::chrono::milliseconds(100);

// The polling points come before every step of a pass, far more often than anyone
// types; the keyboard is read at most this often between them (a STOP press from
// SIGQUIT is seen at once).
constexpr auto kPumpInterval = std::chrono::milliseconds(2);
// The passes poll tens of times per vertex: the traps look at the keyboard at every
// 512th polling point only (polls_per_look), a few microseconds of work apart, far
// below the pump's own interval. (Each look reads the clock, which costs as much as
// hundreds of polling points on a virtual machine.)
constexpr int kPollsPerLook = 512;
// While a pass runs, what it draws (the progress marks) is sent at most this often: one
// write for many marks, still faster than the eye. A question, a key wait, a command's
// hand-over, a stop and the ending send everything at once.
constexpr auto kScreenInterval = std::chrono::milliseconds(4);

// How long the terminal's answers to the start-up's questions are awaited. The start-up
// does not wait for them: the banner is drawn at once and the answers are taken from
// among the keys when they come (a terminal at hand answers within a millisecond, one
// across a network within its round trip). Only a program that ends sooner than this
// after its start waits for the rest, so that a late answer is not left to the shell
// as typed keys; what has not come by then never comes.
constexpr auto kReplyTimeout = std::chrono::milliseconds(500);

// The codeset of the user's LC_CTYPE. The program's own character classes stay the C
// locale's: the user's is set only to be read, then put back.
std::string locale_codeset() {
  const char* current = setlocale(LC_CTYPE, nullptr);
  const std::string previous = current != nullptr ? current : "C";
  if (setlocale(LC_CTYPE, "") == nullptr) return {};
  std::string codeset = nl_langinfo(CODESET);
  setlocale(LC_CTYPE, previous.c_str());
  return codeset;
}

int terminal_rows() {
  struct winsize size {};
  if (ioctl(kScreenFd, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_row;
}

bool terminal_is_linux_console() {
  const char* term = std::getenv("TERM");
  return term != nullptr && std::strncmp(term, "linux", 5) == 0;
}

// The Linux console takes ESC [ n SP q for something else (it has no cursor styles of
// this form), so the cursor keeps one shape there.
bool terminal_has_cursor_shapes() { return !terminal_is_linux_console(); }

// The keyboard's terminal for the echo: the standard input itself when it may be
// written (a shell opens the terminal for reading and writing), else the same terminal
// opened for writing by its name; -1 when neither can be had.
int open_echo_terminal(bool& opened) {
  opened = false;
  const int mode = fcntl(kKeyboardFd, F_GETFL);
  if (mode >= 0 && (mode & O_ACCMODE) != O_RDONLY) return kKeyboardFd;
  const char* name = ttyname(kKeyboardFd);
  if (name == nullptr) return -1;
  const int fd = retrying([&] { return open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC); });
  opened = fd >= 0;
  return fd;
}

// The width of the terminal `fd`, 80 when it is not known.
int terminal_columns(int fd) {
  struct winsize size {};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
  return size.ws_col;
}

// The characters of a Shift_JIS text: a lead byte and the byte after it, or one byte
// (a lead byte ending the text stands alone).
void split_characters(std::string_view sjis, std::vector<std::string_view>& characters) {
  std::size_t i = 0;
  while (i < sjis.size()) {
    const std::size_t width = char_width_at(sjis, i);
    characters.push_back(sjis.substr(i, width));
    i += width;
  }
}

// False when the reader has gone (EPIPE, a hung-up terminal): nothing written there can
// ever be read.
bool write_all(int fd, std::string_view bytes) {
  return platform::write_all(fd, bytes.data(), bytes.size()).error != EPIPE;
}

// True when the descriptors are one terminal (the answer to a question sent to the
// screen arrives on the keyboard).
bool one_terminal(int a, int b) {
  struct stat first {};
  struct stat second {};
  return fstat(a, &first) == 0 && fstat(b, &second) == 0 && S_ISCHR(first.st_mode) &&
         first.st_rdev == second.st_rdev;
}

}  // namespace

int console_line_count(int rows) {
  if (rows <= 0 || rows >= 25) return 25;
  if (rows >= 20) return 20;
  return rows < 3 ? 3 : rows;
}

EchoWindow echo_window(const std::vector<int>& widths, std::size_t cursor, int columns) {
  // At least one double-byte character fits, however narrow the terminal says it is.
  const int room = columns - 1 < 2 ? 2 : columns - 1;
  const int cursor_width = cursor < widths.size() ? widths[cursor] : 1;
  EchoWindow window;
  int before_cursor = 0;  // columns from the first character shown to the cursor
  for (std::size_t i = 0; i < cursor; ++i) before_cursor += widths[i];
  while (window.first < cursor && before_cursor + cursor_width > room) {
    before_cursor -= widths[window.first];
    ++window.first;
  }
  window.cursor_column = 1 + before_cursor;
  int used = 0;
  window.end = window.first;
  while (window.end < widths.size() && used + widths[window.end] <= room) {
    used += widths[window.end];
    ++window.end;
  }
  return window;
}

Terminal::Terminal()
    : plain_terminal_(isatty(kScreenFd) == 1 &&
                      !terminal_addresses_cursor(std::getenv("TERM"), terminfo_directories())),
      output_is_screen_(isatty(kScreenFd) == 1 && !plain_terminal_),
      input_is_keyboard_(isatty(kKeyboardFd) == 1 && !plain_terminal_),
      codeset_(locale_codeset()),
      cursor_shapes_(terminal_has_cursor_shapes()),
      rows_(output_is_screen_ ? console_line_count(terminal_rows()) : 25),
      // The Linux console would end DECRQM's sequence early and show its last byte; its
      // autowrap is taken as on, as on any terminal that does not answer.
      asks_autowrap_(output_is_screen_ && input_is_keyboard_ && !terminal_is_linux_console() &&
                     one_terminal(kKeyboardFd, kScreenFd)),
      decoder_(codeset_) {
  if (!output_is_screen_ && input_is_keyboard_) echo_fd_ = open_echo_terminal(echo_fd_opened_);
  struct termios modes {};
  if (plain_terminal_ && tcgetattr(kScreenFd, &modes) == 0) {
    plain_echoes_ = (modes.c_lflag & ECHO) != 0 && (modes.c_lflag & ICANON) != 0 && isatty(kKeyboardFd) == 1 &&
                    one_terminal(kKeyboardFd, kScreenFd);
    plain_adds_cr_ = (modes.c_oflag & OPOST) != 0 && (modes.c_oflag & ONLCR) != 0;
  }
}

Terminal::~Terminal() {
  hand_back();
  if (echo_fd_opened_) close(echo_fd_);
}

// ---- The program's hold on the terminal -------------------------------------------

void Terminal::take_over() {
  if (held_) return;
  owner_.install_signal_handlers();
  quit_seen_ = owner_.quit_presses();
  hold_modes();
  held_ = true;
  released_ = false;
  if (asks_autowrap_) ask_autowrap();
  if (output_is_screen_) set_up_screen();
}

void Terminal::hold_modes() {
  if (input_is_keyboard_) {
    owner_.hold_keyboard(kKeyboardFd);
  } else if (output_is_screen_) {
    owner_.hold_quiet_output(kScreenFd);
  }
}

// DECRQM for autowrap, then DA1 to know when no answer is coming; what else arrives
// meanwhile is keys.
void Terminal::ask_autowrap() {
  if (!write_all(kScreenFd, "\033[?7$p\033[c")) return;
  replies_due_ = true;
  replies_deadline_ = Clock::now() + kReplyTimeout;
}

void Terminal::feed_keyboard(std::string_view bytes, std::vector<KeyEvent>& events) {
  std::string keys;
  if (replies_due_) {
    reply_bytes_.append(bytes);
    keys = take_terminal_replies(reply_bytes_, replies_, false);
    if (replies_.attributes || Clock::now() >= replies_deadline_) keys += end_replies();
  } else {
    keys.assign(bytes);
  }
  for (const char byte : keys) decoder_.feed(static_cast<unsigned char>(byte), events);
  if (decoder_.waiting()) sequence_deadline_ = Clock::now() + kSequenceTimeout;
}

std::string Terminal::end_replies() {
  replies_due_ = false;
  std::string keys = take_terminal_replies(reply_bytes_, replies_, true);
  if (replies_.autowrap == false) owner_.note_autowrap_found_off();
  return keys;
}

void Terminal::expire_replies() {
  if (!replies_due_ || reply_bytes_.empty() || Clock::now() < replies_deadline_) return;
  std::vector<KeyEvent> events;
  feed_keyboard({}, events);
  deliver(events);
}

void Terminal::await_replies() {
  while (replies_due_ && !keyboard_gone_) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        replies_deadline_ - Clock::now()).count();
    if (left <= 0) break;
    struct pollfd keyboard {kKeyboardFd, POLLIN, 0};
    const int ready = poll(&keyboard, 1, static_cast<int>(left) + 1);
    // A signal during the wait is attended to later; the deadline still holds for the rest.
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    read_bytes();
  }
  if (!replies_due_) return;
  std::vector<KeyEvent> events;
  const std::string keys = end_replies();
  for (const char byte : keys) decoder_.feed(static_cast<unsigned char>(byte), events);
  deliver(events);
}

bool Terminal::attend_signals() {
  if (owner_.stop_deferred()) flush();  // what the screen was still to show; then the stop
  const bool continued = owner_.take_continued();
  const bool resized = owner_.take_resized();
  if (!continued && !resized) return false;
  owner_.drain_wake_fd();
  if (!held_ || released_) return false;  // the reclaim takes the terminal anew
  if (continued) {
    retake();
    return true;
  }
  if (output_is_screen_) {
    // The region again, with the cursor where the terminal left it; the next output is
    // placed by absolute position.
    out_ += "\0337\033[1;";
    append_number(rows_ - 1);
    out_ += "r\0338";
    cursor_row_ = 0;
    flush();
  }
  return false;
}

// The terminal after a stop: its modes the program's again, the screen set up as at
// start-up; what the screen shows is the question's to draw again.
void Terminal::retake() {
  hold_modes();
  if (output_is_screen_) {
    insert_shape_ = false;  // the hand-back gave the terminal its own shape
    set_up_screen();
  }
  redraw_due_ = true;
}

// The text window, the function-key line hidden, no autowrap, no cursor.
void Terminal::set_up_screen() {
  owner_.hold_screen(kScreenFd);
  out_ += "\033[1;";
  append_number(rows_ - 1);
  out_ += "r\033[?7l\033[?25l\033[";
  append_number(rows_);
  out_ += ";1H\033[2K";
  cursor_row_ = rows_;
  cursor_column_ = 1;
  cursor_visible_ = false;
  flush();
}

void Terminal::hand_back() {
  if (!held_) return;
  if (!released_) {
    await_replies();
    flush();
    owner_.hand_back_screen();
    owner_.hand_back_keyboard();
  }
  end_command_interrupts();
  owner_.remove_signal_handlers();
  held_ = false;
  released_ = false;
  cursor_visible_ = true;
  insert_shape_ = false;
}

void Terminal::release() {
  if (!held_ || released_) return;
  pump(true, Clock::now());  // keys typed before the command stay in the buffer, STOP presses noted
  flush();
  // Ctrl+C is caught before the keyboard can send it, and until it can no more.
  begin_command_interrupts();
  owner_.hand_back_screen();
  owner_.hand_back_keyboard();
  cursor_visible_ = true;
  insert_shape_ = false;
  released_ = true;
}

void Terminal::reclaim() {
  if (!held_ || !released_) return;
  released_ = false;
  // A stop or a resize during the command: taken care of by taking the terminal anew.
  owner_.take_continued();
  owner_.take_resized();
  owner_.drain_wake_fd();
  hold_modes();
  end_command_interrupts();
  if (output_is_screen_) set_up_screen();
  quit_seen_ = owner_.quit_presses();  // STOP during the command was the command's
}

// ---- The screen -------------------------------------------------------------------

void Terminal::append_number(int value) { out_ += std::to_string(value); }

void Terminal::move_to(int row, int column) {
  if (row == cursor_row_ && column == cursor_column_) return;
  out_ += "\033[";
  append_number(row);
  out_ += ';';
  append_number(column);
  out_ += 'H';
  cursor_row_ = row;
  cursor_column_ = column;
}

void Terminal::draw(int row, int column, std::string_view sjis) {
  if (!output_is_screen_) return;
  attend_signals();
  move_to(row, column);
  cursor_column_ = append_text(out_, sjis, column);
}

// One Shift_JIS character at a time: a lead byte and the byte after it are two columns
// wide, every other byte one. "A漢" -> "A", "漢" in UTF-8, ESC [ 4 G (from column 1).
int Terminal::append_text(std::string& out, std::string_view sjis, int column) const {
  std::size_t i = 0;
  while (i < sjis.size()) {
    const unsigned char byte = static_cast<unsigned char>(sjis[i]);
    if (char_width_at(sjis, i) == 2) {
      const std::string_view pair = sjis.substr(i, 2);
      if (codeset_.kind() == TerminalCodeset::Kind::kShiftJis) {
        out += pair;
      } else if (std::optional<std::string> shown = codeset_.from_sjis(pair)) {
        out += *shown;
      } else {
        out += "??";  // a pair with no character: two cells all the same
      }
      column += 2;
      i += 2;
      out += "\033[";
      out += std::to_string(column);
      out += 'G';
      continue;
    }
    if (byte < 0x20 || byte == 0x7F) {
      out += '?';
    } else if (byte < 0x80 || codeset_.kind() == TerminalCodeset::Kind::kShiftJis) {
      out += static_cast<char>(byte);
    } else if (std::optional<std::string> shown = codeset_.from_sjis(sjis.substr(i, 1))) {
      out += *shown;  // one-byte katakana
    } else {
      out += '?';  // a lone lead byte, or a byte with no character
    }
    column += 1;
    i += 1;
  }
  return column;
}

// The Shift_JIS bytes of a redirected output as a terminal that cannot place the
// cursor shows them: each character in the locale's codeset, line ends and bells as
// they are, any other control byte "?" so that nothing acts on the terminal.
std::string Terminal::plain_lines(std::string_view sjis) const {
  std::string shown;
  std::size_t i = 0;
  while (i < sjis.size()) {
    const unsigned char byte = static_cast<unsigned char>(sjis[i]);
    if (byte == '\r' && plain_adds_cr_ && i + 1 < sjis.size() && sjis[i + 1] == '\n') {
      ++i;  // the terminal makes the LF a CR LF itself
      continue;
    }
    if (byte == '\r' || byte == '\n' || byte == '\a') {
      shown += static_cast<char>(byte);
      ++i;
      continue;
    }
    const std::size_t width = char_width_at(sjis, i);
    std::string cell;
    append_text(cell, sjis.substr(i, width), 1);
    // A double-byte character's column move is the screen's, not a plain line's.
    if (const std::size_t move = cell.find('\033'); move != std::string::npos) cell.resize(move);
    shown += cell;
    i += width;
  }
  return shown;
}

void Terminal::scroll_window() {
  if (!output_is_screen_) return;
  attend_signals();
  // While released the whole screen is the region: the window's is set for the one
  // scroll and given back after it.
  if (released_) {
    out_ += "\033[1;";
    append_number(rows_ - 1);
    out_ += 'r';
    cursor_row_ = 0;
  }
  move_to(rows_ - 1, 1);
  out_ += "\033D";
  if (released_) {
    out_ += "\033[r";
    cursor_row_ = 0;
  }
}

void Terminal::clear() {
  if (!output_is_screen_) return;
  attend_signals();
  out_ += "\033[H\033[2J";
  cursor_row_ = 1;
  cursor_column_ = 1;
}

void Terminal::show_cursor(int row, int column, bool insert_shape) {
  if (!output_is_screen_) return;
  attend_signals();
  move_to(row, column);
  if (cursor_shapes_ && insert_shape != insert_shape_) {
    out_ += insert_shape ? "\033[6 q" : "\033[0 q";
    owner_.note_cursor_shape_changed();
    insert_shape_ = insert_shape;
  }
  if (!cursor_visible_) out_ += "\033[?25h";
  cursor_visible_ = true;
}

void Terminal::hide_cursor() {
  if (!output_is_screen_ || !cursor_visible_) return;
  out_ += "\033[?25l";
  cursor_visible_ = false;
}

void Terminal::write_redirected(std::string_view bytes) {
  if (output_is_screen_) return;
  // The answer a plain terminal echoed as it was typed, and the line end after it.
  while (!echoed_.empty() && !bytes.empty() && bytes.front() == echoed_.front()) {
    bytes.remove_prefix(1);
    echoed_.erase(0, 1);
  }
  if (!bytes.empty()) echoed_.clear();
  out_ += bytes;
}

void Terminal::echo_answer(std::string_view prompt, std::string_view answer,
                           std::size_t cursor) {
  if (echo_fd_ < 0) return;
  std::vector<std::string_view> characters;
  split_characters(prompt, characters);
  split_characters(answer.substr(0, cursor), characters);
  const std::size_t cursor_character = characters.size();
  split_characters(answer.substr(cursor), characters);
  // Each character takes as many columns as it has bytes: a double-byte character two,
  // any other byte one (a control byte is shown as "?").
  std::vector<int> widths;
  widths.reserve(characters.size());
  for (std::string_view character : characters) {
    widths.push_back(static_cast<int>(character.size()));
  }
  const EchoWindow window = echo_window(widths, cursor_character, terminal_columns(echo_fd_));
  echo_out_ += '\r';
  int column = 1;
  for (std::size_t i = window.first; i < window.end; ++i) {
    column = append_text(echo_out_, characters[i], column);
  }
  echo_out_ += "\033[K\033[";
  echo_out_ += std::to_string(window.cursor_column);
  echo_out_ += 'G';
}

void Terminal::echo_line_end() {
  if (echo_fd_ >= 0) echo_out_ += "\r\n";
}

void Terminal::erase_from(int row, int column) {
  if (!output_is_screen_) return;
  move_to(row, column);
  out_ += "\033[J";
}

void Terminal::bell() { out_ += '\a'; }

void Terminal::flush() {
  last_flush_ = Clock::now();
  screen_throttled_ = false;
  if (!out_.empty()) {
    if (plain_terminal_) out_ = plain_lines(out_);
    if (!output_gone_ && !write_all(kScreenFd, out_)) output_gone_ = true;
    out_.clear();
  }
  if (!echo_out_.empty()) {
    write_all(echo_fd_, echo_out_);
    echo_out_.clear();
  }
  // A stop that waited for these bytes (or came while they went out): they are out.
  owner_.note_output_waiting(false);
  if (owner_.take_stop_deferred()) owner_.stop_now();
}

void Terminal::flush_soon() {
  // A redirected output gets each mark as it is made: a pipe's reader may count on
  // them one write at a time (a pipe takes a small write whole or not at all).
  if (!output_is_screen_) return flush();
  if (out_.empty() && echo_out_.empty()) return;
  // The first output after a flush of another kind (a question, a command) goes at
  // once, so that a pass's first mark shows as soon as it is made; then at most one
  // write per interval.
  if (!screen_throttled_ || Clock::now() - last_flush_ >= kScreenInterval) {
    flush();
    screen_throttled_ = true;
  } else {
    owner_.note_output_waiting(true);  // a stop now sends them first
  }
}

// ---- The keyboard -----------------------------------------------------------------

void Terminal::deliver(const std::vector<KeyEvent>& events) {
  for (const KeyEvent& event : events) {
    if (event.kind == KeyEvent::Kind::kRefused && output_is_screen_) bell();
    // The traps look at every 512th polling point only: a STOP press or a pause read
    // here, at a question or before a command, is to be taken at the very next one.
    if (event.kind == KeyEvent::Kind::kStop || event.kind == KeyEvent::Kind::kPause) {
      stop_signal_raised = 1;
    }
    keyboard_.accept(event);
  }
}

// Reads the bytes that are there now (at least one when the keyboard is readable).
void Terminal::read_bytes() {
  char bytes[256];
  const ssize_t count = read(kKeyboardFd, bytes, sizeof bytes);
  if (count < 0) {
    if (errno != EINTR && errno != EAGAIN) keyboard_gone_ = true;
    return;
  }
  if (count == 0) {
    keyboard_gone_ = true;  // the terminal hung up
    return;
  }
  std::vector<KeyEvent> events;
  feed_keyboard(std::string_view(bytes, static_cast<std::size_t>(count)), events);
  deliver(events);
}

// The non-blocking pump: everything typed so far into the buffer, and a lone ESC
// decided once its time is up.
void Terminal::pump(bool now, Clock::time_point time) {
  // Outside the program's hold the keyboard is in the user's own mode: nothing is read.
  if (!input_is_keyboard_ || !held_ || released_ || keyboard_gone_) return;
  if (!now && time - last_pump_ < kPumpInterval) return;
  last_pump_ = time;
  struct pollfd keyboard {kKeyboardFd, POLLIN, 0};
  while (!keyboard_gone_ && poll(&keyboard, 1, 0) > 0) read_bytes();
  expire_replies();
  if (decoder_.waiting() && Clock::now() >= sequence_deadline_) {
    std::vector<KeyEvent> events;
    decoder_.expire(events);
    deliver(events);
  }
}

// Blocks until bytes arrive, a started sequence runs out of time, or a signal comes
// (the latched ones wake it through the owner's pipe).
void Terminal::wait_for_bytes() {
  int timeout_ms = -1;
  if (decoder_.waiting()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        sequence_deadline_ - Clock::now());
    timeout_ms = left.count() < 0 ? 0 : static_cast<int>(left.count()) + 1;
  }
  if (replies_due_ && !reply_bytes_.empty()) {  // wakes to give a held beginning to the keys
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        replies_deadline_ - Clock::now());
    const int replies_ms = left.count() < 0 ? 0 : static_cast<int>(left.count()) + 1;
    if (timeout_ms < 0 || replies_ms < timeout_ms) timeout_ms = replies_ms;
  }
  struct pollfd fds[2] = {{kKeyboardFd, POLLIN, 0}, {owner_.wake_fd(), POLLIN, 0}};
  const int ready = poll(fds, fds[1].fd < 0 ? 1 : 2, timeout_ms);
  if (ready > 0 && fds[0].revents == 0) {
    owner_.drain_wake_fd();  // a signal to attend to
  } else if (ready > 0) {
    read_bytes();
  } else if (ready == 0) {
    expire_replies();
    if (decoder_.waiting() && Clock::now() >= sequence_deadline_) {
      std::vector<KeyEvent> events;
      decoder_.expire(events);
      deliver(events);
    }
  } else if (ready < 0 && errno != EINTR) {
    keyboard_gone_ = true;
  }
}

int Terminal::read_key() {
  for (;;) {
    const int key = read_key_at_question();
    if (key != kRedrawQuestion) return key;
  }
}

int Terminal::read_key_at_question() {
  attend_signals();
  flush();
  for (;;) {
    if (redraw_due_) {
      redraw_due_ = false;
      return kRedrawQuestion;
    }
    if (!input_is_keyboard_) return read_redirected();
    if (keyboard_.paused() && quit_pressed_unseen()) keyboard_.end_pause();
    if (std::optional<int> key = keyboard_.take_key()) return *key;
    if (keyboard_gone_) return -1;
    wait_for_bytes();
    attend_signals();
    flush();  // the bell for a refused character
  }
}

void Terminal::discard_keys() {
  if (!input_is_keyboard_) return;
  pump(true, Clock::now());
  keyboard_.discard_keys();
}

bool Terminal::take_stop_presses() {
  if (!held_ || released_) return false;
  attend_signals();
  const Clock::time_point time = Clock::now();
  pump(false, time);
  // Marks kept back go out once their interval has passed.
  if (screen_throttled_ && time - last_flush_ >= kScreenInterval) {
    flush();
    screen_throttled_ = true;
  }
  bool pressed = keyboard_.take_stop_press();
  if (quit_pressed_unseen()) {
    quit_seen_ = owner_.quit_presses();
    pressed = true;
  }
  return pressed;
}

int Terminal::polls_per_look() const { return kPollsPerLook; }

bool Terminal::pause_pending() { return keyboard_.paused(); }

void Terminal::wait_for_resume() {
  flush();
  while (keyboard_.paused() && !keyboard_gone_) {
    if (quit_pressed_unseen()) {
      keyboard_.end_pause();
      return;
    }
    wait_for_bytes();
    attend_signals();
    flush();
  }
}

// ---- Redirected input -------------------------------------------------------------

int Terminal::read_redirected() {
  for (;;) {
    if (input_next_ == input_.size()) {
      if (input_ended_) return -1;
      char bytes[4096];
      const ssize_t count = retrying([&] { return read(kKeyboardFd, bytes, sizeof bytes); });
      if (count <= 0) {
        input_ended_ = true;  // the end, or a read that fails: no more keys either way
        return -1;
      }
      input_.assign(bytes, static_cast<std::size_t>(count));
      input_next_ = 0;
    }
    const unsigned char byte = static_cast<unsigned char>(input_[input_next_++]);
    const std::optional<int> key = line_ends_.key_of(byte);
    if (plain_echoes_ && key) {
      if (*key == '\r') {
        echoed_ = typed_line_ + "\r\n";
        typed_line_.clear();
      } else {
        typed_line_ += static_cast<char>(byte);
      }
    }
    if (key) return *key;
  }
}

}  // namespace plenta::platform
