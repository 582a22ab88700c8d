#include "batch/dxf_format.h"

#include <cstdint>
#include <vector>

#include "conventions/errors/raised_error.h"
#include "conventions/files/file_failures.h"
#include "converter/converter.h"
#include "platform/host_files.h"
#include "platform/host_process.h"

// The installed data's folder relative to the installed programs' folder, as the build's
// install rules lay them out.
#ifndef PLENTA_DATA_FROM_PROGRAMS
#define PLENTA_DATA_FROM_PROGRAMS "../share/plenta"
#endif

namespace plenta::batch {
namespace {

namespace host_files = platform::host_files;

// The end-of-text search of open_append looks at no more than the file's last bytes.
constexpr std::size_t kEndOfTextSearch = 128;

const std::string kTemplateName = "DXFHEAD.TXT";

// The whole file, with the codes of open_input and of a failed read.
std::string read_whole(const std::string& path) {
  const platform::Outcome opened = host_files::open_for_reading(path);
  if (!opened.ok()) {
    if (const int code = fault_code(opened.failure)) raise_error(code);
    raise_error(open_input_code(opened.failure));
  }
  const auto handle = static_cast<platform::Handle>(opened.value);
  std::string bytes;
  std::vector<char> chunk(1 << 16);
  for (;;) {
    const platform::Outcome got = host_files::read(handle, chunk.data(), chunk.size());
    if (!got.ok()) {
      host_files::close(handle);
      if (const int code = fault_code(got.failure)) raise_error(code);
      raise_error(transfer_code(got.failure, false));
    }
    if (got.value == 0) break;
    bytes.append(chunk.data(), static_cast<std::size_t>(got.value));
  }
  host_files::close(handle);
  return bytes;
}

}  // namespace

std::size_t append_position(const std::string& bytes) {
  const std::size_t from = bytes.size() > kEndOfTextSearch ? bytes.size() - kEndOfTextSearch : 0;
  const std::size_t mark = bytes.find('\x1A', from);
  return mark == std::string::npos ? bytes.size() : mark;
}

std::string header_template_path(const std::optional<std::string>& given) {
  if (given) return *given;
  if (const std::optional<std::string> here = host_files::find_ignoring_case(".", kTemplateName)) return *here;
  // Without the program's own path, the name that was looked for here: 53 names it.
  return platform::host_process::installed_data_file(PLENTA_DATA_FROM_PROGRAMS, kTemplateName)
      .value_or(kTemplateName);
}

HeaderTemplate load_header_template(const std::string& path) {
  HeaderTemplate header;
  header.bytes = read_whole(path);
  // An empty template would give entities without a header, announced as a drawing: the
  // dialogue refuses it as it refuses a missing one, and so does the batch command, as a
  // template whose reading ends before it begins.
  if (header.bytes.empty()) raise_error(kInputPastEnd);
  header.write_position = append_position(header.bytes);
  return header;
}

DxfFormat::DxfFormat(HeaderTemplate header) : header_(std::move(header)) {}

std::string DxfFormat::output_extension(bool lower_case) const { return lower_case ? ".dxf" : ".DXF"; }

void DxfFormat::convert(InputLines& input, OutputLines& output) const {
  const std::string_view header(header_.bytes);
  output.write_bytes(header.substr(0, header_.write_position));
  const std::uint64_t entities_start = output.bytes_written();

  Converter converter;  // a fresh one: the drawing of the dialogue's first job
  QuietObserver observer;
  const GridPlacement placement = converter.measure_extent(input, observer);
  input.rewind();
  converter.convert_records(input, output, placement, observer);
  converter.write_trailer(output, observer);

  // What the entities did not reach of the template stays after them.
  const std::uint64_t reached = header_.write_position + (output.bytes_written() - entities_start);
  if (reached < header.size()) output.write_bytes(header.substr(static_cast<std::size_t>(reached)));
}

}  // namespace plenta::batch
