// The file table: at most one open file record for each number 1-255, kept in the
// order of opening so that the files can be closed oldest first.
#pragma once

#include <array>
#include <cstdint>
#include <cstddef>
#include <memory>
#include <span>

#include "conventions/files/full_name.h"
#include "conventions/text/text.h"
#include "platform/file_system.h"

namespace plenta {

enum class FileMode : std::uint8_t { kInput, kAppend };

inline constexpr int kMaxFileNumber = 255;
inline constexpr int kDiskCapacity = 512;
inline constexpr int kDeviceCapacity = 1;

// One open file. A new record is all zero before its fields are set, so filled and
// position start at 0.
struct OpenFile {
  int number = 0;
  FileMode mode = FileMode::kInput;
  platform::Handle handle = -1;
  // Set at open and by rewind; cleared when a read meets the physical end or a 0x1A.
  bool more_data = false;
  // A character device: capacity 1, 0x1A is data, each write_line is sent at once.
  bool device = false;
  // One of the system's own devices (SCRN:, KYBD:, CONS:), reached without a handle.
  DeviceName system_device = DeviceName::kNone;
  int capacity = 0;
  // Reading: how many bytes of the buffer came from the file.
  int filled = 0;
  // Reading: index of the next byte to deliver; appending: bytes waiting in the buffer.
  int position = 0;
  std::array<char, kDiskCapacity> buffer{};
  // For the duplicate test of open_append: A:\WORK\4934.DXF.
  Text full_name;
};

class FileTable {
 public:
  // Nothing to do at start-up: the one table is in place before the program runs.
  constexpr FileTable() = default;

  // The record of `number`; nullptr when the number is out of range or free.
  OpenFile* find(int number) {
    if (number < 1 || number > kMaxFileNumber) return nullptr;
    return records_[static_cast<std::size_t>(number)].get();
  }

  // Enters a record under its number, which must be free.
  OpenFile& add(std::unique_ptr<OpenFile> record);

  // Drops the record; the number is free. The handle must be closed already.
  void release(int number);

  // True when an open file of any number and either mode has this full name.
  bool has_full_name(const Text& full_name) const;

  // The open numbers, oldest first.
  std::span<const int> opening_order() const { return {order_.data(), open_count_}; }

 private:
  std::array<std::unique_ptr<OpenFile>, kMaxFileNumber + 1> records_;
  // Room for every number at once, so that entering a record never allocates.
  std::array<int, kMaxFileNumber> order_{};
  std::size_t open_count_ = 0;
};

namespace file_table_detail {
// Constant-initialised: every line read or written looks its file up here, with no
// guard of a first use to pass on the way.
extern constinit FileTable the_table;
}  // namespace file_table_detail

// The one file table of the program.
inline FileTable& file_table() { return file_table_detail::the_table; }

}  // namespace plenta
