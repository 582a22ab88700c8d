#include "platform/work_file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <utility>

#include "platform/system_calls.h"

namespace plenta::platform {
namespace {

// Between two tries: short enough that the waiting job starts soon after the other one
// ends, long enough to cost nothing while it waits.
constexpr long kPauseNanoseconds = 20'000'000;

WorkFileLock* installed = nullptr;

}  // namespace

DirectoryLock::DirectoryLock(std::string directory) : directory_(std::move(directory)) {}

DirectoryLock::~DirectoryLock() { release(); }

LockAttempt DirectoryLock::try_hold() {
  if (fd_ != -1) return LockAttempt::kHeld;
  const int fd = retrying([&] { return ::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd == -1) return LockAttempt::kUnavailable;
  if (retrying([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) == 0) {
    fd_ = fd;
    return LockAttempt::kHeld;
  }
  const int error = errno;
  ::close(fd);
  return error == EWOULDBLOCK ? LockAttempt::kBusy : LockAttempt::kUnavailable;
}

void DirectoryLock::release() {
  if (fd_ == -1) return;
  ::close(fd_);  // closing the only descriptor of the open directory drops its lock
  fd_ = -1;
}

void DirectoryLock::pause() {
  // A signal (the STOP key's) cuts the pause short: the caller polls at once.
  const timespec interval{0, kPauseNanoseconds};
  ::nanosleep(&interval, nullptr);
}

WorkFileLock& work_file_lock() {
  static DirectoryLock working_directory_lock;
  return installed != nullptr ? *installed : working_directory_lock;
}

ScopedWorkFileLock::ScopedWorkFileLock(WorkFileLock& replacement) : previous_(installed) {
  installed = &replacement;
}

ScopedWorkFileLock::~ScopedWorkFileLock() { installed = previous_; }

}  // namespace plenta::platform
