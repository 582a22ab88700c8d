#include "conventions/files/sequential_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <random>
#include <vector>

#include "conventions/console/console.h"
#include "conventions/errors/raised_error.h"
#include "conventions/files/file_table.h"
#include "testing/fake_file_system.h"
#include "testing/raised_code.h"
#include "testing/test_fixtures.h"
#include "testing/virtual_screen.h"

namespace plenta {
namespace {

using namespace std::string_literals;
using platform::Failure;
using Kind = platform::FakeFileSystem::Kind;

// Every handle the file layer got from the services was closed again.
bool handles_balanced(const platform::FakeFileSystem& fake) {
  int opened = 0;
  int closed = 0;
  for (const auto& call : fake.calls()) {
    if ((call.kind == Kind::kOpen || call.kind == Kind::kCreate) && call.outcome.ok()) ++opened;
    if (call.kind == Kind::kClose) ++closed;
  }
  return opened == closed;
}

// Drive C: is a fixture directory whose work/ is the current directory, reached
// through the counting fake.
class SequentialFilesTest : public ::testing::Test {
 protected:
  SequentialFilesTest()
      : real_(dir_.path(), dir_.make_directory("work")), fake_(real_), installed_(fake_) {}

  ~SequentialFilesTest() override {
    // Whatever a test left open is closed; a failure it provoked is not the next one's.
    for (int tries = 0; tries < 300 && !file_table().opening_order().empty(); ++tries) {
      code_of([] { close_all(); });
    }
  }

  void write(const std::string& name, const std::string& bytes) { dir_.write_file("work/" + name, bytes); }
  std::optional<std::string> contents(const std::string& name) { return dir_.read_file("work/" + name); }

  // Every line of file 1 until at_end.
  std::vector<Text> all_lines() {
    std::vector<Text> lines;
    while (!at_end(1)) lines.push_back(read_line(1));
    return lines;
  }

