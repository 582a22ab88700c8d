#include "dialogue/extent_pass.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "conventions/files/sequential_files.h"
#include "testing/pass_test_support.h"

namespace plenta {
namespace {


class ExtentPass : public testing::PassTest {
 protected:
  GridPlacement measure(const std::vector<Text>& lines) {
    write_lines("WORK.MBY", lines);
    open_input("WORK.MBY", 1);
    return measure_extent(1);
  }
};

TEST_F(ExtentPass, FirstLineAloneIsOneSquare) {
  const GridPlacement placement = measure({"H 4934  SAMPLE"});
  EXPECT_EQ(placement.column_min, 34.0f);
  EXPECT_EQ(placement.row_min, 49.0f);
  EXPECT_EQ(placement.scale, 100.0f);
  EXPECT_EQ(console_output(), "\r\n");  // no mark, the line end after the marks
  EXPECT_TRUE(at_end(1));
}

TEST_F(ExtentPass, FirstLineSeedsWhateverItsKind) {
  // A first line that is a mesh record seeds the extent and is not read again; a file
  // without mesh records keeps the first line's square.
  EXPECT_EQ(measure({"M 503612", " 2500 2500"}).column_min, 36.0f);
  close_all();
  const GridPlacement placement = measure({"X 5036", "L  1 1", "H 4934", "N 4030"});
  EXPECT_EQ(placement.column_min, 36.0f);
  EXPECT_EQ(placement.row_min, 50.0f);
  EXPECT_EQ(placement.scale, 100.0f);
}

// The scale for range 0 to 9, through files whose mesh records span 1 to 10 primary
// squares; the exact singles as bit patterns.
TEST_F(ExtentPass, ScaleByNumberOfSquares) {
  struct Case {
    int range;
    std::uint32_t scale_bits;
  };
  const Case cases[] = {
      {0, 0x42C80000},  // 100
      {1, 0x42480000},  // 50
      {2, 0x42055555},  // 33.333332061767578125
      {3, 0x41C80000},  // 25
      {4, 0x41A00000},  // 20
      {5, 0x41855555},  // 16.6666660308837890625
      {6, 0x41649249},  // 14.28571414947509765625
      {7, 0x41480000},  // 12.5
      {8, 0x4131C71C},  // 11.111110687255859375
      {9, 0x41200000},  // 10
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    const std::string east = std::to_string(30 + c.range);
    const GridPlacement placement =
        measure({"H 4530", "M 453000", "L  1 1", " 2500 2500", "M 45" + east + "77"});
    EXPECT_EQ(std::bit_cast<std::uint32_t>(placement.scale), c.scale_bits);
    EXPECT_EQ(placement.column_min, 30.0f);
    EXPECT_EQ(placement.row_min, 45.0f);
    close_all();
  }
}

TEST_F(ExtentPass, LargerSideWins) {
  struct Case {
    std::vector<Text> lines;
    float column_min, row_min, scale;
  };
  const Case cases[] = {
      // Columns 34-36 and rows 49-50: column span 2 wins.
      {{"H 4934", "M 493400", "m 503677", "M 493500"}, 34, 49, 800.0f / 24},
      // Rows 47-50, columns 34-35: row span 3 wins.
      {{"H 4934", "M 473500", "M 503400"}, 34, 47, 25},
      // Equal sides keep the column span: 1 either way.
      {{"H 4934", "M 503500"}, 34, 49, 50},
      // Only mesh records stretch it: other kinds carrying codes do not.
      {{"H 4934", "L 6040", "N 6040", "A 6040", "H 6040", " 6040"}, 34, 49, 100},
      // Blank codes read as 0 and stretch the extent down to 0: range 49, scale 2.
      {{"H 4934", "M     25"}, 0, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines[1]);
    const GridPlacement placement = measure(c.lines);
    EXPECT_EQ(placement.column_min, c.column_min);
    EXPECT_EQ(placement.row_min, c.row_min);
    EXPECT_EQ(placement.scale, c.scale);
    close_all();
  }
}

// A mark at loop turns 199, 399, ...; turn k reads line k + 1.
TEST_F(ExtentPass, ProgressMarkEvery200Lines) {
  struct Case {
    std::size_t lines;
    std::string console;
  };
  const Case cases[] = {
      {199, "\r\n"}, {200, "o\r\n"}, {399, "o\r\n"}, {400, "oo\r\n"}, {601, "ooo\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    fresh_console();
    std::vector<Text> lines{"H 4934"};
    lines.resize(c.lines, " 2500 2500 2500 2500");
    measure(lines);
    EXPECT_EQ(console_output(), c.console);
    close_all();
  }
}

TEST_F(ExtentPass, EmptyWorkFileRaises62AtTheFirstRead) {
  write_lines("WORK.MBY", {});
  open_input("WORK.MBY", 1);
  EXPECT_EQ(code_of([] { measure_extent(1); }), 62);
  EXPECT_EQ(console_output(), "");
}

}  // namespace
}  // namespace plenta
