// Checks and removals the job makes on names without going through a command: what a
// name leads to, whether two names are one file, and removing the leftover work file.
// None of them opens anything that could make it wait (a FIFO).
#pragma once

#include <cstdint>

#include "conventions/text/text.h"

namespace plenta {

// What a name leads to under the full-name rules and the file services.
enum class FileCondition : std::uint8_t {
  kReadable,    // a disk file with bytes in it that this program may read
  kEmpty,       // a disk file of 0 bytes
  kUnreadable,  // a disk file this program may not read
  kDirectory,
  kNotAFile,    // a FIFO, a socket, a device
  kMissing,     // nothing of that name in an existing directory
  kNoPath,      // a directory on the way does not exist
  kNoName,      // no valid full name (a bad name, a pattern, a device, no current
                // directory): nothing can be opened by it
};

FileCondition file_condition(const Text& name);

// True when both names resolve to the same existing disk file.
bool names_same_file(const Text& a, const Text& b);

// Removes the file when it exists; says nothing and raises nothing either way.
void remove_file_quietly(const Text& name);

}  // namespace plenta
