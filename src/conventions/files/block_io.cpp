/*
 * Moves bytes between an open file's buffer and either the file system or a system device. While
 * reading, position is the next byte to deliver and filled is the end of what was loaded; while
 * writing, position counts the bytes waiting. A failure leaves through raise_error, after the
 * file's record has been released where the case or the caller asks for it.
 */
#include "conventions/files/block_io.h"

#include <cstring>

#include "conventions/errors/raised_error.h"
#include "conventions/files/file_failures.h"
#include "conventions/files/system_devices.h"
#include "platform/file_system.h"

namespace plenta {
namespace {

constexpr unsigned char kEndOfText = 0x1A;

// The code arrives already worked out from the file's fields, because nothing may read `file` once
// it has been released.
[[noreturn]] void fail(OpenFile& file, int code, OnFailure on_failure) {
  if (on_failure == OnFailure::kCloseAndRelease) close_and_release(file);
  raise_error(code);
}

}  // namespace

// Bytes still waiting in the buffer are not written here; a caller that wants them kept runs
// write_buffer first.
void close_and_release(OpenFile& file) {
  if (file.system_device == DeviceName::kNone) platform::file_system().close(file.handle);
  file_table().release(file.number);
}

std::optional<unsigned char> read_byte_in_full(OpenFile& file, OnFailure on_failure) {
  // The end is sticky: once more_data is false, no further platform read is tried.
  if (!file.more_data) return std::nullopt;
  if (file.position == file.filled && file.system_device != DeviceName::kNone) {
    const int got = read_system_device(file.buffer.data(), file.capacity);
    if (got == 0) {
      file.more_data = false;
      return std::nullopt;
    }
    file.filled = got;
    file.position = 0;
  } else if (file.position == file.filled) {
    const platform::Outcome got =
        platform::file_system().read(file.handle, file.buffer.data(), static_cast<std::size_t>(file.capacity));
    // position still equals filled after a failure, so a file kept open tries the platform read
    // again next time.
    if (!got.ok()) fail(file, transfer_code(got.failure, file.device), on_failure);
    if (got.value == 0) {
      file.more_data = false;
      return std::nullopt;
    }
    file.filled = static_cast<int>(got.value);
    file.position = 0;
  }
  const auto byte = static_cast<unsigned char>(file.buffer[static_cast<std::size_t>(file.position)]);
  ++file.position;
  if (byte == kEndOfText && !file.device) {
    // Stepping back leaves position on the mark: with "AB" and 0x1A loaded, it stays at 2.
    --file.position;
    file.more_data = false;
    return std::nullopt;
  }
  return byte;
}

void write_buffer(OpenFile& file, OnFailure on_failure) {
  if (file.position == 0) return;  // nothing waits: a write of no bytes would cut the file
  if (file.system_device != DeviceName::kNone) {
    write_system_device(std::string_view(file.buffer.data(), static_cast<std::size_t>(file.position)));
    file.position = 0;
    return;
  }
  const auto asked = static_cast<std::size_t>(file.position);
  const platform::Outcome wrote = platform::file_system().write(file.handle, file.buffer.data(), asked);
  const auto written = static_cast<std::size_t>(wrote.value);
  // 512 bytes asked and 200 written without a failure counts as a full disk.
  const bool short_write = wrote.failure == platform::Failure::kNone && written < asked;
  if (short_write || wrote.failure == platform::Failure::kDiskFull) {
    // Taken before the release, since it needs file.device.
    const int code = file.device ? kDeviceIoError : kDiskFull;
    close_and_release(file);
    raise_error(code);
  }
  if (wrote.failure == platform::Failure::kNone) {
    file.position = 0;
    return;
  }
  // What did get written leaves the buffer, so that a later write neither loses nor
  // repeats a byte.
  std::memmove(file.buffer.data(), file.buffer.data() + written, asked - written);
  // With 512 asked and 200 written before the failure, 312 bytes move to the front and position
  // becomes 312.
  file.position = static_cast<int>(asked - written);
  fail(file, transfer_code(wrote.failure, file.device), on_failure);
}

}  // namespace plenta
