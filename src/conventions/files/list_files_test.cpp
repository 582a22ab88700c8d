/*
 * Runs list_files on a real temporary directory and compares the console's text, or the error code
 * raised, with exact expectations. The fixture lays a fake file system over the Linux one, so the
 * entries are real while the free space is set by the test. A virtual screen collects the output.
 */
#include <gtest/gtest.h>

#include "conventions/console/console.h"
#include "conventions/console/virtual_screen.h"
#include "conventions/errors/raised_code.h"
#include "conventions/errors/raised_error.h"
#include "conventions/files/commands.h"
#include "platform/fake_file_system.h"
#include "platform/sjis_message.h"
#include "platform/test_fixtures.h"

namespace plenta {
namespace {

const Text kDot = "        .   <DIR> ";
const Text kDotDot = "        ..  <DIR> ";
const Text kDxfHead = "DXFHEAD .TXT      ";
const Text kMaps = "MAPS        <DIR> ";

// Drive C: is a fixture directory with the current directory work/; the screen is
// 80 x 25 and the free space 1,234,567 bytes.
class ListFilesTest : public ::testing::Test {
 protected:
  ListFilesTest() : real_(dir_.path(), dir_.make_directory("work")), fake_(real_), installed_(fake_) {
    fake_.set_free_space(1234567);
    attach_console(screen_);
    dir_.write_file("work/DxfHead.txt", "");
    dir_.make_directory("work/maps");
  }

  Text free_line(const char* digits) { return Text(" ") + digits + " " + sjis("バイトが未使用です"); }

  // Declaration order is construction order: real_, fake_ and installed_ each take the member
  // above them, and destruction runs the other way.
  platform::ScopedTempDir dir_;
  platform::LinuxFileSystem real_;
  platform::FakeFileSystem fake_;
  platform::ScopedFileSystem installed_;
  VirtualScreen screen_;
};

TEST_F(ListFilesTest, FourEntriesFillOneRowThenAnEmptyLine) {
  list_files("*.*");
  // Four entries take 72 columns; a fifth would need 90 of the 80, so the row ends there and the
  // closing print_line leaves the empty line.
  EXPECT_EQ(screen_.text(), "C:\\WORK\n" + kDot + kDotDot + kDxfHead + "MAPS        <DIR>\n\n" +
                                free_line("1234567") + "\n");
  EXPECT_EQ(console_row(), 5);
}

TEST_F(ListFilesTest, AFifthEntryStartsTheNextRow) {
  dir_.write_file("work/readme", "");
  fake_.set_free_space(5000000000);  // beyond 32 bits, printed in full
  list_files("");
  EXPECT_EQ(screen_.text(), "C:\\WORK\n" + kDot + kDotDot + kDxfHead + "MAPS        <DIR>\nREADME\n" +
                                free_line("5000000000") + "\n");
}

TEST_F(ListFilesTest, PatternAndDirectory) {
  dir_.write_file("work/maps/4934.mby", "");
  dir_.write_file("work/maps/4935.MBY", "");
  list_files("maps\\*.mby");
  // The first line is the current directory, whatever directory is listed.
  EXPECT_EQ(screen_.text(), "C:\\WORK\n4934    .MBY      4935    .MBY\n" + free_line("1234567") + "\n");
}

TEST_F(ListFilesTest, NothingMatches) {
  EXPECT_EQ(code_of([] { list_files("*.XYZ"); }), 53);
  // The current directory is printed before the search, so it stands even though 53 was raised.
  EXPECT_EQ(screen_.text(), "C:\\WORK\n");
  EXPECT_EQ(code_of([] { list_files("NONE\\"); }), 53);
}

TEST_F(ListFilesTest, DriveWithoutCurrentDirectory) {
  EXPECT_EQ(code_of([] { list_files("D:*.*"); }), 68);
  // A path from the root gets a full name without a current directory; the 68 comes later, when
  // list_files asks for the one to print.
  EXPECT_EQ(code_of([] { list_files("D:\\*.*"); }), 68);
  EXPECT_EQ(screen_.text(), "");
  EXPECT_EQ(code_of([] { list_files("A+B"); }), 64);
}

TEST_F(ListFilesTest, TheRootHasNoDotEntries) {
  platform::LinuxFileSystem root(dir_.path(), dir_.path());
  platform::FakeFileSystem fake(root);
  fake.set_free_space(0);
  platform::ScopedFileSystem installed(fake);
  list_files("*.*");
  EXPECT_EQ(screen_.text(), "C:\\\nWORK        <DIR>\n" + free_line("0") + "\n");
}

TEST_F(ListFilesTest, RedirectedOutputGetsTheBytesWithCrLf) {
  VirtualScreen redirected;
  redirected.redirect_output();
  attach_console(redirected);
  list_files("*.TXT");
  // Unlike the screen's text, the redirected bytes keep the entry's six trailing blanks.
  EXPECT_EQ(redirected.redirected_output(),
            "C:\\WORK\r\n" + kDxfHead + "\r\n" + free_line("1234567") + "\r\n");
  // Spelled out in bytes, because the other expectations use the same sjis call as list_files.
  EXPECT_EQ(free_line("1"), " 1 \x83\x6F\x83\x43\x83\x67\x82\xAA\x96\xA2\x8E\x67\x97\x70\x82\xC5\x82\xB7");
}

}  // namespace
}  // namespace plenta
