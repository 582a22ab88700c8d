// Lines in memory: a line source over bytes held by the caller and a line sink that
// collects the drawing in a string, for callers that have the whole file at hand.
//
//   MemoryLineSource source(bytes);   // bytes outlive the source
//   StringLineSink sink;              // sink.text() -> "POLYLINE\r\n  8\r\n..."
#pragma once

#include <string>
#include <string_view>

#include "converter/line_reader.h"

namespace plenta {

namespace memory_lines {

// All the bytes as one block.
class WholeBlock {
 public:
  explicit WholeBlock(std::string_view bytes) : bytes_(bytes) {}
  std::string_view next_block() {
    if (given_) return {};
    given_ = true;
    return bytes_;
  }
  void restart() { given_ = false; }

 private:
  std::string_view bytes_;
  bool given_ = false;
};

}  // namespace memory_lines

// The file layer's line rules over `bytes` (see line_reader.h); rewind starts over.
using MemoryLineSource = LineReader<memory_lines::WholeBlock>;

// Each line and CR LF appended to a string.
class StringLineSink {
 public:
  void write_line(std::string_view line) {
    text_.append(line);
    text_.append("\r\n", 2);
  }
  const std::string& text() const { return text_; }
  std::string& text() { return text_; }

 private:
  std::string text_;
};

}  // namespace plenta
