#include "batch/dxf_format.h"

#include <gtest/gtest.h>

#include <string>

#include "converter/template_tail.h"

namespace plenta::batch {
namespace {

TEST(DxfFormat, AppendPositionAsTheFileLayerFindsIt) {
  const std::string head(200, 'H');
  struct Case {
    std::string bytes;
    std::size_t position;
  };
  const Case cases[] = {
      {"", 0},
      {"  0\r\n", 5},
      {"  0\r\n\x1A", 5},                                     // the mark is replaced
      {"  0\r\n\x1A" "ABC\x1A", 5},                           // the first mark of the search
      {"\x1A" + std::string(127, 'x'), 0},                    // 128 bytes from the end: searched
      {"\x1A" + std::string(128, 'x'), 129},                  // 129: stays inside the drawing
      {head + "\x1A" + std::string(20, 'x') + "\x1A", 200},   // far from the start, near the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.size());
    EXPECT_EQ(append_position(c.bytes), c.position);
  }
}

}  // namespace
}  // namespace plenta::batch
