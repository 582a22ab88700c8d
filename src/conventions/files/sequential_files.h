// Sequential text files under numbers 1-255: reading line by line, appending lines,
// 512-byte blocks, the end-of-text mark 0x1A, and the numbered failures of the file layer.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "conventions/files/file_table.h"
#include "conventions/text/text.h"

namespace plenta {

// Opens an existing file for reading under `number`; the first read starts at its first
// byte. Raises 52, 53, 55, 64, 68, 70, 75, 76 as the file layer's table says (57 for a
// hardware fault, 7 without memory). KYBD: and CONS: read the keyboard.
void open_input(const Text& name, int number);

// Opens a file for appending under `number`, creating it empty when missing; writing
// starts after its last byte or at a 0x1A within its last 128 bytes. 55 when a file of
// the same full name is open under any number. SCRN: and CONS: write to the console.
void open_append(const Text& name, int number);

// The next line without its line end; 62 at the end of the file.
Text read_line(int number);

// read_line into `line`, whose storage is used again: a pass that reads every line into
// the same text allocates nothing per line. After a failure `line` holds nothing useful.
void read_line(int number, Text& line);

// True when no further byte can be read (the physical end or an end-of-text mark).
inline bool at_end(int number);

// The next read starts at the file's first byte again.
void rewind(int number);

// The text and CR LF, on their way to the file in blocks of 512 bytes; 61 when the
// disk is full (the file is then closed and its number free).
void write_line(int number, std::string_view text);

// Whole lines, each already ending CR LF, exactly as write_line of each line would
// write them: the same bytes, the same blocks, a failure at the same byte. (The drawing's
// entities, built whole.)
inline void write_lines(int number, std::string_view lines);

// Whole lines made straight in the buffer of a disk file open for appending, when the
// buffer has `room` bytes free: make(at) writes them at `at` (the rest of the room is its
// scratch, never written out) and gives their length, which is at most `room`. They are
// then in the buffer as write_lines of them would have put them, no block going out on
// the way. Else nothing is made and the answer is false: the caller writes them with
// write_lines, which has every check and every way of writing them.
template <typename Make>
inline bool write_lines_in_place(int number, std::size_t room, Make&& make);

// Closes every open file, oldest first, writing what waits in their buffers. A failure
// closes that file too and stops there: files opened after it stay open.
void close_all();

namespace file_lines {

// at_end in every case: the checks with their codes, the buffer refilled when used up.
bool at_end_in_full(int number);

// write_lines in every case: the checks of write_line, the bytes put in as the buffer
// takes them, a device sent at the end of each line.
void write_lines_in_full(int number, std::string_view lines);

// Copies n bytes, n below 17, without a call for the few bytes of a DXF line.
inline void copy_short(char* to, const char* from, std::size_t n) {
  if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n > 0) {
    // 1 to 3 bytes: the first, the middle and the last (some of them the same byte).
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

}  // namespace file_lines

// An entity that fits into the buffer of a disk file open for appending goes in with one
// copy: no block goes out before its last byte, as with its lines one at a time.
inline void write_lines(int number, std::string_view lines) {
  OpenFile* const file = file_table().find(number);
  if (file != nullptr && file->mode == FileMode::kAppend && !file->device &&
      lines.size() <= static_cast<std::size_t>(file->capacity - file->position)) {
    std::memcpy(file->buffer.data() + file->position, lines.data(), lines.size());
    file->position += static_cast<int>(lines.size());
    return;
  }
  file_lines::write_lines_in_full(number, lines);
}

// A byte waiting in the buffer of a disk file open for reading, and not its end-of-text
// mark: more can be read, as the full test would find by reading it and putting it back.
inline bool at_end(int number) {
  constexpr char kEndOfText = 0x1A;
  const OpenFile* const file = file_table().find(number);
  if (file != nullptr && file->mode == FileMode::kInput && file->more_data && file->position < file->filled &&
      (file->buffer[static_cast<std::size_t>(file->position)] != kEndOfText || file->device)) {
    return false;
  }
  return file_lines::at_end_in_full(number);
}

template <typename Make>
inline bool write_lines_in_place(int number, std::size_t room, Make&& make) {
  OpenFile* const file = file_table().find(number);
  if (file == nullptr || file->mode != FileMode::kAppend || file->device ||
      room > static_cast<std::size_t>(file->capacity - file->position)) {
    return false;
  }
  file->position += static_cast<int>(make(file->buffer.data() + file->position));
  return true;
}

}  // namespace plenta
