/*
 * Checks file_condition and names_same_file against real entries in a temporary directory: files,
 * a directory and a FIFO. The fixture installs a real file system over that directory, and one
 * test lays a fake over it to take the current directory away. A check that opened the FIFO for
 * reading would hang here, since nothing ever writes to it.
 */
#include "conventions/files/file_checks.h"

#include <gtest/gtest.h>

#include "platform/fake_file_system.h"
#include "platform/file_system.h"
#include "platform/test_fixtures.h"

namespace plenta {
namespace {

// Drive C: is a fixture directory with the current directory work/. Nothing here may
// wait: a FIFO is looked at, never opened.
class FileChecksTest : public ::testing::Test {
 protected:
  FileChecksTest() : real_(dir_.path(), dir_.make_directory("work")), installed_(real_) {}

  // The order matters: the file system is built from the directory and installed last, so it is
  // also uninstalled before either is destroyed.
  platform::ScopedTempDir dir_;
  platform::LinuxFileSystem real_;
  platform::ScopedFileSystem installed_;
};

TEST_F(FileChecksTest, ConditionOfEachKindOfName) {
  dir_.write_file("work/dxfhead.txt", "  0\r\n");
  dir_.write_file("work/EMPTY.TXT", "");
  dir_.make_directory("work/DIR.TXT");
  dir_.make_fifo("work/FIFO.TXT");
  struct Case {
    const char* name;
    FileCondition condition;
  };
  // Between them the cases reach every condition except kUnreadable.
  const Case cases[] = {
      {"DXFHEAD.TXT", FileCondition::kReadable},  // found without regard to case
      {"empty.txt", FileCondition::kEmpty},
      {"DIR.TXT", FileCondition::kDirectory},
      {"FIFO.TXT", FileCondition::kNotAFile},
      {"NONE.TXT", FileCondition::kMissing},
      {"NODIR\\NONE.TXT", FileCondition::kNoPath},
      {"MAP..DXF", FileCondition::kNoName},
      {"*.TXT", FileCondition::kNoName},
      {"SCRN:", FileCondition::kNoName},
      {"B:X.TXT", FileCondition::kNoName},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(file_condition(c.name), c.condition) << c.name;
  }
}

TEST_F(FileChecksTest, NoFullNameUnderACurrentDirectoryWithoutOne) {
  dir_.write_file("work/DXFHEAD.TXT", "  0\r\n");
  platform::FakeFileSystem fake(real_);
  fake.set_current_directory('C', std::nullopt);
  // Stands in for the fixture's file system until the end of this test.
  const platform::ScopedFileSystem unnamed(fake);
  EXPECT_EQ(file_condition("DXFHEAD.TXT"), FileCondition::kNoName);
  // A name that starts at the root needs no current directory, so the same file is found again.
  EXPECT_EQ(file_condition("\\WORK\\DXFHEAD.TXT"), FileCondition::kReadable);
}

TEST_F(FileChecksTest, SameFileByAnyNameNeverOpensAFifo) {
  dir_.write_file("work/SAGYO.MBY", "data");
  dir_.write_file("work/OTHER.MBY", "data");
  dir_.make_fifo("work/FIFO.MBY");
  EXPECT_TRUE(names_same_file("sagyo.mby", "SAGYO.MBY"));
  EXPECT_TRUE(names_same_file("..\\WORK\\SAGYO.MBY", "SAGYO.MBY"));
  EXPECT_TRUE(names_same_file("C:\\WORK\\.\\SAGYO.MBY", "SAGYO.MBY"));
  // Both files hold the same bytes, so a comparison by content would wrongly answer true.
  EXPECT_FALSE(names_same_file("OTHER.MBY", "SAGYO.MBY"));
  EXPECT_FALSE(names_same_file(" SAGYO.MBY", "SAGYO.MBY"));  // a blank is part of a full name
  // The FIFO exists, so it is its kind that must turn it away before an open.
  EXPECT_FALSE(names_same_file("FIFO.MBY", "SAGYO.MBY"));
  EXPECT_FALSE(names_same_file("NONE.MBY", "SAGYO.MBY"));
}

}  // namespace
}  // namespace plenta
