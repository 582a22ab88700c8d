// Checks and removals the job makes on names without going through a command: what a
// name leads to and which file it is, whether two names are one file, whether a file
// can be made, and removing the leftover work file.
// None of them opens anything that could make it wait (a FIFO).
#pragma once

#include <cstdint>
#include <optional>

#include "conventions/text/text.h"
#include "platform/file_system.h"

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
  kUnlisted,    // a directory on the way may not be read, so no name in it can be found
};

FileCondition file_condition(const Text& name);

// Whether the name's own directory entry is a symbolic link (to anything, or nothing).
bool names_symbolic_link(const Text& name);

// Whether another user's file or symbolic link has the name (a link made by another
// user, a file of theirs under any of its names): not this program's to write.
bool names_foreign_file(const Text& name);

// The permission bits of the disk file the name leads to; nullopt when it leads to none.
std::optional<unsigned> file_permissions(const Text& name);

// True when the current directory has been removed or moved away.
bool current_directory_gone();

// True when both names resolve to the same existing disk file (through links as well).
bool names_same_file(const Text& a, const Text& b);

// The file the name leads to now; nullopt when it leads to none.
std::optional<platform::FileIdentity> file_identity(const Text& name);

// False when the name no longer leads to that file: nothing has the name (or its
// directory is gone), or another file has it. A look that fails cannot tell: true.
bool name_still_leads_to(const Text& name, const platform::FileIdentity& identity);

// True when the file open under `number` is that file.
bool open_file_is(int number, const platform::FileIdentity& identity);

// Whether a new file of that name could be made in its directory: 0, or the code the
// attempt would meet (75 access denied, 70 a read-only file system, 76 no such path).
int creation_refusal(const Text& name);

// Removes the file when it exists; says nothing and raises nothing either way.
void remove_file_quietly(const Text& name);

}  // namespace plenta
