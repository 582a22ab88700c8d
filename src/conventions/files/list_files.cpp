// list_files: the entries of a directory that match a pattern, four to a row of the
// console, and the free space of the drive.
#include <cstdint>
#include <optional>

#include "conventions/console/console.h"
#include "conventions/errors/raised_error.h"
#include "conventions/files/commands.h"
#include "conventions/files/full_name.h"
#include "platform/dos_names.h"
#include "platform/file_system.h"
#include "platform/sjis_message.h"

namespace plenta {
namespace {

constexpr int kEntryColumns = 18;

// An entry as 18 columns: the base in 8, the "." and extension in 4, then "<DIR> " or
// 6 blanks.
//   DXFHEAD.TXT -> "DXFHEAD .TXT      "
//   ..          -> "        ..  <DIR> "
Text entry_columns(const platform::DirectoryEntry& entry) {
  Text base;
  Text extension;
  if (entry.name == "." || entry.name == "..") {
    extension = entry.name;
  } else {
    const std::size_t dot = entry.name.find('.');
    base = entry.name.substr(0, dot);
    if (dot != Text::npos) extension = entry.name.substr(dot);
  }
  base.resize(8, ' ');
  extension.resize(4, ' ');
  return base + extension + (entry.is_directory ? "<DIR> " : "      ");
}

// 1234567 -> "1234567"; every digit, beyond 32 bits too.
Text decimal(std::uint64_t value) {
  Text digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + value % 10));
    value /= 10;
  } while (value != 0);
  return digits;
}

}  // namespace

void list_files(const Text& pattern) {
  Text search = full_name(pattern, NameUse::kListing).text;
  platform::FileSystem& files = platform::file_system();
  const char drive = search[0];
  const std::optional<Text> directory = files.current_directory(drive);
  if (!directory) raise_error(kDeviceUnavailable);
  print_line(Text(1, drive) + ":\\" + *directory);

  // A pattern that ends with a separator is its directory: every entry of it.
  if (platform::split_components(search).back().empty()) search += "*.*";
  const std::vector<platform::DirectoryEntry> entries = files.find_entries(search);
  if (entries.empty()) raise_error(kFileNotFound);
  for (const platform::DirectoryEntry& entry : entries) {
    print_text(entry_columns(entry));
    if (console_column() - 1 + kEntryColumns >= kConsoleWidth) print_line();
  }
  print_line();
  // 1,234,567 free bytes -> " 1234567 バイトが未使用です"
  Text free_space(1, ' ');
  free_space += decimal(files.free_space(search));
  free_space += ' ';
  free_space += sjis("バイトが未使用です");
  print_line(free_space);
}

}  // namespace plenta
