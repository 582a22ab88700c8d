#include "conventions/console/console_output.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "conventions/console/console.h"
#include "conventions/text/text.h"
#include "platform/sjis_char.h"

namespace plenta {
namespace {

constexpr unsigned char kBel = 7;
constexpr unsigned char kLf = 10;
constexpr unsigned char kCr = 13;
constexpr std::string_view kRedirectedLineEnd = "\r\n";

// The character starting at bytes[i] is two columns wide when it is a lead byte with a
// byte after it; a lead byte that ends the item is one column.
std::size_t width_at(std::string_view bytes, std::size_t i) {
  return char_width_at(bytes, i);
}

}  // namespace

void ConsoleOutput::attach(platform::ConsoleDevice& device) {
  device_ = &device;
  row_ = 1;
  column_ = 1;
  cursor_shown_ = false;
}

void ConsoleOutput::detach(const platform::ConsoleDevice& device) {
  if (device_ == &device) device_ = nullptr;
}

platform::ConsoleDevice& ConsoleOutput::device() const {
  if (device_ == nullptr) {
    std::fputs("plenta: the console is used before it is attached\n", stderr);
    std::abort();
  }
  return *device_;
}

int ConsoleOutput::last_window_row() const { return std::max(device().screen_rows() - 1, 1); }

void ConsoleOutput::write_item(std::string_view item) {
  hide_cursor();
  // The line-full test: an item never starts in column 81.
  if (column_ > kConsoleWidth) line_end();
  write_bytes(item);
}

void ConsoleOutput::write_bytes(std::string_view bytes) {
  hide_cursor();
  if (to_screen()) {
    write_on_screen(bytes);
  } else {
    write_to_redirected(bytes);
  }
}

void ConsoleOutput::write_on_screen(std::string_view bytes) {
  platform::ConsoleDevice& screen = device();
  // Characters that land on one row are drawn together.
  std::string run;
  int run_column = column_;
  auto draw_run = [&] {
    if (!run.empty()) screen.draw(row_, run_column, run);
    run.clear();
  };
  for (std::size_t i = 0; i < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte == kBel) {
      draw_run();
      screen.bell();
      ++i;
      continue;
    }
    if (byte == kCr || byte == kLf) {
      draw_run();
      line_end();
      ++i;
      continue;
    }
    const std::size_t width = width_at(bytes, i);
    // Column 80 left and a double-byte character: column 80 stays blank and the
    // character starts the next row; column 81 (line full): any character wraps.
    if (column_ + static_cast<int>(width) - 1 > kConsoleWidth) {
      draw_run();
      line_end();
    }
    if (run.empty()) run_column = column_;
    run.append(bytes.substr(i, width));
    column_ += static_cast<int>(width);
    i += width;
  }
  draw_run();
}

void ConsoleOutput::write_to_redirected(std::string_view bytes) {
  device().write_redirected(bytes);
  // The column counter: two per double-byte character, one per other character, back
  // to 1 at a CR or LF written inside the item; a BEL takes no column.
  for (std::size_t i = 0; i < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    const std::size_t width = width_at(bytes, i);
    if (byte == kCr || byte == kLf) {
      column_ = 1;
    } else if (byte != kBel) {
      column_ += static_cast<int>(width);
    }
    i += width;
  }
}

void ConsoleOutput::line_end() {
  hide_cursor();
  if (!to_screen()) {
    device().write_redirected(kRedirectedLineEnd);
  } else if (row_ < last_window_row()) {
    ++row_;
  } else {
    device().scroll_window();
  }
  column_ = 1;
}

void ConsoleOutput::clear() {
  if (!to_screen()) return;
  hide_cursor();
  device().clear();
  row_ = 1;
  column_ = 1;
}

void ConsoleOutput::bell() { device().bell(); }

void ConsoleOutput::place_cursor(int row, int column) {
  row_ = std::clamp(row, 1, last_window_row());
  column_ = std::clamp(column, 1, kConsoleWidth + 1);
}

void ConsoleOutput::show_cursor(int row, int column, bool insert_shape) {
  if (!to_screen()) return;
  device().show_cursor(row, column, insert_shape);
  cursor_shown_ = true;
}

void ConsoleOutput::hide_cursor() {
  if (!cursor_shown_ || !to_screen()) return;
  device().hide_cursor();
  cursor_shown_ = false;
}

ConsoleOutput& the_console() {
  static ConsoleOutput console;
  return console;
}

}  // namespace plenta
