// The STOP key's signal as the polling points see it.
//
// A SIGQUIT is a STOP press. Its handler counts the press for the terminal and raises
// this flag, so that a polling point with no keyboard to watch (redirected input) looks
// at the terminal only when a press has come: one load of a flag otherwise. The
// continue and resize signals raise it too, for the terminal to be taken again or its
// window set again at that polling point.
#pragma once

#include <csignal>

namespace plenta::platform {

// Set by the SIGQUIT, SIGCONT and SIGWINCH handlers, cleared by the polling point that
// looks.
extern volatile std::sig_atomic_t stop_signal_raised;

}  // namespace plenta::platform
