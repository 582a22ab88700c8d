#include "gdal_driver/mby_identify.h"

#include <gtest/gtest.h>

#include <string_view>

namespace plenta::gdal_driver {
namespace {

TEST(MbyIdentify, TheExtensionInAnyCaseOnTheFileNameOnly) {
  struct Case {
    std::string_view path;
    bool named;
  };
  const Case cases[] = {
      {"4934.MBY", true},      {"maps/4934.mby", true}, {"/vsimem/a.MbY", true}, {".MBY", false},
      {"MBY", false},          {"4934.MBY.txt", false}, {"4934.txt", false},     {"maps.MBY/4934", false},
      {"4934.MBYX", false},    {"", false},
      {"/vsigzip/maps/4934.MBY.gz", true}, {"/vsigzip/4934.mby.GZ", true}, {"4934.MBY.gz", false},
      {"/vsigzip/4934.gz", false}, {"/vsizip/maps.zip/4934.MBY", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(has_map_boundary_extension(c.path), c.named);
  }
}

TEST(MbyIdentify, AHeaderRecordWithAPrimarySquareAsTheFileLayerReadsTheFirstLine) {
  using namespace std::string_view_literals;
  struct Case {
    std::string_view head;
    bool reads;
  };
  const Case cases[] = {
      {"H 49344935  2  1998 SAMPLE BLOCK\r\nN 4934\r\n", true},
      {"h 4934 lower-case header\r\n", true},
      {"H 5036", true},               // the first line alone, no line end
      {"H   34\r\n", true},           // blank digits read as 0
      {"H\0 4934\r\n"sv, true},       // NUL bytes are dropped
      {"", true},                     // an empty file: opened, to fail with 62
      {"\x1A" "H 4934", true},        // 0x1A first: nothing readable either
      {"H 49\r\n 4934\r\n", false},   // the codes cut by the line end
      {"H 49X4\r\n", false},
      {"H X934\r\n", false},        // each of the four columns is looked at
      {"H 4X34\r\n", false},
      {"H 493X\r\n", false},
      {"M 493425\r\n", false},        // a mesh record first
      {" 2500 2500\r\n", false},
      {"{\"type\":\"FeatureCollection\"}", false},
      {"PK\x03\x04", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.head)));
    EXPECT_EQ(first_record_reads(c.head), c.reads);
  }
}

}  // namespace
}  // namespace plenta::gdal_driver
