// LinuxFileSystem::entry_status: what a full name leads to, read with stat(2) after the
// case-insensitive lookup, so that nothing is opened (a FIFO would wait for a writer).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_system.h"
#include "platform/system_calls.h"

namespace plenta::platform {

EntryStatus LinuxFileSystem::entry_status(const std::string& full_name) {
  const Resolved file = resolve(full_name);
  EntryStatus status;
  if (file.failure != Failure::kNone) {
    status.failure = file.failure;
    return status;
  }
  const uid_t self = ::geteuid();
  struct stat st;
  if (retrying([&] { return ::lstat(file.path.c_str(), &st); }) == 0 && S_ISLNK(st.st_mode)) {
    status.symbolic_link = true;
    status.foreign = st.st_uid != self;  // whoever made the link decides where it leads
  }
  if (retrying([&] { return ::stat(file.path.c_str(), &st); }) == -1) {
    // A link that leads nowhere: nothing is there to read, but the name is taken.
    status.failure = failure_of_errno(errno, PathPart::kFile);
    status.kind = EntryKind::kOther;
    return status;
  }
  status.identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  // A link of the user's own is theirs to replace, wherever it leads.
  if (!status.symbolic_link) status.foreign = st.st_uid != self;
  status.links = static_cast<std::uint64_t>(st.st_nlink);
  status.permissions = static_cast<unsigned>(st.st_mode & 0777);
  if (S_ISDIR(st.st_mode)) {
    status.kind = EntryKind::kDirectory;
  } else if (!S_ISREG(st.st_mode)) {
    status.kind = EntryKind::kOther;
  } else {
    status.size = static_cast<std::uint64_t>(st.st_size);
  }
  return status;
}

}  // namespace plenta::platform
