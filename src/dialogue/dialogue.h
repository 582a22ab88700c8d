// The conversion dialogue: the banner, the file-name prompt, the name check and the
// confirmation that hands a name to the job.
#pragma once

namespace plenta {

// The program's own entry, run once by the start-up. Arms the error and STOP traps,
// shows the banner and asks for names until an empty answer ends the program or a
// confirmed name is converted. Never returns: every path ends through end_program.
void run_dialogue();

// The file-name prompt, from its first step: where the error handler restarts.
void run_prompt();

}  // namespace plenta
