// WorkFileLock: the hold a program keeps on its current directory's work file, so that
// two programs started in one directory never share SAGYO.MBY, and so that the work
// file a job writes and reads is one it made itself. On Linux the work file is made
// afresh by the job, exclusively and under its own spelling, and held by a write lock
// on the file itself (write_lock.h): no lock file is made or left behind, and only a
// program that may write the work file can make a job wait.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/file_system.h"

namespace plenta::platform {

enum class LockAttempt : std::uint8_t {
  kHeld,         // this program holds its work file now (also when it already did)
  kBusy,         // another program's job holds it
  kForeign,      // another user's file or symbolic link has the name: never touched
  kDirectory,    // a directory has the name
  kNotAFile,     // a FIFO, a socket or a device has the name
  kUnavailable,  // no work file can be held here (the directory cannot take one, a
                 // file system without locks, a name that kept changing): the job
                 // goes on as the only one, as it did under DOS, and what it does next
                 // reports the rest
};

// What a job asks of its work file.
struct WorkFileTerms {
  unsigned permissions = 0600;  // a new work file gets no more than these (its data file's)
  bool keep_existing = false;   // the data file is the work file itself: held as it is,
                                // never replaced
};

class WorkFileLock {
 public:
  virtual ~WorkFileLock() = default;

  // One try, never waiting. A work file of the user's own that no job holds is left
  // from an earlier job: it is replaced by a new empty one.
  virtual LockAttempt try_hold(const WorkFileTerms& terms) = 0;

  // Lets the hold go; nothing when none is held.
  virtual void release() = 0;

  // The short pause between two tries while another program holds it.
  virtual void pause() = 0;

  // The work file held; nullopt when none is.
  virtual std::optional<FileIdentity> held() const { return std::nullopt; }

  // Removes the held work file when its name still leads to it (another file put in its
  // place is left alone); the hold itself stays until release.
  virtual void remove_held() {}
};

// The work file SAGYO.MBY, spelled so, in `directory` (a host path; "." is the
// process's working directory). The lock goes with the descriptor: releasing closes
// it, and so does the end of the process, however it ends.
class OwnWorkFile final : public WorkFileLock {
 public:
  explicit OwnWorkFile(std::string directory = ".");
  ~OwnWorkFile() override;
  OwnWorkFile(const OwnWorkFile&) = delete;
  OwnWorkFile& operator=(const OwnWorkFile&) = delete;

  LockAttempt try_hold(const WorkFileTerms& terms) override;
  void release() override;
  void pause() override;
  std::optional<FileIdentity> held() const override;
  void remove_held() override;

 private:
  std::string path_;
  int fd_ = -1;  // open and locked while held
  FileIdentity identity_;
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
