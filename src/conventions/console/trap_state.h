// The traps' state as the program's start-up and ending set it (run_program and tests).
#pragma once

#include <cstdint>

#include "platform/console_control.h"

namespace plenta {

enum class ErrorTrapState { kUnarmed, kArmed, kHandling };

// Start-up: error trap Unarmed with code 0, STOP trap off with no handler, neither
// latched nor held, not ending. `control` is the terminal that poll_traps watches for
// the STOP key and Ctrl+S, and that console_release and console_reclaim hand over
// (nullptr: no keyboard, nothing to hand over). The closing hook stays as it was set.
void reset_traps(platform::ConsoleControl* control);

platform::ConsoleControl* console_control();
ErrorTrapState error_trap_state();

// The fatal error report and the break end the program with their code outstanding.
void set_error_code(std::uint16_t code);

// The ending has begun: from here on poll_traps enters no STOP handler.
void begin_ending();

// Calls the closing hook (set_closing_hook); nothing when none is set.
void run_closing_hook();

}  // namespace plenta
