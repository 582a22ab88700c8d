// Holding the current directory's work file (SAGYO.MBY) for this program's job, against
// other programs started in the same directory; a second job waits for the first.
#pragma once

#include <functional>

namespace plenta {

// Holds the work file, from before the job's first touch of it to its deletion. When
// another program holds it, `announce_wait` is called once and the job waits, polling
// the traps between tries: a STOP press ends the wait as it ends the job. Holding it
// already, or on a directory that cannot be locked, returns at once.
void hold_work_file(const std::function<void()>& announce_wait);

// Lets the work file go, for the next job of this program or of another; nothing when
// it is not held.
void release_work_file();

}  // namespace plenta
