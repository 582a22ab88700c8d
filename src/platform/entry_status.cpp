// LinuxFileSystem::entry_status: what a full name leads to, read with stat(2) after the
// case-insensitive lookup, so that nothing is opened (a FIFO would wait for a writer).
#include <sys/stat.h>

#include <cerrno>

#include "platform/file_system.h"

namespace plenta::platform {

EntryStatus LinuxFileSystem::entry_status(const std::string& full_name) {
  const Resolved file = resolve(full_name);
  if (file.failure != Failure::kNone) return {file.failure};
  struct stat st;
  int result;
  do {
    result = ::stat(file.path.c_str(), &st);
  } while (result == -1 && errno == EINTR);
  if (result == -1) return {failure_of_errno(errno, PathPart::kFile)};
  if (S_ISDIR(st.st_mode)) return {Failure::kNone, EntryKind::kDirectory};
  if (!S_ISREG(st.st_mode)) return {Failure::kNone, EntryKind::kOther};
  return {Failure::kNone, EntryKind::kFile, static_cast<std::uint64_t>(st.st_size)};
}

}  // namespace plenta::platform
