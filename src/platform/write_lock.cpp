#include "platform/write_lock.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/system_calls.h"

namespace plenta::platform {

LockTry try_write_lock(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // the whole file, however long it grows
  if (retrying([&] { return ::fcntl(fd, F_OFD_SETLK, &lock); }) == 0) return LockTry::kTaken;
  if (errno != EAGAIN && errno != EACCES) return LockTry::kNotTaken;
  // Whether a write lock is among those in the way: a read lock asked for meets only
  // write locks.
  struct flock probe {};
  probe.l_type = F_RDLCK;
  probe.l_whence = SEEK_SET;
  if (retrying([&] { return ::fcntl(fd, F_OFD_GETLK, &probe); }) == -1) return LockTry::kBusy;
  return probe.l_type == F_UNLCK ? LockTry::kNotTaken : LockTry::kBusy;
}

}  // namespace plenta::platform
