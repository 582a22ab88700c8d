/*
 * Runs take_terminal_replies over a table of whole buffers, then over one answer fed in three
 * pieces through the same buffer. Each row starts from fresh replies and is checked on the
 * returned keys, both reply fields and the bytes left behind.
 */
#include "platform/terminal_replies.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace plenta::platform {
namespace {

TEST(TerminalRepliesTest, AnswersAreTakenOutOfTheKeys) {
  struct Case {
    const char* name;
    std::string bytes;
    bool last;
    std::string keys;
    // nullopt expects that no state was noted, which is not the same as false, autowrap reported
    // off.
    std::optional<bool> autowrap;
    bool attributes;
    std::string left;  // what stays for the bytes to come
  };
  // In the row with two mode answers the later one wins: 4 stores false, then 3 overwrites it with
  // true.
  const Case cases[] = {
      {"off, then the attributes", "\x1b[?7;2$y\x1b[?1;2c", false, "", false, true, ""},
      {"on", "\x1b[?7;1$y", false, "", true, false, ""},
      {"permanently off / on", "\x1b[?7;4$y\x1b[?7;3$y", false, "", true, false, ""},
      {"not known: nothing noted", "\x1b[?7;0$y\x1b[?62;22c", false, "", std::nullopt, true, ""},
      {"another mode's answer is no autowrap", "\x1b[?25;2$y", false, "", std::nullopt, false, ""},
      {"keys around the answers", "a\x1b[?7;2$yb\x1b[?1;2cc", false, "abc", false, true, ""},
      {"an arrow key is a key", "\x1b[D\x1b[?1;2c", false, "\x1b[D", std::nullopt, true, ""},
      {"an answer cut off waits", "x\x1b[?7;", false, "x", std::nullopt, false, "\x1b[?7;"},
      {"a lone ESC at the end waits", "\x1b", false, "", std::nullopt, false, "\x1b"},
      {"the last bytes are keys", "x\x1b[?7;", true, "x\x1b[?7;", std::nullopt, false, ""},
      {"a sequence that is no answer", "\x1b[?7;2$q", false, "\x1b[?7;2$q", std::nullopt, false,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The function edits its buffer in place, so the const row is copied.
    std::string bytes = c.bytes;
    TerminalReplies replies;
    EXPECT_EQ(take_terminal_replies(bytes, replies, c.last), c.keys);
    EXPECT_EQ(replies.autowrap, c.autowrap);
    EXPECT_EQ(replies.attributes, c.attributes);
    EXPECT_EQ(bytes, c.left);
  }
}

TEST(TerminalRepliesTest, AnAnswerArrivingInPiecesIsTakenWhole) {
  std::string bytes = "\x1b[?7";
  TerminalReplies replies;
  EXPECT_EQ(take_terminal_replies(bytes, replies, false), "");
  // The buffer now ends at the '$', which is still partial: only the next byte tells whether this
  // is an answer.
  bytes += ";2$";
  EXPECT_EQ(take_terminal_replies(bytes, replies, false), "");
  bytes += "yq";
  EXPECT_EQ(take_terminal_replies(bytes, replies, false), "q");
  EXPECT_EQ(replies.autowrap, false);
  EXPECT_EQ(bytes, "");
}

}  // namespace
}  // namespace plenta::platform
