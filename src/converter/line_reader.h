// LineReader: the file layer's line rules over blocks of bytes of any size, for line
// sources that are not a numbered file (a file read in large blocks, bytes in memory).
//
// The rules are those of read_line and at_end on a disk file:
//   "A" CR LF "B"        -> "A", "B"       CR ends a line; an LF right after it is consumed
//   "A" CR CR LF "B"     -> "A", "", "B"
//   "A" LF "B" CR        -> "A\nB"         LFs are data, and so is a CR right after them
//   "A" NUL "B"          -> "AB"           NUL bytes are dropped
//   "A" CR LF 0x1A "B"   -> "A"            0x1A ends the readable text; never delivered
//   "A"                  -> "A"            a last line needs no line end
// read_line at the end raises 62; a line of 32,767 bytes or more raises 5, no storage
// left for it 14. A line may span blocks; nothing depends on where a block ends.
//
// The blocks come from `Blocks`, which has
//   std::string_view next_block();  // the next bytes; empty at the physical end
//   void restart();                 // the next block is the first again
// and raises the system's code when it fails.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

#include "conventions/errors/raised_error.h"
#include "conventions/text/text.h"

namespace plenta {

template <typename Blocks>
class LineReader {
 public:
  template <typename... Args>
  explicit LineReader(Args&&... args) : blocks_(std::forward<Args>(args)...) {}

  // True when no further byte can be read: the physical end, or a 0x1A met.
  bool at_end() {
    if (!more_data_) return true;
    if (read_byte() < 0) return true;
    push_back_byte();
    return false;
  }

  // The next line into `line` (its storage used again); 62 at the end.
  void read_line(Text& line) {
    int byte = read_byte();
    if (byte < 0) raise_error(kInputPastEnd);
    line.clear();
    while (byte >= 0) {
      if (byte == kCr) {
        // CR ends the line; an LF right after it belongs to the line end.
        const int next = read_byte();
        if (next >= 0 && next != kLf) push_back_byte();
        return;
      }
      if (byte == kLf) {
        // A run of LFs is data, and so is a CR right after it: LF CR is no line end.
        append_to_line(line, kLf);
        byte = read_byte();
        while (byte == kLf) {
          append_to_line(line, kLf);
          byte = read_byte();
        }
        if (byte < 0) return;
        if (byte != kCr) continue;  // handled from the start, without reading again
        append_to_line(line, kCr);
      } else if (byte != kNul) {
        append_to_line(line, static_cast<unsigned char>(byte));
        append_plain_run(line);
      }
      byte = read_byte();
    }
  }

  // The next read starts at the first byte again, also after the end or a 0x1A.
  void rewind() {
    blocks_.restart();
    block_ = {};
    position_ = 0;
    more_data_ = true;
  }

  Blocks& blocks() { return blocks_; }

 private:
  static constexpr unsigned char kCr = 0x0D;
  static constexpr unsigned char kLf = 0x0A;
  static constexpr unsigned char kNul = 0x00;
  static constexpr unsigned char kEndOfText = 0x1A;
  static constexpr std::size_t kMaxLineLength = 32766;

  // The next byte, or -1 at the end (after which every read is the end until rewind).
  int read_byte() {
    if (more_data_ && position_ < block_.size()) {
      const auto byte = static_cast<unsigned char>(block_[position_]);
      if (byte != kEndOfText) {
        ++position_;
        return byte;
      }
    }
    return read_byte_in_full();
  }

  int read_byte_in_full() {
    if (!more_data_) return -1;
    if (position_ == block_.size()) {
      block_ = blocks_.next_block();
      position_ = 0;
      if (block_.empty()) {
        more_data_ = false;
        return -1;
      }
    }
    const auto byte = static_cast<unsigned char>(block_[position_]);
    if (byte == kEndOfText) {
      more_data_ = false;  // the mark stays where it is, never delivered
      return -1;
    }
    ++position_;
    return byte;
  }

  void push_back_byte() { --position_; }

  static void append_to_line(Text& line, unsigned char byte) {
    if (line.size() >= kMaxLineLength) raise_error(kIllegalArgument);
    try {
      line += static_cast<char>(byte);
    } catch (const std::bad_alloc&) {
      raise_error(kOutOfStringSpace);
    }
  }

  // The bytes that read_line takes as they come: all but CR, LF, NUL and 0x1A.
  static constexpr std::array<bool, 256> kPlainBytes = [] {
    std::array<bool, 256> plain{};
    plain.fill(true);
    plain[kCr] = plain[kLf] = plain[kNul] = plain[kEndOfText] = false;
    return plain;
  }();

  // After an ordinary byte: the ordinary bytes that follow it in the block join the
  // line at once, as if read one by one. The byte that stops the run (or the block's
  // end) is left to read_byte. A run that would make the line 32,767 bytes long stops
  // with 5, the byte that does it consumed.
  void append_plain_run(Text& line) {
    const char* const bytes = block_.data();
    const std::size_t start = position_;
    const std::size_t filled = block_.size();
    std::size_t end = start;
    // Eight bytes at a time while none of them is below 0x1B, where all four stops are:
    // (w - 0x1B1B...) & ~w & 0x8080... is 0 exactly when every byte of w is 0x1B or more.
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    while (filled - end >= sizeof(std::uint64_t)) {
      std::uint64_t word;
      std::memcpy(&word, bytes + end, sizeof word);
      if (((word - kOnes * (kEndOfText + 1)) & ~word & kHighBits) != 0) break;
      end += sizeof word;
    }
    while (end < filled && kPlainBytes[static_cast<unsigned char>(bytes[end])]) ++end;
    const std::size_t run = end - start;
    if (run == 0) return;
    if (line.size() + run > kMaxLineLength) {
      position_ += kMaxLineLength - line.size() + 1;
      raise_error(kIllegalArgument);
    }
    try {
      line.append(bytes + start, run);
    } catch (const std::bad_alloc&) {
      raise_error(kOutOfStringSpace);
    }
    position_ = end;
  }

  Blocks blocks_;
  std::string_view block_;
  std::size_t position_ = 0;
  bool more_data_ = true;
};

}  // namespace plenta
