/*
 * Compares whole rows at three widths, so any change to spacing or rounding in progress_row shows
 * up here.
 */
#include "batch/progress_bar.h"

#include <gtest/gtest.h>

namespace plenta::batch {
namespace {

TEST(ProgressBar, RowShowsFilesBytesAndRateWithinTheWidth) {
  const Progress half{3, 10, 28'200'000, 56'400'000, 2.0};
  EXPECT_EQ(progress_row(half, 80),
            "[###############---------------] 3/10 files   28.2/56.4 MB   14.1 MB/s");
  // A narrow terminal: the bar shrinks, then goes.
  EXPECT_EQ(progress_row(half, 50), "[####-----] 3/10 files   28.2/56.4 MB   14.1 MB/s");
  EXPECT_EQ(progress_row(half, 30), " 3/10 files   28.2/56.4 MB   ");  // 29 columns
  // With no bytes to count the bar follows the files, and 0 of 2 leaves it empty.
  EXPECT_EQ(progress_row(Progress{0, 2, 0, 0, 0}, 80).substr(0, 12), "[-----------");
}

}  // namespace
}  // namespace plenta::batch
