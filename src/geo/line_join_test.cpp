#include "geo/line_join.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace plenta {
namespace {

// A vertex as the records give it: the secondary square (q, v of primary square 4934)
// and the slot's x, y.
struct Slot {
  double q, v, x, y;
};

GeoPolyline polyline(const char* class_code, std::int64_t line_number, std::initializer_list<Slot> slots) {
  GeoPolyline polyline;
  polyline.class_code = class_code;
  polyline.line_number = line_number;
  for (const Slot& slot : slots) {
    polyline.vertices.push_back(grid_position(49, 34, slot.q, slot.v, slot.x, slot.y));
    polyline.last_point = grid_point(49, 34, slot.q, slot.v, slot.x, slot.y);
    if (polyline.vertices.size() == 1) polyline.first_point = polyline.last_point;
  }
  return polyline;
}

std::vector<JoinPiece> pieces(std::vector<GeoPolyline> polylines) {
  std::vector<JoinPiece> pieces;
  for (GeoPolyline& line : polylines) pieces.push_back({std::move(line), 0});
  return pieces;
}

// The line numbers of each joined line's parts, "-" before a piece turned round:
// {{"1", "-3", "2"}, ...}.
std::vector<std::vector<std::string>> parts_of(const std::vector<JoinedLine>& lines) {
  std::vector<std::vector<std::string>> all;
  for (const JoinedLine& line : lines) {
    std::vector<std::string> parts;
    for (const JoinedPart& part : line.parts) {
      std::string text = std::to_string(part.line_number);
      if (part.reversed) text.insert(text.begin(), '-');
      parts.push_back(text);
    }
    all.push_back(parts);
  }
  return all;
}

using Parts = std::vector<std::vector<std::string>>;

TEST(GridPoint, TheCornerOfTwoSquaresIsOnePoint) {
  // x 10000 of square v 5 is x 0 of square v 6; y 10000 of q 2 is y 0 of q 3.
  EXPECT_EQ(grid_point(49, 34, 2, 5, 10000, 3000), grid_point(49, 34, 2, 6, 0, 3000));
  EXPECT_EQ(grid_point(49, 34, 2, 5, 4000, 10000), grid_point(49, 34, 3, 5, 4000, 0));
  // Across primary squares: v 7 of column 34 reaches column 35's v 0.
  EXPECT_EQ(grid_point(49, 34, 0, 7, 10000, 0), grid_point(49, 35, 0, 0, 0, 0));
  EXPECT_EQ(grid_point(49, 34, 7, 0, 0, 10000), grid_point(50, 34, 0, 0, 0, 0));
  // Exact, not near: one ten-thousandth apart, and a fraction of one, are other points.
  EXPECT_NE(grid_point(49, 34, 2, 5, 10000, 3000), grid_point(49, 34, 2, 6, 1, 3000));
  EXPECT_NE(grid_point(49, 34, 2, 5, 2.5, 3000), grid_point(49, 34, 2, 5, 2, 3000));
  EXPECT_EQ(grid_point(49, 34, 2, 5, 10002.5, 3000), grid_point(49, 34, 2, 6, 2.5, 3000));
  EXPECT_EQ(grid_point(49, 34, 2, 5, -0.0, 0), grid_point(49, 34, 2, 5, 0.0, 0));
}

TEST(LineJoin, AChainAcrossSquaresIsOneLineWithTheSharedVerticesOnce) {
  // A coast across three squares, its middle piece drawn the other way.
  const std::vector<JoinedLine> lines = join_lines(pieces({
      polyline("1", 1, {{2, 4, 5000, 1000}, {2, 4, 10000, 2000}}),
      polyline("1", 2, {{2, 6, 5000, 3000}, {2, 6, 0, 2500}, {2, 5, 10000, 2500}}),  // ends in v 5 at v 6's edge
      polyline("1", 3, {{2, 5, 0, 2000}, {2, 5, 10000, 2500}}),
  }));
  // 3 meets 1 at v 4/5's edge (x 10000 of v 4 is x 0 of v 5) and 2 at its other end.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(parts_of(lines), (Parts{{"1", "3", "-2"}}));
  EXPECT_FALSE(lines[0].closed);
  const std::vector<GridPosition> expected = {
      grid_position(49, 34, 2, 4, 5000, 1000), grid_position(49, 34, 2, 4, 10000, 2000),
      grid_position(49, 34, 2, 5, 10000, 2500), grid_position(49, 34, 2, 6, 0, 2500),
      grid_position(49, 34, 2, 6, 5000, 3000)};
  ASSERT_EQ(lines[0].vertices.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(lines[0].vertices[i].longitude, expected[i].longitude) << i;
    EXPECT_EQ(lines[0].vertices[i].latitude, expected[i].latitude) << i;
  }
}

TEST(LineJoin, LinesStopWhereThreeEndsMeetAndWhereClassesDiffer) {
  struct Case {
    const char* name;
    std::vector<GeoPolyline> input;
    Parts expected;
  };
  const Slot centre{3, 3, 5000, 5000};
  const std::vector<Case> cases = {
      {"three ends at one point: three lines",
       {polyline("1", 1, {{3, 3, 0, 5000}, centre}), polyline("1", 2, {centre, {3, 3, 5000, 0}}),
        polyline("1", 3, {{3, 3, 9000, 9000}, centre})},
       {{"1"}, {"2"}, {"3"}}},
      {"four ends at one point: four lines",
       {polyline("1", 1, {{3, 3, 0, 5000}, centre}), polyline("1", 2, {centre, {3, 3, 5000, 0}}),
        polyline("1", 3, {{3, 3, 9000, 9000}, centre}), polyline("1", 4, {centre, {3, 3, 9000, 1000}})},
       {{"1"}, {"2"}, {"3"}, {"4"}}},
      {"a junction ends the chains that run into it",
       {polyline("1", 1, {{3, 3, 0, 0}, {3, 3, 0, 5000}}), polyline("1", 2, {{3, 3, 0, 5000}, centre}),
        polyline("1", 3, {centre, {3, 3, 5000, 0}}), polyline("1", 4, {{3, 3, 9000, 9000}, centre})},
       {{"1", "2"}, {"3"}, {"4"}}},
      {"pieces of different classes never join",
       {polyline("1", 1, {{3, 3, 0, 5000}, centre}), polyline("5", 2, {centre, {3, 3, 5000, 0}})},
       {{"1"}, {"2"}}},
      {"two classes through one point: each joins its own",
       {polyline("1", 1, {{3, 3, 0, 5000}, centre}), polyline("5", 2, {centre, {3, 3, 5000, 0}}),
        polyline("1", 3, {centre, {3, 3, 9000, 5000}}), polyline("5", 4, {{3, 3, 5000, 9000}, centre})},
       {{"1", "3"}, {"4", "2"}}},
      {"ends that almost meet do not",
       {polyline("1", 1, {{3, 3, 0, 5000}, centre}), polyline("1", 2, {{3, 3, 5001, 5000}, {3, 3, 5000, 0}})},
       {{"1"}, {"2"}}},
      {"a line of one vertex makes nothing and joins nothing",
       {polyline("1", 1, {{3, 3, 0, 5000}, centre}), polyline("1", 2, {centre}),
        polyline("1", 3, {centre, {3, 3, 5000, 0}})},
       {{"1", "3"}}},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(parts_of(join_lines(pieces(test.input))), test.expected) << test.name;
  }
}

TEST(LineJoin, ARingIsOneClosedLine) {
  // An island drawn in four pieces over four squares, the third turned round; and one
  // that is a single closed piece.
  const std::vector<JoinedLine> lines = join_lines(pieces({
      polyline("1", 10, {{4, 4, 0, 5000}, {4, 4, 0, 0}}),
      polyline("1", 11, {{4, 4, 0, 0}, {4, 3, 10000, 5000}, {4, 3, 5000, 10000}}),
      polyline("1", 12, {{4, 4, 0, 5000}, {5, 4, 0, 0}, {5, 3, 5000, 0}}),  // both ends shared, reversed
      polyline("2", 13, {{6, 6, 0, 0}, {6, 6, 1000, 0}, {6, 6, 0, 1000}, {6, 6, 0, 0}}),
  }));
  EXPECT_EQ(parts_of(lines), (Parts{{"10", "11", "-12"}, {"13"}}));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].closed);
  EXPECT_TRUE(lines[1].closed);
  // Each shared vertex once, and the first again at the end.
  EXPECT_EQ(lines[0].vertices.size(), 2u + 2u + 2u);
  EXPECT_EQ(lines[0].vertices.front().longitude, lines[0].vertices.back().longitude);
  EXPECT_EQ(lines[0].vertices.front().latitude, lines[0].vertices.back().latitude);
  EXPECT_EQ(lines[1].vertices.size(), 4u);
}

