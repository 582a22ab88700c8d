/*
 * Answers questions about a file name without raising errors itself: what stands there, whether
 * two names meet in one file, whether a file could be created. The functions taking a name first
 * turn it into a full disk name, and a name that gives none gets a fixed answer before the file
 * system is asked. Nothing is remembered between calls, so an answer holds only for the moment it
 * was given.
 */
#include "conventions/files/file_checks.h"

#include "conventions/errors/error_codes.h"
#include "conventions/files/file_table.h"
#include "conventions/files/full_name.h"
#include "platform/file_system.h"

namespace plenta {

// Goes from the cheapest test to the dearest: name, entry status, kind, and only then a trial
// open.
FileCondition file_condition(const Text& name) {
  const std::optional<std::string> full = disk_file_name(name);
  if (!full) return FileCondition::kNoName;
  platform::FileSystem& files = platform::file_system();
  const platform::EntryStatus status = files.entry_status(*full);
  switch (status.failure) {
    case platform::Failure::kNone:
      break;
    case platform::Failure::kFileNotFound:
      return FileCondition::kMissing;
    case platform::Failure::kPathNotFound:
      return FileCondition::kNoPath;
    case platform::Failure::kAccessDenied:
      return FileCondition::kUnlisted;
    // Any other failure gets the same answer as a name that is unusable.
    default:
      return FileCondition::kNoName;
  }
  if (status.kind == platform::EntryKind::kDirectory) return FileCondition::kDirectory;
  if (status.kind != platform::EntryKind::kFile) return FileCondition::kNotAFile;
  // A disk file: opening it cannot wait.
  const platform::Outcome opened = files.open(*full, platform::Access::kRead);
  // Readability is found by really opening the file, not from its permission bits, so an empty
  // file that cannot be opened is kUnreadable, not kEmpty.
  if (!opened.ok()) return FileCondition::kUnreadable;
  files.close(static_cast<platform::Handle>(opened.value));
  return status.size == 0 ? FileCondition::kEmpty : FileCondition::kReadable;
}

bool names_symbolic_link(const Text& name) {
  const std::optional<std::string> full = disk_file_name(name);
  return full && platform::file_system().entry_status(*full).symbolic_link;
}

bool names_foreign_file(const Text& name) {
  const std::optional<std::string> full = disk_file_name(name);
  return full && platform::file_system().entry_status(*full).foreign;
}

// Only a plain file has an answer; a directory, a failed look-up or an unusable name gives
// nullopt.
std::optional<unsigned> file_permissions(const Text& name) {
  const std::optional<std::string> full = disk_file_name(name);
  if (!full) return std::nullopt;
  const platform::EntryStatus status = platform::file_system().entry_status(*full);
  if (!status.ok() || status.kind != platform::EntryKind::kFile) return std::nullopt;
  return status.permissions;
}

bool current_directory_gone() { return platform::file_system().current_directory_gone(); }

// Compares the full names first, then the identities, which also finds one file reached under two
// different names.
bool names_same_file(const Text& a, const Text& b) {
  const std::optional<std::string> first = disk_file_name(a);
  const std::optional<std::string> second = disk_file_name(b);
  if (!first || !second) return false;
  // Equal names answer true even when nothing exists there, or when it is a directory; past this
  // line both must be plain files.
  if (*first == *second) return true;
  // Looked at, never opened: a FIFO would wait for a writer.
  platform::FileSystem& files = platform::file_system();
  const platform::EntryStatus one = files.entry_status(*first);
  if (!one.ok() || one.kind != platform::EntryKind::kFile) return false;
  const platform::EntryStatus other = files.entry_status(*second);
  return other.ok() && other.kind == platform::EntryKind::kFile && one.identity == other.identity;
}

// Takes an entry of any kind, directories included, unlike file_permissions.
std::optional<platform::FileIdentity> file_identity(const Text& name) {
  const std::optional<std::string> full = disk_file_name(name);
  if (!full) return std::nullopt;
  const platform::EntryStatus status = platform::file_system().entry_status(*full);
  if (!status.ok()) return std::nullopt;
  return status.identity;
}

bool name_still_leads_to(const Text& name, const platform::FileIdentity& identity) {
  const std::optional<std::string> full = disk_file_name(name);
  if (!full) return false;
  const platform::EntryStatus status = platform::file_system().entry_status(*full);
  switch (status.failure) {
    case platform::Failure::kNone: return status.identity == identity;
    case platform::Failure::kFileNotFound:
    case platform::Failure::kPathNotFound: return false;
    // Only a missing entry or a different identity proves that the name leads elsewhere. A failure
    // such as denied access proves nothing, so the answer stays true.
    default: return true;
  }
}

// Asks the open handle for its identity instead of looking a name up again. A number with no open
// file, or a record with a negative handle, answers false.
bool open_file_is(int number, const platform::FileIdentity& identity) {
  const OpenFile* file = file_table().find(number);
  if (file == nullptr || file->handle < 0) return false;
  const std::optional<platform::FileIdentity> open = platform::file_system().identity(file->handle);
  return open && *open == identity;
}

// Returns the code instead of raising it, with 0 meaning no refusal: a write-protected place gives
// 70, a missing path 76, other failures 75.
int creation_refusal(const Text& name) {
  const std::optional<std::string> full = disk_file_name(name);
  if (!full) return kBadFileName;
  switch (platform::file_system().creatable(*full)) {
    case platform::Failure::kNone: return kNoError;
    case platform::Failure::kWriteProtected: return kWriteProtected;
    case platform::Failure::kPathNotFound:
    case platform::Failure::kFileNotFound: return kPathNotFound;
    default: return kPathAccessError;
  }
}

// The outcome of the removal is dropped, so a caller cannot tell from here whether the file is
// gone.
void remove_file_quietly(const Text& name) {
  const std::optional<std::string> full = disk_file_name(name);
  if (full) platform::file_system().remove(*full);
}

}  // namespace plenta