  platform::ScopedTempDir dir_;
  platform::LinuxFileSystem real_;
  platform::FakeFileSystem fake_;
  platform::ScopedFileSystem installed_;
};

TEST_F(SequentialFilesTest, LineEnds) {
  struct Case {
    std::string bytes;
    std::vector<Text> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"A\r\nB", {"A", "B"}},                       // a last line without a line end
      {"A\r\nB\r\n", {"A", "B"}},
      {"A\r\nB\r\n\x1A", {"A", "B"}},               // the mark is never delivered
      {"\x1A", {}},
      {"AB\x1A" "CD\r\n", {"AB"}},                  // a mark mid-file ends the reading
      {"A\r\x1A", {"A"}},
      {"A\rB\r", {"A", "B"}},                       // CR alone ends a line
      {"A\nB\nC\rD", {"A\nB\nC", "D"}},             // LF-only lines are one line up to a CR
      {"A\n", {"A\n"}},
      {"A\r\r\nB", {"A", "", "B"}},
      {"A\n\rB\r\n", {"A\n\rB"}},                   // LF CR is data
      {"A\n\n\rB\r\n", {"A\n\n\rB"}},
      {"A\n\r\nB", {"A\n\r\nB"}},
      {"A\0B\r\n\0"s, {"AB", ""}},                  // NUL bytes are dropped
      {"A\n\0B"s, {"A\nB"}},
      {"  A  \r\n", {"  A  "}},                     // blanks are part of the line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    write("IN.TXT", c.bytes);
    open_input("in.txt", 1);
    EXPECT_EQ(all_lines(), c.lines);
    EXPECT_TRUE(at_end(1));
    EXPECT_EQ(code_of([] { read_line(1); }), 62);
    EXPECT_TRUE(at_end(1));  // nothing consumed, still at the end
    close_all();
  }
}

TEST_F(SequentialFilesTest, MarkStopsReadingAgainAfterRewind) {
  write("IN.TXT", "A\r\nB\x1A" "C\r\n");
  open_input("IN.TXT", 1);
  EXPECT_EQ(all_lines(), (std::vector<Text>{"A", "B"}));
  rewind(1);
  EXPECT_FALSE(at_end(1));
  EXPECT_EQ(all_lines(), (std::vector<Text>{"A", "B"}));
}

TEST_F(SequentialFilesTest, LinesUpTo32766Bytes) {
  write("IN.TXT", std::string(32766, 'X') + "\r\n" + std::string(32767, 'Y'));
  open_input("IN.TXT", 1);
  EXPECT_EQ(read_line(1), std::string(32766, 'X'));
  EXPECT_EQ(code_of([] { read_line(1); }), 5);
}

TEST_F(SequentialFilesTest, AppendingCreatesOrExtends) {
  open_append("new.dxf", 2);
  write_line(2, "A");
  write_line(2, "");
  write_line(2, std::string(1000, 'L'));  // no line width: written unbroken
  close_all();
  EXPECT_EQ(contents("NEW.DXF"), "A\r\n\r\n" + std::string(1000, 'L') + "\r\n");

  write("old.dxf", "HEAD\r\n");
  open_append("OLD.DXF", 2);
  write_line(2, "X");
  close_all();
  EXPECT_EQ(contents("old.dxf"), "HEAD\r\nX\r\n");
}

TEST_F(SequentialFilesTest, MarkWithinTheLast128BytesIsReplaced) {
  struct Case {
    std::string before;
    std::string after;
  };
  const std::string b127(127, 'B');
  const std::string b128(128, 'B');
  const Case cases[] = {
      {"HEAD\r\n\x1A", "HEAD\r\nX\r\n"},
      {"HEAD\x1A\x1A", "HEADX\r\n"},
      // The mark 128 bytes from the end is found and replaced; nothing shortens the file.
      {"\x1A" + b127, "X\r\n" + b127.substr(2)},
      // 129 bytes from the end it stays, and the new text follows the last byte.
      {"\x1A" + b128, "\x1A" + b128 + "X\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.before));
    write("T.DXF", c.before);
    open_append("T.DXF", 2);
    write_line(2, "X");
    close_all();
    EXPECT_EQ(contents("T.DXF"), c.after);
  }
}

TEST_F(SequentialFilesTest, NumbersAndModes) {
  write("IN.TXT", "A\r\n");
  write("4934.dxf", "");
  open_input("IN.TXT", 1);
  open_append("4934.dxf", 2);
  struct Case {
    const char* what;
    int code;
    int expected;
  };
  const Case cases[] = {
      {"same file, other case", code_of([] { open_append("4934.DXF", 3); }), 55},
      {"same file, other spelling", code_of([] { open_append(".\\4934.dxf", 3); }), 55},
      {"number in use, input", code_of([] { open_input("4934.DXF", 1); }), 55},
      {"number in use, append", code_of([] { open_append("OTHER.DXF", 1); }), 55},
      {"number 0", code_of([] { open_input("IN.TXT", 0); }), 52},
      {"number 256", code_of([] { open_append("X.DXF", 256); }), 52},
      {"empty name", code_of([] { open_input("", 3); }), 52},
      {"pattern", code_of([] { open_input("*.TXT", 3); }), 64},
      {"bad name first", code_of([] { open_input("A+B", 0); }), 64},
      {"at_end appending", code_of([] { at_end(2); }), 54},
      {"write_line reading", code_of([] { write_line(1, "X"); }), 54},
      {"read_line appending", code_of([] { read_line(2); }), 62},
      {"read_line free number", code_of([] { read_line(3); }), 52},
      {"at_end free number", code_of([] { at_end(3); }), 52},
      {"rewind free number", code_of([] { rewind(0); }), 52},
      {"write_line number 256", code_of([] { write_line(256, "X"); }), 52},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.code, c.expected);
  }
  // The same file may be read under a second number while it is appended to.
  open_input("4934.DXF", 3);
  EXPECT_TRUE(at_end(3));
}

TEST_F(SequentialFilesTest, OpenFailures) {
  dir_.make_directory("work/sub");
  // A FIFO or socket is no disk file: refused at once, never waited on.
  const platform::HangGuard guard(30);
  dir_.make_fifo("work/fifo.mby");
  dir_.make_socket("work/sock.dxf");
  const int descriptors = platform::open_descriptors();
  struct Case {
    const char* what;
    int code;
    int expected;
  };
  const Case cases[] = {
      {"input missing", code_of([] { open_input("NONE.TXT", 1); }), 53},
      {"input no path", code_of([] { open_input("NONE\\X.TXT", 1); }), 76},
      {"input directory", code_of([] { open_input("SUB", 1); }), 75},
      {"input other drive", code_of([] { open_input("D:X.TXT", 1); }), 68},
      {"append no path", code_of([] { open_append("NONE\\X.DXF", 2); }), 76},
      {"append directory", code_of([] { open_append("SUB", 2); }), 75},
      {"append MAP..DXF", code_of([] { open_append("MAP..DXF", 2); }), 64},
      {"append .DXF", code_of([] { open_append(".DXF", 2); }), 64},
      {"append ABCDEFGHIJ.DXF", code_of([] { open_append("ABCDEFGHIJ.DXF", 2); }), 64},
      {"system device", code_of([] { open_input("COM1:", 1); }), 68},
      {"input FIFO", code_of([] { open_input("FIFO.MBY", 1); }), 53},
      {"input socket", code_of([] { open_input("SOCK.DXF", 1); }), 53},
      {"append FIFO", code_of([] { open_append("FIFO.MBY", 2); }), 75},
      {"append socket", code_of([] { open_append("SOCK.DXF", 2); }), 75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.code, c.expected);
  }
  EXPECT_TRUE(file_table().opening_order().empty());
  EXPECT_TRUE(dir_.is_fifo("work/fifo.mby"));
  EXPECT_TRUE(handles_balanced(fake_));
  EXPECT_EQ(platform::open_descriptors(), descriptors);
}

TEST_F(SequentialFilesTest, ConditionsOfTheServicesBecomeCodes) {
  write("IN.TXT", "A\r\n");
  write("OUT.DXF", "");
  struct Case {
    const char* what;
    Kind kind;
    int call;  // which call of that kind fails
    Failure failure;
    bool append;
    int expected;
  };
  const Case cases[] = {
      {"input no free handle", Kind::kOpen, 1, Failure::kNoFreeHandle, false, 53},
      {"input access denied", Kind::kOpen, 1, Failure::kAccessDenied, false, 75},
      {"input write-protected", Kind::kOpen, 1, Failure::kWriteProtected, false, 70},
      {"input I/O error", Kind::kOpen, 1, Failure::kHardwareFault, false, 57},
      {"input name too long", Kind::kOpen, 1, Failure::kBadName, false, 64},
      {"append no free handle", Kind::kOpen, 1, Failure::kNoFreeHandle, true, 75},
      {"append write-protected", Kind::kOpen, 1, Failure::kWriteProtected, true, 70},
      // Readable-and-writable refused, write-only granted: no appending without reading.
      {"append write-only file", Kind::kOpen, 1, Failure::kAccessDenied, true, 75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::FakeFileSystem fake(real_);
    platform::ScopedFileSystem installed(fake);
    fake.fail(c.kind, {c.call, c.failure, 0});
    EXPECT_EQ(code_of([&] {
                if (c.append) {
                  open_append("OUT.DXF", 2);
                } else {
                  open_input("IN.TXT", 1);
                }
              }),
              c.expected);
    EXPECT_TRUE(file_table().opening_order().empty());
    EXPECT_TRUE(handles_balanced(fake));
  }
}

TEST_F(SequentialFilesTest, CreatingTheMissingFileFails) {
  struct Case {
    Failure failure;
    int expected;
  };
  const Case cases[] = {
      {Failure::kDiskFull, 67},  // no directory entry can be made
      {Failure::kAccessDenied, 75},
      {Failure::kFileNotFound, 53},
      {Failure::kWriteProtected, 70},
      {Failure::kOther, 75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.failure));
    platform::FakeFileSystem fake(real_);
    platform::ScopedFileSystem installed(fake);
    fake.fail(Kind::kCreate, {1, c.failure, 0});
    EXPECT_EQ(code_of([] { open_append("NEW.DXF", 2); }), c.expected);
    EXPECT_FALSE(dir_.exists("work/NEW.DXF"));
  }
}

TEST_F(SequentialFilesTest, ReadingInBlocksOf512) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "LINE" + std::to_string(1000 + i) + "\r\n";  // 1000 bytes
  write("IN.TXT", text + std::string(300, 'Z'));                                 // 1300 bytes
  open_input("IN.TXT", 1);
  EXPECT_EQ(fake_.count(Kind::kRead), 0);  // opening reads nothing
  const std::vector<Text> lines = all_lines();
  ASSERT_EQ(lines.size(), 101u);
  std::vector<std::pair<std::int64_t, std::int64_t>> reads;
  for (const auto& call : fake_.calls()) {
    if (call.kind == Kind::kRead) reads.emplace_back(call.asked, call.outcome.value);
  }
  const std::vector<std::pair<std::int64_t, std::int64_t>> expected = {{512, 512}, {512, 512}, {512, 276}, {512, 0}};
  EXPECT_EQ(reads, expected);
}

