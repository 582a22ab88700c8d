#include "platform/command_interpreter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "conventions/files/full_name.h"
#include "conventions/text/text.h"
#include "platform/sjis_message.h"
#include "testing/fake_file_system.h"
#include "testing/test_fixtures.h"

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
  std::vector<std::string> run(const std::string& line) { return run_with(host_, line); }

  std::vector<std::string> run_with(const InterpreterHost& host, const std::string& line) {
    said_.clear();
    run_interpreter(std::string(1, static_cast<char>(3 + line.size())) + "/C " + line + "\r", host);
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

using Kind = FakeFileSystem::Kind;

// Every handle the interpreter got from the services was closed again.
bool handles_balanced(const FakeFileSystem& fake) {
  int opened = 0;
  int closed = 0;
  for (const FakeFileSystem::Call& call : fake.calls()) {
    if ((call.kind == Kind::kOpen || call.kind == Kind::kCreate) && call.outcome.ok()) ++opened;
    if (call.kind == Kind::kClose) ++closed;
  }
  return opened == closed;
}

const char kDiskFull[] = "ディスクの空き領域が足りません";
const char kCannotCreate[] = "コピー先のファイルが作成できません";

// Whatever stops a copy after it has created its destination (a read, a write or a
// close that fails, a short write, an interruption), the destination is removed, also
// when it replaced an older file: no half file is left for the job to convert as if it
// were whole. Every handle and descriptor is closed again.
TEST_F(CommandInterpreterTest, CopyThatStopsPartWayLeavesNoDestination) {
  const std::string data(100000, 'D');  // four chunks of the copy
  write("IN.MBY", data);
  struct Case {
    const char* what;
    std::optional<Kind> kind;  // the kind of call that fails, counted within the copy
    FakeFileSystem::Fault fault;
    int interrupt_after;  // chunks copied before interrupted() turns true; -1: never
    const char* says;
    int reads;  // reads the copy made
  };
  const Case cases[] = {
      {"I/O error on the first read", Kind::kRead, {1, Failure::kHardwareFault, 0}, -1, "ファイルが読めません", 1},
      {"I/O error on the third read", Kind::kRead, {3, Failure::kHardwareFault, 0}, -1, "ファイルが読めません", 3},
      {"other read failure", Kind::kRead, {2, Failure::kOther, 0}, -1, "ファイルが読めません", 2},
      {"disk full on the second write", Kind::kWrite, {2, Failure::kDiskFull, 10}, -1, kDiskFull, 2},
      {"short write reported as done", Kind::kWrite, {3, Failure::kNone, 100}, -1, kDiskFull, 3},
      {"I/O error on a write", Kind::kWrite, {1, Failure::kHardwareFault, 0}, -1, kCannotCreate, 1},
      {"destination's close: disk full", Kind::kClose, {1, Failure::kDiskFull, 0}, -1, kDiskFull, 5},
      {"destination's close: I/O error", Kind::kClose, {1, Failure::kHardwareFault, 0}, -1, kDiskFull, 5},
      {"interrupted before the first chunk", std::nullopt, {}, 0, "^C", 0},
      {"interrupted after two chunks", std::nullopt, {}, 2, "^C", 2},
  };
  for (const Case& c : cases) {
    for (const bool replacing : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (replacing ? ", replacing a file" : ""));
      if (replacing) write("OUT.MBY", "an older file");
      FakeFileSystem fake(real_);
      if (c.kind) {
        FakeFileSystem::Fault fault = c.fault;
        // The check of an existing destination opens and closes it first.
        if (*c.kind == Kind::kClose && replacing) ++fault.call;
        fake.fail(*c.kind, fault);
      }
      InterpreterHost host{fake, host_.full_name, host_.print_line};
      int asked = 0;
      if (c.interrupt_after >= 0) host.interrupted = [&] { return asked++ >= c.interrupt_after; };
      const int descriptors = open_descriptors();
      EXPECT_EQ(run_with(host, "COPY IN.MBY OUT.MBY"), says(c.says));
      EXPECT_FALSE(dir_.exists("work/OUT.MBY"));
      EXPECT_EQ(fake.count(Kind::kRead), c.reads);
      EXPECT_TRUE(handles_balanced(fake));
      EXPECT_EQ(open_descriptors(), descriptors);
    }
  }
  EXPECT_EQ(contents("IN.MBY"), data);
}

// interrupted() is asked between the chunks and nowhere else: a copy it never stops is
// whole.
TEST_F(CommandInterpreterTest, CopyThatIsNotInterruptedIsWhole) {
  const std::string data(100000, 'D');
  write("IN.MBY", data);
  int asked = 0;
  InterpreterHost host{fake_, host_.full_name, host_.print_line, [&] { return ++asked < 0; }};
  EXPECT_EQ(run_with(host, "COPY IN.MBY OUT.MBY"), says(kCopied));
  EXPECT_EQ(contents("OUT.MBY"), data);
  EXPECT_EQ(asked, 5);  // before each of the four chunks and before the read that finds the end
}

