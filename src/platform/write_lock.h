// The lock a job holds on a file it writes: an advisory write lock on the whole file
// that belongs to the open file (not to the process), so that it excludes every other
// open of the file, in this process as in others, and goes when its last descriptor
// is closed. Only a descriptor open for writing can take a write lock, and only a write
// lock makes a job wait: a read lock, which any program that may read the file can
// take, is no job's (jobs take none) and holds no job back.
#pragma once

#include <cstdint>

namespace plenta::platform {

enum class LockTry : std::uint8_t {
  kTaken,
  kBusy,         // another open of the file holds a write lock on it: another job
  kNotTaken,     // only read locks are in the way, or the file system has no such
                 // locks: the job goes on without the lock
};

// One try, never waiting, on a descriptor open for writing.
LockTry try_write_lock(int fd);

}  // namespace plenta::platform
