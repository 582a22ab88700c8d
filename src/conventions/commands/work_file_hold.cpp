/*
 * Retries the platform's work file lock for as long as it answers kBusy; which file is held is
 * known to that lock alone, so the other functions pass straight through to it.
 */
#include "conventions/commands/work_file_hold.h"

#include "conventions/console/traps.h"

namespace plenta {

platform::LockAttempt hold_work_file(const platform::WorkFileTerms& terms, const std::function<void()>& announce_wait) {
  platform::WorkFileLock& lock = platform::work_file_lock();
  bool announced = false;
  for (;;) {
    poll_traps();
    const platform::LockAttempt attempt = lock.try_hold(terms);
    // Another try is made for kBusy only; kHeld, kUnavailable and the refusals go to the caller
    // unchanged.
    if (attempt != platform::LockAttempt::kBusy) return attempt;
    if (!announced) {
      announced = true;
      announce_wait();
    }
    poll_traps();
    lock.pause();
  }
}

std::optional<platform::FileIdentity> held_work_file() { return platform::work_file_lock().held(); }

void remove_held_work_file() { platform::work_file_lock().remove_held(); }

void release_work_file() { platform::work_file_lock().release(); }

}  // namespace plenta
