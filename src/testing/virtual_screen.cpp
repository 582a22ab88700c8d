/*
 * Keeps an in-memory grid of byte cells and a queue of scripted keys, and lets the console drive
 * both through the device interface. Drawing calls check the mode and position and then change the
 * cells, which row() and text() read back for assertions. Two flags, output_is_screen_ and
 * input_is_keyboard_, decide which calls are legal: with redirected output, bytes go to
 * redirected_ and typed answers to echoed_. Keys flow from type() into bursts_, and read_key()
 * takes them one byte at a time.
 */
#include "testing/virtual_screen.h"

#include <stdexcept>

#include "conventions/console/console.h"
#include "platform/sjis_char.h"
#include "platform/sjis_message.h"

namespace plenta {
namespace {

// Being noreturn, it can end a function that returns a value, as in named_key.
[[noreturn]] void misuse(const std::string& what) {
  throw std::logic_error("virtual screen: " + what);
}

}  // namespace

VirtualScreen::VirtualScreen(int rows)
    : rows_(rows), cells_(static_cast<std::size_t>(rows), Row(kConsoleWidth)) {
  if (rows < 1) misuse("a screen needs at least one row");
}

VirtualScreen::~VirtualScreen() { detach_console(*this); }

void VirtualScreen::type(std::string_view keys) { bursts_.emplace_back(keys); }

int VirtualScreen::keys_left() const {
  std::size_t left = 0;
  for (const std::string& burst : bursts_) left += burst.size();
  return static_cast<int>(left);
}

Text VirtualScreen::row_cells(int r) const {
  if (r < 1 || r > rows_) misuse("row " + std::to_string(r) + " is not on the screen");
  Text text;
  for (const Cell& cell : cells_[static_cast<std::size_t>(r - 1)]) text.push_back(cell.byte);
  return text;
}

Text VirtualScreen::row(int r) const {
  Text text = row_cells(r);
  // In an all-blank row nothing is found, and npos + 1 wraps to 0, so the whole text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

Text VirtualScreen::text() const {
  int last = rows_;
  while (last >= 1 && row(last).empty()) --last;
  Text all;
  for (int r = 1; r <= last; ++r) all += row(r) + '\n';
  return all;
}

void VirtualScreen::require_screen(const char* operation) const {
  if (!output_is_screen_) misuse(std::string(operation) + " on a redirected output");
}

void VirtualScreen::require_row(int row, const char* operation) const {
  if (row < 1 || row > rows_) {
    misuse(std::string(operation) + " at row " + std::to_string(row) + " of " +
           std::to_string(rows_));
  }
}

void VirtualScreen::blank_cell(Row& row, int column) {
  row[static_cast<std::size_t>(column - 1)] = Cell{};
}

// Keeps the rule that a lead cell is directly followed by its second half. With a double-byte
// character in columns 5 and 6, writing "x" at 6 finds a second half and blanks 5; writing it at 5
// finds a lead and blanks 6. The caller must have checked that the character fits in the row.
void VirtualScreen::put(Row& row, int column, std::string_view character) {
  const int width = static_cast<int>(character.size());
  // A half of a double-byte character left behind is blanked, as a screen does.
  const Cell& first = row[static_cast<std::size_t>(column - 1)];
  if (first.half == Half::kSecond) blank_cell(row, column - 1);
  const int last_column = column + width - 1;
  const Cell& last = row[static_cast<std::size_t>(last_column - 1)];
  if (last.half == Half::kLead) blank_cell(row, last_column + 1);
  if (width == 1) {
    row[static_cast<std::size_t>(column - 1)] = Cell{character[0], Half::kWhole};
  } else {
    row[static_cast<std::size_t>(column - 1)] = Cell{character[0], Half::kLead};
    row[static_cast<std::size_t>(column)] = Cell{character[1], Half::kSecond};
  }
}

void VirtualScreen::draw(int row, int column, std::string_view sjis) {
  require_screen("draw");
  require_row(row, "draw");
  Row& cells = cells_[static_cast<std::size_t>(row - 1)];
  int at = column;
  for (std::size_t i = 0; i < sjis.size();) {
    const auto byte = static_cast<unsigned char>(sjis[i]);
    if (byte == 7 || byte == 10 || byte == 13) {
      misuse("control byte " + std::to_string(byte) + " drawn as a cell");
    }
    const std::size_t width = char_width_at(sjis, i);
    // A double-byte character at column 80 would need column 81, so it is refused, while a single
    // byte there fits. Characters before the refused one are already in the cells.
    if (at < 1 || at + static_cast<int>(width) - 1 > kConsoleWidth) {
      misuse("a character at row " + std::to_string(row) + ", column " + std::to_string(at) +
             " crosses the screen's edge");
    }
    put(cells, at, sjis.substr(i, width));
    at += static_cast<int>(width);
    i += width;
  }
}

void VirtualScreen::scroll_window() {
  require_screen("scroll_window");
  // The bottom row is outside the scrolling window unless it is the only row. With 25 rows, rows 2
  // to 24 move up to 1 to 23, row 24 becomes blank and row 25 stays as it is.
  const int last_window_row = rows_ > 1 ? rows_ - 1 : 1;
  for (int r = 1; r < last_window_row; ++r) {
    cells_[static_cast<std::size_t>(r - 1)] = cells_[static_cast<std::size_t>(r)];
  }
  cells_[static_cast<std::size_t>(last_window_row - 1)] = Row(kConsoleWidth);
  ++scrolls_;
}

void VirtualScreen::clear() {
  require_screen("clear");
  for (Row& row : cells_) row = Row(kConsoleWidth);
}

void VirtualScreen::show_cursor(int row, int column, bool insert_shape) {
  require_screen("show_cursor");
  require_row(row, "show_cursor");
  if (column < 1 || column > kConsoleWidth) {
    misuse("cursor shown at column " + std::to_string(column));
  }
  cursor_visible_ = true;
  cursor_row_ = row;
  cursor_column_ = column;
  cursor_insert_shape_ = insert_shape;
}

void VirtualScreen::hide_cursor() {
  require_screen("hide_cursor");
  cursor_visible_ = false;
}

void VirtualScreen::write_redirected(std::string_view bytes) {
  if (output_is_screen_) misuse("write_redirected while the output is the screen");
  redirected_.append(bytes);
}

void VirtualScreen::echo_answer(std::string_view prompt, std::string_view answer,
                                std::size_t cursor) {
  if (output_is_screen_ || !input_is_keyboard_) {
    misuse("an answer echoed while the screen is the output or the keys are not typed");
  }
  if (cursor > answer.size()) misuse("the echo's cursor past the answer's end");
  // Each call carries the whole line, so the previous state of the open line is cut off first:
  // after "Q=4", an answer of "49" leaves "Q=49", not "Q=4Q=49". Ended lines lie before
  // echo_line_start_ and are kept.
  echoed_.resize(echo_line_start_);
  echoed_.append(prompt);
  echoed_.append(answer);
  echo_cursor_ = cursor;
}

void VirtualScreen::echo_line_end() {
  if (output_is_screen_ || !input_is_keyboard_) {
    misuse("an echo line ended while the screen is the output or the keys are not typed");
  }
  echoed_.push_back('\n');
  // The next line starts after the newline, so later echoes cannot cut into this one: ending "Q=1"
  // at the start of the echo sets this to 4.
  echo_line_start_ = echoed_.size();
  echo_cursor_ = 0;
}

void VirtualScreen::bell() {
  ++bells_;
  if (!output_is_screen_) redirected_.push_back('\a');
}

int VirtualScreen::read_key() {
  // Runs before a key is taken, once per call, so the watcher sees the screen and the remaining
  // keys as they stand during the wait.
  if (key_wait_watcher_) key_wait_watcher_(*this);
  for (;;) {
    // A burst read to its end stays until the next key is asked for, so that emptying
    // the buffer after its last key does not drop the burst typed after it.
    while (bursts_.size() > 1 && bursts_.front().empty()) bursts_.pop_front();
    if (bursts_.empty() || bursts_.front().empty()) return -1;
    const auto key = static_cast<unsigned char>(bursts_.front().front());
    bursts_.front().erase(0, 1);
    if (input_is_keyboard_) return key;
    // Redirected input: CR LF and LF alone both end an answer once.
    if (const std::optional<int> redirected = line_ends_.key_of(key)) return *redirected;
  }
}

void VirtualScreen::discard_keys() {
  ++discards_;
  // Clears the front burst but leaves it queued, for read_key to drop later. After type("ab") and
  // type("x"), reading "a" and then discarding loses "b", and the next key is "x".
  if (!bursts_.empty()) bursts_.front().clear();
}

}  // namespace plenta

namespace plenta {
namespace {

struct NamedKey {
  std::string_view name;
  char code;
};

constexpr NamedKey kNamedKeys[] = {
    {"enter", kKeyEnter}, {"bs", kKeyBackspace}, {"del", kKeyDelete}, {"left", kKeyLeft},
    {"right", kKeyRight}, {"up", kKeyUp},        {"down", kKeyDown},  {"home", kKeyHome},
    {"end", kKeyEnd},     {"ins", kKeyInsert},   {"tab", kKeyTab},    {"esc", kKeyEscape},
    {"lf", kKeyLineFeed}, {"c-b", kKeyCtrlB},    {"c-c", kKeyBreak},  {"c-e", kKeyCtrlE},
    {"c-f", kKeyCtrlF},   {"c-t", kKeyCtrlT},    {"c-u", kKeyCtrlU},
};

char named_key(std::string_view name) {
  for (const NamedKey& key : kNamedKeys) {
    if (key.name == name) return key.code;
  }
  // Takes exactly two characters after "0x", read as hexadecimal: "0x1f" gives code 31. Names
  // match exactly, in lower case.
  if (name.size() == 4 && name.substr(0, 2) == "0x") {
    return static_cast<char>(std::stoi(std::string(name.substr(2)), nullptr, 16));
  }
  misuse("no key is named <" + std::string(name) + ">");
}

}  // namespace

// Alternates between plain text, converted by sjis(), and one named key. For "a<enter>b", open is
// 1 and close is 7, so "a" and the enter code are added and the scan goes on at 8 with "b". A "<"
// with no ">" after it is typed as text along with the rest; where a ">" does follow, "<0x3c>"
// types a literal "<". An unknown name throws.
Text key_script(std::string_view notation) {
  Text keys;
  std::size_t at = 0;
  while (at < notation.size()) {
    const std::size_t open = notation.find('<', at);
    const std::size_t close = open == std::string_view::npos ? open : notation.find('>', open);
    if (close == std::string_view::npos) {
      keys += sjis(notation.substr(at));
      break;
    }
    keys += sjis(notation.substr(at, open - at));
    keys.push_back(named_key(notation.substr(open + 1, close - open - 1)));
    at = close + 1;
  }
  return keys;
}

}  // namespace plenta
