// Files named by host paths, for the batch command: reading an input in large blocks,
// an output written under a short temporary name beside its final one and renamed into
// place, keeping the replaced file's owner, group and mode.
//
// Every call answers with the file layer's conditions (file_system.h), never errno; the
// batch decides which numbered code each raises. A call interrupted by a signal is
// started again (system_calls.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace plenta::platform::host_files {

// Opens an existing regular file for reading, never waiting: a directory is access
// denied, and a FIFO, a socket or a device is not a disk file (refused at once, where
// opening a FIFO would wait for a writer).
Outcome open_for_reading(const std::string& path);

// Temporary names are short and the same length whatever they stand for,
// "<directory>/.pc-<12 random letters and digits>": one fits wherever the name it
// stands for fits (a name of 255 bytes, the most a directory entry holds), and it
// carries no extension of the final name (a library that looks for ".zip" or ".xlsx"
// in a path must not take the temporary for an archive).
inline constexpr const char* kTemporaryPrefix = ".pc-";

// Creates a new directory in `directory` under a temporary name, reachable by its
// owner alone (0700) while it is filled, and gives it open: listed and removed through
// that handle (directory_entries, remove_directory_quietly), it needs no descriptor more,
// so that it goes even when the process has none left. `path` is the name made.
Outcome create_temporary_directory(const std::string& directory, std::string& path);

// The names in the directory open as `handle` ("." and ".." left out); nullopt when it
// cannot be read.
std::optional<std::vector<std::string>> directory_entries(Handle handle);

// Removes the directory `path`, open as `handle` (closed here), and everything in it;
// failures are not looked at.
void remove_directory_quietly(Handle handle, const std::string& path);

// The file being made (open as `handle`, or named `path`) takes the owner, group and
// permission bits of `existing`, the regular file it is about to replace, as far as the
// user may set them: a replaced output stays as readable as it was, by the group it
// was readable by. Nothing is done when `existing` is no regular file; what cannot be
// set is left as it is.
void keep_owner_and_mode(Handle handle, const std::string& existing);
void keep_owner_and_mode(const std::string& path, const std::string& existing);

// Up to `size` bytes; 0 at the end of the file.
Outcome read(Handle handle, char* buffer, std::size_t size);

// Up to `size` bytes from byte `offset` on, the file's position untouched (any number
// of threads may read one handle so at once); 0 at or past the end.
Outcome read_at(Handle handle, char* buffer, std::size_t size, std::uint64_t offset);

// The size of the open file.
Outcome size_of(Handle handle);

// All `size` bytes; a short write is disk full, with the count written in `value`.
Outcome write(Handle handle, const char* bytes, std::size_t size);

// Back to the first byte; a file that cannot be positioned (a pipe) fails.
Failure seek_to_start(Handle handle);

// The file's data on the disk (fsync).
Failure sync(Handle handle);

// Starts writing `length` bytes from `offset` on to the disk and returns at once
// (sync_file_range), so that a sync later has less to wait for. Nothing is promised and
// nothing fails: where the kernel cannot (a pipe), nothing happens, and a failure of the
// disk shows at the sync.
void start_writeback(Handle handle, std::uint64_t offset, std::uint64_t length);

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

// Whether two host names (or codeset names) are the same without regard to the case of
// a-z: "4934.SHP" and "4934.shp", "utf-8" and "UTF-8". Byte by byte: a host name is
// UTF-8, never Shift_JIS, so no byte is taken for half of a character.
bool equal_ignoring_case(std::string_view a, std::string_view b);

// The name of an entry of `directory` that equals `name` without regard to the case of
// a-z: the byte-identical one, else the first in byte order; nullopt when none exists.
std::optional<std::string> find_ignoring_case(const std::string& directory, const std::string& name);

}  // namespace plenta::platform::host_files
