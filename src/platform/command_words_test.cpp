#include "platform/command_words.h"

#include <gtest/gtest.h>

namespace plenta::platform {
namespace {

TEST(CommandWords, SplitAtRunsOfBlanksAndTabsOnly) {
  struct Case {
    std::string line;
    std::vector<std::string> words;
  };
  const std::vector<Case> cases = {
      {"COPY 4934.MBY SAGYO.MBY", {"COPY", "4934.MBY", "SAGYO.MBY"}},
      // A leading blank of the answer vanishes: the copy reads SAGYO.MBY itself.
      {"COPY  SAGYO.MBY SAGYO.MBY", {"COPY", "SAGYO.MBY", "SAGYO.MBY"}},
      {"COPY \tSAGYO.MBY\t SAGYO.MBY", {"COPY", "SAGYO.MBY", "SAGYO.MBY"}},
      {"COPY SAGYO.MBY X SAGYO.MBY", {"COPY", "SAGYO.MBY", "X", "SAGYO.MBY"}},
      {"  del sagyo.mby  ", {"del", "sagyo.mby"}},
      // Nothing else separates: quotes, ";", "|" stay in their words.
      {"COPY \"A B\";X|Y Z", {"COPY", "\"A", "B\";X|Y", "Z"}},
      // The second byte of a double-byte character is never a blank (0x20 is no trail byte).
      {"COPY \x83\x5C.MBY Z", {"COPY", "\x83\x5C.MBY", "Z"}},
      {"", {}},
      {" \t ", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(command_words(c.line), c.words) << c.line;
  }
}

}  // namespace
}  // namespace plenta::platform
