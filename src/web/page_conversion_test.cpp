/*
 * Checks the DXF and GeoJSON conversions of a map held in memory, and the text, datum and
 * trigonometry helpers beneath them. Expected drawings are not spelled out: entities() runs the
 * converter alone on the same map, dxf() runs the whole conversion into a collecting sink, and the
 * tests state how the template surrounds the entities. The GeoJSON test compares literal text, its
 * coordinates following from the mesh code. The numeric tests compare with PROJ figures and the C
 * library within tolerances.
 */
#include "web/page_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "converter/converter.h"
#include "converter/memory_lines.h"
#include "geo/attribute_text.h"
#include "testing/raised_code.h"
#include "web/exact_trig.h"
#include "web/wgs84_placement.h"

namespace plenta::web {
namespace {

// The 43 spaces after the six characters of "L  1 5" put the six-character vertex count at columns
// 50 to 55, so the padding must change with whatever precedes it.
const std::string kMap =
    "H 4934 TEST\r\nM 493425\r\nL  1 5" + std::string(43, ' ') + "     2\r\n 2500 5000 7500 2500\r\n";

// The entities and trailer the converter writes for `mby`, as the dialogue's first job.
std::string entities(const std::string& mby) {
  Converter converter;
  MemoryLineSource source(mby);
  StringLineSink sink;
  QuietObserver observer;
  converter.convert_whole(source, sink, observer);
  return sink.text();
}

struct Made {
  std::string bytes;
  std::vector<std::size_t> chunks;
};

Made dxf(const std::string& mby, const std::string& header, std::size_t chunk = 1 << 20) {
  Made made;
  PageOutput output(
      [&](std::string_view piece) {
        made.bytes.append(piece);
        made.chunks.push_back(piece.size());
      },
      chunk);
  // convert_to_dxf calls finish() itself, so the last chunk is already in `made` on return. An
  // empty report is allowed: next_block tests it before calling.
  convert_to_dxf(mby, header, output, {});
  return made;
}

TEST(PageDrawing, TheTemplateMeetsTheEntitiesAsTheBatchCommandHasIt) {
  const std::string header = "  0\r\nSECTION\r\n  0\r\n";
  const std::string drawn = entities(kMap);
  struct Case {
    const char* what;
    std::string header;
    std::string expected;
  };
  const Case cases[] = {
      {"after its last byte", header, header + drawn},
      {"at a 0x1A in its last 128 bytes, which the first entity byte replaces", header + "\x1A",
       header + drawn},
      {"a 0x1A further back stays", header + "\x1A" + std::string(200, 'x'),
       header + "\x1A" + std::string(200, 'x') + drawn},
  };
  for (const Case& c : cases) EXPECT_EQ(dxf(kMap, c.header).bytes, c.expected) << c.what;
  // Entities shorter than the template's rest after its 0x1A: its tail stays.
  const std::string short_map = "H 4934\r\n";
  const std::string short_drawn = entities(short_map);
  const std::string tail(100, 'x');
  ASSERT_LT(short_drawn.size(), tail.size() + 1);
  // The first entity byte takes the 0x1A's place, hence the minus one: 41 bytes of entities would
  // cover the 0x1A and 40 of the x's, leaving 60.
  EXPECT_EQ(dxf(short_map, header + "\x1A" + tail).bytes,
            header + short_drawn + tail.substr(short_drawn.size() - 1));
}

TEST(PageDrawing, FailuresAreTheSystemsCodesBeforeAnyByte) {
  std::string out;
  PageOutput output([&](std::string_view piece) { out.append(piece); }, 1 << 20);
  EXPECT_EQ(code_of([&] { convert_to_dxf("", "HEADER", output, {}); }), 62);  // an empty file
  EXPECT_EQ(code_of([&] { convert_to_dxf(kMap, "", output, {}); }), 62);      // an empty template
  EXPECT_EQ(out, "");
}

TEST(PageDrawing, ChunksAreHandedOnAsTheyFillAndMakeTheWhole) {
  std::string mby = "H 4934\r\nM 493425\r\n";
  for (int i = 0; i < 200; ++i) mby += "L  1 2" + std::string(43, ' ') + "     7\r\n" + std::string(70, '1') + "\r\n";
  const Made whole = dxf(mby, "HEAD\r\n");
  const Made pieces = dxf(mby, "HEAD\r\n", 4096);
  EXPECT_EQ(pieces.bytes, whole.bytes);
  ASSERT_GT(pieces.chunks.size(), 10u);
  // The last chunk is left out, since finish() hands on whatever remains. The others pass 4096 by
  // less than one write, because the buffer was still below it before that write.
  for (std::size_t i = 0; i + 1 < pieces.chunks.size(); ++i) {
    EXPECT_GE(pieces.chunks[i], 4096u);
    EXPECT_LT(pieces.chunks[i], 4096u + 200u);  // a chunk ends at the write that fills it
  }
}

TEST(PageGeoJson, FeaturesCarryTheBatchCommandsAttributes) {
  std::string out;
  PageOutput output([&](std::string_view piece) { out.append(piece); }, 1 << 20);
  const std::string map = kMap + "L  1 7" + std::string(43, ' ') + "     1\r\n 1000 1000\r\n" +  // one vertex: left out
                          "L  1 3" + std::string(43, ' ') + "   1.5\r\n 1000 1000 2000 2000\r\n";
  EXPECT_EQ(convert_to_geojson_features(map, GeoDatum::kJgd2000, "東京.MBY", false, output, {}), 2u);
  // x 2500 y 5000 in square 493425: 100 + 34 + (5 + 0.25)/8 E, (49 + (2 + 0.5)/8)/1.5 N.
  // A count never reached (1.5) takes all seven slots of the line, the empty ones at
  // the square's corner.
  const std::string corner = ", [ 134.625, 32.833333333 ]";
  EXPECT_EQ(out,
            "{ \"type\": \"Feature\", \"properties\": { \"class\": \"5\", \"mesh_code\": \"493425\", "
            "\"vertices\": 2, \"reached\": true, \"line_no\": 3, \"source\": \"東京.MBY\" }, \"geometry\": "
            "{ \"type\": \"LineString\", \"coordinates\": [ [ 134.65625, 32.875 ], [ 134.71875, 32.854166667 ] ] } },\n"
            "{ \"type\": \"Feature\", \"properties\": { \"class\": \"3\", \"mesh_code\": \"493425\", "
            "\"vertices\": null, \"reached\": false, \"line_no\": 7, \"source\": \"東京.MBY\" }, \"geometry\": "
            "{ \"type\": \"LineString\", \"coordinates\": [ [ 134.6375, 32.841666667 ], [ 134.65, 32.85 ]" +
                corner + corner + corner + corner + corner + " ] } }");
}

TEST(PageGeoJson, TextsAsAttributes) {
  EXPECT_EQ(json_string("a\"b\\c\x01"), "\"a\\\"b\\\\c\\u0001\"");
  EXPECT_EQ(attribute_text("\x83\x41"), "ア");
  EXPECT_EQ(attribute_text("1\x81"), "1\xEF\xBF\xBD");  // a lead byte alone: no character
}

TEST(Wgs84Placement, TokyoIsShiftedAsProjShiftsItAndTheJgdDatumsStay) {
  // PROJ's "Tokyo to WGS 84 (108)" (EPSG:15484): its pipeline through pyproj.
  struct Place {
    GridPosition tokyo, wgs84;
  };
  const Place places[] = {
      {{134.5, 33.0}, {134.497312286726, 33.003411984279055}},
      {{139.7, 35.7}, {139.69677095938636, 35.703234968378325}},
      {{141.35, 43.05}, {141.34625918794754, 43.05242355661994}},
  };
  for (const Place& place : places) {
    const GridPosition shifted = to_wgs84(GeoDatum::kTokyo, place.tokyo);
    // 1e-8 of a degree is about a millimetre on the ground.
    EXPECT_NEAR(shifted.longitude, place.wgs84.longitude, 1e-8);
    EXPECT_NEAR(shifted.latitude, place.wgs84.latitude, 1e-8);
    // The JGD datums return the place untouched, so equality is exact here.
    const GridPosition same = to_wgs84(GeoDatum::kJgd2011, place.tokyo);
    EXPECT_EQ(same.longitude, place.tokyo.longitude);
    EXPECT_EQ(same.latitude, place.tokyo.latitude);
  }
  EXPECT_STREQ(wgs84_operation(GeoDatum::kTokyo).code, "EPSG:15484");
}

TEST(ExactTrig, WithinTwoUnitsInTheLastPlaceOfTheCLibrary) {
  // The range passes pi on both sides, so the multiples of pi/2 run from -3 to 3 and reach every
  // quarter; -3 becomes quarter 1.
  for (double x = -4.0; x < 4.0; x += 0.00123) {
    EXPECT_NEAR(exact_sin(x), std::sin(x), 4.5e-16) << x;
    EXPECT_NEAR(exact_cos(x), std::cos(x), 4.5e-16) << x;
    EXPECT_NEAR(exact_atan2(x, 0.7), std::atan2(x, 0.7), 4.5e-16) << x;
    // These angles reach pi in magnitude, and doubles from 2 to 4 lie 4.4e-16 apart, twice the
    // spacing between 1 and 2, so the tolerance doubles.
    EXPECT_NEAR(exact_atan2(x, -0.7), std::atan2(x, -0.7), 9e-16) << x;
  }
  // The loop's steps pass over zero, so it is checked apart; exact_atan2(0, 0) falls through to
  // its final return.
  EXPECT_EQ(exact_sin(0.0), 0.0);
  EXPECT_EQ(exact_cos(0.0), 1.0);
  EXPECT_EQ(exact_atan2(0.0, 0.0), 0.0);
}

}  // namespace
}  // namespace plenta::web
