#include "converter/entity_lines.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "converter/memory_lines.h"
#include "converter/pass_interfaces.h"
#include "testing/pass_test_support.h"

namespace plenta {
namespace {

using testing::lines_text;

// A sink that takes whole entities, made in its own storage where they fit, as the file
// layer's sink does.
class WholeEntitySink : public StringLineSink {
 public:
  void write_lines(std::string_view lines) { text().append(lines); }
  template <typename Make>
  bool write_lines_in_place(std::size_t room, Make&& make) {
    std::string& bytes = text();
    const std::size_t at = bytes.size();
    bytes.resize(at + room);
    bytes.resize(at + make(bytes.data() + at));
    return true;
  }
};
static_assert(TakesWholeEntities<WholeEntitySink, QuietObserver> && MakesLinesInPlace<WholeEntitySink>);

// The lines one writer puts into a fresh sink, line by line; a sink that takes whole
// entities must get the same bytes.
template <typename Write>
std::string written(Write&& write) {
  QuietObserver observer;
  StringLineSink lines;
  write(lines, observer);
  WholeEntitySink whole;
  write(whole, observer);
  EXPECT_EQ(whole.text(), lines.text());
  return lines.text();
}

TEST(EntityLines, PolylineHeaderByClass) {
  struct Case {
    Text class_code;
    std::vector<Text> lines;
  };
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
    EXPECT_EQ(written([&](auto& sink, auto& observer) { write_polyline_header(sink, observer, c.class_code); }),
              lines_text(c.lines));
  }
}

TEST(EntityLines, VertexCarriesTheTextsOfFormatSingle) {
  EXPECT_EQ(written([](auto& sink, auto& observer) {
              write_vertex(sink, observer, 525.0f, 300.0f);
              write_vertex(sink, observer, 0.7f, 106.23000335693359375f);
              write_vertex(sink, observer, 0.0f, 799.99993896484375f);
            }),
            lines_text({
                "VERTEX", "  8", "A", " 10", " 525", " 20", " 300", "  0",
                "VERTEX", "  8", "A", " 10", " .7", " 20", " 106.23", "  0",
                "VERTEX", "  8", "A", " 10", " 0", " 20", " 799.9999", "  0",
            }));
}

TEST(EntityLines, SeqendAndTrailer) {
  EXPECT_EQ(written([](auto& sink, auto& observer) {
              write_seqend(sink, observer);
              write_trailer(sink, observer);
            }),
            lines_text({
                "SEQEND", "  8", "A", "  0",
                "SEQEND", "  8", "A", "  0", "ENDSEC", "  0", "EOF",
            }));
}

}  // namespace
}  // namespace plenta
