/*
 * Pins the numeric formulas to exact results, because a coordinate that is off by one bit can
 * print as different text. Scales feed the vertex coordinates, which are checked both as values
 * and through format_single; the remaining cases cover overflow, square indices, extents, field
 * columns, counters and comparisons. The tests share no state, so they can run in any order.
 */
#include "conventions/numeric/formulas.h"

#include <gtest/gtest.h>

#include <functional>

#include "conventions/errors/raised_code.h"
#include "conventions/errors/raised_error.h"
#include "conventions/numeric/ieee.h"
#include "conventions/numeric/number_text.h"

namespace plenta {
namespace {

// The decimal expansions below are the exact values of the singles.
TEST(ScaleForRange, EveryStepInSingle) {
  const double expected[] = {100,
                             50,
                             33.333332061767578125,
                             25,
                             20,
                             16.6666660308837890625,
                             14.28571414947509765625,
                             12.5,
                             11.111110687255859375,
                             10};
  // The table follows 100 / (range + 1): range 2 gives 100 / 3, rounded to the nearest single,
  // 33.3333320617...
  for (int range = 0; range < 10; ++range) {
    SCOPED_TRACE(range);
    EXPECT_EQ(static_cast<double>(scale_for_range(static_cast<float>(range))), expected[range]);
  }
}

// X = field x scale / 10000 + square x scale, rounded five times in two precisions. Each
// expected value differs from a wholly single or a wholly double evaluation.
TEST(VertexCoordinate, FiveRoundingsToTheBit) {
  struct Case {
    double field;
    float range;
    float square;
    double x;
    const char* text;
  };
  // Worked row: field 2500 at range 0 has scale 100, so 2500 x 100 / 10000 + 5 x 100 = 525.
  const Case cases[] = {
      {1869, 2, 3, 106.23000335693359375, " 106.23"},         // single or double: 106.2299957...
      {42812, 2, 3, 242.7066650390625, " 242.7067"},          // double: 242.7066497802734375
      {210, 2, 0, 0.699999988079071044921875, " .7"},         // single: .69999992847442626953125
      {12345, 2, 5, 207.816650390625, " 207.8167"},           // double: 207.8166656494140625
      {2500, 0, 5, 525, " 525"},
      {10000, 0, 2, 300, " 300"},
      {0, 0, 0, 0, " 0"},
      {10000, 0, 7, 800, " 800"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.field << " range " << c.range << " square " << c.square);
    const float x = vertex_coordinate(c.field, scale_for_range(c.range), c.square);
    // Widening a single to double is exact, so this comparison tolerates no rounding difference at
    // all.
    EXPECT_EQ(static_cast<double>(x), c.x);
    EXPECT_EQ(format_single(x), c.text);
  }
}

TEST(VertexCoordinate, ExponentFieldOverflowsTheStoredCoordinate) {
  // 9e99 x 100 / 10000 is 9e97, which a double holds but a single, ending near 3.4e38, does not.
  EXPECT_EQ(code_of([] { vertex_coordinate(9e99, 100.0f, 0.0f); }), 6);
  EXPECT_EQ(code_of([] { store_single(1e99); }), 6);  // a vertex count field "1E+99"
}

TEST(SquareIndex, DoubleStepsStoredAsSingle) {
  EXPECT_EQ(square_index(34, 34.0f, 5), 5.0f);
  // Eight steps per unit of difference: (36 - 34) x 8 + 7 = 23.
  EXPECT_EQ(square_index(36, 34.0f, 7), 23.0f);
  EXPECT_EQ(square_index(0, 49.0f, 0), -392.0f);  // a blank mesh record decodes as 0
  // Compared by bits because -0.0f == 0.0f would let a negative zero pass.
  EXPECT_EQ(Single(square_index(34, 34.0f, 0)).bits(), 0u);
}

TEST(ExtentRange, LargerSideWithColumnSpanOnTies) {
  EXPECT_EQ(extent_range(36, 34, 50, 49), 2.0f);
  // The sides are 35 - 34 = 1 and 52 - 49 = 3, so the larger, 3, is the range.
  EXPECT_EQ(extent_range(35, 34, 52, 49), 3.0f);
  EXPECT_EQ(extent_range(36, 34, 51, 49), 2.0f);
  EXPECT_EQ(extent_range(34, 34, 49, 49), 0.0f);
}

TEST(FieldStart, SlotColumnsOfACoordinateLine) {
  for (int slot = 1; slot <= 7; ++slot) {
    SCOPED_TRACE(slot);
    // Slots are ten columns apart: offset -9 gives columns 1 to 61, offset -4 gives 6 to 66.
    EXPECT_EQ(field_start(static_cast<float>(slot), -9.0f), slot * 10 - 9);
    EXPECT_EQ(field_start(static_cast<float>(slot), -4.0f), slot * 10 - 4);
  }
}

TEST(Counters, SingleCounterStopsAt2To24) {
  EXPECT_EQ(count_up(0.0f), 1.0f);
  EXPECT_EQ(count_up(16777215.0f), 16777216.0f);
  EXPECT_EQ(count_up(16777216.0f), 16777216.0f);  // 16777217 is no single; the tie goes even
  // The argument is the count before its next step: 199 + 1 = 200 is due, while 200 leads to 201.
  EXPECT_TRUE(progress_mark_due(199.0f, 200));
  EXPECT_TRUE(progress_mark_due(399.0f, 200));
  EXPECT_FALSE(progress_mark_due(200.0f, 200));
  EXPECT_TRUE(progress_mark_due(49.0f, 50));
  EXPECT_TRUE(progress_mark_due(99.0f, 50));
  EXPECT_FALSE(progress_mark_due(16777216.0f, 200));  // remainder 16, for good
  EXPECT_FALSE(progress_mark_due(16777216.0f, 50));
}

TEST(Comparisons, SinglesOfTheFlags) {
  EXPECT_TRUE(single_equal(count_up(0.0f), 1.0f));
  EXPECT_TRUE(single_equal(-0.0f, 0.0f));
  EXPECT_TRUE(single_greater(count_up(7.0f), 7.0f));
  EXPECT_FALSE(single_less(store_single(0.5), 0.5f));
}

}  // namespace
}  // namespace plenta