TEST(LineJoin, TheOrderIsThePiecesOrderAndEveryVertexIsInOneLine) {
  // Two chains interleaved in the input: each line comes where its first piece is and
  // runs that piece's way, whichever pieces come first in the file.
  std::vector<GeoPolyline> input = {
      polyline("1", 1, {{0, 1, 5000, 5000}, {0, 1, 10000, 5000}}),
      polyline("1", 2, {{1, 0, 0, 0}, {1, 0, 5000, 5000}}),
      polyline("1", 3, {{0, 3, 5000, 5000}, {0, 3, 0, 5000}}),  // joins 1 through square v 2
      polyline("1", 4, {{1, 0, 5000, 5000}, {1, 0, 9000, 9000}}),
      polyline("1", 5, {{0, 2, 0, 5000}, {0, 2, 10000, 5000}}),
  };
  std::size_t vertices_in = 0;
  for (const GeoPolyline& line : input) vertices_in += line.vertices.size();
  const std::vector<JoinedLine> lines = join_lines(pieces(input));
  EXPECT_EQ(parts_of(lines), (Parts{{"1", "5", "-3"}, {"2", "4"}}));
  std::size_t vertices_out = 0;
  for (const JoinedLine& line : lines) vertices_out += line.vertices.size() + line.parts.size() - 1;
  EXPECT_EQ(vertices_out, vertices_in);
  // The same pieces read backwards: the same lines, each running as its first piece in
  // the input (5, then 4) runs.
  std::reverse(input.begin(), input.end());
  EXPECT_EQ(parts_of(join_lines(pieces(input))), (Parts{{"1", "5", "-3"}, {"2", "4"}}));
}

}  // namespace
}  // namespace plenta
