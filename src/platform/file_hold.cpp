// LinuxFileSystem::hold_file and creatable: a job's hold on the file it writes (a write
// lock on the file itself, so that it holds whatever names lead to the file, only a
// program that may write the file can hold it, and no lock file is ever made), and the
// look whether a directory takes a new file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_names.h"
#include "platform/file_system.h"
#include "platform/system_calls.h"
#include "platform/write_lock.h"

namespace plenta::platform {
namespace {

// A name that keeps changing under the hold (another program replacing it each time) is
// given up after this many looks: the job then goes on without the hold, and what it
// does next finds what the name has become.
constexpr int kLooks = 8;

constexpr int kOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

FileIdentity identity_of(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// A file of that name only: a symbolic link, or a file with other names besides this
// one, would let what is written reach another name's file.
bool has_other_names(const struct stat& st) { return S_ISLNK(st.st_mode) || (S_ISREG(st.st_mode) && st.st_nlink > 1); }

// The existing regular file opened for writing (the lock needs it), without waiting,
// without following a link and without changing it: for reading as well when it may be.
int open_existing(const std::string& path) {
  const int fd = retrying([&] { return ::open(path.c_str(), O_RDWR | kOpenFlags); });
  if (fd != -1 || errno != EACCES) return fd;
  return retrying([&] { return ::open(path.c_str(), O_WRONLY | kOpenFlags); });
}

}  // namespace

FileHold LinuxFileSystem::hold_file(const std::string& full_name, unsigned permissions) {
  const Resolved file = resolve_for_creation(full_name);
  if (file.failure != Failure::kNone) return {};
  const char* const path = file.path.c_str();
  const uid_t self = ::geteuid();
  for (int look = 0; look < kLooks; ++look) {
    struct stat st;
    int fd;
    bool created = false;
    if (retrying([&] { return ::lstat(path, &st); }) == 0) {
      // Another user's file or link: not the job's to write, replace or remove.
      if ((S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) && st.st_uid != self) {
        return {HoldResult::kForeign, -1, {}, false};
      }
      if (has_other_names(st)) {
        if (retrying([&] { return ::unlink(path); }) == -1) return {};  // the job cannot own that name
        continue;
      }
      if (!S_ISREG(st.st_mode)) return {};
      fd = open_existing(file.path);
    } else if (errno == ENOENT) {
      fd = retrying([&] { return ::open(path, O_RDWR | O_CREAT | O_EXCL | kOpenFlags, permissions & 0666); });
      created = fd != -1;
    } else {
      return {};
    }
    if (fd == -1) {
      if (errno == ENOENT || errno == EEXIST || errno == ELOOP) continue;  // the name changed meanwhile
      return {};
    }
    struct stat held;
    if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || held.st_nlink != 1 || held.st_uid != self) {
      ::close(fd);
      continue;
    }
    if (try_write_lock(fd) == LockTry::kBusy) {
      ::close(fd);
      return {HoldResult::kBusy, -1, {}, false};
    }
    // (A file system without locks holds it for this program alone, as DOS did.) The
    // name must still lead to the file now held.
    if (retrying([&] { return ::lstat(path, &st); }) != 0 || identity_of(st) != identity_of(held)) {
      ::close(fd);
      continue;
    }
    return {HoldResult::kHeld, fd, identity_of(held), created};
  }
  return {};
}

void LinuxFileSystem::release_hold(Handle handle) {
  if (handle >= 0) ::close(handle);  // the lock goes with the only descriptor of the hold
}

Failure LinuxFileSystem::creatable(const std::string& full_name) {
  if (full_name.size() < 2 || full_name[1] != ':') return Failure::kPathNotFound;
  const std::vector<std::string> components = split_components(full_name);
  const Resolved directory = resolve_directory(components, components.size() - 1);
  if (directory.failure != Failure::kNone) return directory.failure;
  if (retrying([&] { return ::faccessat(AT_FDCWD, directory.path.c_str(), W_OK | X_OK, AT_EACCESS); }) == -1) {
    return failure_of_errno(errno, PathPart::kDirectory);
  }
  return Failure::kNone;
}

}  // namespace plenta::platform
