#include "platform/dos_names.h"

#include <gtest/gtest.h>

namespace plenta::platform {
namespace {

TEST(DosNames, UpperCaseLettersLeavesSecondBytes) {
  EXPECT_EQ(upper_case_letters("dxfhead.txt"), "DXFHEAD.TXT");
  // 0x83 0x61 (a katakana) keeps its second byte; the lone "b" after it is a letter.
  EXPECT_EQ(upper_case_letters("\x83\x61" "b"), "\x83\x61" "B");
  EXPECT_TRUE(same_name_ignoring_case("4934.dxf", "4934.DXF"));
  EXPECT_FALSE(same_name_ignoring_case("\x83\x61", "\x83\x41"));
}

TEST(DosNames, SplitComponentsKeepsDoubleByteCharactersWhole) {
  using V = std::vector<std::string>;
  EXPECT_EQ(split_components("C:\\WORK\\4934.DXF"), (V{"WORK", "4934.DXF"}));
  EXPECT_EQ(split_components("C:/WORK/X"), (V{"WORK", "X"}));
  EXPECT_EQ(split_components("C:\\"), (V{""}));
  EXPECT_EQ(split_components("C:\\WORK\\"), (V{"WORK", ""}));
  // ソ is 0x83 0x5C: its second byte is no separator.
  EXPECT_EQ(split_components("C:\\\x83\x5C\\X"), (V{"\x83\x5C", "X"}));
}

TEST(DosNames, ShortNames) {
  struct Case {
    std::string name;
    bool valid;
  };
  const Case cases[] = {
      {"DXFHEAD.TXT", true},
      {"README", true},
      {"ABCDEFGH.IJK", true},
      {"A", true},
      {"\x8A\xBF\x8E\x9A.DXF", true},           // kanji
      {"ABCDEFG\x8A\xBF", false},               // 9 bytes of base
      {"ABCDEFGHI", false},
      {"A.TEXT", false},
      {"LONGFILENAME.TXT", false},
      {".PROFILE", false},
      {"X.", false},
      {"A.B.C", false},
      {"A+B", false},
      {"A;B", false},
      {"A*", false},
      {"A\x01", false},
      {"AB\x8A", false},                        // a lead byte without its second byte
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_short_name(c.name), c.valid);
  }
}

TEST(DosNames, PatternsMatchAsDirectoryEntryFields) {
  struct Case {
    std::string name;
    std::string pattern;
    bool matches;
  };
  const Case cases[] = {
      {"DXFHEAD.TXT", "*.*", true},
      {"README", "*.*", true},
      {"README", "*", true},
      {"A.TXT", "*", false},  // "*" fills the base only; the extension must be blank
      {"A.TXT", "A?.TXT", true},  // "?" matches the blank padding
      {"AB.TXT", "A?.TXT", true},
      {"ABC.TXT", "A?.TXT", false},
      {"4934.MBY", "*.MBY", true},
      {"4934.MBX", "*.MBY", false},
      {"4934.DXF", "4934.DXF", true},
      {"4934.DXF", "4934", false},
      {"ABCDEFGH.IJK", "ABC*.I*", true},
      {".", "*.*", true},
      {"..", "*.*", true},
      {"..", "X*", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " ~ " + c.pattern);
    EXPECT_EQ(matches_pattern(c.name, c.pattern), c.matches);
  }
}

}  // namespace
}  // namespace plenta::platform
