#include "converter/line_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "conventions/errors/raised_code.h"
#include "conventions/files/sequential_files.h"
#include "converter/memory_lines.h"
#include "mapdata/pass_test_support.h"

namespace plenta {
namespace {

// The bytes in blocks of `size` (the last one shorter), as a large-buffer file reader
// delivers them.
class SizedBlocks {
 public:
  SizedBlocks(std::string_view bytes, std::size_t size) : bytes_(bytes), size_(size) {}
  std::string_view next_block() {
    const std::string_view block = bytes_.substr(std::min(at_, bytes_.size()), size_);
    at_ += block.size();
    return block;
  }
  void restart() { at_ = 0; }

 private:
  std::string_view bytes_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// The file layer's file 1 as a reader.
struct NumberedFile {
  bool at_end() { return plenta::at_end(1); }
  void read_line(Text& line) { plenta::read_line(1, line); }
  void rewind() { plenta::rewind(1); }
};

// What a reader gives: "+line" for each line read while at_end is false, the code when
// a read fails, then the code of one more read at the end; all twice, with a rewind
// between.
template <typename Reader>
std::vector<std::string> transcript(Reader& reader) {
  std::vector<std::string> steps;
  for (int pass = 0; pass < 2; ++pass) {
    for (;;) {
      if (reader.at_end()) break;
      Text line;
      const int code = code_of([&] { reader.read_line(line); });
      steps.push_back(code == 0 ? "+" + line : "raised " + std::to_string(code));
      if (code != 0) break;
    }
    Text line;
    steps.push_back("end " + std::to_string(code_of([&] { reader.read_line(line); })));
    reader.rewind();
  }
  return steps;
}

class LineReaderRules : public testing::PassTest {
 protected:
  std::vector<std::string> file_layer(const std::string& bytes) {
    write_bytes("WORK.MBY", bytes);
    open_input("WORK.MBY", 1);
    NumberedFile file;
    std::vector<std::string> steps = transcript(file);
    close_all();
    return steps;
  }

  // The reader in blocks of every size that matters, each against the file layer.
  void expect_same_as_file_layer(const std::string& bytes) {
    const std::vector<std::string> expected = file_layer(bytes);
    for (std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{512},
                             std::size_t{65536}}) {
      SCOPED_TRACE(size);
      LineReader<SizedBlocks> reader(bytes, size);
      ASSERT_EQ(transcript(reader), expected);
    }
    MemoryLineSource whole(bytes);
    ASSERT_EQ(transcript(whole), expected);
  }
};

TEST_F(LineReaderRules, TheFileLayersCasesGiveItsLines) {
  const std::string cases[] = {
      "",
      "A\r\nB\r\n",
      "A\r\r\nB",
      "A\nB\n\rC\r\n",
      std::string("A\0B\r\n\0", 7),
      "A\r\n\x1A" "B\r\n",
      "A\r\nB\x1A",
      "\x1A",
      "A\r",
      "\n\n\r\r",
      "A" + std::string(32765, 'x') + "\r\n",  // 32,766 bytes: the longest line
      std::string(32767, 'x'),                 // one more: 5
      std::string(40000, 'y') + "\r\n",
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes.substr(0, 16));
    expect_same_as_file_layer(bytes);
  }
}

TEST_F(LineReaderRules, RandomBytesGiveTheFileLayersLines) {
  // Bytes drawn mostly from the ones the rules look at, in files around the block size.
  std::mt19937 random(7);
  const char alphabet[] = {'\r', '\n', '\0', '\x1A', 'A', ' ', '9', '\x81'};
  for (int round = 0; round < 300; ++round) {
    std::string bytes(random() % 1200, ' ');
    for (char& byte : bytes) {
      // 0x1A rarely, or almost every file would end at once.
      do {
        byte = alphabet[random() % sizeof alphabet];
      } while (byte == '\x1A' && random() % 16 != 0);
    }
    SCOPED_TRACE(round);
    expect_same_as_file_layer(bytes);
  }
}

}  // namespace
}  // namespace plenta
