/*
 * Compares exact bytes: two for a full-width character, one for half-width katakana or ASCII.
 */
#include "platform/sjis_message.h"

#include <gtest/gtest.h>

namespace plenta {
namespace {

TEST(Sjis, MessagesBecomeCodePage932) {
  EXPECT_EQ(sjis("　＝"), "\x81\x40\x81\x81");
  EXPECT_EQ(sjis("ﾌｧｲﾙ･"), "\xCC\xA7\xB2\xD9\xA5");
  EXPECT_EQ(sjis("4934.MBY"), "4934.MBY");
}

}  // namespace
}  // namespace plenta
