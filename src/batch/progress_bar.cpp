/*
 * Builds the row as text only; drawing it is left to the caller. The figures are composed first,
 * and the bar gets whatever width remains.
 */
#include "batch/progress_bar.h"

#include <algorithm>
#include <cstdio>

namespace plenta::batch {
namespace {

std::string megabytes(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1e6);
  return text;
}

}  // namespace

std::string progress_row(const Progress& progress, int columns) {
  // At the very start no time has passed, and the rate is shown as 0 instead of dividing by zero.
  const double rate = progress.seconds > 0 ? static_cast<double>(progress.bytes_done) / 1e6 / progress.seconds : 0;
  char rate_text[32];
  std::snprintf(rate_text, sizeof rate_text, "%.1f MB/s", rate);
  std::string figures = " ";
  figures.append(std::to_string(progress.files_done)).append("/").append(std::to_string(progress.files_total));
  figures.append(" files   ").append(megabytes(progress.bytes_done)).append("/");
  figures.append(megabytes(progress.bytes_total)).append(" MB   ").append(rate_text);
  // Takes off one column left free at the right edge and two for the brackets. With 50 columns and
  // 38 characters of figures, 9 cells remain.
  const int room = columns - 1 - static_cast<int>(figures.size()) - 2;
  const int width = std::min(30, room);
  // Under 5 cells the bar is dropped and the figures are cut to fit.
  if (width < 5) return figures.substr(0, static_cast<std::size_t>(std::max(0, columns - 1)));
  const double fraction =
      progress.bytes_total > 0
          ? std::min(1.0, static_cast<double>(progress.bytes_done) / static_cast<double>(progress.bytes_total))
          : (progress.files_total > 0 ? static_cast<double>(progress.files_done) / static_cast<double>(progress.files_total)
                                      : 1.0);
  // Rounds down, so the bar is full only at a fraction of 1: half of 9 cells fills 4.
  const int filled = static_cast<int>(fraction * width);
  std::string row = "[";
  row.append(static_cast<std::size_t>(filled), '#');
  row.append(static_cast<std::size_t>(width - filled), '-');
  row.append("]").append(figures);
  return row;
}

}  // namespace plenta::batch
