// The progress bar the batch command draws on standard error when it is a terminal:
//
//   [##########----------]  3/10 files   12.3/56.4 MB   45.6 MB/s
//
// One row, redrawn in place (CR, the row, ESC [K to clear what a longer row left) and
// taken away (CR, ESC [K) before a failure line is written and at the end.
#pragma once

#include <cstdint>
#include <string>

namespace plenta::batch {

struct Progress {
  std::size_t files_done = 0;
  std::size_t files_total = 0;
  std::uint64_t bytes_done = 0;
  std::uint64_t bytes_total = 0;
  double seconds = 0;  // since the start
};

// The row for `progress`, at most `columns` - 1 wide: the bar shrinks first.
std::string progress_row(const Progress& progress, int columns);

// What redraws the row, and what takes it away.
inline constexpr const char* kRowStart = "\r";
inline constexpr const char* kClearToEnd = "\x1b[K";

}  // namespace plenta::batch
