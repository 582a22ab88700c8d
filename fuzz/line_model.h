// The lines a file's bytes are read as, worked out byte by byte from the file layer's
// rules and sharing no code with it: the oracle of the line reader and pass targets.
//
//   the text ends at the first 0x1A of a disk file (a device delivers 0x1A as data);
//   CR ends a line and an LF right after it is consumed with it;
//   LFs are data, and so is a CR right after a run of them ("A\n\rB" is one line);
//   NUL bytes are dropped;
//   a line reaching 32,767 bytes fails with 5.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "conventions/text/text.h"

namespace plenta::fuzzing {

struct ModelLines {
  std::vector<Text> lines;  // the lines delivered before any failure
  int failure = 0;          // 5 when the line after them is too long, else 0
};

inline constexpr std::size_t kLongestLine = 32766;

ModelLines model_lines(std::string_view bytes, bool device);

// Bytes that are read back as exactly `lines`: each line and CR LF, with a NUL between a
// line that ends in LF and its CR (LF CR would be data).
inline std::string file_of_lines(const std::vector<Text>& lines) {
  std::string bytes;
  for (const Text& line : lines) {
    bytes += line;
    if (!line.empty() && line.back() == '\n') bytes += '\0';
    bytes += "\r\n";
  }
  return bytes;
}

}  // namespace plenta::fuzzing
