// Files named by host paths, for the batch command: reading an input in large blocks,
// an output written under a temporary name beside its final one and renamed into place.
//
// Every call answers with the file layer's conditions (file_system.h), never errno; the
// batch decides which numbered code each raises. A call interrupted by a signal is
// started again (system_calls.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/file_system.h"

namespace plenta::platform::host_files {

// Opens an existing file for reading. A directory is access denied.
Outcome open_for_reading(const std::string& path);

// Creates a new file in `directory` under a name no other process can guess or hold,
// "<directory>/.<stem>.<16 random hex digits>.tmp", exclusively (never an existing
// file, never through a symbolic link) and for writing, with the permissions a plain
// creation gets (0666 less the umask). Gives the handle; `path` is the name made.
Outcome create_temporary(const std::string& directory, const std::string& stem, std::string& path);

// Up to `size` bytes; 0 at the end of the file.
Outcome read(Handle handle, char* buffer, std::size_t size);

// All `size` bytes; a short write is disk full, with the count written in `value`.
Outcome write(Handle handle, const char* bytes, std::size_t size);

// Back to the first byte; a file that cannot be positioned (a pipe) fails.
Failure seek_to_start(Handle handle);

// The file's data on the disk (fsync).
Failure sync(Handle handle);

Failure close(Handle handle);

// `from` now has the name `to`, replacing a file of that name in one step.
Failure rename(const std::string& from, const std::string& to);

// Removes the file; its failure is not looked at.
void remove_quietly(const std::string& path);

// The size of the file, nullopt when it cannot be had.
std::optional<std::uint64_t> file_size(const std::string& path);

// True when both paths reach the same existing file.
bool same_file(const std::string& a, const std::string& b);

bool is_directory(const std::string& path);

// The name of an entry of `directory` that equals `name` without regard to the case of
// a-z: the byte-identical one, else the first in byte order; nullopt when none exists.
std::optional<std::string> find_ignoring_case(const std::string& directory, const std::string& name);

}  // namespace plenta::platform::host_files
