#include "platform/command_interpreter.h"

#include <gtest/gtest.h>

#include "conventions/files/full_name.h"
#include "conventions/text/text.h"
#include "platform/fake_file_system.h"
#include "platform/test_fixtures.h"

namespace plenta::platform {
namespace {

// Drive C: is a fixture directory with the current directory work/; file names reach
// the interpreter as the system's full names.
class CommandInterpreterTest : public ::testing::Test {
 protected:
  CommandInterpreterTest()
      : real_(dir_.path(), dir_.make_directory("work")),
        fake_(real_),
        installed_(fake_),
        host_{fake_,
              [](const std::string& name) -> std::optional<std::string> {
                const FullNameOutcome outcome = try_full_name(name, NameUse::kOpen);
                if (outcome.error != 0 || outcome.name.is_pattern) return std::nullopt;
                return outcome.name.text;
              },
              [this](const std::string& line) { said_.push_back(line); }} {}

  // Runs a command line as run_command hands it over.
  std::vector<std::string> run(const std::string& line) {
    said_.clear();
    run_interpreter(std::string(1, static_cast<char>(3 + line.size())) + "/C " + line + "\r", host_);
    return said_;
  }

  void write(const std::string& name, const std::string& bytes) { dir_.write_file("work/" + name, bytes); }
  std::optional<std::string> contents(const std::string& name) { return dir_.read_file("work/" + name); }

  static std::vector<std::string> says(const char* utf8) { return {sjis(utf8)}; }

