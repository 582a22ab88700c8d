#include "platform/terminal_kind.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/test_fixtures.h"

namespace plenta::platform {
namespace {

// A compiled description with `strings` string capabilities, "cup" (the eleventh)
// present or absent; `names` bytes of names, one boolean, no numbers.
std::string description(bool cup, int strings = 20, int names = 6) {
  auto little = [](int value) { return std::string{static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)}; };
  std::string bytes = little(0432) + little(names) + little(1) + little(0) + little(strings) + little(4);
  bytes += std::string(static_cast<std::size_t>(names), 'n');
  bytes += '\1';
  if (bytes.size() % 2 != 0) bytes += '\0';
  for (int i = 0; i < strings; ++i) bytes += little(i == 10 && cup ? 0 : -1);
  bytes += "abc";
  return bytes;
}

TEST(TerminalKind, TheDescriptionSaysWhetherTheCursorCanBePlaced) {
  const ScopedTempDir dir;
  dir.make_directory("t/f");
  dir.make_directory("t/6e");
  dir.write_file("t/f/fancy", description(true));
  dir.write_file("t/f/flat", description(false));
  dir.write_file("t/f/few", description(true, 5));  // too few strings to have "cup"
  dir.write_file("t/6e/nocup", description(false, 20, 7));
  dir.write_file("t/f/xterm-broken", "not a description");
  const std::vector<std::string> directories{dir.host("missing"), dir.host("t")};
  EXPECT_TRUE(terminal_addresses_cursor("fancy", directories));
  EXPECT_FALSE(terminal_addresses_cursor("flat", directories));
  EXPECT_FALSE(terminal_addresses_cursor("few", directories));
  EXPECT_FALSE(terminal_addresses_cursor("nocup", directories));  // under the letter's number
  // No description: the families known to place the cursor do, any other name does not.
  EXPECT_TRUE(terminal_addresses_cursor("xterm-broken", directories));
  EXPECT_TRUE(terminal_addresses_cursor("screen.xterm-256color", directories));
  EXPECT_TRUE(terminal_addresses_cursor("vt100", directories));
  EXPECT_FALSE(terminal_addresses_cursor("no-such-terminal", directories));
  for (const char* none : {static_cast<const char*>(nullptr), "", "dumb", "../t/f/fancy"}) {
    EXPECT_FALSE(terminal_addresses_cursor(none, directories)) << (none ? none : "(unset)");
  }
}

}  // namespace
}  // namespace plenta::platform
