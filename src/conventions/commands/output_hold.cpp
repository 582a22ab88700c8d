/*
 * Keeps at most one held output in a variable that outlasts the calls: hold_output fills it,
 * held_output reads it and release_output empties it. Taking the hold is a loop around hold_file
 * that ends on kHeld, kForeign or kUnavailable, or by an exception out of poll_traps. The full
 * name is kept beside the handle so that release_output can look the file up again.
 */
#include "conventions/commands/output_hold.h"

#include <string>

#include "conventions/console/traps.h"
#include "conventions/files/full_name.h"
#include "platform/work_file_lock.h"

namespace plenta {
namespace {

// The hold of this program's job: the handle its lock goes with, the file and its name.
struct OutputHold {
  platform::FileHold hold;
  std::string full_name;
};

std::optional<OutputHold> output;

}  // namespace

bool hold_output(const Text& name, unsigned permissions, const std::function<void()>& announce_wait) {
  // While a file is held, `name` is not looked at: holding another one needs release_output first.
  if (output) return true;
  const std::optional<std::string> full = disk_file_name(name);
  if (!full) return true;
  platform::FileSystem& files = platform::file_system();
  bool announced = false;
  for (;;) {
    poll_traps();
    const platform::FileHold hold = files.hold_file(*full, permissions);
    if (hold.result == platform::HoldResult::kHeld) {
      output = OutputHold{hold, *full};
      return true;
    }
    if (hold.result == platform::HoldResult::kForeign) return false;
    if (hold.result == platform::HoldResult::kUnavailable) return true;
    if (!announced) {
      announced = true;
      announce_wait();
    }
    poll_traps();
    platform::work_file_lock().pause();  // the same short pause as the work file's wait
  }
}

std::optional<platform::FileIdentity> held_output() {
  if (!output) return std::nullopt;
  return output->hold.identity;
}

void release_output(bool remove_if_new) {
  if (!output) return;
  platform::FileSystem& files = platform::file_system();
  if (remove_if_new && output->hold.created) {
    // The name may lead elsewhere by now, so size 0 alone is not enough: the identity must match
    // too. The removal comes before release_hold, while the file is still held.
    const platform::EntryStatus now = files.entry_status(output->full_name);
    if (now.ok() && !now.symbolic_link && now.kind == platform::EntryKind::kFile && now.size == 0 &&
        now.identity == output->hold.identity) {
      files.remove(output->full_name);
    }
  }
  files.release_hold(output->hold.handle);
  output.reset();
}

}  // namespace plenta
