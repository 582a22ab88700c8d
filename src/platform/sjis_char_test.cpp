#include "platform/sjis_char.h"

#include <gtest/gtest.h>

#include <string_view>

namespace plenta {
namespace {

TEST(SjisChar, LeadBytesAreTheTwoRanges) {
  for (int byte = 0; byte <= 0xFF; ++byte) {
    SCOPED_TRACE(byte);
    const bool expected = (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    EXPECT_EQ(is_lead_byte(static_cast<unsigned char>(byte)), expected);
  }
}

TEST(SjisChar, WidthAtAPosition) {
  struct Case {
    std::string_view text;
    std::size_t pos;
    std::size_t width;
  };
  const Case cases[] = {
      {"\x8A\xBF" "a", 0, 2},  // kanji, whatever the byte after the lead
      {"\x8A\xBF" "a", 2, 1},
      {"\x81\x0A", 0, 2},      // a control byte after a lead still belongs to it
      {"a\x8A", 1, 1},         // a lead byte ending the text stands alone
      {"\xB1\xB2", 0, 1},      // one-byte katakana
      {"\xFC\x40", 0, 2},      {"\xFD\x40", 0, 1},  // the last lead byte and the first after
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pos);
    EXPECT_EQ(char_width_at(c.text, c.pos), c.width);
  }
}

}  // namespace
}  // namespace plenta
