#include "host/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <system_error>

#include "platform/system_calls.h"

namespace plenta::platform::host_files {
namespace {


Outcome failed(PathPart part) { return {0, failure_of_errno(errno, part)}; }

Failure failure_now(PathPart part) { return failure_of_errno(errno, part); }

// A-Z folded to a-z, every other byte as it is.
char folded(char byte) { return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte; }


// A fresh temporary name in `directory`. The kernel's random bytes, asked for without a
// descriptor, so that a process short of handles still gets a name; one letter or digit
// per byte (no case: a file system that folds case sees as many names).
std::string temporary_name(const std::string& directory) {
  constexpr char kLetters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  constexpr std::size_t kLength = 12;
  unsigned char random[kLength] = {};
  std::size_t got = 0;
  while (got < kLength) {
    const ssize_t n = ::getrandom(random + got, kLength - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got < kLength) {
    // No random bytes (a kernel without getrandom): names that differ still, from the
    // clock, the process and a count; the exclusive creation keeps them safe.
    static std::atomic<std::uint64_t> count{0};
    std::uint64_t mixed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                          (static_cast<std::uint64_t>(::getpid()) << 40) ^ (count.fetch_add(1) * 0x9E3779B97F4A7C15u);
    for (unsigned char& byte : random) {
      mixed = mixed * 6364136223846793005u + 1442695040888963407u;
      byte = static_cast<unsigned char>(mixed >> 56);
    }
  }
  std::string name = kTemporaryPrefix;
  for (const unsigned char byte : random) name += kLetters[byte % (sizeof kLetters - 1)];
  return (directory.empty() ? std::string(".") : directory) + "/" + name;
}

// `make` with fresh temporary names until one is not taken: its result, or the failure
// of the first attempt that fails otherwise than by a name taken.
Outcome with_temporary_name(const std::string& directory, std::string& path,
                            const std::function<int(const std::string&)>& make) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    path = temporary_name(directory);
    const int made = retrying([&] { return make(path); });
    if (made >= 0) return {made, Failure::kNone};
    if (errno != EEXIST) return failed(PathPart::kDirectory);
  }
  return {0, Failure::kOther};
}

// The owner, group and permission bits of `existing` onto the file that `change_owner`
// and `change_mode` act on. The group alone when the owner cannot be given (a user who
// is not root keeps the file); set-user and set-group bits are never carried over.
void keep_attributes(const std::string& existing, const std::function<int(uid_t, gid_t)>& change_owner,
                     const std::function<int(mode_t)>& change_mode) {
  struct stat st;
  if (retrying([&] { return ::lstat(existing.c_str(), &st); }) != 0 || !S_ISREG(st.st_mode)) return;
  if (change_owner(st.st_uid, st.st_gid) != 0) change_owner(static_cast<uid_t>(-1), st.st_gid);
  change_mode(st.st_mode & 0777);
}

}  // namespace

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (folded(a[i]) != folded(b[i])) return false;
  }
  return true;
}

Outcome open_for_reading(const std::string& path) {
  // Without waiting: a FIFO would hold open() until a writer came.
  const int fd = retrying([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); });
  // A socket (or a device with nothing behind it) cannot be opened at all.
  if (fd < 0 && errno == ENXIO) return {0, Failure::kNotADiskFile};
  if (fd < 0) return failed(PathPart::kFile);
  struct stat st;
  Failure refused = Failure::kNone;
  if (::fstat(fd, &st) != 0) {
    refused = failure_now(PathPart::kFile);
  } else if (S_ISDIR(st.st_mode)) {
    refused = Failure::kAccessDenied;
  } else if (!S_ISREG(st.st_mode)) {
    refused = Failure::kNotADiskFile;
  } else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    refused = failure_now(PathPart::kFile);
  }
  if (refused != Failure::kNone) {
    ::close(fd);
    return {0, refused};
  }
  return {fd, Failure::kNone};
}

Outcome create_temporary_directory(const std::string& directory, std::string& path) {
  const Failure made =
      with_temporary_name(directory, path, [](const std::string& name) { return ::mkdir(name.c_str(), 0700); })
          .failure;
  if (made != Failure::kNone) return {0, made};
  const int fd = retrying([&] { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
  if (fd < 0) {
    const Failure failure = failure_now(PathPart::kDirectory);
    ::rmdir(path.c_str());
    return {0, failure};
  }
  return {fd, Failure::kNone};
}

std::optional<std::vector<std::string>> directory_entries(Handle handle) {
  if (::lseek(handle, 0, SEEK_SET) < 0) return std::nullopt;
  std::vector<std::string> names;
  alignas(dirent64) char buffer[4096];
  for (;;) {
    const ssize_t got = retrying([&] { return ::getdents64(handle, buffer, sizeof buffer); });
    if (got < 0) return std::nullopt;
    if (got == 0) return names;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
      at += entry->d_reclen;
    }
  }
}

void remove_directory_quietly(Handle handle, const std::string& path) {
  if (const std::optional<std::vector<std::string>> names = directory_entries(handle)) {
    for (const std::string& name : *names) {
      if (::unlinkat(handle, name.c_str(), 0) != 0 && (errno == EISDIR || errno == EPERM)) {
        std::error_code ignored;  // a directory a driver made inside: that takes descriptors of its own
        std::filesystem::remove_all(std::filesystem::path(path) / name, ignored);
      }
    }
  }
  ::close(handle);
  if (::rmdir(path.c_str()) != 0) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
}

void keep_owner_and_mode(Handle handle, const std::string& existing) {
  keep_attributes(
      existing, [&](uid_t owner, gid_t group) { return ::fchown(handle, owner, group); },
      [&](mode_t mode) { return ::fchmod(handle, mode); });
}

void keep_owner_and_mode(const std::string& path, const std::string& existing) {
  keep_attributes(
      existing, [&](uid_t owner, gid_t group) { return ::lchown(path.c_str(), owner, group); },
      [&](mode_t mode) { return ::fchmodat(AT_FDCWD, path.c_str(), mode, 0); });
}

Outcome read(Handle handle, char* buffer, std::size_t size) {
  const ssize_t n = retrying([&] { return ::read(handle, buffer, size); });
  if (n < 0) return failed(PathPart::kFile);
  return {n, Failure::kNone};
}

Outcome read_at(Handle handle, char* buffer, std::size_t size, std::uint64_t offset) {
  const ssize_t n = retrying([&] { return ::pread(handle, buffer, size, static_cast<off_t>(offset)); });
  if (n < 0) return failed(PathPart::kFile);
  return {n, Failure::kNone};
}

Outcome size_of(Handle handle) {
  struct stat st;
  if (::fstat(handle, &st) != 0) return failed(PathPart::kFile);
  return {static_cast<std::int64_t>(st.st_size), Failure::kNone};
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

void start_writeback(Handle handle, std::uint64_t offset, std::uint64_t length) {
  static_cast<void>(::sync_file_range(handle, static_cast<off64_t>(offset), static_cast<off64_t>(length),
                                      SYNC_FILE_RANGE_WRITE));
}

Failure close(Handle handle) {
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
    if (equal_ignoring_case(entry_name, name) && (!first || entry_name < *first)) first = entry_name;
  }
  ::closedir(dir);
  return exact ? exact : first;
}

}  // namespace plenta::platform::host_files
