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
  return errno == EAGAIN || errno == EACCES ? LockTry::kBusy : LockTry::kUnsupported;
}

}  // namespace plenta::platform
