// The dialogue's adapter of the converter: lines read from and written to numbered
// files of the file layer, progress marks on the console, the traps polled.
#pragma once

#include <cstddef>
#include <string_view>

#include "conventions/console/console.h"
#include "conventions/console/traps.h"
#include "conventions/files/sequential_files.h"
#include "conventions/text/text.h"

namespace plenta {

// A file open for reading under `number`.
struct FileLineSource {
  int number;
  bool at_end() { return plenta::at_end(number); }
  void read_line(Text& line) { plenta::read_line(number, line); }
};

// A file open for appending under `number`.
struct FileLineSink {
  int number;
  void write_line(std::string_view text) { plenta::write_line(number, text); }
  void write_lines(std::string_view lines) { plenta::write_lines(number, lines); }
  template <typename Make>
  bool write_lines_in_place(std::size_t room, Make&& make) {
    return plenta::write_lines_in_place(number, room, make);
  }
};

// The STOP key taken at each polling point; "o" marks and their line end on the console.
struct ConsoleTrapObserver {
  void poll() { poll_traps(); }
  int poll_quietly(int wanted) { return pass_polling_points(wanted); }
  void progress_mark() { print_progress("o"); }
  void end_of_marks() { print_line(Text()); }
};

}  // namespace plenta
