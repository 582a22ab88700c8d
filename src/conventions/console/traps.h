// Program control: start-up and ending, the error trap, the STOP key trap and the
// console hand-over around commands.
//
// The error trap is Unarmed, Armed or Handling. A RaisedError thrown while it is Armed
// makes it Handling and enters the handler; one thrown while Unarmed or Handling gets
// the fatal error report and ends the program. The STOP key is latched when pressed
// and taken only at poll_traps.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/stop_signal.h"

namespace plenta {

using TrapHandler = std::function<void()>;

// Sets the error handler and makes an Unarmed trap Armed.
void arm_error_trap(TrapHandler handler);

// Runs `body` under the error trap: an error raised inside it while the trap is Armed
// abandons the body and enters the handler (trap Handling). When the handler returns,
// which it does only after leave_error_handler, the body starts again from its first
// step. An error while Unarmed or Handling leaves this function towards the fatal
// error report. Never returns normally unless `body` does.
void run_under_error_trap(const std::function<void()>& body);

// The code of the error being handled; 0 when none.
std::uint16_t error_code();

// Handling -> Armed; the error code becomes 0.
void leave_error_handler();

// Sets the STOP handler; enable_stop_trap switches the trap on (earlier presses are lost).
void arm_stop_trap(TrapHandler handler);
void enable_stop_trap();

namespace trap_polling {

// Polling points left until the next one looks: poll_traps counts it down, and poll()
// sets it again to 1 while a STOP press is latched (every polling point looks), to the
// watched keyboard's polls_per_look() (the terminal reads its keys at every 512th), and
// to a count no job reaches when there is nothing to watch. A STOP signal, a continue,
// a resize and a key the terminal noted outside a look raise
// platform::stop_signal_raised instead, which makes the very next polling point look.
extern int polls_left;

// The polling point's work when it looks.
void poll();

}  // namespace trap_polling

// The polling point before each step: enters the STOP handler when a press is latched,
// the trap is not held, the error trap is not Handling and the program is not ending;
// pauses on a pending Ctrl+S. Otherwise returns at once. The passes poll tens of times
// per vertex, so a polling point that has nothing to look at is a count and two tests.
inline void poll_traps() {
  if (--trap_polling::polls_left <= 0 || platform::stop_signal_raised) trap_polling::poll();
}

// Passes up to `wanted` of the next polling points at once, as many as come before the
// next one that would look; gives how many (0 when the very next one would). A caller
// that writes several lines does the steps of the points passed in one go.
inline int pass_polling_points(int wanted) {
  if (platform::stop_signal_raised) return 0;
  const int quiet = trap_polling::polls_left - 1 < wanted ? trap_polling::polls_left - 1 : wanted;
  if (quiet <= 0) return 0;
  trap_polling::polls_left -= quiet;
  return quiet;
}

// Hands the console back to the user's settings before a command runs, and takes it
// over again after it.
void console_release();
void console_reclaim();

// Ends the program: files closed, console handed back, exit status 0. Never returns.
[[noreturn]] void end_program();

// What the ending calls to close every open file (the file layer's close_all). The hook
// closes the files still open, oldest first; a file whose closing raised an error counts
// as closed, so that the ending, after the fatal report for that error, calls the hook
// again to go on with the others.
void set_closing_hook(std::function<void()> close_all_files);

}  // namespace plenta
