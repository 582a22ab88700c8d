// Running a command line through the built-in command interpreter (COPY, DEL) and
// listing a directory on the console.
#pragma once

#include <vector>

#include "conventions/text/text.h"

namespace plenta {

// Runs the command line; what the command itself does (a failed copy) is not examined.
// A line over 124 bytes raises 5 before anything runs.
void run_command(const Text& command_line);

// The file names a command line gives its command, exactly as the built-in interpreter
// will read them (the line split at blanks and tabs, the command word left out):
// "COPY  4934.MBY SAGYO.MBY" -> {"4934.MBY", "SAGYO.MBY"}.
std::vector<Text> command_arguments(const Text& command_line);

// Lists the entries matching `pattern` on the console with the free-space line;
// 53 when nothing matches, 68 when the drive has no current directory.
void list_files(const Text& pattern);

}  // namespace plenta
