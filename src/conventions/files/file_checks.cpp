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

}  // namespace

bool file_exists(const Text& name) {
  const std::optional<std::string> full = disk_file_name(name);
  if (!full) return false;
  platform::FileSystem& files = platform::file_system();
  const platform::Outcome opened = files.open(*full, platform::Access::kRead);
  if (!opened.ok()) return false;
  files.close(static_cast<platform::Handle>(opened.value));
  return true;
}

bool names_same_file(const Text& a, const Text& b) {
  const std::optional<std::string> first = disk_file_name(a);
  const std::optional<std::string> second = disk_file_name(b);
  if (!first || !second) return false;
  if (*first == *second) return true;
  platform::FileSystem& files = platform::file_system();
  const platform::Outcome one = files.open(*first, platform::Access::kRead);
  if (!one.ok()) return false;
  const platform::Outcome other = files.open(*second, platform::Access::kRead);
  bool same = false;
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
  if (full) platform::file_system().remove(*full);
}

}  // namespace plenta
