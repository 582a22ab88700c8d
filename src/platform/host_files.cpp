/*
 * Wraps POSIX calls on host paths and turns their errors into Failure values through
 * failure_of_errno. Opening and creating give a descriptor as the outcome's value, which the
 * caller passes to the transfer, seek and sync calls and must end with close. No state is kept
 * between calls. An output goes through create_temporary, write, sync, close and then rename, so
 * that the final name never shows a half-written file.
 */
#include "platform/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "platform/system_calls.h"

namespace plenta::platform::host_files {
namespace {


// Reads errno, so it has to run directly after the failing call, before another one can overwrite
// it.
Outcome failed(PathPart part) { return {0, failure_of_errno(errno, part)}; }

Failure failure_now(PathPart part) { return failure_of_errno(errno, part); }

// A-Z folded to a-z, every other byte as it is.
char folded(char byte) { return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte; }

// Folding works on single bytes, so letters outside ASCII match only when their bytes are
// identical.
bool equal_ignoring_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (folded(a[i]) != folded(b[i])) return false;
  }
  return true;
}

}  // namespace

Outcome open_for_reading(const std::string& path) {
  const int fd = retrying([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); });
  if (fd < 0) return failed(PathPart::kFile);
  struct stat st;
  // A read-only open succeeds on a directory, so the kind is checked here rather than left to
  // surface as an error in the first read.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return {0, Failure::kAccessDenied};
  }
  return {fd, Failure::kNone};
}

Outcome create_temporary(const std::string& directory, const std::string& stem, std::string& path) {
  std::random_device entropy;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::uint64_t token = (static_cast<std::uint64_t>(entropy()) << 32) ^ entropy();
    // Sixteen hex digits and the terminating null.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(token));
    path = (directory.empty() ? std::string(".") : directory) + "/." + stem + "." + hex + ".tmp";
    const int fd = retrying(
        [&] { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666); });
    if (fd >= 0) return {fd, Failure::kNone};
    // Only a name already taken is worth another draw; other errors end the loop at once. ENOENT
    // can only mean the directory is missing, hence kDirectory, which makes it kPathNotFound.
    if (errno != EEXIST) return failed(PathPart::kDirectory);
  }
  return {0, Failure::kOther};
}

Outcome read(Handle handle, char* buffer, std::size_t size) {
  const ssize_t n = retrying([&] { return ::read(handle, buffer, size); });
  if (n < 0) return failed(PathPart::kFile);
  return {n, Failure::kNone};
}

Outcome write(Handle handle, const char* bytes, std::size_t size) {
  return write_fully(handle, bytes, size);
}

Failure seek_to_start(Handle handle) {
  if (::lseek(handle, 0, SEEK_SET) < 0) return failure_now(PathPart::kFile);
  return Failure::kNone;
}

Failure sync(Handle handle) {
  if (retrying([&] { return ::fsync(handle); }) != 0) return failure_now(PathPart::kFile);
  return Failure::kNone;
}

Failure close(Handle handle) {
  // close_once hands back the error number itself, 0 for success, so errno is not consulted.
  if (const int error = close_once(handle)) return failure_of_errno(error, PathPart::kFile);
  return Failure::kNone;
}

Failure rename(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return failure_now(PathPart::kDirectory);
  return Failure::kNone;
}

void remove_quietly(const std::string& path) { ::unlink(path.c_str()); }

std::optional<std::uint64_t> file_size(const std::string& path) {
  struct stat st;
  if (retrying([&] { return ::stat(path.c_str(), &st); }) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa;
  struct stat sb;
  if (retrying([&] { return ::stat(a.c_str(), &sa); }) != 0) return false;
  if (retrying([&] { return ::stat(b.c_str(), &sb); }) != 0) return false;
  // Inode numbers are unique only within one device, so both must agree. Since stat follows
  // symbolic links, a link and its target count as one file.
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool is_directory(const std::string& path) {
  struct stat st;
  return retrying([&] { return ::stat(path.c_str(), &st); }) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::string> find_ignoring_case(const std::string& directory, const std::string& name) {
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return std::nullopt;
  std::optional<std::string> exact;
  std::optional<std::string> first;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string entry_name = entry->d_name;
    if (entry_name == name) exact = entry_name;
    // Directory order is arbitrary, so the scan runs to the end and keeps the smallest match: for
    // "A.TXT", entries "a.txt" and "A.txt" give "A.txt".
    if (equal_ignoring_case(entry_name, name) && (!first || entry_name < *first)) first = entry_name;
  }
  ::closedir(dir);
  return exact ? exact : first;
}

}  // namespace plenta::platform::host_files
