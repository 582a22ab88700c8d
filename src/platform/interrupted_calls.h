// The unit tests' interrupted system call: the next open, read, write, close or unlink
// this process makes is interrupted once by a signal (EINTR) before it does anything; a
// close is made first and then reports EINTR, as Linux reports it. Defined with the unit
// tests only (interrupted_calls_test.cpp), never in the program.
#pragma once

namespace plenta::platform {

void interrupt_next_system_call();

// True from interrupt_next_system_call until a call has been interrupted.
bool system_call_interrupt_pending();

}  // namespace plenta::platform
