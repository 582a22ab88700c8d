// The signals that end the batch command, latched: the handler only notes the signal;
// the workers look at the note between blocks, remove their temporary files and stop,
// and the command then ends by the same signal. The signals of a closed stream and of
// the file-size limit are ignored: the write fails instead, and that file with it.
#pragma once

namespace plenta::platform {

// Installs the handlers: SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
// SIGVTALRM, SIGPROF and SIGXCPU are noted from now on (one that the process was
// started with ignored stays ignored, as a shell's background job expects); SIGPIPE and
// SIGXFSZ are ignored.
void latch_termination_signals();

// The signal noted first, 0 while none has come. Safe from any thread.
int termination_signal();

// Puts the signal's own action back and raises it again: the process ends as killed
// by it, as the caller's shell expects (without a core file: a quit asked for is no
// crash). Returns only when the signal does not end it.
void end_by_signal(int signal_number);

}  // namespace plenta::platform
