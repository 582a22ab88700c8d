/*
 * Answers questions about a file name without raising an error for a bad one. Each check first
 * turns the name into a full name through disk_file_name, and gives up quietly if that yields
 * nothing. The entry's status is then asked before any open, because opening a FIFO could wait for
 * ever.
 */
#include "conventions/files/file_checks.h"

#include "conventions/files/full_name.h"
#include "platform/file_system.h"

namespace plenta {
namespace {

// The full name of a disk file, or nothing for a name that is no valid file name, a
// pattern or a device.
std::optional<std::string> disk_file_name(const Text& name) {
  const FullNameOutcome outcome = try_full_name(name, NameUse::kOpen);
  if (outcome.error != 0 || outcome.name.is_pattern ||
      outcome.name.device != DeviceName::kNone) {
    return std::nullopt;
  }
  return outcome.name.text;
}

bool is_disk_file(const std::string& full_name) {
  const platform::EntryStatus status = platform::file_system().entry_status(full_name);
  return status.ok() && status.kind == platform::EntryKind::kFile;
}

}  // namespace

// The answer is narrowed in steps: the name, then the entry's status, then its kind, and last a
// trial open that shows whether the file can be read.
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
      return FileCondition::kUnreadable;
    // Any other failure of the status call is answered as if the name led nowhere.
    default:
      return FileCondition::kNoName;
  }
  if (status.kind == platform::EntryKind::kDirectory) return FileCondition::kDirectory;
  if (status.kind != platform::EntryKind::kFile) return FileCondition::kNotAFile;
  // A disk file: opening it cannot wait.
  const platform::Outcome opened = files.open(*full, platform::Access::kRead);
  // The status can succeed for a file that still refuses to open for reading, so only the open
  // separates kUnreadable from the two readable answers.
  if (!opened.ok()) return FileCondition::kUnreadable;
  files.close(static_cast<platform::Handle>(opened.value));
  // The size comes from the status taken before the open; 0 bytes gives kEmpty, 1 byte or more
  // kReadable.
  return status.size == 0 ? FileCondition::kEmpty : FileCondition::kReadable;
}

// Differently spelled names may still lead to one file, so when the full names differ both files
// are opened and the platform compares the two handles. The contents play no part.
bool names_same_file(const Text& a, const Text& b) {
  const std::optional<std::string> first = disk_file_name(a);
  const std::optional<std::string> second = disk_file_name(b);
  if (!first || !second) return false;
  if (*first == *second) return true;
  // Only disk files are opened to be compared: a FIFO would wait for a writer.
  if (!is_disk_file(*first) || !is_disk_file(*second)) return false;
  platform::FileSystem& files = platform::file_system();
  const platform::Outcome one = files.open(*first, platform::Access::kRead);
  if (!one.ok()) return false;
  const platform::Outcome other = files.open(*second, platform::Access::kRead);
  bool same = false;
  // Both handles must be open for the comparison. If the second open fails, the answer stays false
  // and the first handle is still closed below.
  if (other.ok()) {
    same = files.same_file(static_cast<platform::Handle>(one.value),
                           static_cast<platform::Handle>(other.value));
    files.close(static_cast<platform::Handle>(other.value));
  }
  files.close(static_cast<platform::Handle>(one.value));
  return same;
}

void remove_file_quietly(const Text& name) {
  const std::optional<std::string> full = disk_file_name(name);
  // The outcome of the removal is dropped, so a missing file passes in silence, as does a name
  // without a full name.
  if (full) platform::file_system().remove(*full);
}

}  // namespace plenta
