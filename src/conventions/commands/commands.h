// Running a command line through the built-in command interpreter (COPY, DEL).
#pragma once

#include <optional>
#include <vector>

#include "conventions/text/text.h"
#include "platform/file_system.h"

namespace plenta {

// Runs the command line; what the command itself does (a failed copy) is not examined.
// A line over 124 bytes raises 5 before anything runs.
void run_command(const Text& command_line);

// The file that the last command run made with a complete COPY; nullopt when it copied
// nothing (a failed copy, another command, a line that never ran). A job knows by it
// that its copy is there, and which file it is.
std::optional<platform::FileIdentity> last_copy_made();

// The file names a command line gives its command, exactly as the built-in interpreter
// will read them (the line split at blanks and tabs, the command word left out):
// "COPY  4934.MBY SAGYO.MBY" -> {"4934.MBY", "SAGYO.MBY"}.
std::vector<Text> command_arguments(const Text& command_line);

}  // namespace plenta
