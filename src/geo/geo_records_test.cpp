#include "geo/geo_records.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "conventions/errors/raised_error.h"
#include "geo/geo_failure.h"
#include "testing/mby_lines.h"
#include "testing/raised_code.h"

namespace plenta {
namespace {

using testing::coordinates;
using testing::line_record;

// One primary square, 4934: origin column 34, row 49, scale 100.
constexpr GridPlacement kOneSquare{34.0f, 49.0f, 100.0f};

// Lines in memory, one read_line each.
class Lines {
 public:
  Lines(std::initializer_list<Text> lines) : lines_(lines) {}
  bool at_end() const { return next_ == lines_.size(); }
  void read_line(Text& line) {
    if (at_end()) raise_error(62);
    line = lines_[next_++];
  }

 private:
  std::vector<Text> lines_;
  std::size_t next_ = 0;
};

struct NoPolls {
  void poll() {}
};

std::vector<GeoPolyline> read_all(Lines lines, const GridPlacement& placement = kOneSquare) {
  std::vector<GeoPolyline> polylines;
  NoPolls observer;
  read_geo_polylines(lines, placement, observer,
                     [&](GeoPolyline&& polyline) { polylines.push_back(std::move(polyline)); });
  return polylines;
}

TEST(GridPosition, SquaresOfTheGridCodes) {
  struct Case {
    double p, u, q, v, x, y;
    double longitude, latitude;
  };
  const Case cases[] = {
      {49, 34, 0, 0, 0, 0, 134.0, 49.0 / 1.5},                  // lower-left corner of 4934
      {49, 34, 7, 7, 10000, 10000, 135.0, 50.0 / 1.5},          // upper-right corner
      {49, 34, 2, 5, 2500, 10000, 134.65625, (49.0 + 3.0 / 8.0) / 1.5},
      {53, 39, 4, 5, 5000, 5000, 139.6875, (53.0 + 4.5 / 8.0) / 1.5},  // 533945 around Tokyo
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.longitude);
    const GridPosition position = grid_position(c.p, c.u, c.q, c.v, c.x, c.y);
    EXPECT_DOUBLE_EQ(position.longitude, c.longitude);
    EXPECT_DOUBLE_EQ(position.latitude, c.latitude);
  }
  // The operations in the order of the formula, so the bits are those of this expression.
  const GridPosition position = grid_position(49, 34, 2, 5, 1869, 7331);
  EXPECT_EQ(position.longitude, 100.0 + 34.0 + (5.0 + 1869.0 / 10000.0) / 8.0);
  EXPECT_EQ(position.latitude, (49.0 + (2.0 + 7331.0 / 10000.0) / 8.0) / 1.5);
}

TEST(GeoRecords, NineVerticesOverTwoLinesReachTheirCountAndTheRestBelongsToNoPolyline) {
  const auto polylines = read_all({
      "H 4934",
      "M 493425",
      line_record(" 1", "     9"),
      coordinates({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}}),
      coordinates({{7, 7}, {8, 8}}) + "9E99 9E99",  // slot 3 is never read
      coordinates({{9, 9}}),                         // after the count: in no polyline
  });
  ASSERT_EQ(polylines.size(), 1u);
  const GeoPolyline& polyline = polylines[0];
  EXPECT_EQ(polyline.class_code, "1");
  EXPECT_EQ(polyline.mesh_code, "493425");
  EXPECT_EQ(polyline.vertex_target, 9.0f);
  EXPECT_TRUE(polyline.count_reached);
  EXPECT_EQ(polyline.line_number, 3);
  ASSERT_EQ(polyline.vertices.size(), 9u);
  for (int k = 0; k < 9; ++k) {
    const GridPosition expected = grid_position(49, 34, 2, 5, k, k);
    EXPECT_EQ(polyline.vertices[static_cast<std::size_t>(k)].longitude, expected.longitude);
    EXPECT_EQ(polyline.vertices[static_cast<std::size_t>(k)].latitude, expected.latitude);
  }
}

TEST(GeoRecords, ACountNeverReachedKeepsTheVerticesUpToTheNextRecord) {
  // A blank count, a count of 0 and a count beyond the vertices given all run to the
  // next record; a short or empty line gives vertices at the square's edges.
  for (const Text& count : {Text("      "), Text("     0"), Text("    20")}) {
    SCOPED_TRACE(count);
    const auto polylines = read_all({
        "M 4934 7",
        line_record(" 5", count),
        coordinates({{100, 200}}),
        "",
        "A 493407",
        coordinates({{300, 400}}),
    });
    ASSERT_EQ(polylines.size(), 1u);
    EXPECT_FALSE(polylines[0].count_reached);
    EXPECT_EQ(polylines[0].mesh_code, "493407");
    ASSERT_EQ(polylines[0].vertices.size(), 14u);
    const GridPosition first = grid_position(49, 34, 0, 7, 100, 200);
    const GridPosition corner = grid_position(49, 34, 0, 7, 0, 0);
    EXPECT_EQ(polylines[0].vertices[0].longitude, first.longitude);
    EXPECT_EQ(polylines[0].vertices[0].latitude, first.latitude);
    EXPECT_EQ(polylines[0].vertices[13].longitude, corner.longitude);
    EXPECT_EQ(polylines[0].vertices[13].latitude, corner.latitude);
  }
}

