#include "conventions/files/full_name.h"

#include <gtest/gtest.h>

#include "conventions/errors/raised_error.h"
#include "platform/fake_file_system.h"

namespace plenta {
namespace {

// Current drive A with current directory \WORK; drive B has no current directory.
class FullNameTest : public ::testing::Test {
 protected:
  FullNameTest() : fake_(real_), installed_(fake_) {
    fake_.set_current_drive('A');
    fake_.set_current_directory('A', "WORK");
  }

  platform::LinuxFileSystem real_;
  platform::FakeFileSystem fake_;
  platform::ScopedFileSystem installed_;
};

struct Case {
  Text name;
  Text full;      // expected full name, when error is 0
  int error = 0;
};

void check(const Case& c, NameUse use) {
  SCOPED_TRACE("name: " + c.name);
  const FullNameOutcome outcome = try_full_name(c.name, use);
  EXPECT_EQ(outcome.error, c.error);
  if (c.error == 0) {
    EXPECT_EQ(outcome.name.text, c.full);
  }
}

TEST_F(FullNameTest, ExamplesOfTheRules) {
  const Case cases[] = {
      {"..\\X.DXF", "A:\\X.DXF"},
      {".\\X.DXF", "A:\\WORK\\X.DXF"},
      {"B:\\DATA\\4934.DXF", "B:\\DATA\\4934.DXF"},
      {"ABCDEFGHIJKLM", "A:\\WORK\\ABCDEFGH.IJK"},
      {"4934.dxf", "A:\\WORK\\4934.DXF"},
      {"a:4934.dxf", "A:\\WORK\\4934.DXF"},
      {"\\root.txt", "A:\\ROOT.TXT"},
      {"/data/x", "A:/DATA/X"},  // separators are copied as given
      {"A.DXFX", "A:\\WORK\\A.DXF"},
      {"ABCDEFGH.", "A:\\WORK\\ABCDEFGH."},
      {"sub\\..\\x.txt", "A:\\WORK\\X.TXT"},
      {"sub\\.\\x.txt", "A:\\WORK\\SUB\\X.TXT"},
      {".", "A:\\WORK\\"},
      {"..", "A:\\"},
      {"A:..", "A:\\"},
      {"a b.txt", "A:\\WORK\\A B.TXT"},  // a blank is accepted
      {"x\\y\\", "A:\\WORK\\X\\Y\\"},
  };
  for (const Case& c : cases) check(c, NameUse::kOpen);
}

TEST_F(FullNameTest, DoubleByteCharacters) {
  const Case cases[] = {
      // 漢 (0x8A 0xBF) at the 8th and 9th bytes moves whole behind the inserted ".",
      // and the extension takes one more byte after it.
      {"ABCDEFG\x8A\xBFXY", "A:\\WORK\\ABCDEFG.\x8A\xBFX"},
      // at the 7th and 8th bytes it stays in the base
      {"ABCDEF\x8A\xBFX", "A:\\WORK\\ABCDEF\x8A\xBF.X"},
      // at the 3rd and 4th bytes of an extension it is dropped whole, and what follows
      {"A.XY\x8A\xBFZ", "A:\\WORK\\A.XY"},
      // ソ (0x83 0x5C): its second byte is no separator
      {"\x83\x5C.TXT", "A:\\WORK\\\x83\x5C.TXT"},
      // ヂ (0x83 0x61): its second byte is no letter
      {"\x83\x61.txt", "A:\\WORK\\\x83\x61.TXT"},
      // 地図.dxf
      {"\x92\x6E\x90\x7D.dxf", "A:\\WORK\\\x92\x6E\x90\x7D.DXF"},
  };
  for (const Case& c : cases) check(c, NameUse::kOpen);
}

TEST_F(FullNameTest, BadNamesFailWith64) {
  std::vector<Case> cases = {
      {"MAP..DXF", "", 64},       {".DXF", "", 64},   {"ABCDEFGHIJ.DXF", "", 64},
      {"A+B.DXF", "", 64},        {".X", "", 64},     {"..X", "", 64},
      {"...", "", 64},            {"A\x01.DXF", "", 64}, {"A\x1F", "", 64},
      {"..\\..\\X.DXF", "", 64},  {"\\..", "", 64},   {"B:\\..\\X", "", 64},
      {"SUB\\A.B.C", "", 64},
  };
  for (const char bad : Text("\"+,:;<=>[]|")) cases.push_back({Text("AB") + bad + "C", "", 64});
  for (const Case& c : cases) check(c, NameUse::kOpen);
}

TEST_F(FullNameTest, NoMoreThan129Bytes) {
  // "A:\WORK\" is 8 bytes; thirteen "ABCDEFGH\" bring it to 125.
  Text deep;
  for (int i = 0; i < 13; ++i) deep += "ABCDEFGH\\";
  check({deep + "ABCD", "A:\\WORK\\" + deep + "ABCD"}, NameUse::kOpen);
  check({deep + "ABCDE", "", 64}, NameUse::kOpen);
  check({deep + "ABC.X", "", 64}, NameUse::kOpen);
  // ".." never makes a name that was too long good again
  check({deep + "ABCDE\\..", "", 64}, NameUse::kOpen);
}

TEST_F(FullNameTest, DrivesAndEmptyNames) {
  check({"", "", 52}, NameUse::kOpen);
  check({"", "A:\\WORK\\"}, NameUse::kListing);
  check({"B:X.DXF", "", 68}, NameUse::kOpen);
  check({"B:", "", 68}, NameUse::kListing);
  check({"b:/x", "B:/X"}, NameUse::kOpen);
  fake_.set_current_directory('A', "");
  check({"X.DXF", "A:\\X.DXF"}, NameUse::kOpen);
  check({"..", "", 64}, NameUse::kOpen);
}

TEST_F(FullNameTest, PatternsAndDevices) {
  EXPECT_TRUE(try_full_name("*.*", NameUse::kListing).name.is_pattern);
  EXPECT_TRUE(try_full_name("sub\\?.txt", NameUse::kOpen).name.is_pattern);
  EXPECT_FALSE(try_full_name("x*\\y", NameUse::kOpen).name.is_pattern);
  EXPECT_FALSE(try_full_name("a.txt*", NameUse::kOpen).name.is_pattern);  // the "*" is dropped
  EXPECT_EQ(try_full_name("*.*", NameUse::kListing).name.text, "A:\\WORK\\*.*");

  struct DeviceCase {
    Text name;
    DeviceName device;
  };
  const DeviceCase devices[] = {
      {"scrn:", DeviceName::kScreen}, {"KYBD:", DeviceName::kKeyboard}, {"Cons:x", DeviceName::kConsole},
      {"COM1:", DeviceName::kOther},  {"lpt3:", DeviceName::kOther},    {"PIPE:", DeviceName::kOther},
      {"SCRN", DeviceName::kNone},    {"LPT4:", DeviceName::kNone},
  };
  for (const DeviceCase& c : devices) {
    SCOPED_TRACE(c.name);
    const FullNameOutcome outcome = try_full_name(c.name, NameUse::kOpen);
    EXPECT_EQ(outcome.name.device, c.device);
  }
  EXPECT_EQ(try_full_name("scrn:", NameUse::kOpen).name.text, "SCRN:");
  // The listing knows no devices: the ":" is a bad byte.
  EXPECT_EQ(try_full_name("SCRN:", NameUse::kListing).error, 64);
  EXPECT_EQ(try_full_name("LPT4:", NameUse::kOpen).error, 64);
}

TEST_F(FullNameTest, FullNameRaisesTheCode) {
  try {
    full_name("MAP..DXF", NameUse::kOpen);
    ADD_FAILURE() << "no error raised";
  } catch (const RaisedError& e) {
    EXPECT_EQ(e.code(), 64);
  }
  EXPECT_EQ(full_name("x", NameUse::kOpen).text, "A:\\WORK\\X");
}

}  // namespace
}  // namespace plenta
