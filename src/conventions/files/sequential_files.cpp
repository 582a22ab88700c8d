#include "conventions/files/sequential_files.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>

#include "conventions/errors/raised_error.h"
#include "conventions/files/block_io.h"
#include "conventions/files/file_failures.h"
#include "conventions/files/file_table.h"
#include "conventions/files/full_name.h"
#include "conventions/files/system_devices.h"
#include "platform/file_system.h"

namespace plenta {
namespace {

using platform::Failure;

constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kLf = 0x0A;
constexpr unsigned char kNul = 0x00;
constexpr unsigned char kEndOfText = 0x1A;

// The end-of-text search of open_append looks at no more than the file's last bytes.
constexpr std::int64_t kEndOfTextSearch = 128;

// A line of 32,767 bytes or more is refused.
constexpr std::size_t kMaxLineLength = 32766;

// The full name of a name to open, with the number checks that follow it.
FullName name_to_open(const Text& name, int number) {
  FullName full = full_name(name, NameUse::kOpen);
  if (full.is_pattern) raise_error(kBadFileName);
  if (number < 1 || number > kMaxFileNumber) raise_error(kBadFileNumber);
  if (file_table().find(number) != nullptr) raise_error(kFileAlreadyOpen);
  return full;
}

// The record of an open number; 52 when the number is out of range or free.
OpenFile& open_file(int number) {
  OpenFile* file = file_table().find(number);
  if (file == nullptr) raise_error(kBadFileNumber);
  return *file;
}

// A new record, all zero but for its number, mode, full name, capacity 512 and the
// more-data flag. No memory for it: `handle` (when there is one) is closed again, 7.
std::unique_ptr<OpenFile> new_record(int number, FileMode mode, const Text& full, platform::Handle handle) {
  std::unique_ptr<OpenFile> record;
  try {
    record = std::make_unique<OpenFile>();
    record->full_name = full;
  } catch (const std::bad_alloc&) {
    if (handle >= 0) platform::file_system().close(handle);
    raise_error(kOutOfMemory);
  }
  record->number = number;
  record->mode = mode;
  record->handle = handle;
  record->capacity = kDiskCapacity;
  record->more_data = true;
  return record;
}

// Enters the record of a freshly opened handle; a character device gets capacity 1.
// (A Linux character device is raw already: its bytes arrive untranslated.)
OpenFile& enter_record(int number, FileMode mode, platform::Handle handle, const Text& full) {
  std::unique_ptr<OpenFile> record = new_record(number, mode, full, handle);
  if (platform::file_system().is_character_device(handle)) {
    record->device = true;
    record->capacity = kDeviceCapacity;
  }
  return file_table().add(std::move(record));
}

// Opens one of the system's devices (SCRN:, KYBD:, CONS:) under `number`: 68 for a
// device the system has not (COM1:, LPT1:, ...), 54 for the direction it cannot go.
void open_system_device(const FullName& full, int number, FileMode mode) {
  if (full.device == DeviceName::kOther) raise_error(kDeviceUnavailable);
  if (!(mode == FileMode::kInput ? device_reads(full.device) : device_writes(full.device))) raise_error(kBadFileMode);
  std::unique_ptr<OpenFile> record = new_record(number, mode, full.text, -1);
  record->device = true;
  record->system_device = full.device;
  record->capacity = kDeviceCapacity;
  file_table().add(std::move(record));
}

platform::Handle open_for_append(const Text& full, bool may_create);

// Access denied to reading and writing: a file that can be written but not read cannot
// be appended to (75) either.
platform::Handle append_denied(const Text& full, bool may_create) {
  platform::FileSystem& files = platform::file_system();
  const platform::Outcome write_only = files.open(full, platform::Access::kWrite);
  if (write_only.ok()) {
    files.close(static_cast<platform::Handle>(write_only.value));
    raise_error(kPathAccessError);
  }
  if (const int code = fault_code(write_only.failure)) raise_error(code);
  switch (write_only.failure) {
    case Failure::kPathNotFound: raise_error(kPathNotFound);
    case Failure::kFileNotFound:
      if (may_create) return open_for_append(full, may_create);
      raise_error(kFileNotFound);
    default: raise_error(kPathAccessError);
  }
}

// Creates the missing file empty, closes it and opens it again for reading and writing.
platform::Handle create_for_append(const Text& full) {
  platform::FileSystem& files = platform::file_system();
  const platform::Outcome created = files.create(full);
  if (!created.ok()) raise_error(create_code(created.failure));
  files.close(static_cast<platform::Handle>(created.value));
  const platform::Outcome again = files.open(full, platform::Access::kReadWrite);
  if (again.ok()) return static_cast<platform::Handle>(again.value);
  if (const int code = fault_code(again.failure)) raise_error(code);
  switch (again.failure) {
    case Failure::kFileNotFound: raise_error(kFileNotFound);
    case Failure::kAccessDenied: return append_denied(full, false);
    default: raise_error(kPathAccessError);
  }
}

// Opens the file for reading and writing, creating it when it is missing (once: a file
// that vanishes again is not found, 53).
platform::Handle open_for_append(const Text& full, bool may_create) {
  const platform::Outcome opened = platform::file_system().open(full, platform::Access::kReadWrite);
  if (opened.ok()) return static_cast<platform::Handle>(opened.value);
  if (const int code = fault_code(opened.failure)) raise_error(code);
  switch (opened.failure) {
    case Failure::kPathNotFound: raise_error(kPathNotFound);
    case Failure::kFileNotFound:
      if (!may_create) raise_error(kFileNotFound);
      return create_for_append(full);
    case Failure::kAccessDenied: return append_denied(full, may_create);
    default: raise_error(kPathAccessError);
  }
}

// The write position of a disk file opened for appending: after its last byte, or at
// the first 0x1A among its last 128 bytes. A failure here closes the file and frees its
// number: it must not stay open for writing at a place nobody chose.
void find_write_position(OpenFile& file) {
  platform::FileSystem& files = platform::file_system();
  const platform::Outcome end = files.seek(file.handle, 0, platform::Origin::kEnd);
  if (!end.ok()) {
    close_and_release(file);
    raise_error(kBadRecordNumber);
  }
  std::int64_t write_position = 0;
  if (end.value > 0) {
    const std::int64_t from = std::max<std::int64_t>(0, end.value - kEndOfTextSearch);
    if (!files.seek(file.handle, from, platform::Origin::kStart).ok()) {
      close_and_release(file);
      raise_error(kBadRecordNumber);
    }
    std::int64_t searched = 0;
    while (read_byte(file, OnFailure::kCloseAndRelease)) ++searched;
    write_position = from + searched;
  }
  if (!files.seek(file.handle, write_position, platform::Origin::kStart).ok()) {
    close_and_release(file);
    raise_error(kBadRecordNumber);
  }
  file.position = 0;
}

// Puts `bytes` into the buffer, writing it out whenever it is full as a byte arrives.
void put_bytes(OpenFile& file, const char* bytes, std::size_t size) {
  while (size > 0) {
    if (file.position == file.capacity) write_buffer(file);
    const std::size_t room = static_cast<std::size_t>(file.capacity - file.position);
    const std::size_t n = std::min(room, size);
    std::memcpy(file.buffer.data() + file.position, bytes, n);
    file.position += static_cast<int>(n);
    bytes += n;
    size -= n;
  }
}

// Appends a byte to the line being read: 5 when the line reaches 32,767 bytes, 14 when
// no storage is left for it.
void append_to_line(Text& line, unsigned char byte) {
  if (line.size() >= kMaxLineLength) raise_error(kIllegalArgument);
  try {
    line += static_cast<char>(byte);
  } catch (const std::bad_alloc&) {
    raise_error(kOutOfStringSpace);
  }
}

// The bytes that read_line takes as they come: all but CR, LF, NUL and 0x1A (which
// from a disk file is the end-of-text mark; a device's buffer holds one byte, so no run
// is ever taken from it).
constexpr std::array<bool, 256> kPlainBytes = [] {
  std::array<bool, 256> plain{};
  plain.fill(true);
  plain[kCr] = plain[kLf] = plain[kNul] = plain[kEndOfText] = false;
  return plain;
}();

// An ordinary byte just read, and the ordinary bytes that follow it in the buffer, join
// the line at once, as if read one by one: the byte is the first of the run. The buffer
// is never refilled here; the byte that stops the run (or the end of the buffer) is left
// to read_byte. A run that would make the line 32,767 bytes long stops with 5, the byte
// that does it consumed; with no storage for the run, 14 with the first byte consumed.
void append_plain_run(OpenFile& file, Text& line) {
  const char* const buffer = file.buffer.data();
  const auto start = static_cast<std::size_t>(file.position) - 1;
  const auto filled = static_cast<std::size_t>(file.filled);
  std::size_t end = start + 1;
  // Eight bytes at a time while none of them is below 0x1B, where all four stops are:
  // (w - 0x1B1B...) & ~w & 0x8080... is 0 exactly when every byte of w is 0x1B or more,
  // and its lowest bit set marks the first byte below 0x1B (no borrow reaches it), where
  // the byte-by-byte look goes on.
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  while (filled - end >= sizeof(std::uint64_t)) {
    std::uint64_t word;
    std::memcpy(&word, buffer + end, sizeof word);
    const std::uint64_t below = (word - kOnes * (kEndOfText + 1)) & ~word & kHighBits;
    if (below != 0) {
      end += static_cast<std::size_t>(std::countr_zero(below)) / 8;
      break;
    }
    end += sizeof word;
  }
  while (end < filled && kPlainBytes[static_cast<unsigned char>(buffer[end])]) ++end;
  const std::size_t run = end - start;
  if (line.size() + run > kMaxLineLength) {
    file.position = static_cast<int>(start + (kMaxLineLength - line.size()) + 1);
    raise_error(kIllegalArgument);
  }
  try {
    line.append(buffer + start, run);
  } catch (const std::bad_alloc&) {
    raise_error(kOutOfStringSpace);
  }
  file.position = static_cast<int>(end);
}

}  // namespace

void open_input(const Text& name, int number) {
  const FullName full = name_to_open(name, number);
  if (full.device != DeviceName::kNone) {
    open_system_device(full, number, FileMode::kInput);
    return;
  }
  const platform::Outcome opened = platform::file_system().open(full.text, platform::Access::kRead);
  if (!opened.ok()) raise_error(open_input_code(opened.failure));
  enter_record(number, FileMode::kInput, static_cast<platform::Handle>(opened.value), full.text);
}

void open_append(const Text& name, int number) {
  const FullName full = name_to_open(name, number);
  if (file_table().has_full_name(full.text)) raise_error(kFileAlreadyOpen);
  if (full.device != DeviceName::kNone) {
    open_system_device(full, number, FileMode::kAppend);
    return;
  }
  const platform::Handle handle = open_for_append(full.text, true);
  OpenFile& file = enter_record(number, FileMode::kAppend, handle, full.text);
  // A character device is written like a plain output: nothing to search, nowhere to go.
  if (!file.device) find_write_position(file);
}

void read_line(int number, Text& line) {
  OpenFile& file = open_file(number);
  if (file.mode == FileMode::kAppend) raise_error(kInputPastEnd);
  std::optional<unsigned char> byte = read_byte(file);
  if (!byte) raise_error(kInputPastEnd);
  line.clear();
  while (byte) {
    const unsigned char b = *byte;
    if (b == kCr) {
      // CR ends the line; an LF right after it belongs to the line end.
      const std::optional<unsigned char> next = read_byte(file);
      if (next && *next != kLf) push_back_byte(file);
      return;
    }
    if (b == kLf) {
      // A run of LFs is data, and so is a CR right after it: LF CR is no line end.
      append_to_line(line, b);
      byte = read_byte(file);
      while (byte && *byte == kLf) {
        append_to_line(line, *byte);
        byte = read_byte(file);
      }
      if (!byte) return;
      if (*byte != kCr) continue;  // handled from the start, without reading again
      append_to_line(line, *byte);
    } else if (kPlainBytes[b]) {
      append_plain_run(file, line);
    } else if (b != kNul) {
      append_to_line(line, b);  // a device's 0x1A, which is data
    }
    byte = read_byte(file);
  }
}

Text read_line(int number) {
  Text line;
  read_line(number, line);
  return line;
}

bool file_lines::at_end_in_full(int number) {
  OpenFile& file = open_file(number);
  if (file.mode == FileMode::kAppend) raise_error(kBadFileMode);
  if (!file.more_data) return true;
  if (!read_byte(file)) return true;
  push_back_byte(file);
  return false;
}

void rewind(int number) {
  OpenFile& file = open_file(number);
  if (file.device) return;
  if (file.mode == FileMode::kAppend) write_buffer(file);
  if (file.mode == FileMode::kInput) file.filled = 0;
  if (!platform::file_system().seek(file.handle, 0, platform::Origin::kStart).ok()) raise_error(kBadRecordNumber);
  file.position = 0;
  file.more_data = true;
}

// The number and mode checks with their codes, then the line put straight into the buffer
// when it fits, else byte by byte with the blocks that go out as the buffer fills; a
// device is sent at the end of each line.
void write_line(int number, std::string_view text) {
  OpenFile& file = open_file(number);
  if (file.mode == FileMode::kInput) raise_error(kBadFileMode);
  static constexpr char kLineEnd[] = {static_cast<char>(kCr), static_cast<char>(kLf)};
  const auto room = static_cast<std::size_t>(file.capacity - file.position);
  if (text.size() + sizeof kLineEnd <= room) {
    // The whole line fits without the buffer filling up before its last byte: no
    // block goes out on the way, so it can be put in at once.
    char* const at = file.buffer.data() + file.position;
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    std::memcpy(at + text.size(), kLineEnd, sizeof kLineEnd);
    file.position += static_cast<int>(text.size() + sizeof kLineEnd);
  } else {
    put_bytes(file, text.data(), text.size());
    put_bytes(file, kLineEnd, sizeof kLineEnd);
  }
  if (file.device) write_buffer(file);
}

void file_lines::write_lines_in_full(int number, std::string_view lines) {
  OpenFile& file = open_file(number);
  if (file.mode == FileMode::kInput) raise_error(54);
  if (!file.device) {
    // A block goes out when the buffer is full and a further byte comes, wherever the
    // lines end: one run of bytes gives the blocks the lines one by one would.
    put_bytes(file, lines.data(), lines.size());
    return;
  }
  // A device is sent each line as it ends.
  while (!lines.empty()) {
    const std::size_t end = lines.find("\r\n");
    const std::size_t length = end == std::string_view::npos ? lines.size() : end + 2;
    put_bytes(file, lines.data(), length);
    write_buffer(file);
    lines.remove_prefix(length);
  }
}

void close_all() {
  FileTable& table = file_table();
  while (!table.opening_order().empty()) {
    OpenFile& file = *table.find(table.opening_order().front());
    if (file.mode == FileMode::kAppend && !file.device) {
      write_buffer(file, OnFailure::kCloseAndRelease);
      if (!platform::file_system().seek(file.handle, 0, platform::Origin::kEnd).ok()) {
        close_and_release(file);
        raise_error(kBadRecordNumber);
      }
    }
    const Failure closed = file.system_device == DeviceName::kNone ? platform::file_system().close(file.handle)
                                                                   : Failure::kNone;
    table.release(file.number);
    if (closed != Failure::kNone) raise_error(transfer_code(closed, false));
  }
}

}  // namespace plenta