// Only a regular file is copied; nothing else is opened to be read, so a FIFO cannot
// hold the copy and a device cannot feed it without end. A source that may not be read
// is said to be so. The destination stays as it was.
TEST_F(CommandInterpreterTest, SourceIsARegularFileThatMayBeRead) {
  const HangGuard guard(30);
  write("SAGYO.MBY", "old work file");
  write("LOCKED.MBY", "locked");
  dir_.make_fifo("work/fifo.mby");
  dir_.make_socket("work/sock.mby");
  dir_.make_symlink("work/zero.mby", "/dev/zero");
  dir_.make_symlink("work/random.mby", "/dev/urandom");
  dir_.make_directory("work/sub.mby");
  const int descriptors = open_descriptors();
  struct Case {
    const char* line;
    const char* says;
  };
  const Case cases[] = {
      {"COPY FIFO.MBY SAGYO.MBY", "通常のファイルではありません"},
      {"COPY SOCK.MBY SAGYO.MBY", "通常のファイルではありません"},
      {"COPY ZERO.MBY SAGYO.MBY", "通常のファイルではありません"},
      {"COPY RANDOM.MBY SAGYO.MBY", "通常のファイルではありません"},
      {"COPY SUB.MBY SAGYO.MBY", "アクセスできません"},
      {"COPY NONE.MBY SAGYO.MBY", kNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(run(c.line), says(c.says));
    EXPECT_EQ(contents("SAGYO.MBY"), "old work file");
  }
  // No permission to read it: the platform's access denied.
  fake_.fail(Kind::kOpen, {fake_.count(Kind::kOpen) + 1, Failure::kAccessDenied, 0});
  EXPECT_EQ(run("COPY LOCKED.MBY SAGYO.MBY"), says("アクセスできません"));
  if (::geteuid() != 0) {  // root reads a file whatever its mode
    ::chmod(dir_.host("work/LOCKED.MBY").c_str(), 0);
    EXPECT_EQ(run("COPY LOCKED.MBY SAGYO.MBY"), says("アクセスできません"));
  }
  EXPECT_EQ(contents("SAGYO.MBY"), "old work file");
  EXPECT_TRUE(dir_.is_fifo("work/fifo.mby"));
  EXPECT_TRUE(handles_balanced(fake_));
  EXPECT_EQ(open_descriptors(), descriptors);
  EXPECT_EQ(sjis("通常のファイルではありません"),
            "\x92\xCA\x8F\xED\x82\xCC\x83t\x83@\x83" "C\x83\x8B\x82\xC5\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1");
}

// Nor is anything but a regular file written: a FIFO, a socket or a device of the
// destination's name is neither waited on nor written.
TEST_F(CommandInterpreterTest, DestinationIsARegularFile) {
  const HangGuard guard(30);
  write("IN.MBY", "in");
  dir_.make_fifo("work/fifo.dxf");
  dir_.make_socket("work/sock.dxf");
  dir_.make_symlink("work/null.dxf", "/dev/null");
  dir_.make_symlink("work/zero.dxf", "/dev/zero");
  const int descriptors = open_descriptors();
  for (const char* line : {"COPY IN.MBY FIFO.DXF", "COPY IN.MBY SOCK.DXF"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(run(line), says(kCannotCreate));
  }
  EXPECT_TRUE(dir_.is_fifo("work/fifo.dxf"));
  // A link to a device is never written through: the copy takes its name as a file.
  for (const char* name : {"null.dxf", "zero.dxf"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(run(std::string("COPY IN.MBY ") + name), says(kCopied));
    EXPECT_EQ(dir_.read_file(std::string("work/") + name), "in");
  }
  EXPECT_TRUE(handles_balanced(fake_));
  EXPECT_EQ(open_descriptors(), descriptors);
}

// The caller hears of a copy only when it is complete, with the file it made; a copy
// that fails or stops tells nothing. A new copy gets no permission its source lacks.
TEST_F(CommandInterpreterTest, OnlyACompleteCopyTellsTheFileItMade) {
  write("IN.MBY", "in");
  ::chmod(dir_.host("work/IN.MBY").c_str(), 0600);
  std::vector<FileIdentity> made;
  InterpreterHost host = host_;
  host.copied = [&made](const FileIdentity& identity) { made.push_back(identity); };
  EXPECT_EQ(run_with(host, "COPY IN.MBY OUT.DXF"), says(kCopied));
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(real_.entry_status("C:\\WORK\\OUT.DXF").identity, made[0]);
  struct stat st;
  ASSERT_EQ(::stat(dir_.host("work/OUT.DXF").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);
  made.clear();
  for (const char* line : {"COPY NONE.MBY OUT.DXF", "COPY IN.MBY IN.MBY", "COPY IN.MBY NODIR\\OUT.DXF", "DEL OUT.DXF"}) {
    SCOPED_TRACE(line);
    run_with(host, line);
    EXPECT_TRUE(made.empty());
  }
}

}  // namespace
}  // namespace plenta::platform
