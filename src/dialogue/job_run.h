// The job run: the work copy and the output file seeded with the header template, the
// extent and conversion passes, the trailer, the removal of the work copy, the report.
#pragma once

namespace plenta {

// Converts the confirmed names of the dialogue. Ends the program on completion; leaves
// through the error trap on a failure. Returns (to the prompt) only when the job cannot
// be done and nothing of the user's has been changed: the current directory cannot hold
// a job, the header template is missing or unusable, or it could not be copied.
void run_job();

}  // namespace plenta
