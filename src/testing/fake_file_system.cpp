/*
 * Runs disk calls against an inner FileSystem, keeps a record of them and puts a planned failure
 * in place of a chosen one. A call that can fail on request starts in due(), which appends a
 * provisional entry to sequence_, counts the call and looks for a fault. The inner call or the
 * failure follows, and logged() then stores the finished record in calls_ and over the provisional
 * entry. Lookups, searches and free space stop after due(), so their entries never carry a result.
 */
#include "testing/fake_file_system.h"

#include <algorithm>

namespace plenta::platform {

// Counts in calls_, so clear_log() restarts it, while the numbering that faults go by in seen_
// runs on.
int FakeFileSystem::count(Kind kind) const {
  return static_cast<int>(
      std::count_if(calls_.begin(), calls_.end(), [kind](const Call& call) { return call.kind == kind; }));
}

std::optional<FakeFileSystem::Fault> FakeFileSystem::due(Kind kind, const std::string& name) {
  sequence_.push_back({kind, -1, 0, {}, name});
  const int index = static_cast<int>(sequence_.size());
  // Runs before the faults are looked up, so a fault that the preparation sets with fail() can
  // already hit this call.
  if (call_preparation_ && call_preparation_->first == index) call_preparation_->second();
  if (call_fault_ && call_fault_->first == index) {
    // The call still counts for its kind. If call 3 is the second write and both fail_call(3) and
    // a fault for write 2 are set, this one wins and the other never fires, as the next write is
    // number 3.
    ++seen_[kind];
    return call_fault_->second;
  }
  const int n = ++seen_[kind];
  const auto fault = faults_.find(kind);
  if (fault == faults_.end() || fault->second.call != n) return std::nullopt;
  return fault->second;
}

Outcome FakeFileSystem::logged(Kind kind, Handle handle, std::int64_t asked, Outcome outcome, std::string name) {
  calls_.push_back({kind, handle, asked, outcome, std::move(name)});
  // Relies on the last entry being the one due() added for this call: a preparation that called
  // this same fake would leave a later entry there.
  sequence_.back() = calls_.back();
  return outcome;
}

Outcome FakeFileSystem::opened(Kind kind, const std::string& name, Outcome outcome) {
  // A failed open is logged with handle -1 and leaves open_handles() unchanged.
  const Handle handle = outcome.ok() ? static_cast<Handle>(outcome.value) : -1;
  if (handle >= 0) handles_.insert(handle);
  return logged(kind, handle, 0, outcome, name);
}

char FakeFileSystem::current_drive() { return drive_ ? *drive_ : inner_.current_drive(); }

std::optional<std::string> FakeFileSystem::current_directory(char drive) {
  const auto claimed = directories_.find(drive);
  // A directory set for the drive wins even when no drive is claimed, and a stored nullopt is
  // returned as it is.
  if (claimed != directories_.end()) return claimed->second;
  if (drive_) return std::nullopt;  // a claimed drive has only the directories set for it
  return inner_.current_directory(drive);
}

Outcome FakeFileSystem::open(const std::string& full_name, Access access) {
  if (const std::optional<Fault> fault = due(Kind::kOpen)) {
    return logged(Kind::kOpen, -1, 0, {0, fault->failure}, full_name);
  }
  return opened(Kind::kOpen, full_name, inner_.open(full_name, access));
}

Outcome FakeFileSystem::open_disk_file(const std::string& full_name, Access access) {
  if (const std::optional<Fault> fault = due(Kind::kOpen)) {
    return logged(Kind::kOpen, -1, 0, {0, fault->failure}, full_name);
  }
  return opened(Kind::kOpen, full_name, inner_.open_disk_file(full_name, access));
}

Outcome FakeFileSystem::create(const std::string& full_name) {
  if (const std::optional<Fault> fault = due(Kind::kCreate)) {
    return logged(Kind::kCreate, -1, 0, {0, fault->failure}, full_name);
  }
  return opened(Kind::kCreate, full_name, inner_.create(full_name));
}

Outcome FakeFileSystem::create_like(const std::string& full_name, Handle model) {
  if (const std::optional<Fault> fault = due(Kind::kCreate)) {
    return logged(Kind::kCreate, -1, 0, {0, fault->failure}, full_name);
  }
  return opened(Kind::kCreate, full_name, inner_.create_like(full_name, model));
}

Outcome FakeFileSystem::read(Handle handle, char* buffer, std::size_t size) {
  const auto asked = static_cast<std::int64_t>(size);
  if (const std::optional<Fault> fault = due(Kind::kRead)) {
    return logged(Kind::kRead, handle, asked, {0, fault->failure});
  }
  return logged(Kind::kRead, handle, asked, inner_.read(handle, buffer, size));
}

Outcome FakeFileSystem::write(Handle handle, const char* bytes, std::size_t size) {
  const auto asked = static_cast<std::int64_t>(size);
  if (const std::optional<Fault> fault = due(Kind::kWrite)) {
    // Clamped to 0 through size: of 512 bytes, written 100 passes 100, -1 passes none and 600
    // passes 512. The logged value is what the inner write reports for that part.
    const std::size_t part = std::min(size, static_cast<std::size_t>(std::max<std::int64_t>(fault->written, 0)));
    const Outcome passed = inner_.write(handle, bytes, part);
    return logged(Kind::kWrite, handle, asked, {passed.value, fault->failure});
  }
  return logged(Kind::kWrite, handle, asked, inner_.write(handle, bytes, size));
}

Outcome FakeFileSystem::seek(Handle handle, std::int64_t offset, Origin origin) {
  if (const std::optional<Fault> fault = due(Kind::kSeek)) {
    return logged(Kind::kSeek, handle, offset, {0, fault->failure});
  }
  return logged(Kind::kSeek, handle, offset, inner_.seek(handle, offset, origin));
}

Failure FakeFileSystem::close(Handle handle) {
  const std::optional<Fault> fault = due(Kind::kClose);
  // The handle is closed whatever the fault says, as a real close does.
  const Failure closed = inner_.close(handle);
  // Erased even when the close reports a failure, so open_handles() doesn't show it as a leak.
  handles_.erase(handle);
  const Failure failure = fault ? fault->failure : closed;
  logged(Kind::kClose, handle, 0, {0, failure});
  return failure;
}

bool FakeFileSystem::is_character_device(Handle handle) {
  return character_devices_ || inner_.is_character_device(handle);
}

Failure FakeFileSystem::remove(const std::string& full_name) {
  // A fault returns before the inner remove, so the file stays on disk.
  if (const std::optional<Fault> fault = due(Kind::kRemove)) {
    logged(Kind::kRemove, -1, 0, {0, fault->failure}, full_name);
    return fault->failure;
  }
  const Failure failure = inner_.remove(full_name);
  logged(Kind::kRemove, -1, 0, {0, failure}, full_name);
  return failure;
}

EntryStatus FakeFileSystem::entry_status(const std::string& full_name) {
  if (const std::optional<Fault> fault = due(Kind::kStatus, full_name)) {
    return {fault->failure, EntryKind::kFile, 0, {}, false};
  }
  return inner_.entry_status(full_name);
}

std::vector<DirectoryEntry> FakeFileSystem::find_entries(const std::string& full_pattern) {
  if (due(Kind::kSearch, full_pattern)) return {};
  return inner_.find_entries(full_pattern);
}

std::uint64_t FakeFileSystem::free_space(const std::string& full_pattern) {
  // A fault comes before the amount given to set_free_space().
  if (due(Kind::kFreeSpace, full_pattern)) return 0;
  return free_space_ ? *free_space_ : inner_.free_space(full_pattern);
}

}  // namespace plenta::platform
