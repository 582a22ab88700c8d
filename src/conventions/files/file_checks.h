// Checks and removals the job makes on names without going through a command: whether
// a file exists, whether two names are one file, and removing the leftover work file.
#pragma once

#include "conventions/text/text.h"

namespace plenta {

// True when `name` resolves to an existing file (not a directory) under the full-name
// rules; a name that is no valid file name is not an existing file.
bool file_exists(const Text& name);

// True when both names resolve to the same existing file.
bool names_same_file(const Text& a, const Text& b);

// Removes the file when it exists; says nothing and raises nothing either way.
void remove_file_quietly(const Text& name);

}  // namespace plenta
