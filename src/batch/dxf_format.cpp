#include "batch/dxf_format.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "conventions/errors/raised_error.h"
#include "conventions/files/file_failures.h"
#include "converter/converter.h"
#include "converter/template_tail.h"
#include "host/host_files.h"
#include "host/host_process.h"
#include "host/output_placement.h"

// The installed data's folder relative to the installed programs' folder, as the build's
// install rules lay them out.
#ifndef PLENTA_DATA_FROM_PROGRAMS
#define PLENTA_DATA_FROM_PROGRAMS "../share/plenta"
#endif

namespace plenta::batch {
namespace {

namespace host_files = platform::host_files;

const std::string kTemplateName = "DXFHEAD.TXT";

// The template goes to each drawing in pieces of this size.
constexpr std::size_t kCopyPiece = 64 * 1024;

[[noreturn]] void raise_read_failure(platform::Failure failure) {
  if (const int code = fault_code(failure)) raise_error(code);
  raise_error(transfer_code(failure, false));
}

// All `size` bytes from `offset` on; 62 when the file ends before them.
void read_exactly(platform::Handle handle, char* buffer, std::size_t size, std::uint64_t offset) {
  while (size > 0) {
    const platform::Outcome got = host_files::read_at(handle, buffer, size, offset);
    if (!got.ok()) raise_read_failure(got.failure);
    if (got.value == 0) raise_error(kInputPastEnd);
    const auto n = static_cast<std::size_t>(got.value);
    buffer += n;
    size -= n;
    offset += n;
  }
}

using platform::Failure;

// The code of a failed step that the file layer would give its like: a hardware fault
// or a write-protected medium their own, a full disk 61, a missing directory 76.
[[noreturn]] void raise_for(Failure failure) { raise_error(output_code(failure)); }

// The drawing written into a staging directory beside its final name and put in place
// whole (host/output_placement.h): removed on every way out unless committed.
class StagedDrawing {
 public:
  explicit StagedDrawing(const std::string& path) : placement_(made(path)) {
    const platform::Outcome created = placement_.create_file(std::filesystem::path(path).filename().string());
    if (!created.ok()) raise_for_creation(created.failure);
    handle_ = static_cast<platform::Handle>(created.value);
  }
  ~StagedDrawing() {
    if (handle_ >= 0) host_files::close(handle_);
  }
  StagedDrawing(const StagedDrawing&) = delete;
  StagedDrawing& operator=(const StagedDrawing&) = delete;

  platform::Handle handle() const { return handle_; }

  // The complete file on the disk under its final name, replacing what was there (and
  // keeping that file's owner, group and permissions where they can be kept).
  void commit() {
    if (const Failure synced = host_files::sync(handle_); synced != Failure::kNone) raise_for(synced);
    const Failure closed = host_files::close(handle_);
    handle_ = -1;
    if (closed != Failure::kNone) raise_for(closed);
    try {
      placement_.commit(check_cancelled);
    } catch (const platform::PlacementFailure& failure) {
      raise_for(failure.failure);
    }
  }

 private:
  // What a failure to make the drawing's first name raises: no descriptor left, a fault,
  // a missing directory 76, else what creating a file would.
  [[noreturn]] static void raise_for_creation(Failure failure) {
    if (failure == Failure::kNoFreeHandle) throw OutOfHandles{};
    if (const int code = fault_code(failure)) raise_error(code);
    if (failure == Failure::kPathNotFound) raise_error(kPathNotFound);
    raise_error(create_code(failure));
  }
  static platform::OutputPlacement made(const std::string& path) {
    try {
      return platform::OutputPlacement(path, {}, {});
    } catch (const platform::PlacementFailure& failure) {
      raise_for_creation(failure.failure);
    }
  }

  platform::OutputPlacement placement_;
  platform::Handle handle_ = -1;
};

}  // namespace

std::string header_template_path(const std::optional<std::string>& given) {
  if (given) return *given;
  if (const std::optional<std::string> here = host_files::find_ignoring_case(".", kTemplateName)) return *here;
  // Without the program's own path, the name that was looked for here: 53 names it.
  return platform::host_process::installed_data_file(PLENTA_DATA_FROM_PROGRAMS, kTemplateName)
      .value_or(kTemplateName);
}

HeaderTemplate::~HeaderTemplate() {
  if (handle_ >= 0) host_files::close(handle_);
}

HeaderTemplate::HeaderTemplate(HeaderTemplate&& other) noexcept
    : handle_(other.handle_), size_(other.size_), write_position_(other.write_position_) {
  other.handle_ = -1;
}

void HeaderTemplate::copy(std::uint64_t from, std::uint64_t to, OutputLines& output) const {
  if (from >= to) return;
  std::unique_ptr<char[]> piece(new char[kCopyPiece]);
  while (from < to) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kCopyPiece, to - from));
    read_exactly(handle_, piece.get(), n, from);
    output.write_bytes(std::string_view(piece.get(), n));
    from += n;
  }
}

HeaderTemplate HeaderTemplate::open(const std::string& path) {
  const platform::Outcome opened = host_files::open_for_reading(path);
  if (!opened.ok()) raise_open_failure(opened.failure);
  const auto handle = static_cast<platform::Handle>(opened.value);
  HeaderTemplate header(handle);  // closes the handle on every way out
  const platform::Outcome size = host_files::size_of(handle);
  if (!size.ok()) raise_read_failure(size.failure);
  // An empty template would give entities without a header, announced as a drawing: the
  // dialogue refuses it as it refuses a missing one, and so does the batch command, as a
  // template whose reading ends before it begins.
  if (size.value == 0) raise_error(kInputPastEnd);
  const auto total = static_cast<std::uint64_t>(size.value);
  const std::uint64_t tail_start = total > kEndOfTextSearch ? total - kEndOfTextSearch : 0;
  std::string tail(static_cast<std::size_t>(total - tail_start), '\0');
  read_exactly(handle, tail.data(), tail.size(), tail_start);
  header.size_ = total;
  header.write_position_ = tail_start + append_position(tail);
  return header;
}

DxfFormat::DxfFormat(HeaderTemplate header) : header_(std::move(header)) {}

std::string DxfFormat::output_extension(bool lower_case) const { return lower_case ? ".dxf" : ".DXF"; }

void DxfFormat::convert_to_file(InputLines& input, const std::string&, const std::string& output_path) const {
  StagedDrawing staged(output_path);
  OutputLines drawing(staged.handle());
  convert(input, drawing);
  drawing.flush();
  staged.commit();
}

void DxfFormat::convert(InputLines& input, OutputLines& output) const {
  header_.copy(0, header_.write_position(), output);
  const std::uint64_t entities_start = output.bytes_written();

  Converter converter;  // a fresh one: the drawing of the dialogue's first job
  QuietObserver observer;
  converter.convert_whole(input, output, observer);

  // What the entities did not reach of the template stays after them.
  const std::uint64_t reached = header_.write_position() + (output.bytes_written() - entities_start);
  header_.copy(reached, header_.size(), output);
}

}  // namespace plenta::batch
