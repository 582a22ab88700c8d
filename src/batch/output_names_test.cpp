#include "batch/output_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace plenta::batch {
namespace {

TEST(OutputNames, ExtensionReplacedBesideTheInputOrInTheDirectory) {
  struct Case {
    std::string input;
    std::optional<std::string> directory;
    std::string path;
  };
  const Case cases[] = {
      {"4934.MBY", std::nullopt, "4934.DXF"},
      {"4934.mby", std::nullopt, "4934.dxf"},
      {"4934.Mby", std::nullopt, "4934.DXF"},  // mixed case: the system's own spelling
      {"maps/4934.MBY", std::nullopt, "maps/4934.DXF"},
      {"/data/maps/4934.MBY", std::string("out"), "out/4934.DXF"},
      {"4934.MBY", std::string("/tmp/"), "/tmp/4934.DXF"},
      {"/4934.MBY", std::nullopt, "/4934.DXF"},
      {"4934", std::nullopt, "4934.DXF"},
      {"v1.2/4934", std::nullopt, "v1.2/4934.DXF"},  // a "." in a directory is no extension
      {"a.b.mby", std::nullopt, "a.b.dxf"},          // only the last extension goes
      {".mby", std::nullopt, ".mby.DXF"},            // a leading "." starts no extension
      {"4934.123", std::nullopt, "4934.DXF"},        // no letters: not lower case
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const std::string extension = extension_is_lower_case(c.input) ? ".dxf" : ".DXF";
    EXPECT_EQ(output_place(c.input, c.directory, extension).path, c.path);
  }
  const OutputPlace place = output_place("maps/4934.MBY", std::nullopt, ".DXF");
  EXPECT_EQ(place.directory, "maps");
  EXPECT_EQ(place.name, "4934.DXF");
}

}  // namespace
}  // namespace plenta::batch
