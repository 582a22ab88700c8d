// RedirectedLineEnds: the line ends of a redirected standard input, read as keys.
#pragma once

#include <optional>

namespace plenta::platform {

// CR accepts an answer; LF accepts too unless it ends a CR LF pair, so that text with
// CR LF and text with LF alone give the same answers. Fed the input's bytes in order:
//   'A' -> 'A', '\r' -> 13, '\n' -> nothing (the pair's LF), '\n' -> 13 (an LF alone).
class RedirectedLineEnds {
 public:
  // The key the byte gives, or nothing for the LF of a CR LF, which is swallowed.
  std::optional<int> key_of(unsigned char byte) {
    const bool after_cr = after_cr_;
    after_cr_ = byte == '\r';
    if (byte == '\n') {
      if (after_cr) return std::nullopt;
      return '\r';
    }
    return byte;
  }

 private:
  bool after_cr_ = false;
};

}  // namespace plenta::platform
