#include "mapdata/record_fields.h"

#include <gtest/gtest.h>

namespace plenta {
namespace {

TEST(RecordKind, FirstByteUpperCasedElseCoordinateLine) {
  struct Case {
    Text line;
    RecordKind kind;
  };
  const Case cases[] = {
      {"H 49344935", RecordKind::kHeader},
      {"h", RecordKind::kHeader},
      {"M 493425", RecordKind::kMesh},
      {"m493425", RecordKind::kMesh},
      {"N 4934", RecordKind::kN},
      {"n", RecordKind::kN},
      {"A 493425", RecordKind::kA},
      {"a", RecordKind::kA},
      {"L  1 5", RecordKind::kLine},
      {"l  1 5", RecordKind::kLine},
      {" 250010000", RecordKind::kCoordinate},
      {"10000 5000", RecordKind::kCoordinate},
      {"x", RecordKind::kCoordinate},
      {"", RecordKind::kCoordinate},
      {"\x82\x6C", RecordKind::kCoordinate},  // full-width M: a lead byte, not "M"
      {"\x82\x8D", RecordKind::kCoordinate},  // full-width small m
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(record_kind(c.line), c.kind);
  }
}

TEST(RecordFields, MeshRecordCodesAndDigits) {
  struct Case {
    Text line;
    double p, u, q, v;
  };
  const Case cases[] = {
      {"M 493425", 49, 34, 2, 5},
      {"M 4934 7", 49, 34, 0, 7},   // blank q
      {"M 49347", 49, 34, 7, 0},    // short line: v past its end
      {"M     25", 0, 0, 2, 5},     // blank primary codes
      {"M", 0, 0, 0, 0},
      {"H 49354936 2", 49, 35, 4, 9},  // the first line carries codes whatever its kind
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(primary_row_code(c.line), c.p);
    EXPECT_EQ(primary_column_code(c.line), c.u);
    EXPECT_EQ(secondary_row_digit(c.line), c.q);
    EXPECT_EQ(secondary_column_digit(c.line), c.v);
  }
}

TEST(RecordFields, LineRecordClassAndCount) {
  const Text pad(43, ' ');  // columns 7-49
  struct Case {
    Text line;
    Text class_code;
    double count;
  };
  const Case cases[] = {
      {"L  1 1" + pad + "     9", "1", 9},
      {"L  1 9" + pad + "    12", "9", 12},
      {"L  19 " + pad + "    12", "9", 12},
      {"L  1 9", "9", 0},                      // no count columns: 0
      {"L  1" + Text(2, ' ') + pad + "      ", "", 0},
      {"L  112" + pad + "  1234 tail", "12", 1234},
      {"L  1\x81\x40" "5", "", 0},                // a full-width blank fills the class
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(line_class(c.line), c.class_code);
    EXPECT_EQ(vertex_count_field(c.line), c.count);
  }
}

TEST(RecordFields, CoordinateSlots) {
  const Text line = " 2500100001234567890    1";
  EXPECT_EQ(coordinate_field(line, 1), 2500);
  EXPECT_EQ(coordinate_field(line, 6), 10000);
  EXPECT_EQ(coordinate_field(line, 11), 12345);
  EXPECT_EQ(coordinate_field(line, 16), 67890);
  EXPECT_EQ(coordinate_field(line, 21), 1);
  EXPECT_EQ(coordinate_field(line, 26), 0);  // past the end of the line
  EXPECT_EQ(coordinate_field(line, 66), 0);
  EXPECT_EQ(coordinate_field(line, 23), 1);   // partly past the end: the bytes that exist
  EXPECT_EQ(coordinate_field(line, 25), 1);   // one byte left
  EXPECT_EQ(coordinate_field(" 25001", 1), 2500);  // the next column is not read
}

}  // namespace
}  // namespace plenta
