/*
 * Checks that the OGR pens agree with the QGIS style by turning each symbol of the style's XML
 * back into a pen string and comparing the text. The comparison is exact, so the helper must write
 * colour, width and dashes just as the pen table spells them. A second test looks pens up by name
 * in the style table.
 */
#include "gdal_driver/mby_style.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "geo/layer_style.h"

namespace plenta::gdal_driver {
namespace {

// The pen that the QGIS style's symbol `index` stands for: its colour and, where it has
// one, its dash pattern in millimetres.
std::string pen_of_qml_symbol(const std::string& qml, int index) {
  const std::string start = "<symbol type=\"line\" name=\"" + std::to_string(index) + "\"";
  // The closing tag is searched for from the symbol's own start, so the cut ends at this symbol
  // and the options of later ones can't match.
  const std::string symbol = qml.substr(qml.find(start), qml.find("</symbol>", qml.find(start)) - qml.find(start));
  std::smatch found;
  const auto option = [&](const std::string& name) {
    // A missing option fails the test but doesn't stop it; the text returned is then empty.
    EXPECT_TRUE(std::regex_search(symbol, found, std::regex("name=\"" + name + "\" type=\"QString\" value=\"([^\"]*)\"")));
    return found[1].str();
  };
  int red = 0, green = 0, blue = 0;
  EXPECT_EQ(std::sscanf(option("line_color").c_str(), "%d,%d,%d", &red, &green, &blue), 3);
  // Room for '#', six hex digits and the terminating NUL.
  char colour[8];
  std::snprintf(colour, sizeof colour, "#%02X%02X%02X", red, green, blue);
  std::string pen = std::string("PEN(c:") + colour + ",w:" + option("line_width") + "mm";
  if (option("use_custom_dash") == "1") {
    const std::string dashes = option("customdash");
    std::string pattern;
    // Each number between semicolons gets its unit: "4;1;0.25;1" becomes "4mm 1mm 0.25mm 1mm".
    // After the last one `at` is npos, which ends the loop.
    for (std::size_t at = 0; at != std::string::npos;) {
      const std::size_t end = dashes.find(';', at);
      if (!pattern.empty()) pattern += ' ';
      pattern.append(dashes, at, end == std::string::npos ? std::string::npos : end - at);
      pattern += "mm";
      at = end == std::string::npos ? end : end + 1;
    }
    pen += ",p:\"" + pattern + "\"";
  }
  return pen + ")";
}

TEST(MbyStyle, EachClassHasThePenOfTheQgisStyle) {
  // The QGIS style's rules in order: classes 1-4, then ELSE.
  const std::string qml = boundary_style_qml();
  const char* const classes[] = {"1", "2", "3", "4"};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(classes[i]);
    EXPECT_EQ(class_style(classes[i]), pen_of_qml_symbol(qml, i));
  }
  // "" matches the table's last entry directly, while the others reach the same pen through the
  // fallback.
  for (const char* other : {"5", "6", "", "9"}) EXPECT_EQ(class_style(other), pen_of_qml_symbol(qml, 4));
}

TEST(MbyStyle, TheTableNamesEachPen) {
  const auto table = class_style_table();
  EXPECT_STREQ(table->Find("class1"), class_style("1"));
  EXPECT_STREQ(table->Find("class4"), class_style("4"));
  EXPECT_STREQ(table->Find("other"), class_style("5"));
}

}  // namespace
}  // namespace plenta::gdal_driver
