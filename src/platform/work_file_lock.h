// WorkFileLock: the hold a program keeps on its current directory's work file, so that
// two programs started in one directory never share SAGYO.MBY. On Linux it is an
// advisory lock on the directory itself: no lock file is made or left behind.
#pragma once

#include <cstdint>
#include <string>

namespace plenta::platform {

enum class LockAttempt : std::uint8_t {
  kHeld,         // this program holds the work file now (also when it already did)
  kBusy,         // another program holds it
  kUnavailable,  // the directory cannot be locked (unreadable, a file system without
                 // locks): the job goes on as the only one, as it did under DOS
};

class WorkFileLock {
 public:
  virtual ~WorkFileLock() = default;

  // One try, never waiting.
  virtual LockAttempt try_hold() = 0;

  // Lets the hold go; nothing when none is held.
  virtual void release() = 0;

  // The short pause between two tries while another program holds it.
  virtual void pause() = 0;
};

// flock(2) on a descriptor of `directory` (a host path; "." is the process's working
// directory, where the work file is). The lock goes with the descriptor: releasing
// closes it, and so does the end of the process, however it ends.
class DirectoryLock final : public WorkFileLock {
 public:
  explicit DirectoryLock(std::string directory = ".");
  ~DirectoryLock() override;
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  LockAttempt try_hold() override;
  void release() override;
  void pause() override;

 private:
  std::string directory_;
  int fd_ = -1;  // open and locked while held
};

// The lock in force: the working directory's, unless a test installed another.
WorkFileLock& work_file_lock();

// Installs `replacement` for its lifetime.
class ScopedWorkFileLock {
 public:
  explicit ScopedWorkFileLock(WorkFileLock& replacement);
  ~ScopedWorkFileLock();
  ScopedWorkFileLock(const ScopedWorkFileLock&) = delete;
  ScopedWorkFileLock& operator=(const ScopedWorkFileLock&) = delete;

 private:
  WorkFileLock* previous_;
};

}  // namespace plenta::platform
