// LinuxFileSystem::entry_status: what a full name leads to, read with stat(2) after the
// case-insensitive lookup, so that nothing is opened (a FIFO would wait for a writer).
#include <sys/stat.h>

#include <cerrno>

#include "platform/file_system.h"
#include "platform/system_calls.h"

namespace plenta::platform {

EntryStatus LinuxFileSystem::entry_status(const std::string& full_name) {
  const Resolved file = resolve(full_name);
  if (file.failure != Failure::kNone) return {file.failure, EntryKind::kFile, 0, {}, false};
  struct stat st;
  const bool link = retrying([&] { return ::lstat(file.path.c_str(), &st); }) == 0 && S_ISLNK(st.st_mode);
  if (retrying([&] { return ::stat(file.path.c_str(), &st); }) == -1) {
    // A link that leads nowhere: nothing is there to read, but the name is taken.
    return {failure_of_errno(errno, PathPart::kFile), EntryKind::kOther, 0, {}, link};
  }
  const FileIdentity identity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  if (S_ISDIR(st.st_mode)) return {Failure::kNone, EntryKind::kDirectory, 0, identity, link};
  if (!S_ISREG(st.st_mode)) return {Failure::kNone, EntryKind::kOther, 0, identity, link};
  return {Failure::kNone, EntryKind::kFile, static_cast<std::uint64_t>(st.st_size), identity, link};
}

}  // namespace plenta::platform
