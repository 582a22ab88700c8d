// The two handlers that guard the whole run: the error handler, which explains the
// failures a user can fix and restarts the prompt, and the STOP handler, which ends a job.
#pragma once

namespace plenta {

// Entered by the error trap with the failure's code. Codes 53, 76 and 61 are explained
// and the prompt restarts (the handler returns after leave_error_handler); every other
// code is reported as unexpected and the program ends.
void handle_error();

// Entered at a polling point after a STOP press: two lines, every file closed, the end.
// The work file stays where it is.
void handle_stop();

}  // namespace plenta
