// Identifying a map boundary file from its name and first bytes.
#include "gdal_driver/mby_identify.h"

#include "converter/memory_lines.h"
#include "mapdata/record_fields.h"

namespace plenta::gdal_driver {

namespace {

bool digit_or_blank(char byte) { return byte == ' ' || (byte >= '0' && byte <= '9'); }

// `lower_tail` must already be in lower case, since only the bytes of `name` are folded. The
// folding covers A to Z alone, so the locale has no part in it.
bool ends_in_any_case(std::string_view name, std::string_view lower_tail) {
  if (name.size() < lower_tail.size()) return false;
  const std::string_view tail = name.substr(name.size() - lower_tail.size());
  for (std::size_t i = 0; i < lower_tail.size(); ++i) {
    char byte = tail[i];
    if (byte >= 'A' && byte <= 'Z') byte = static_cast<char>(byte - 'A' + 'a');
    if (byte != lower_tail[i]) return false;
  }
  return true;
}

}  // namespace

// The result is a view into the caller's characters, so it must not outlive them.
std::string_view without_gzip_suffix(std::string_view path) {
  constexpr std::string_view kSuffix = ".gz";
  if (!path.starts_with("/vsigzip/") || !ends_in_any_case(path, kSuffix)) return path;
  return path.substr(0, path.size() - kSuffix.size());
}

bool has_map_boundary_extension(std::string_view path) {
  path = without_gzip_suffix(path);
  constexpr std::string_view kExtension = ".mby";
  const std::size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // Strictly longer, so a bare extension is no name: "maps/.MBY" is cut to ".MBY", and 4 > 4
  // fails. Without the cut at the slash the directory would count towards the length.
  return name.size() > kExtension.size() && ends_in_any_case(name, kExtension);
}

bool first_record_reads(std::string_view head) {
  MemoryLineSource source(head);
  if (source.at_end()) return true;
  Text line;
  try {
    source.read_line(line);
  } catch (const RaisedError&) {
    return false;  // no line the file layer would read
  }
  // The primary square's row and column codes: columns 3-4 and 5-6.
  constexpr std::size_t kCodesEnd = 6;
  // The length is tested before the loop below indexes as far as line[5]; "H 49", 4 bytes long,
  // stops here.
  if (record_kind(line) != RecordKind::kHeader || line.size() < kCodesEnd) return false;
  for (std::size_t column = 2; column < kCodesEnd; ++column) {
    if (!digit_or_blank(line[column])) return false;
  }
  return true;
}

}  // namespace plenta::gdal_driver