TEST(GeoRecords, RecordsThatTakeNoVertices) {
  const auto polylines = read_all({
      coordinates({{1, 1}, {2, 2}}),           // before any line record: ignored
      line_record("9 ", "     2"),             // class 9: nothing
      coordinates({{1, 1}, {2, 2}}),
      "m 493401",                              // a lower-case m is a mesh record
      coordinates({{1, 1}, {2, 2}}),           // right after a mesh record: ignored
      line_record("3 ", "     1"),             // one vertex: handed on, the writer decides
      coordinates({{5, 6}}),
      line_record(" 4", "     2"),
      "N",
      coordinates({{1, 1}, {2, 2}}),           // the N record ended the run: no vertices
      "l  1 2" + Text(43, ' ') + "     2",     // a lower-case l is a line record
      coordinates({{1, 1}, {2, 2}}),
  });
  ASSERT_EQ(polylines.size(), 3u);
  EXPECT_EQ(polylines[0].class_code, "3");
  EXPECT_EQ(polylines[0].vertices.size(), 1u);
  EXPECT_EQ(polylines[0].line_number, 6);
  EXPECT_EQ(polylines[1].class_code, "4");
  EXPECT_TRUE(polylines[1].vertices.empty());
  EXPECT_FALSE(polylines[1].count_reached);
  EXPECT_EQ(polylines[2].class_code, "2");
  EXPECT_EQ(polylines[2].mesh_code, "493401");
  EXPECT_EQ(polylines[2].line_number, 11);
  EXPECT_EQ(polylines[2].vertices.size(), 2u);
}

TEST(GeoRecords, BeforeAnyMeshRecordTheVerticesLieInTheSquareAtTheGridOrigin) {
  // Two primary squares from column 34: the origin is 4934, secondary square 00.
  const auto polylines = read_all({line_record(" 1", "     2"), coordinates({{0, 0}, {10000, 10000}})},
                                  GridPlacement{34.0f, 49.0f, 50.0f});
  ASSERT_EQ(polylines.size(), 1u);
  EXPECT_EQ(polylines[0].mesh_code, "");
  EXPECT_DOUBLE_EQ(polylines[0].vertices[0].longitude, 134.0);
  EXPECT_DOUBLE_EQ(polylines[0].vertices[0].latitude, 49.0 / 1.5);
  EXPECT_DOUBLE_EQ(polylines[0].vertices[1].longitude, 134.125);
  EXPECT_DOUBLE_EQ(polylines[0].vertices[1].latitude, (49.0 + 1.0 / 8.0) / 1.5);
}

TEST(GeoRecords, MeshCodesFromTheDecodedFields) {
  struct Case {
    Text record;
    Text code;
  };
  const Case cases[] = {
      {"M 493425", "493425"},
      {"M 4934 5", "493405"},   // a blank digit decodes as 0
      {"M 4 3425", "043425"},   // " 4" reads as 4, written in two digits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    const auto polylines = read_all({c.record, line_record(" 1", "     2"), coordinates({{0, 0}, {1, 1}})});
    ASSERT_EQ(polylines.size(), 1u);
    EXPECT_EQ(polylines[0].mesh_code, c.code);
  }
}

TEST(GeoRecords, AMeshCodeThatIsNoSecondarySquareFailsTheFileAtItsLine) {
  struct Case {
    Text record;
    const char* message;
  };
  const Case cases[] = {
      {"M 533988", "line 2: mesh code 533988 is not a secondary grid square"},  // row 8, column 8
      {"M 533979", "line 2: mesh code 533979 is not a secondary grid square"},  // column 9
      {"M AB3977", "line 2: mesh code AB3977 is not a secondary grid square"},  // would land at 0.58 N
      {"M -13425", "line 2: mesh code -13425 is not a secondary grid square"},
      {"M 49341.5", "line 2: mesh code 49341. is not a secondary grid square"},
      {"M 4934\x83\x41", "line 2: mesh code 4934\xE3\x82\xA2 is not a secondary grid square"},  // katakana A
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    try {
      read_all({"H 4934", c.record, line_record(" 1", "     2"), coordinates({{0, 0}, {1, 1}})});
      ADD_FAILURE() << "no failure";
    } catch (const GeoDataError& error) {
      EXPECT_STREQ(error.what(), c.message);
      EXPECT_EQ(error.line_number(), 2);
    }
  }
  // Even with no line record after it: the file is not one of the grid's.
  EXPECT_THROW(read_all({"M 493425", "M 493480"}), GeoDataError);
}

TEST(GeoRecords, FieldsThatFailTheDrawingFailTheFileWithTheSameCode) {
  struct Case {
    Text line;  // after "M 493425" and a line record of two vertices
    int code;
  };
  const Case cases[] = {
      {" 9E99    0", 6},            // the drawing coordinate overflows a single
      {"    0 9E99", 6},
      {"1E999    0", 6},            // parse_number itself
      {"   1%    0    1    1", 0},  // "1%" is a whole number: fine
      {" 1.5%    0", 13},
      {"   &J    0", 2},
      {"    1    1    2    2 9E99 9E99", 0},  // slot 3 is past the count: never read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(code_of([&] { read_all({"M 493425", line_record(" 1", "     2"), c.line}); }), c.code);
  }
  EXPECT_EQ(code_of([] { read_all({"M 493425", line_record(" 1", " 1E+99")}); }), 6);
  // A class 9 line record's count is stored too; its coordinate lines are not read.
  EXPECT_EQ(code_of([] { read_all({line_record(" 9", " 1E+99")}); }), 6);
  EXPECT_EQ(code_of([] { read_all({line_record(" 9", "     2"), " 9E99 9E99"}); }), 0);
}

}  // namespace
}  // namespace plenta
