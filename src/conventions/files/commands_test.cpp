/*
 * Runs real command lines through run_command against a temporary directory and checks the files
 * left behind, the text on a virtual screen and the moments the console changed hands. The fake
 * file system logs the calls made through it, and HandOverLog notes the length of that log at each
 * release and reclaim. Comparing those lengths shows which file calls fell inside a hand-over.
 */
#include "conventions/files/commands.h"

#include <gtest/gtest.h>

#include "conventions/console/console.h"
#include "conventions/console/trap_state.h"
#include "conventions/console/virtual_screen.h"
#include "conventions/errors/raised_code.h"
#include "conventions/errors/raised_error.h"
#include "platform/console_control.h"
#include "platform/fake_file_system.h"
#include "platform/sjis_message.h"
#include "platform/test_fixtures.h"

namespace plenta {
namespace {

// A terminal's control side that notes how many file calls had been made at each
// hand-over, so a test sees the command run between release and reclaim.
class HandOverLog : public platform::ConsoleControl {
 public:
  explicit HandOverLog(const platform::FakeFileSystem& files) : files_(files) {}
  void take_over() override {}
  void hand_back() override {}
  void release() override { released_at.push_back(files_.calls().size()); }
  void reclaim() override { reclaimed_at.push_back(files_.calls().size()); }
  bool take_stop_presses() override { return false; }
  bool pause_pending() override { return false; }
  void wait_for_resume() override {}

  std::vector<std::size_t> released_at;
  std::vector<std::size_t> reclaimed_at;

 private:
  const platform::FakeFileSystem& files_;
};

// Drive C: is a fixture directory with the current directory work/, the console an
// 80 x 25 virtual screen.
class RunCommandTest : public ::testing::Test {
 protected:
  // Each member is built from the ones declared before it: the directory first, then the real file
  // system on it, the fake around that, and the log that reads the fake. Reordering the
  // declarations would hand out objects not yet constructed.
  RunCommandTest()
      : real_(dir_.path(), dir_.make_directory("work")), fake_(real_), installed_(fake_), control_(fake_) {
    attach_console(screen_);
    reset_traps(&control_);
  }
  // The traps let go of control_ here, before the members are destroyed.
  ~RunCommandTest() override { reset_traps(nullptr); }

  void write(const std::string& name, const std::string& bytes) { dir_.write_file("work/" + name, bytes); }
  std::optional<std::string> contents(const std::string& name) { return dir_.read_file("work/" + name); }

  platform::ScopedTempDir dir_;
  platform::LinuxFileSystem real_;
  platform::FakeFileSystem fake_;
  platform::ScopedFileSystem installed_;
  HandOverLog control_;
  VirtualScreen screen_;
};

TEST_F(RunCommandTest, TheJobsCommands) {
  // The length is given because the text holds a zero byte: without the 8, the string would stop
  // after the 6 bytes up to 0x1A. The copy must also carry the two bytes behind that mark.
  const std::string data("L 1\r\n\x1A\0\r", 8);
  write("4934.mby", data);
  write("DXFHEAD.TXT", "  0\r\nSECTION\r\n\x1A");
  run_command("COPY 4934.MBY SAGYO.MBY");
  run_command("COPY DXFHEAD.TXT 4934.DXF");
  EXPECT_EQ(contents("SAGYO.MBY"), data);
  EXPECT_EQ(contents("4934.DXF"), "  0\r\nSECTION\r\n\x1A");
  run_command("del sagyo.mby");
  EXPECT_FALSE(dir_.exists("work/SAGYO.MBY"));
  const Text copied = sjis("        1 個のファイルをコピーしました");
  // Two lines for three commands: the copies report and the deletion prints nothing, so the cursor
  // ends on row 3.
  EXPECT_EQ(screen_.text(), copied + "\n" + copied + "\n");
  EXPECT_EQ(console_row(), 3);

  // Each command ran between its release and its reclaim, and only there.
  ASSERT_EQ(control_.released_at.size(), 3u);
  ASSERT_EQ(control_.reclaimed_at.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // A strictly larger count proves that the command made at least one file call while the
    // console was released.
    EXPECT_LT(control_.released_at[i], control_.reclaimed_at[i]);
    if (i > 0) {
      // Equal counts show that no file call was made between one command's reclaim and the next
      // one's release.
      EXPECT_EQ(control_.reclaimed_at[i - 1], control_.released_at[i]);
    }
  }
  EXPECT_EQ(control_.reclaimed_at.back(), fake_.calls().size());
}

TEST_F(RunCommandTest, AFailingCopyIsNotReported) {
  write("SAGYO.MBY", "left by an earlier job");
  // Code 0 means that run_command completed: the interpreter's message on the screen is the only
  // sign of the failure, and the old target keeps its bytes.
  EXPECT_EQ(code_of([] { run_command("COPY NONE.MBY SAGYO.MBY"); }), 0);
  EXPECT_EQ(contents("SAGYO.MBY"), "left by an earlier job");
  EXPECT_EQ(screen_.text(), sjis("ファイルが見つかりません") + "\n");
  EXPECT_EQ(code_of([] { run_command("COPY A;B SAGYO.MBY"); }), 0);
  EXPECT_EQ(contents("SAGYO.MBY"), "left by an earlier job");
}

TEST_F(RunCommandTest, NoMoreThan124Bytes) {
  write("IN.MBY", "in");
  Text line = "COPY IN.MBY OUT.MBY";
  // Blanks pad the 19 characters to exactly 124, the longest line accepted: with the 3 bytes of
  // \"/C \" the tail counts 127.
  line.resize(124, ' ');
  run_command(line);
  EXPECT_EQ(contents("OUT.MBY"), "in");

  Text longer = "COPY IN.MBY LONG.MBY";
  longer.resize(125, ' ');
  // The first command's calls are cleared so that an empty log speaks for the longer line alone.
  fake_.clear_log();
  EXPECT_EQ(code_of([&] { run_command(longer); }), 5);
  EXPECT_TRUE(fake_.calls().empty());  // nothing ran
  EXPECT_FALSE(dir_.exists("work/LONG.MBY"));
  EXPECT_EQ(control_.released_at.size(), 1u);  // the console was not handed over either
}

TEST_F(RunCommandTest, AnEmptyLineRunsNothing) {
  run_command("");
  EXPECT_TRUE(fake_.calls().empty());
  // The console still changes hands once, since only the length is checked before the hand-over.
  EXPECT_EQ(control_.released_at.size(), 1u);
  EXPECT_EQ(control_.reclaimed_at.size(), 1u);
  EXPECT_EQ(screen_.text(), "");
}

}  // namespace
}  // namespace plenta
