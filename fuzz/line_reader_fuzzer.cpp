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
#include <cstdint>
#include <string>

#include "conventions/console/raised_code.h"
#include "conventions/files/file_table.h"
#include "conventions/files/sequential_files.h"
#include "fuzz_check.h"
#include "line_model.h"
#include "memory_file_system.h"

namespace {

using namespace plenta;
using fuzzing::ModelLines;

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
  return 0;
}
