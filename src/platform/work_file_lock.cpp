#include "platform/work_file_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <utility>

#include "platform/system_calls.h"
#include "platform/write_lock.h"

namespace plenta::platform {
namespace {

// Between two tries: short enough that the waiting job starts soon after the other one
// ends, long enough to cost nothing while it waits.
constexpr long kPauseNanoseconds = 20'000'000;

// A name that another program keeps changing under the job is given up after this many
// looks.
constexpr int kLooks = 8;

constexpr int kOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

FileIdentity identity_of(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Whether the name leads to that file now (not through a link).
bool leads_to(const std::string& path, const FileIdentity& identity) {
  struct stat st;
  return retrying([&] { return ::lstat(path.c_str(), &st); }) == 0 && identity_of(st) == identity;
}

WorkFileLock* installed = nullptr;

}  // namespace

OwnWorkFile::OwnWorkFile(std::string directory) : path_(std::move(directory) + "/SAGYO.MBY") {}

OwnWorkFile::~OwnWorkFile() { release(); }

LockAttempt OwnWorkFile::try_hold(const WorkFileTerms& terms) {
  if (fd_ != -1) return LockAttempt::kHeld;
  const char* const path = path_.c_str();
  const uid_t self = ::geteuid();
  for (int look = 0; look < kLooks; ++look) {
    struct stat st;
    if (retrying([&] { return ::lstat(path, &st); }) == 0) {
      // The data file itself is only read, whoever's it is and whatever it is: the job's
      // next steps report what cannot be read.
      if (terms.keep_existing && (!S_ISREG(st.st_mode) || st.st_uid != self)) return LockAttempt::kUnavailable;
      if ((S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) && st.st_uid != self) return LockAttempt::kForeign;
      if (S_ISDIR(st.st_mode)) return LockAttempt::kDirectory;
      if (S_ISLNK(st.st_mode)) {
        // A link of the user's own: the work file is never written through it.
        if (terms.keep_existing || retrying([&] { return ::unlink(path); }) == -1) return LockAttempt::kUnavailable;
        continue;
      }
      if (!S_ISREG(st.st_mode)) return LockAttempt::kNotAFile;
      // The user's own file: another job's work file, or one left by an earlier job.
      const int fd = retrying([&] { return ::open(path, O_RDWR | kOpenFlags); });
      if (fd == -1) {
        if (errno == ENOENT || errno == ELOOP) continue;  // the name changed meanwhile
        // A file the user may not write is held by no job of theirs: a leftover.
        if (errno == EACCES && !terms.keep_existing) {
          if (leads_to(path_, identity_of(st)) && retrying([&] { return ::unlink(path); }) == -1) {
            return LockAttempt::kUnavailable;
          }
          continue;
        }
        return LockAttempt::kUnavailable;
      }
      struct stat opened;
      if (::fstat(fd, &opened) != 0 || identity_of(opened) != identity_of(st)) {
        ::close(fd);
        continue;
      }
      if (try_write_lock(fd) == LockTry::kBusy) {
        ::close(fd);
        return LockAttempt::kBusy;
      }
      if (terms.keep_existing) {
        if (!leads_to(path_, identity_of(opened))) {
          ::close(fd);
          continue;
        }
        fd_ = fd;
        identity_ = identity_of(opened);
        return LockAttempt::kHeld;
      }
      // Nobody holds it: left by an earlier job, and replaced by a new one.
      if (leads_to(path_, identity_of(opened)) && retrying([&] { return ::unlink(path); }) == -1) {
        ::close(fd);
        return LockAttempt::kUnavailable;
      }
      ::close(fd);
      continue;
    }
    if (errno != ENOENT || terms.keep_existing) return LockAttempt::kUnavailable;
    // Made here, by this job alone: a name another program took meanwhile is looked at
    // again.
    const int fd = retrying([&] { return ::open(path, O_RDWR | O_CREAT | O_EXCL | kOpenFlags, terms.permissions & 0666); });
    if (fd == -1) {
      if (errno == EEXIST) continue;
      return LockAttempt::kUnavailable;
    }
    struct stat made;
    if (::fstat(fd, &made) != 0 || try_write_lock(fd) == LockTry::kBusy || !leads_to(path_, identity_of(made))) {
      ::close(fd);
      continue;
    }
    fd_ = fd;
    identity_ = identity_of(made);
    return LockAttempt::kHeld;
  }
  return LockAttempt::kUnavailable;
}

void OwnWorkFile::release() {
  if (fd_ == -1) return;
  ::close(fd_);  // closing the only descriptor of the work file drops its lock
  fd_ = -1;
}

void OwnWorkFile::pause() {
  // A signal (the STOP key's) cuts the pause short: the caller polls at once.
  const timespec interval{0, kPauseNanoseconds};
  ::nanosleep(&interval, nullptr);
}

std::optional<FileIdentity> OwnWorkFile::held() const {
  if (fd_ == -1) return std::nullopt;
  return identity_;
}

void OwnWorkFile::remove_held() {
  if (fd_ != -1 && leads_to(path_, identity_)) retrying([&] { return ::unlink(path_.c_str()); });
}

WorkFileLock& work_file_lock() {
  static OwnWorkFile working_directory_work_file;
  return installed != nullptr ? *installed : working_directory_work_file;
}

ScopedWorkFileLock::ScopedWorkFileLock(WorkFileLock& replacement) : previous_(installed) {
  installed = &replacement;
}

ScopedWorkFileLock::~ScopedWorkFileLock() { installed = previous_; }

}  // namespace plenta::platform
