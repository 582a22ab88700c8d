#include "conventions/console/fatal_report.h"

#include <gtest/gtest.h>

#include <string>

namespace plenta {
namespace {

TEST(FatalReportTest, MessagesAreTheShiftJisBytes) {
  struct Case {
    std::uint16_t code;
    std::string bytes;
  };
  const Case cases[] = {
      // "ファイルが見つかりません(ERR=53)"
      {53, "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc"
           "\x82\xb9\x82\xf1(ERR=53)"},
      // "ファイル名･ファイル番号が不適切です(ERR=52)": the dot is the one-byte 0xA5.
      {52, "\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\xa5\x83\x74\x83\x40\x83\x43\x83\x8b\x94"
           "\xd4\x8d\x86\x82\xaa\x95\x73\x93\x4b\x90\xd8\x82\xc5\x82\xb7(ERR=52)"},
      // "0 で除算しました(ERR=11)": an ASCII digit and blank lead.
      {11, "0 \x82\xc5\x8f\x9c\x8e\x5a\x82\xb5\x82\xdc\x82\xb5\x82\xbd(ERR=11)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(fatal_error_text(c.code), c.bytes);
  }
}

TEST(FatalReportTest, EveryMessageNamesItsOwnCode) {
  const int codes[] = {2,  5,  6,  7,  11, 13, 14, 24, 25, 27, 52, 53, 54, 55,
                       57, 61, 62, 63, 64, 67, 68, 70, 71, 72, 75, 76};
  for (int code : codes) {
    SCOPED_TRACE(code);
    const Text text = fatal_error_text(static_cast<std::uint16_t>(code));
    const std::string tail = "(ERR=" + std::to_string(code) + ")";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  }
}

TEST(FatalReportTest, CodesWithoutAMessageShareTheUndefinedText) {
  // "未定義のエラーが発生しました(ERR=??)"
  const std::string undefined =
      "\x96\xa2\x92\xe8\x8b\x60\x82\xcc\x83\x47\x83\x89\x81\x5b\x82\xaa\x94\xad\x90\xb6\x82"
      "\xb5\x82\xdc\x82\xb5\x82\xbd(ERR=\x3f\x3f)";
  for (int code : {0, 1, 3, 26, 50, 65, 77, 255}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(fatal_error_text(static_cast<std::uint16_t>(code)), undefined);
  }
}

TEST(FatalReportTest, LocationLineIsSegmentColonOffsetInUpperHex) {
  EXPECT_EQ(fatal_location_text(0x12AB0034u),
            "line=[No line number]  module=PLENTA   at address 12AB:0034");
  EXPECT_EQ(fatal_location_text(0x0000000Fu),
            "line=[No line number]  module=PLENTA   at address 0000:000F");
  EXPECT_EQ(fatal_location_text(0xFFFFFFFFu),
            "line=[No line number]  module=PLENTA   at address FFFF:FFFF");
}

}  // namespace
}  // namespace plenta
