// The lock a job holds on a file it writes: an advisory write lock on the whole file
// that belongs to the open file (not to the process), so that it excludes every other
// open of the file, in this process as in others, and goes when its last descriptor
// is closed. Only a descriptor open for writing can take it: a program that may only
// read the file can never make a job wait.
#pragma once

#include <cstdint>

namespace plenta::platform {

enum class LockTry : std::uint8_t {
  kTaken,
  kBusy,         // another open of the file holds a lock on it
  kUnsupported,  // the file system has no such locks: the job goes on as the only one
};

// One try, never waiting, on a descriptor open for writing.
LockTry try_write_lock(int fd);

}  // namespace plenta::platform
