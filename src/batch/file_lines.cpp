/*
 * Moves a conversion's bytes in blocks: input comes from a disk handle or an archive member,
 * output gathers in a buffer until a block is full. Both directions look for a termination signal
 * at each block, so a cancelled run stops there. The last partial block needs a closing flush, as
 * DxfFormat::convert_to_file does before its commit.
 */
#include "batch/file_lines.h"

#include <cpl_error.h>
#include <cpl_vsi.h>

#include <algorithm>

#include "batch/failure_report.h"
#include "conventions/errors/raised_error.h"
#include "conventions/files/file_failures.h"
#include "host/host_files.h"
#include "mapdata/record_fields.h"
#include "host/termination_signals.h"

namespace plenta::batch {
namespace {

// A failed read or write: a hardware fault or a write-protected medium raise their own
// code, a full disk 61, everything else 75.
[[noreturn]] void raise_transfer_failure(platform::Failure failure) {
  if (failure == platform::Failure::kDiskFull) raise_error(kDiskFull);
  if (const int code = fault_code(failure)) raise_error(code);
  raise_error(transfer_code(failure, false));
}

}  // namespace

void check_cancelled() {
  if (platform::termination_signal() != 0) throw Cancelled{};
}

// Running out of descriptors gets its own exception, so that the run can try the file again later
// instead of failing it.
void raise_open_failure(platform::Failure failure) {
  if (failure == platform::Failure::kNoFreeHandle) throw OutOfHandles{};
  if (failure == platform::Failure::kNotADiskFile) throw CommandFailure(not_a_regular_file_text());
  if (const int code = fault_code(failure)) raise_error(code);
  raise_error(open_input_code(failure));
}

void check_map_boundary_file(InputLines& lines) {
  if (lines.at_end()) return;
  Text first;
  lines.read_line(first);
  // The conversion has to read the header line again.
  lines.rewind();
  bool square = first.size() >= 6;
  // "H 4934" passes with digits at 2 to 5; "H 49A4" stops at 4, and "H 493" is too short to be
  // indexed.
  for (std::size_t i = 2; square && i < 6; ++i) square = first[i] >= '0' && first[i] <= '9';
  if (record_kind(first) != RecordKind::kHeader || !square) throw CommandFailure(not_a_map_boundary_file_text());
}

namespace file_lines {

InputBlocks::InputBlocks(platform::Handle handle, std::atomic<std::uint64_t>* bytes_read)
    : handle_(handle), bytes_read_(bytes_read), buffer_(new char[kBlockSize]) {}

InputBlocks::InputBlocks(void* member, std::atomic<std::uint64_t>* bytes_read)
    : member_(member), bytes_read_(bytes_read), buffer_(new char[kBlockSize]) {}

// The view points into the one buffer, so the next call overwrites it.
std::string_view InputBlocks::next_block() {
  check_cancelled();
  if (member_ != nullptr) {
    auto* file = static_cast<VSILFILE*>(member_);
    // A member that cannot be inflated (a damaged archive) is a failed read: GDAL says so
    // as an error of this thread's, kept quiet here.
    CPLPushErrorHandler(CPLQuietErrorHandler);
    // Without this, an older error of the thread would make a good read look failed.
    CPLErrorReset();
    const std::size_t got = VSIFReadL(buffer_.get(), 1, kBlockSize, file);
    const bool failed = CPLGetLastErrorType() >= CE_Failure;
    // Popped before the raise, which would otherwise leave the quiet handler on this thread.
    CPLPopErrorHandler();
    if (failed) raise_error(kPathAccessError);
    if (bytes_read_ != nullptr) bytes_read_->fetch_add(got, std::memory_order_relaxed);
    return {buffer_.get(), got};
  }
  const platform::Outcome got = platform::host_files::read(handle_, buffer_.get(), kBlockSize);
  if (!got.ok()) raise_transfer_failure(got.failure);
  if (bytes_read_ != nullptr) bytes_read_->fetch_add(static_cast<std::uint64_t>(got.value), std::memory_order_relaxed);
  return {buffer_.get(), static_cast<std::size_t>(got.value)};
}

void InputBlocks::restart() {
  if (member_ != nullptr) {
    if (VSIFSeekL(static_cast<VSILFILE*>(member_), 0, SEEK_SET) != 0) raise_error(kBadRecordNumber);
    return;
  }
  if (platform::host_files::seek_to_start(handle_) != platform::Failure::kNone) raise_error(kBadRecordNumber);
}

}  // namespace file_lines

OutputLines::OutputLines(platform::Handle handle) : handle_(handle), buffer_(new char[file_lines::kBlockSize]) {}

void OutputLines::write_bytes(std::string_view bytes) {
  // Counted when accepted, so the total includes bytes still in the buffer.
  written_ += bytes.size();
  while (!bytes.empty()) {
    // A full block waits until more bytes come. With 10 bytes free and 25 to write, 10 fill it,
    // the next turn flushes, and 15 start the new one.
    if (filled_ == file_lines::kBlockSize) flush();
    const std::size_t n = std::min(bytes.size(), file_lines::kBlockSize - filled_);
    std::memcpy(buffer_.get() + filled_, bytes.data(), n);
    filled_ += n;
    bytes.remove_prefix(n);
  }
}

void OutputLines::flush() {
  check_cancelled();
  if (filled_ == 0) return;
  const platform::Outcome wrote = platform::host_files::write(handle_, buffer_.get(), filled_);
  if (!wrote.ok()) raise_transfer_failure(wrote.failure);
  flushed_ += filled_;
  filled_ = 0;
  // Writeback starts a span at a time, each beginning where the last ended, so less is left for
  // the sync at commit.
  if (flushed_ - writeback_start_ >= file_lines::kWritebackSpan) {
    platform::host_files::start_writeback(handle_, writeback_start_, flushed_ - writeback_start_);
    writeback_start_ = flushed_;
  }
}

}  // namespace plenta::batch
