// The buffered byte traffic of an open file: reading a byte and pushing it back, and
// writing the waiting bytes as one block.
//
// A disk file's bytes move in blocks of 512: one platform read fills the buffer, one
// platform write empties it. A character device moves one byte at a time.
#pragma once

#include <optional>

#include "conventions/files/file_table.h"

namespace plenta {

// What a failure does to the file besides raising its code.
enum class OnFailure : bool { kKeepOpen, kCloseAndRelease };

// read_byte when the buffer is used up, the end has been met or the byte is a 0x1A:
// the platform read that refills the buffer, and the end.
std::optional<unsigned char> read_byte_in_full(OpenFile& file, OnFailure on_failure);

// The next byte of a file open for reading (or searched by open_append); nullopt at
// the end: the physical end, or a 0x1A of a disk file, which is never delivered and
// after which every read reports the end until rewind. A failed read raises 75 (57 for
// a character device or a hardware fault). Every line read takes a few bytes here one
// at a time, so a byte waiting in the buffer is taken inline.
inline std::optional<unsigned char> read_byte(OpenFile& file, OnFailure on_failure = OnFailure::kKeepOpen) {
  constexpr unsigned char kEndOfText = 0x1A;
  if (file.more_data && file.position < file.filled) {
    const auto byte = static_cast<unsigned char>(file.buffer[static_cast<std::size_t>(file.position)]);
    if (byte != kEndOfText || file.device) {
      ++file.position;
      return byte;
    }
  }
  return read_byte_in_full(file, on_failure);
}

// The byte just read is delivered again by the next read_byte.
inline void push_back_byte(OpenFile& file) { --file.position; }

// Writes the waiting bytes with one platform write, then position = 0. Nothing to
// write: no platform call. A short write (the disk is full) closes the file, frees its
// number and raises 61 (57 for a character device); the bytes that were written stay in
// the file. Any other failure raises 75 (57, 70) and leaves the bytes that were not
// written waiting, the file open unless `on_failure` says otherwise.
void write_buffer(OpenFile& file, OnFailure on_failure = OnFailure::kKeepOpen);

// Closes the handle (its failure is not looked at) and frees the number.
void close_and_release(OpenFile& file);

}  // namespace plenta