  ScopedTempDir dir_;
  LinuxFileSystem real_;
  FakeFileSystem fake_;
  ScopedFileSystem installed_;
  std::vector<std::string> said_;
  InterpreterHost host_;
};

const char kCopied[] = "        1 個のファイルをコピーしました";
const char kNotFound[] = "ファイルが見つかりません";

TEST_F(CommandInterpreterTest, CopyIsByteForByteAndReplacesTheDestination) {
  std::string data("HEAD\r\n\x1A\0\r\r\n\x1A", 12);
  for (int i = 0; i < 70000; ++i) data += static_cast<char>(i * 7 % 256);  // beyond one chunk
  write("4934.MBY", data);
  write("sagyo.mby", std::string(100000, 'O'));  // an older, longer work file
  EXPECT_EQ(run("COPY 4934.mby SAGYO.MBY"), says(kCopied));
  EXPECT_EQ(contents("sagyo.mby"), data);
  EXPECT_FALSE(dir_.exists("work/SAGYO.MBY"));  // replaced, not joined by a second file

  EXPECT_EQ(run("copy 4934.MBY new.dxf"), says(kCopied));
  EXPECT_EQ(contents("NEW.DXF"), data);  // a new file is spelled as its full name
  EXPECT_EQ(sjis(kCopied), "        1 \x8C\xC2\x82\xCC\x83t\x83@\x83" "C\x83\x8B\x82\xF0\x83R\x83s\x81[\x82\xB5\x82\xDC\x82\xB5\x82\xBD");
}

TEST_F(CommandInterpreterTest, MissingSourceLeavesTheDestination) {
  write("SAGYO.MBY", "old work file");
  EXPECT_EQ(run("COPY NONE.MBY SAGYO.MBY"), says(kNotFound));
  EXPECT_EQ(contents("SAGYO.MBY"), "old work file");
  EXPECT_EQ(run("COPY NONE\\X.MBY SAGYO.MBY"), says(kNotFound));
  EXPECT_EQ(contents("SAGYO.MBY"), "old work file");
  EXPECT_EQ(sjis(kNotFound), "\x83t\x83@\x83" "C\x83\x8B\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1");
}

TEST_F(CommandInterpreterTest, ShellBytesAreOnlyPartsOfNames) {
  write("$(id).mby", "dollar");
  write("`id`.mby", "backquote");
  write("a&b.mby", "ampersand");
  write("IN.MBY", "in");
  write("KEEP", "keep");
  struct Case {
    std::string line;
    const char* says;
    const char* file;  // the file the command makes, or nullptr
    const char* bytes;
  };
  const Case cases[] = {
      {"COPY $(id).mby OUT1", kCopied, "OUT1", "dollar"},
      {"COPY `id`.mby OUT2", kCopied, "OUT2", "backquote"},
      {"COPY a&b.mby OUT3", kCopied, "OUT3", "ampersand"},
      {"COPY IN.MBY;DEL OUT4", kNotFound, nullptr, nullptr},
      {"COPY IN.MBY|DEL OUT4", kNotFound, nullptr, nullptr},
      {"COPY $(rm${IFS}KEEP) OUT4", kNotFound, nullptr, nullptr},
      {"COPY `rm${IFS}KEEP` OUT4", kNotFound, nullptr, nullptr},
      // A file of the full name $(RM${IF.S}K, the 8.3 form of the name
      {"COPY IN.MBY $(rm${IFS}KEEP)", kCopied, "$(RM${IF.S}K", "in"},
      {"DEL KEEP;rm", kNotFound, nullptr, nullptr},
      {"DEL KEEP|rm", kNotFound, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(run(c.line), says(c.says));
    if (c.file != nullptr) {
      EXPECT_EQ(contents(c.file), c.bytes);
    }
    EXPECT_EQ(contents("KEEP"), "keep");
    EXPECT_FALSE(dir_.exists("work/OUT4"));
  }
}

TEST_F(CommandInterpreterTest, Delete) {
  write("SAGYO.MBY", "w");
  EXPECT_EQ(run("del sagyo.mby"), std::vector<std::string>{});  // says nothing
  EXPECT_FALSE(dir_.exists("work/SAGYO.MBY"));
  EXPECT_EQ(run("DEL sagyo.mby"), says(kNotFound));
  dir_.make_directory("work/sub");
  EXPECT_EQ(run("Del SUB"), says("アクセスできません"));
  EXPECT_TRUE(dir_.exists("work/sub"));
  EXPECT_EQ(run("DEL *.*"), says(kNotFound));  // no patterns
}

TEST_F(CommandInterpreterTest, WrongCommandsAndParameters) {
  write("IN.MBY", "in");
  EXPECT_EQ(run("REN IN.MBY X"), says("コマンドまたはファイル名が違います"));
  EXPECT_EQ(run("COPY IN.MBY"), says("必要なパラメータがありません"));
  EXPECT_EQ(run("DEL"), says("必要なパラメータがありません"));
  EXPECT_EQ(run("COPY IN.MBY A B"), says("パラメータが多すぎます"));
  EXPECT_EQ(run("DEL A B"), says("パラメータが多すぎます"));
  EXPECT_EQ(run("COPY IN.MBY .\\in.mby"), says("同じファイルにはコピーできません"));
  EXPECT_EQ(contents("IN.MBY"), "in");
  EXPECT_EQ(run("  COPY\tIN.MBY   OUT  "), says(kCopied));
  EXPECT_EQ(run(""), std::vector<std::string>{});
  said_.clear();
  run_interpreter(std::string("\0\r", 2), host_);  // the empty tail: no command
  EXPECT_TRUE(said_.empty());
}

TEST_F(CommandInterpreterTest, DiskFullDuringACopyLeavesNoHalfFile) {
  write("IN.MBY", std::string(1000, 'I'));
  fake_.fail(FakeFileSystem::Kind::kWrite, {1, Failure::kDiskFull, 10});
  EXPECT_EQ(run("COPY IN.MBY OUT.MBY"), says("ディスクの空き領域が足りません"));
  EXPECT_FALSE(dir_.exists("work/OUT.MBY"));
  fake_.fail(FakeFileSystem::Kind::kRead, {fake_.count(FakeFileSystem::Kind::kRead) + 1, Failure::kHardwareFault, 0});
  EXPECT_EQ(run("COPY IN.MBY OUT.MBY"), says("ファイルが読めません"));
}

}  // namespace
}  // namespace plenta::platform
