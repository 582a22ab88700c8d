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
// With `marks_behind` (the conversion pass, whose drawing is written behind) a mark is a
// marker among the drawing's blocks: it shows once the blocks made before it are on the
// disk, so that a full disk shows after the marks it showed after when each block was
// written at once, and before the marks that came later.
struct ConsoleTrapObserver {
  bool marks_behind = false;
  void poll() { poll_traps(); }
  int poll_quietly(int wanted) { return pass_polling_points(wanted); }
  void progress_mark() {
    if (marks_behind) {
      mark_behind();
    } else {
      print_progress("o");
    }
  }
  void end_of_marks() { print_line(Text()); }
};

inline void show_progress_mark() { print_progress("o"); }

// Runs `body` with file `number` written behind (sequential_files.h), the marks of a
// ConsoleTrapObserver with marks_behind as its markers: settled before a trap acts and
// when `body` ends, either way; a failure of a block is raised in place of whatever ended
// the body after that block.
template <typename Body>
void with_writing_behind(int number, Body&& body) {
  begin_writing_behind(number, &show_progress_mark);
  set_before_trap_action(&settle_written_blocks);
  struct NoHook {
    ~NoHook() { set_before_trap_action(nullptr); }
  } no_hook;
  try {
    body();
  } catch (...) {
    end_writing_behind(number);
    throw;
  }
  end_writing_behind(number);
}

}  // namespace plenta
