// Archives listed through GDAL's virtual files, directories walked in name order.
#include "batch/input_files.h"

#include <cpl_conv.h>
#include <cpl_string.h>
#include <cpl_vsi.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "batch/failure_report.h"
#include "geo/vector_format.h"
#include "host/message_catalogue.h"

namespace plenta::batch {

namespace {

// add_archive builds each member's path on this prefix and is_archive_member recognises it by the
// same one, so the two must change together.
constexpr const char* kArchivePrefix = "/vsizip/";

// The length check comes first: without it a name shorter than the suffix would put the start of
// the comparison before the name's beginning.
bool ends_with_no_case(const std::string& name, const std::string& suffix) {
  if (name.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), name.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); });
}

bool is_data_file_name(const std::string& name) { return ends_with_no_case(name, ".mby"); }

// `base` with the folders of `relative` ("sub/4934.MBY" -> "sub") under it.
std::optional<std::string> mirrored(const std::optional<std::string>& base, const std::string& relative) {
  // With base "out", "sub/4934.MBY" gives "out/sub" and "4934.MBY" gives "out" unchanged. Without
  // a base the folders stand alone, "sub".
  const std::string folders = std::filesystem::path(relative).parent_path().string();
  if (folders.empty()) return base;
  if (!base) return folders;
  return (std::filesystem::path(*base) / folders).string();
}

// A member's name leads nowhere outside the folder it is unpacked into: no absolute
// name, no ".." (nor an empty component, "a//b").
bool stays_inside(const std::string& relative) {
  if (relative.empty() || relative.front() == '/') return false;
  std::size_t start = 0;
  // The bound is <= so that a name ending in a slash is refused too: for "sub/" the second turn
  // starts at 4, the size, and finds an empty part. With no slash left, the min makes the last
  // part end at the size, and start then passes it.
  while (start <= relative.size()) {
    const std::size_t slash = std::min(relative.find('/', start), relative.size());
    const std::string part = relative.substr(start, slash - start);
    if (part.empty() || part == "..") return false;
    start = slash + 1;
  }
  return true;
}

void add_archive(const std::string& archive, const std::optional<std::string>& output_directory,
                 std::vector<InputFile>& files, std::vector<std::string>& failures) {
  // Members without the UTF-8 flag are named in Shift_JIS, as zips made on Japanese
  // Windows are (GDAL's own default is the code page of DOS in America).
  static std::once_flag encoding;
  // The option is global to the process, so it is set once, before the first listing, and a value
  // the user has configured is kept.
  std::call_once(encoding, [] {
    if (CPLGetConfigOption("CPL_ZIP_ENCODING", nullptr) == nullptr) CPLSetConfigOption("CPL_ZIP_ENCODING", "CP932");
  });
  register_gdal_drivers();
  const std::string root = kArchivePrefix + archive;
  VSIStatBufL status;
  if (VSIStatL(root.c_str(), &status) != 0) {
    failures.push_back(failure_message_line(archive, platform::translated("not a zip archive that can be read")));
    return;
  }
  // The list is the caller's to free and may be null for an archive with no entries; the loop and
  // CSLDestroy both accept that.
  char** listed = VSIReadDirRecursive(root.c_str());
  std::vector<std::string> members;
  for (char** entry = listed; entry != nullptr && *entry != nullptr; ++entry) members.emplace_back(*entry);
  CSLDestroy(listed);
  std::sort(members.begin(), members.end());
  // The archive's members go beside it unless -o says where.
  const std::string beside = std::filesystem::path(archive).parent_path().string();
  // Here the base always has a value: "maps.zip" has no parent folder, so it gets "." and its
  // sub/4934.MBY goes to "./sub".
  const std::optional<std::string> base = output_directory ? *output_directory : beside.empty() ? "." : beside;
  std::size_t found = 0;
  // The failures of earlier names are already in the list, so the count before this archive tells
  // whether it added its own. An archive whose only .MBY members were refused is not also reported
  // as holding none.
  const std::size_t failed_before = failures.size();
  for (const std::string& member : members) {
    if (!is_data_file_name(member)) continue;
    const std::string shown = archive + "/" + member;
    // This must come before mirrored, which appends the member's folders to the base as they
    // stand: "../4934.MBY" under "out" would give "out/..".
    if (!stays_inside(member)) {
      failures.push_back(failure_message_line(
          shown, platform::translated("its name leads out of the folder it would be written in: not converted")));
      continue;
    }
    const std::string path = root + "/" + member;
    // A folder may itself be called "old.mby" and pass the name test; only the stat tells it from
    // a file.
    if (VSIStatL(path.c_str(), &status) != 0 || VSI_ISDIR(status.st_mode)) continue;
    files.push_back({path, shown, mirrored(base, member)});
    ++found;
  }
  if (found == 0 && failures.size() == failed_before) {
    failures.push_back(failure_message_line(archive, platform::translated("holds no .MBY file")));
  }
}

void add_directory(const std::string& directory, const std::optional<std::string>& output_directory,
                   std::vector<InputFile>& files, std::vector<std::string>& failures) {
  std::vector<std::string> found;
  std::error_code error;
  std::filesystem::recursive_directory_iterator walk(directory, error);
  // A directory that cannot be opened leaves the error set and the loop does not run; a step that
  // fails sets it and ends the walk.
  for (; !error && walk != std::filesystem::recursive_directory_iterator(); walk.increment(error)) {
    const std::filesystem::directory_entry& entry = *walk;
    if (entry.is_regular_file(error) && is_data_file_name(entry.path().filename().string())) {
      found.push_back(std::filesystem::relative(entry.path(), directory, error).string());
    }
  }
  // The names are gathered in found first, so a walk that breaks off adds one failure and none of
  // the directory's files.
  if (error) {
    failures.push_back(failure_message_line(directory, error.message()));
    return;
  }
  // The walk's own order is unspecified; sorting the relative paths makes the order of the run
  // repeatable.
  std::sort(found.begin(), found.end());
  for (const std::string& relative : found) {
    const std::string path = (std::filesystem::path(directory) / relative).string();
    // Beside each file when no -o: its own directory is the mirror.
    files.push_back({path, path, output_directory ? mirrored(output_directory, relative) : std::nullopt});
  }
}

}  // namespace

// Searching backwards from position 0 can match only at the start, so the rest of a long path is
// not scanned.
bool is_archive_member(const std::string& path) { return path.rfind(kArchivePrefix, 0) == 0; }

std::vector<InputFile> input_files(const std::vector<std::string>& names, bool recursive,
                                   const std::optional<std::string>& output_directory,
                                   std::vector<std::string>& failures) {
  std::vector<InputFile> files;
  for (const std::string& name : names) {
    std::error_code error;
    // The directory test comes first, so with -r a folder called "maps.zip" is walked, not read as
    // an archive. A name that does not exist fails both tests and is passed on as given.
    if (recursive && std::filesystem::is_directory(name, error)) {
      add_directory(name, output_directory, files, failures);
    } else if (ends_with_no_case(name, ".zip") && std::filesystem::is_regular_file(name, error)) {
      add_archive(name, output_directory, files, failures);
    } else {
      files.push_back({name, name, output_directory});
    }
  }
  return files;
}

}  // namespace plenta::batch
