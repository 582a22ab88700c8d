// The job run: the work copy and the output file seeded with the header template, the
// extent and conversion passes, the trailer, the removal of the work copy, the report.
#pragma once

namespace plenta {

// Converts the confirmed names of the dialogue. Ends the program on completion; leaves
// through the error trap on a failure. Returns (to the prompt) only when the header
// template is missing, before any file has been changed.
void run_job();

}  // namespace plenta
