/*
 * Tries for the work file's lock until the answer is anything but busy, so an unlockable directory
 * also lets the job go on.
 */
#include "conventions/files/work_file_hold.h"

#include "conventions/console/traps.h"
#include "platform/work_file_lock.h"

namespace plenta {

void hold_work_file(const std::function<void()>& announce_wait) {
  platform::WorkFileLock& lock = platform::work_file_lock();
  bool announced = false;
  for (;;) {
    poll_traps();
    if (lock.try_hold() != platform::LockAttempt::kBusy) return;
    if (!announced) {
      announced = true;
      announce_wait();
    }
    // Catches a press made during the announcement before another pause begins.
    poll_traps();
    lock.pause();
  }
}

void release_work_file() { platform::work_file_lock().release(); }

}  // namespace plenta
