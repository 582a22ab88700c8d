// Ctrl+C while a built-in command runs: latched for that command, never an ending.
//
// While the console is released around a command the keyboard is the user's own, so
// Ctrl+C arrives as SIGINT. Between begin_command_interrupts and end_command_interrupts
// (the terminal's release and reclaim) SIGINT is caught and only latches a flag, which
// the command takes between its steps to stop itself; the job goes on with its next
// step. Outside a command SIGINT keeps the disposition it had (the terminal's ending
// handler; ignored when it was ignored at start, and then it stays ignored here too).
#pragma once

namespace plenta::platform {

// True once for the Ctrl+C presses (SIGINT) since the command began, however many.
bool take_command_interrupt();

// The release: the latch cleared and SIGINT caught into it. The reclaim: SIGINT's
// disposition back as it was before.
void begin_command_interrupts();
void end_command_interrupts();

}  // namespace plenta::platform
