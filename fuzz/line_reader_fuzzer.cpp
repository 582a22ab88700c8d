// Fuzz target: the line reader (open_input, at_end, read_line, rewind) over arbitrary
// file bytes, through the real file layer on files held in memory.
//
// Input: a flags byte, then the file's bytes. Flags: bit 0 the file is a character
// device (one byte at a time, 0x1A is data, rewind does nothing); bits 1 and 4 both set:
// the file begins with a run of 32,740 + (flags >> 5) x 4 plain bytes, so that lines
// reach the 32,767-byte limit; bit 2 lines are read into one reused text instead of a
// new one each.
//
// Properties, against the byte-by-byte model of line_model.h: the lines delivered are the
// model's lines, in order (so joined they are the readable text, up to the first 0x1A of a
// disk file, less its NUL bytes and line ends); at_end is false before each of them and
// true after the last; read_line then fails with 62 and consumes nothing; a line that
// reaches 32,767 bytes fails with 5 at its place. After rewind a disk file gives the same
// again. Every handle is closed at the end.
//
// The converter library's LineReader (lines from blocks of any size) gives the same
// lines and failures over the same bytes of a disk file cut into blocks of a size that
// bits 5-7 choose (1, 2, 3, 7, 64, 511, 512 or 513 bytes, every third block one byte
// longer), before and after its rewind: nothing may depend on where a block ends.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "testing/raised_code.h"
#include "conventions/files/file_table.h"
#include "conventions/files/sequential_files.h"
#include "converter/line_reader.h"
#include "fuzz_check.h"
#include "line_model.h"
#include "memory_file_system.h"

namespace {

using namespace plenta;
using fuzzing::ModelLines;

// The bytes in blocks of `size`, every third one a byte longer.
class CutBlocks {
 public:
  CutBlocks(std::string_view bytes, std::size_t size) : bytes_(bytes), size_(size) {}
  std::string_view next_block() {
    const std::size_t n = std::min(bytes_.size() - at_, size_ + (++count_ % 3 == 0 ? 1 : 0));
    const std::string_view block = bytes_.substr(at_, n);
    at_ += n;
    return block;
  }
  void restart() {
    at_ = 0;
    count_ = 0;
  }

 private:
  std::string_view bytes_;
  std::size_t size_;
  std::size_t at_ = 0;
  unsigned count_ = 0;
};

void read_blocks_as_modelled(LineReader<CutBlocks>& reader, const ModelLines& expected) {
  Text line = "left from before";
  for (std::size_t k = 0;; ++k) {
    const bool end = reader.at_end();
    if (k == expected.lines.size()) {
      FUZZ_REQUIRE(end == (expected.failure == 0));
      FUZZ_REQUIRE(code_of([&] { reader.read_line(line); }) == (expected.failure != 0 ? expected.failure : 62));
      return;
    }
    FUZZ_REQUIRE(!end);
    reader.read_line(line);
    FUZZ_REQUIRE(line == expected.lines[k]);
  }
}

void read_as_modelled(const ModelLines& expected, bool reuse_text) {
  Text reused = "left from before";
  for (std::size_t k = 0;; ++k) {
    const bool end = at_end(1);
    if (k == expected.lines.size()) {
      if (expected.failure != 0) {
        FUZZ_REQUIRE(!end);
        FUZZ_REQUIRE(code_of([] { read_line(1); }) == expected.failure);
        return;
      }
      FUZZ_REQUIRE(end);
      FUZZ_REQUIRE(code_of([] { read_line(1); }) == 62);
      FUZZ_REQUIRE(at_end(1));
      return;
    }
    FUZZ_REQUIRE(!end);
    if (reuse_text) {
      read_line(1, reused);
      FUZZ_REQUIRE(reused == expected.lines[k]);
    } else {
      FUZZ_REQUIRE(read_line(1) == expected.lines[k]);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t flags = size > 0 ? data[0] : 0;
  const bool device = (flags & 1) != 0;
  const bool reuse_text = (flags & 4) != 0;
  std::string bytes;
  if ((flags & 0x12) == 0x12) bytes.assign(32740 + (flags >> 5) * 4, 'Y');
  if (size > 1) bytes.append(reinterpret_cast<const char*>(data + 1), size - 1);

  fuzzing::MemoryFileSystem files;
  files.put("C:\\WORK\\IN.TXT", bytes, device);
  const platform::ScopedFileSystem installed(files);
  const ModelLines expected = fuzzing::model_lines(bytes, device);

  open_input("in.txt", 1);
  read_as_modelled(expected, reuse_text);
  if (!device) {
    rewind(1);
    read_as_modelled(expected, !reuse_text);
  }
  close_all();
  FUZZ_REQUIRE(file_table().opening_order().empty());
  FUZZ_REQUIRE(files.open_handles() == 0);

  constexpr std::size_t kBlockSizes[] = {1, 2, 3, 7, 64, 511, 512, 513};
  const ModelLines on_disk = device ? fuzzing::model_lines(bytes, false) : expected;
  LineReader<CutBlocks> reader(bytes, kBlockSizes[flags >> 5]);
  read_blocks_as_modelled(reader, on_disk);
  reader.rewind();
  read_blocks_as_modelled(reader, on_disk);
  return 0;
}
