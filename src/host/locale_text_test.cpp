#include "host/locale_text.h"

#include <gtest/gtest.h>

#include <string>

namespace plenta::platform {
namespace {

TEST(NameAsUtf8, FromTheLocaleCodesetElseShiftJisElseReplaced) {
  struct Case {
    std::string name;
    const char* codeset;
    std::string utf8;
  };
  const std::string tokyo = "\xE6\x9D\xB1\xE4\xBA\xAC.MBY";  // 東京.MBY
  const Case cases[] = {
      {"4934.MBY", "ANSI_X3.4-1968", "4934.MBY"},
      {tokyo, "UTF-8", tokyo},
      {tokyo, "ANSI_X3.4-1968", tokyo},
      {"\x93\x8c\x8b\x9e.MBY", "UTF-8", tokyo},      // Shift_JIS, no UTF-8
      {"\x93\x8c\x8b\x9e.MBY", "SHIFT_JIS", tokyo},
      {"\x93\x8c\x8b\x9e.MBY", "EUC-JP", tokyo},     // no EUC-JP either
      {"\xC5\xEC\xB5\xFE.MBY", "EUC-JP", tokyo},     // EUC-JP in an EUC-JP locale
      {"a\x82", "UTF-8", "a\xEF\xBF\xBD"},           // a lead byte cut short: neither
      {"\xED\xA0\x80x", "UTF-8", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx"},  // a surrogate is no UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " in " + c.codeset);
    EXPECT_EQ(name_as_utf8(c.name, c.codeset), c.utf8);
  }
}

}  // namespace
}  // namespace plenta::platform
