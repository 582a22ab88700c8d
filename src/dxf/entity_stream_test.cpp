/*
 * Writes entity groups through file number 2 and compares the bytes left on disk with the expected
 * lines, so order, padding and line ends all count. A test opens the file for append, calls the
 * writers, then takes the result through a helper that closes and deletes the file. Another write
 * therefore needs a fresh open first.
 */
#include "dxf/entity_stream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "conventions/files/sequential_files.h"
#include "testing/pass_test_support.h"

namespace plenta {
namespace {

using testing::lines_text;

class EntityStream : public testing::PassTest {
 protected:
  // The drawing as written: file 2 closed, its bytes read, the file gone for the next.
  std::string written() {
    close_all();
    std::string bytes = file_bytes("OUT.DXF");
    // Append mode keeps existing content, so a leftover file would put one class's header in front
    // of the next one's.
    std::filesystem::remove("OUT.DXF");
    return bytes;
  }
};

TEST_F(EntityStream, PolylineHeaderByClass) {
  struct Case {
    Text class_code;
    std::vector<Text> lines;
  };
  // The code is matched as whole text, not as a number: "01" gets no linetype or colour although
  // its value is 1.
  const Case cases[] = {
      {"1", {"POLYLINE", "  8", "A", "  6", "DIVIDE", " 62", "     1", " 66", "     1", "  0"}},
      {"2", {"POLYLINE", "  8", "A", "  6", "DOT", " 62", "     6", " 66", "     1", "  0"}},
      {"3", {"POLYLINE", "  8", "A", "  6", "DASHDOT", " 62", "     5", " 66", "     1", "  0"}},
      {"4", {"POLYLINE", "  8", "A", "  6", "BORDER", " 62", "     7", " 66", "     1", "  0"}},
      // Every other class draws in the layer's linetype and colour.
      {"5", {"POLYLINE", "  8", "A", " 66", "     1", "  0"}},
      {"", {"POLYLINE", "  8", "A", " 66", "     1", "  0"}},
      {"01", {"POLYLINE", "  8", "A", " 66", "     1", "  0"}},
      {"1 ", {"POLYLINE", "  8", "A", " 66", "     1", "  0"}},  // the pass trims; this does not
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.class_code);
    open_append("OUT.DXF", 2);
    write_polyline_header(2, c.class_code);
    EXPECT_EQ(written(), lines_text(c.lines));
  }
}

TEST_F(EntityStream, VertexCarriesTheTextsOfFormatSingle) {
  open_append("OUT.DXF", 2);
  write_vertex(2, 525.0f, 300.0f);
  // Seven significant digits remain and a zero before the point is dropped: 0.7 gives " .7",
  // 799.99993896 gives " 799.9999".
  write_vertex(2, 0.7f, 106.23000335693359375f);
  write_vertex(2, 0.0f, 799.99993896484375f);
  EXPECT_EQ(written(), lines_text({
                           "VERTEX", "  8", "A", " 10", " 525", " 20", " 300", "  0",
                           "VERTEX", "  8", "A", " 10", " .7", " 20", " 106.23", "  0",
                           "VERTEX", "  8", "A", " 10", " 0", " 20", " 799.9999", "  0",
                       }));
}

TEST_F(EntityStream, SeqendAndTrailer) {
  open_append("OUT.DXF", 2);
  write_seqend(2);
  // The trailer brings its own SEQEND, so two appear in a row here; the "  0" ending the first
  // group introduces the second.
  write_trailer(2);
  EXPECT_EQ(written(), lines_text({
                           "SEQEND", "  8", "A", "  0",
                           "SEQEND", "  8", "A", "  0", "ENDSEC", "  0", "EOF",
                       }));
}

}  // namespace
}  // namespace plenta
