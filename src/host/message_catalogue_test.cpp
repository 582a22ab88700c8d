/*
 * Pins how fill places its values and that translated falls back to the msgid; no test here binds
 * a catalogue.
 */
#include "host/message_catalogue.h"

#include <gtest/gtest.h>

namespace plenta::platform {
namespace {

TEST(MessageCatalogue, FillPutsTheValuesWhereTheTranslationWantsThem) {
  EXPECT_EQ(fill("invalid job count '%1'", {"0"}), "invalid job count '0'");
  EXPECT_EQ(fill("%2 (%1)", {"a", "b"}), "b (a)");
  EXPECT_EQ(fill("100%% of %1", {"it"}), "100% of it");
  // With one value, "%3" fails the bound (2 < 1) and is copied.
  EXPECT_EQ(fill("%3 stays, as does a lone %", {"a"}), "%3 stays, as does a lone %");
}

TEST(MessageCatalogue, AnUntranslatedTextIsItself) {
  EXPECT_EQ(translated("no such message in any catalogue"), "no such message in any catalogue");
}

}  // namespace
}  // namespace plenta::platform
