// Holding the current directory's work file (SAGYO.MBY) for this program's job, against
// other programs started in the same directory and against other users: the work file
// a job writes and reads is one it made itself; a second job waits for the first.
#pragma once

#include <functional>
#include <optional>

#include "platform/file_system.h"
#include "platform/work_file_lock.h"

namespace plenta {

// Holds the work file, from before the job's first touch of it to its deletion. When
// another program holds it, `announce_wait` is called once and the job waits, polling
// the traps between tries: a STOP press ends the wait as it ends the job. Gives how the
// try ended: kHeld (also when held already), kUnavailable (the job goes on as the only
// one), or why the name cannot be the job's (kForeign, kDirectory, kNotAFile), holding
// nothing.
platform::LockAttempt hold_work_file(const platform::WorkFileTerms& terms, const std::function<void()>& announce_wait);

// The work file held; nullopt when none is.
std::optional<platform::FileIdentity> held_work_file();

// Removes the held work file when its name still leads to it.
void remove_held_work_file();

// Lets the work file go, for the next job of this program or of another; nothing when
// it is not held.
void release_work_file();

}  // namespace plenta