// What read_line gives until at_end: a line, or the code it raised (the line then empty).
struct LineOutcome {
  Text line;
  int code = 0;
  bool operator==(const LineOutcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const LineOutcome& outcome) {
  return out << ::testing::PrintToString(outcome.line) << "/" << outcome.code;
}

// The reading rules of a disk file one byte at a time, as plainly as they can be put:
// the text ends at the first 0x1A; CR ends a line and takes an LF right after it, except
// right after an LF, where it is data; NUL is dropped; the 32,767th byte of a line is
// consumed and raises 5.
std::vector<LineOutcome> read_byte_by_byte(const std::string& bytes) {
  const std::size_t end = std::min(bytes.find('\x1A'), bytes.size());
  std::vector<LineOutcome> outcomes;
  std::size_t at = 0;
  while (at < end) {
    LineOutcome outcome;
    bool after_lf = false;
    while (at < end) {
      const char b = bytes[at++];
      if (b == '\r' && !after_lf) {
        if (at < end && bytes[at] == '\n') ++at;
        break;
      }
      after_lf = b == '\n';
      if (b == '\0') continue;
      if (outcome.line.size() == 32766) {
        outcome = {Text(), 5};
        break;
      }
      outcome.line += b;
    }
    outcomes.push_back(outcome);
  }
  return outcomes;
}

// Lines are taken from the buffer a run at a time; whatever stands at a block boundary,
// the lines, the codes and the platform reads are those of the rules byte by byte.
TEST_F(SequentialFilesTest, ReadingAcrossBlockBoundariesFollowsTheRules) {
  std::vector<std::string> inputs;
  // Each line end, mark and run with its first byte just before, at and after the
  // first and the second block boundary.
  const std::string patterns[] = {
      "\r\n", "\r\r\n", "\n\r", "\n\n\n\n", "\0\0\0\0"s, "\x1A", "\r\x1A", "\n\x1A", "\n\0\r"s, "\r\0\n"s,
  };
  for (const std::string& pattern : patterns) {
    for (const std::size_t offset : {509u, 510u, 511u, 512u, 513u, 1021u, 1023u, 1024u}) {
      inputs.push_back(std::string(offset, 'a') + pattern + "tail\r\nend");
    }
  }
  inputs.push_back(std::string(500, 'a') + std::string(600, '\0') + "b\r\n");  // NUL run over a block
  inputs.push_back(std::string(500, 'a') + std::string(600, '\n') + "\rb\r\nc");  // LF run over a block
  // The 32,767th byte of a line in another block than the first, ordinary or LF.
  inputs.push_back(std::string(32770, 'Y') + "\r\nZ");
  inputs.push_back(std::string(32766, 'Y') + "\n\nYY\r\nZ");
  inputs.push_back(std::string(32000, 'Y') + std::string(1000, '\0') + std::string(800, 'Y') + "\rZ");
  // Files of every length around the blocks, mostly ordinary bytes.
  std::mt19937 random(20240601);
  const char alphabet[] = "abcdefgh \x81\x40\xE0\xFC\x09\r\r\n\n\0";
  for (int i = 0; i < 300; ++i) {
    std::string bytes(random() % 2100, ' ');
    for (char& b : bytes) b = alphabet[random() % (sizeof alphabet - 1)];
    if (i % 10 == 0 && !bytes.empty()) bytes[random() % bytes.size()] = '\x1A';
    inputs.push_back(bytes);
  }

  for (const std::string& bytes : inputs) {
    SCOPED_TRACE(::testing::PrintToString(bytes.size() > 80 ? bytes.substr(0, 80) + "..." : bytes));
    write("IN.TXT", bytes);
    fake_.clear_log();
    open_input("IN.TXT", 1);
    std::vector<LineOutcome> outcomes;
    while (!at_end(1)) {
      LineOutcome outcome;
      outcome.code = code_of([&] { outcome.line = read_line(1); });
      outcomes.push_back(outcome);
    }
    EXPECT_EQ(outcomes, read_byte_by_byte(bytes));
    // A block is read when a byte is wanted and the buffer is used up: up to the block
    // that holds the mark, or every block and one read that meets the end.
    const std::size_t mark = bytes.find('\x1A');
    const std::size_t reads = mark != std::string::npos ? mark / 512 + 1 : (bytes.size() + 511) / 512 + 1;
    EXPECT_EQ(fake_.count(Kind::kRead), static_cast<int>(reads));
    close_all();
  }
}

// Short lines go into the buffer whole. Whatever room is left in the buffer when a line
// of whatever length comes, the bytes are the lines with CR LF, and a block goes out
// exactly when a byte arrives at a full buffer.
TEST_F(SequentialFilesTest, WritingLinesIntoEveryRoomLeftInTheBuffer) {
  open_append("OUT.DXF", 2);
  fake_.clear_log();
  std::string expected;
  char letter = 'A';
  auto put = [&](std::size_t length) {
    const Text line(length, letter);
    letter = letter == 'Z' ? 'A' : static_cast<char>(letter + 1);
    write_line(2, line);
    expected += line + "\r\n";
    ASSERT_EQ(fake_.count(Kind::kWrite), static_cast<int>((expected.size() - 1) / 512));
  };
  for (const std::size_t length : {0u, 1u, 2u, 3u, 4u, 7u, 8u, 15u, 16u, 17u, 100u, 509u, 510u, 511u, 512u, 600u}) {
    for (const std::size_t room : {length, length + 1, length + 2, length + 3, std::size_t{0}, std::size_t{1}}) {
      if (room > 512) continue;
      SCOPED_TRACE(::testing::Message() << "line of " << length << " bytes, room " << room);
      // A filler line that leaves `room` bytes free: the buffer holds 1 to 512 bytes
      // once anything has been written.
      const std::size_t held = expected.empty() ? 0 : (expected.size() - 1) % 512 + 1;
      put((512 - room + 2 * 512 - held - 2) % 512);
      put(length);
    }
  }
  close_all();
  EXPECT_EQ(contents("OUT.DXF"), expected);
  std::vector<std::int64_t> sizes;
  for (const auto& call : fake_.calls()) {
    if (call.kind == Kind::kWrite) sizes.push_back(call.asked);
  }
  std::vector<std::int64_t> blocks(expected.size() / 512, 512);
  if (expected.size() % 512 != 0) blocks.push_back(static_cast<std::int64_t>(expected.size() % 512));
  EXPECT_EQ(sizes, blocks);
}

// An entity written whole gives the bytes, the blocks and the failures that its lines
// one by one give, wherever the 512-byte edge falls inside it.
TEST_F(SequentialFilesTest, WholeLinesAsTheLinesOneByOne) {
  const std::vector<Text> entity = {"VERTEX", "  8", "A", " 10", " 123.4567", " 20", "-.5", "  0"};
  Text joined;
  for (const Text& line : entity) joined += line + "\r\n";
  struct Way {
    const char* name;
    std::function<void()> write;
  };
  const Way ways[] = {{"lines", [&] { for (const Text& line : entity) write_line(2, line); }},
                      {"whole", [&] { write_lines(2, joined); }}};
  // The bytes written, the size of each platform write and the code raised, for a filler
  // line that leaves `held` bytes in the buffer, then three entities.
  struct Result {
    std::optional<std::string> bytes;
    std::vector<std::int64_t> writes;
    int code = 0;
    bool operator==(const Result&) const = default;
  };
  auto run = [&](const Way& way, std::size_t held, std::optional<platform::FakeFileSystem::Fault> fault) {
    write("OUT.DXF", "");
    platform::FakeFileSystem fake(real_);
    platform::ScopedFileSystem installed(fake);
    if (fault) fake.fail(Kind::kWrite, *fault);
    open_append("OUT.DXF", 2);
    Result result;
    result.code = code_of([&] {
      if (held >= 2) write_line(2, Text(held - 2, 'f'));
      for (int i = 0; i < 3; ++i) way.write();
    });
    code_of([] { close_all(); });
    result.bytes = contents("OUT.DXF");
    for (const auto& call : fake.calls()) {
      if (call.kind == Kind::kWrite) result.writes.push_back(call.asked);
    }
    return result;
  };
  using Fault = platform::FakeFileSystem::Fault;
  const std::optional<Fault> faults[] = {std::nullopt, Fault{1, Failure::kDiskFull, 100},
                                         Fault{1, Failure::kHardwareFault, 100}};
  for (const std::optional<Fault>& fault : faults) {
    for (std::size_t held = 400; held <= 512; ++held) {
      SCOPED_TRACE(::testing::Message() << held << " bytes held, fault " << (fault ? static_cast<int>(fault->failure) : -1));
      const Result lines = run(ways[0], held, fault);
      EXPECT_EQ(run(ways[1], held, fault), lines);
      if (!fault) {
        EXPECT_EQ(lines.writes.size(), held + 3 * joined.size() > 512 ? 2u : 1u);
      }
    }
  }
  // A device is sent each line as it ends.
  fake_.treat_every_handle_as_character_device();
  write("DEV", "");
  open_append("DEV", 2);
  fake_.clear_log();
  write_lines(2, "AB\r\nC\r\n");
  EXPECT_EQ(fake_.count(Kind::kWrite), 7);
  close_all();
  EXPECT_EQ(contents("DEV"), "AB\r\nC\r\n");
}

TEST_F(SequentialFilesTest, WritingInBlocksOf512TheRestAtCloseAll) {
  open_append("OUT.DXF", 2);
  const Text line(98, 'W');  // 100 bytes with CR LF
  for (int i = 0; i < 5; ++i) write_line(2, line);
  EXPECT_EQ(fake_.count(Kind::kWrite), 0);  // 500 bytes wait in the buffer
  write_line(2, line);                       // the 513th byte sends the first block
  ASSERT_EQ(fake_.count(Kind::kWrite), 1);
  for (int i = 0; i < 7; ++i) write_line(2, line);  // 1300 bytes in all
  EXPECT_EQ(fake_.count(Kind::kWrite), 2);
  close_all();
  std::vector<std::int64_t> sizes;
  for (const auto& call : fake_.calls()) {
    if (call.kind == Kind::kWrite) sizes.push_back(call.asked);
  }
  EXPECT_EQ(sizes, (std::vector<std::int64_t>{512, 512, 276}));
  EXPECT_EQ(contents("OUT.DXF")->size(), 1300u);
  // Nothing waiting: close_all writes nothing.
  open_append("OUT.DXF", 2);
  fake_.clear_log();
  close_all();
  EXPECT_EQ(fake_.count(Kind::kWrite), 0);
}

TEST_F(SequentialFilesTest, EndOfTextSearchReadsOnlyTheLast128Bytes) {
  write("T.DXF", std::string(1000, 'T'));
  fake_.clear_log();
  open_append("T.DXF", 2);
  std::int64_t bytes_read = 0;
  std::vector<std::int64_t> seeks;
  for (const auto& call : fake_.calls()) {
    if (call.kind == Kind::kRead) bytes_read += call.outcome.value;
    if (call.kind == Kind::kSeek) seeks.push_back(call.outcome.value);
  }
  EXPECT_EQ(bytes_read, 128);
  EXPECT_EQ(seeks, (std::vector<std::int64_t>{1000, 872, 1000}));
}

TEST_F(SequentialFilesTest, CharacterDeviceMovesOneByteAtATime) {
  fake_.treat_every_handle_as_character_device();
  write("DEV", "A\x1A" "B\r\n");
  open_input("DEV", 1);
  EXPECT_EQ(read_line(1), "A\x1A" "B");  // 0x1A is data from a device
  for (const auto& call : fake_.calls()) {
    if (call.kind == Kind::kRead) {
      EXPECT_EQ(call.asked, 1);
    }
  }
  rewind(1);  // nothing happens for a device
  EXPECT_TRUE(at_end(1));
  close_all();

  write("OUT", "OLD");
  open_append("OUT", 2);  // no search, written from the start like a plain output
  fake_.clear_log();
  write_line(2, "AB");
  EXPECT_EQ(fake_.count(Kind::kWrite), 4);  // A, B, CR, LF: each sent once the next comes, LF at the end
  close_all();
  EXPECT_EQ(contents("OUT"), "AB\r\n");
}

TEST_F(SequentialFilesTest, ShortWriteFreesTheNumberAndKeepsWhatFit) {
  for (const Failure failure : {Failure::kDiskFull, Failure::kNone}) {  // kNone: a short write alone
    SCOPED_TRACE(static_cast<int>(failure));
    write("IN.TXT", "A\r\n");
    write("OUT.DXF", "HEAD\r\n");
    platform::FakeFileSystem fake(real_);
    platform::ScopedFileSystem installed(fake);
    fake.fail(Kind::kWrite, {2, failure, 100});
    open_input("IN.TXT", 1);
    open_append("OUT.DXF", 2);
    const Text line(510, 'D');  // 512 bytes with CR LF
    write_line(2, line);
    write_line(2, line);  // the first block goes out
    EXPECT_EQ(code_of([&] { write_line(2, line); }), 61);
    EXPECT_EQ(file_table().find(2), nullptr);
    EXPECT_EQ(code_of([] { open_input("OUT.DXF", 1); }), 55);
    EXPECT_EQ(contents("OUT.DXF"), "HEAD\r\n" + (line + "\r\n") + (line + "\r\n").substr(0, 100));
    close_all();
  }
}

TEST_F(SequentialFilesTest, OtherWriteFailureKeepsTheFileAndItsBytes) {
  fake_.fail(Kind::kWrite, {1, Failure::kHardwareFault, 100});
  open_append("OUT.DXF", 2);
  const Text line(510, 'E');
  write_line(2, line);
  EXPECT_EQ(code_of([&] { write_line(2, "F"); }), 57);
  ASSERT_NE(file_table().find(2), nullptr);
  write_line(2, "G");
  close_all();
  // The 100 bytes that went out are not repeated; the 412 that did not are not lost.
  // ("F" was not taken: the failure came as its first byte arrived.)
  EXPECT_EQ(contents("OUT.DXF"), line + "\r\nG\r\n");
}

TEST_F(SequentialFilesTest, CloseAllOldestFirstAndStopsAtAFailure) {
  write("A.TXT", "");
  write("B.TXT", "");
  write("C.TXT", "");
  open_input("B.TXT", 5);
  open_input("A.TXT", 3);
  open_input("C.TXT", 9);
  const std::vector<platform::Handle> handles = {file_table().find(5)->handle, file_table().find(3)->handle,
                                                 file_table().find(9)->handle};
  fake_.fail(Kind::kClose, {2, Failure::kOther, 0});
  fake_.clear_log();
  EXPECT_EQ(code_of([] { close_all(); }), 75);
  EXPECT_EQ(file_table().find(5), nullptr);
  EXPECT_EQ(file_table().find(3), nullptr);  // the failing file is closed and released too
  ASSERT_NE(file_table().find(9), nullptr);  // files opened after it stay open
  close_all();
  std::vector<platform::Handle> closed;
  for (const auto& call : fake_.calls()) {
    if (call.kind == Kind::kClose) closed.push_back(call.handle);
  }
  EXPECT_EQ(closed, handles);
  close_all();  // nothing open: nothing happens
}

TEST_F(SequentialFilesTest, FailuresWhileClosingAnAppendedFile) {
  write("OUT.DXF", "");
  fake_.fail(Kind::kWrite, {1, Failure::kOther, 0});
  open_append("OUT.DXF", 2);
  write_line(2, "X");
  EXPECT_EQ(code_of([] { close_all(); }), 75);
  EXPECT_EQ(file_table().find(2), nullptr);  // closed and released before the code is raised
  EXPECT_TRUE(handles_balanced(fake_));
}

TEST_F(SequentialFilesTest, ReadAndSeekFailures) {
  write("IN.TXT", "A\r\n");
  write("OUT.DXF", "TEMPLATE");
  {
    platform::FakeFileSystem fake(real_);
    platform::ScopedFileSystem installed(fake);
    fake.fail(Kind::kRead, {1, Failure::kOther, 0});
    open_input("IN.TXT", 1);
    EXPECT_EQ(code_of([] { read_line(1); }), 75);
    EXPECT_NE(file_table().find(1), nullptr);  // stays open
    EXPECT_EQ(read_line(1), "A");
    fake.fail(Kind::kSeek, {1, Failure::kOther, 0});
    EXPECT_EQ(code_of([] { rewind(1); }), 63);
    close_all();
  }
  {
    // A hardware fault during the end-of-text search closes the file.
    platform::FakeFileSystem fake(real_);
    platform::ScopedFileSystem installed(fake);
    fake.fail(Kind::kRead, {1, Failure::kHardwareFault, 0});
    EXPECT_EQ(code_of([] { open_append("OUT.DXF", 2); }), 57);
    EXPECT_EQ(file_table().find(2), nullptr);
    EXPECT_TRUE(handles_balanced(fake));
  }
  {
    platform::FakeFileSystem fake(real_);
    platform::ScopedFileSystem installed(fake);
    fake.fail(Kind::kSeek, {3, Failure::kOther, 0});
    EXPECT_EQ(code_of([] { open_append("OUT.DXF", 2); }), 63);
    EXPECT_EQ(file_table().find(2), nullptr);
  }
  EXPECT_EQ(contents("OUT.DXF"), "TEMPLATE");
}

TEST_F(SequentialFilesTest, RewindOfAnAppendedFileWritesItsBytesFirst) {
  open_append("OUT.DXF", 2);
  write_line(2, "ABCDEF");
  rewind(2);
  write_line(2, "X");
  close_all();
  EXPECT_EQ(contents("OUT.DXF"), "X\r\nDEF\r\n");
}

TEST_F(SequentialFilesTest, SystemDevicesAreTheConsole) {
  VirtualScreen screen;
  attach_console(screen);
  open_append("scrn:", 2);
  write_line(2, "AB");
  write_line(2, "\x8A\xBF" "\x1A" "C");  // a kanji whole; 0x1A is data, not shown
  close_all();
  EXPECT_EQ(screen.text(), "AB\n\x8A\xBF" "C\n");
  EXPECT_EQ(console_row(), 3);

  screen.type("xy\x1Az\r");
  open_input("KYBD:", 1);
  EXPECT_EQ(read_line(1), "xy\x1Az");
  EXPECT_TRUE(at_end(1));  // the keys have run out
  EXPECT_EQ(code_of([] { open_append("kybd:", 3); }), 55);  // the same full name is open
  close_all();
  open_append("CONS:", 2);
  EXPECT_EQ(code_of([] { open_input("SCRN:", 3); }), 54);
  EXPECT_EQ(code_of([] { open_append("KYBD:", 3); }), 54);
  EXPECT_EQ(code_of([] { open_append("LPT1:", 3); }), 68);
  close_all();
}

// The disk fills for real: the kernel refuses to grow any file of the child process
// past the limit.
class DiskFullTest : public SequentialFilesTest {
 protected:
  // Runs in the child: the template "HEAD\r\n" is there and the limit is 6 + `room`
  // bytes. IN.TXT is opened as file 1, OUT.DXF as file 2; `lines` lines of 512 bytes
  // (with CR LF) are written to file 2, then (`at_close`) close_all runs. The step must
  // fail with 61 and free number 2; `number_1` is what an open_input with number 1
  // gives afterwards (55 while file 1 is still open).
  [[noreturn]] static void child(std::uint64_t room, int lines, bool at_close, int number_1) {
    platform::limit_file_size(6 + room);
    open_input("IN.TXT", 1);
    open_append("OUT.DXF", 2);
    const Text line(510, 'D');
    int code = 0;
    for (int i = 0; i < lines && code == 0; ++i) code = code_of([&] { write_line(2, line); });
    if (at_close) {
      if (code != 0) {
        std::cerr << "write_line failed with " << code;
        std::exit(2);
      }
      code = code_of([] { close_all(); });
    }
    if (code != 61) {
      std::cerr << "code " << code;
      std::exit(3);
    }
    if (file_table().find(2) != nullptr) {
      std::cerr << "number 2 still open";
      std::exit(4);
    }
    const int again = code_of([] { open_input("IN.TXT", 1); });
    if (again != number_1) {
      std::cerr << "open_input with number 1 gave " << again;
      std::exit(5);
    }
    std::exit(0);
  }
};

TEST_F(DiskFullTest, AtTheWriteLineThatOverflowsAFullBuffer) {
  write("IN.TXT", "A\r\n");
  write("OUT.DXF", "HEAD\r\n");
  // Room for the first block and 100 bytes of the second: the third write_line sends
  // the second block, which does not fit.
  EXPECT_EXIT(child(612, 3, false, 55), ::testing::ExitedWithCode(0), "");
  const Text block = Text(510, 'D') + "\r\n";
  EXPECT_EQ(contents("OUT.DXF"), "HEAD\r\n" + block + block.substr(0, 100));
}

TEST_F(DiskFullTest, AtCloseAll) {
  write("IN.TXT", "A\r\n");
  write("OUT.DXF", "HEAD\r\n");
  // File 1, opened first, was closed first.
  EXPECT_EXIT(child(300, 1, true, 0), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(contents("OUT.DXF"), "HEAD\r\n" + Text(300, 'D'));
}

}  // namespace
}  // namespace plenta
