// The batch command's line source and sink: an input file read in large blocks with the
// file layer's line rules, and the temporary output written through a large buffer.
//
// Neither is bound to the dialogue's 512-byte blocks: the lines and the drawing are the
// same bytes whatever the block size. Both look at the termination signals between
// blocks and throw Cancelled when one has come.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "conventions/files/sequential_files.h"
#include "converter/line_reader.h"
#include "platform/file_system.h"

namespace plenta::batch {

// Thrown when a signal that ends the run has come: the file's work is abandoned.
struct Cancelled {};

// Throws Cancelled when a termination signal has been noted.
void check_cancelled();

// Thrown when the process has no descriptor left for a file (EMFILE, ENFILE): the run
// tries the file again with fewer files converted at once.
struct OutOfHandles {};

// What a failed open of an input (or the template) raises: OutOfHandles when no
// descriptor is left, CommandFailure for a file that is no regular file, else the code
// open_input would (53 not found, 76, 75, ...).
[[noreturn]] void raise_open_failure(platform::Failure failure);

namespace file_lines {

inline constexpr std::size_t kBlockSize = 256 * 1024;

// Each time this many bytes of an output have been written, the disk is set to work on
// them while the conversion goes on (start_writeback), so that the sync before the
// output's rename waits for less: 16 drawings of 25 MB at 8 jobs took 15-20% less time,
// one of 100 MB 2-15% less, in bench_batch's runs against the command without it.
inline constexpr std::uint64_t kWritebackSpan = 8u << 20;

// The input's bytes in blocks of kBlockSize. A read failure raises 75 (57 for a
// hardware fault); restart moves to the first byte (63 when the file cannot be moved,
// a pipe). Every block read is added to `bytes_read`.
class InputBlocks {
 public:
  InputBlocks(platform::Handle handle, std::atomic<std::uint64_t>* bytes_read);
  // A member of an archive read through GDAL's virtual files (a VSILFILE*, /vsizip/),
  // which stays the caller's to close.
  InputBlocks(void* member, std::atomic<std::uint64_t>* bytes_read);
  std::string_view next_block();
  void restart();

 private:
  platform::Handle handle_ = -1;
  void* member_ = nullptr;
  std::atomic<std::uint64_t>* bytes_read_;
  std::unique_ptr<char[]> buffer_;
};

}  // namespace file_lines

// An input file: at_end, read_line, rewind as the file layer gives them.
using InputLines = LineReader<file_lines::InputBlocks>;

// CommandFailure ("not a map boundary file") unless the first line of `lines` is a header
// record with a primary square in columns 3-6 ("H 49344935 ...", "h 5036"), as a map
// boundary file begins: a zip, a drawing or a text given by mistake would otherwise
// be read as records and give an empty output. An empty file passes: its reading fails
// with the system's code (62). The lines are rewound.
void check_map_boundary_file(InputLines& lines);

// The output: lines (and raw bytes) into a buffer written out as it fills; a full disk
// raises 61, another write failure 75 (57, 70). `handle` stays the caller's to close.
class OutputLines {
 public:
  explicit OutputLines(platform::Handle handle);

  void write_line(std::string_view text) {
    constexpr std::size_t kLineEnd = 2;
    constexpr std::size_t kShortLine = 16;
    if (text.size() + kLineEnd <= file_lines::kBlockSize - filled_) {
      char* const at = buffer_.get() + filled_;
      // Eight lines of a few bytes per vertex: those go in without a call.
      if (text.size() <= kShortLine) {
        plenta::file_lines::copy_short(at, text.data(), text.size());
      } else {
        std::memcpy(at, text.data(), text.size());
      }
      at[text.size()] = '\r';
      at[text.size() + 1] = '\n';
      filled_ += text.size() + kLineEnd;
      written_ += text.size() + kLineEnd;
      return;
    }
    write_bytes(text);
    write_bytes("\r\n");
  }

  // Whole lines, each already ending CR LF: the bytes write_line of each would give.
  // (The drawing's entities, built whole.)
  void write_lines(std::string_view lines) {
    if (lines.size() <= file_lines::kBlockSize - filled_) {
      std::memcpy(buffer_.get() + filled_, lines.data(), lines.size());
      filled_ += lines.size();
      written_ += lines.size();
      return;
    }
    write_bytes(lines);
  }

  // Whole lines made straight in the buffer when it has `room` bytes free: make(at)
  // writes them at `at` (the rest of the room is its scratch) and gives their length, at
  // most `room`. Else nothing is made and the answer is false (the caller uses
  // write_lines).
  template <typename Make>
  bool write_lines_in_place(std::size_t room, Make&& make) {
    if (room > file_lines::kBlockSize - filled_) return false;
    const std::size_t made = make(buffer_.get() + filled_);
    filled_ += made;
    written_ += made;
    return true;
  }

  // The bytes as they stand, no line end added.
  void write_bytes(std::string_view bytes);

  // Everything buffered to the file; the disk set to work on each kWritebackSpan written.
  void flush();

  // Bytes given so far (lines with their line ends, and raw bytes).
  std::uint64_t bytes_written() const { return written_; }

 private:
  platform::Handle handle_;
  std::unique_ptr<char[]> buffer_;
  std::size_t filled_ = 0;
  std::uint64_t flushed_ = 0;         // bytes written to the file
  std::uint64_t writeback_start_ = 0;  // the first of them whose writeback is not started
  std::uint64_t written_ = 0;
};

}  // namespace plenta::batch
