// SIGINT and SIGTERM latched for the batch command: the handler only notes the signal;
// the workers look at the note between blocks, remove their temporary files and stop,
// and the command then ends by the same signal. SIGXFSZ is ignored: a file-size limit is
// a full disk.
#pragma once

namespace plenta::platform {

// Installs the handlers (the signals are noted from now on) and ignores SIGXFSZ.
void latch_termination_signals();

// The signal noted, 0 while none has come. Safe from any thread.
int termination_signal();

// Puts the signal's own action back and raises it again: the process ends as killed
// by it, as the caller's shell expects. Returns only when the signal does not end it.
void end_by_signal(int signal_number);

}  // namespace plenta::platform
