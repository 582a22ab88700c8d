/*
 * Wraps another file system and, for opens, creates, reads, writes, seeks, closes and removes,
 * counts the call, applies a planned fault if its turn has come, and logs the outcome. Except for
 * write and close, a faulted call never reaches the inner file system, so nothing on disk changes.
 * The counts that decide when a fault fires are kept apart from the log, so clearing the log does
 * not restart them.
 */
#include "platform/fake_file_system.h"

#include <algorithm>

namespace plenta::platform {

// Counts what is in the log now, so calls made before clear_log are left out.
int FakeFileSystem::count(Kind kind) const {
  return static_cast<int>(
      std::count_if(calls_.begin(), calls_.end(), [kind](const Call& call) { return call.kind == kind; }));
}

std::optional<FakeFileSystem::Fault> FakeFileSystem::due(Kind kind) {
  // Counted whether or not a fault is set, so it must run exactly once per call. With a fault at
  // call 2, the first call passes, the second fails and the third passes again. A fault set for a
  // number already passed does not fire.
  const int n = ++seen_[kind];
  const auto fault = faults_.find(kind);
  if (fault == faults_.end() || fault->second.call != n) return std::nullopt;
  return fault->second;
}

Outcome FakeFileSystem::logged(Kind kind, Handle handle, std::int64_t asked, Outcome outcome) {
  // Hands the outcome back so that callers can log and return in one step.
  calls_.push_back({kind, handle, asked, outcome});
  return outcome;
}

char FakeFileSystem::current_drive() { return drive_ ? *drive_ : inner_.current_drive(); }

std::optional<std::string> FakeFileSystem::current_directory(char drive) {
  const auto claimed = directories_.find(drive);
  // The stored value may itself be nullopt, which says the drive has no directory; that too is
  // returned without asking the inner file system.
  if (claimed != directories_.end()) return claimed->second;
  if (drive_) return std::nullopt;  // a claimed drive has only the directories set for it
  return inner_.current_directory(drive);
}

Outcome FakeFileSystem::open(const std::string& full_name, Access access) {
  if (const std::optional<Fault> fault = due(Kind::kOpen)) {
    // No handle exists for a failed open, so the log shows -1.
    return logged(Kind::kOpen, -1, 0, {0, fault->failure});
  }
  const Outcome outcome = inner_.open(full_name, access);
  return logged(Kind::kOpen, outcome.ok() ? static_cast<Handle>(outcome.value) : -1, 0, outcome);
}

Outcome FakeFileSystem::open_disk_file(const std::string& full_name, Access access) {
  // Shares its count with open: after one open, this is call 2 of kOpen.
  if (const std::optional<Fault> fault = due(Kind::kOpen)) {
    return logged(Kind::kOpen, -1, 0, {0, fault->failure});
  }
  const Outcome outcome = inner_.open_disk_file(full_name, access);
  return logged(Kind::kOpen, outcome.ok() ? static_cast<Handle>(outcome.value) : -1, 0, outcome);
}

Outcome FakeFileSystem::create(const std::string& full_name) {
  if (const std::optional<Fault> fault = due(Kind::kCreate)) {
    return logged(Kind::kCreate, -1, 0, {0, fault->failure});
  }
  const Outcome outcome = inner_.create(full_name);
  return logged(Kind::kCreate, outcome.ok() ? static_cast<Handle>(outcome.value) : -1, 0, outcome);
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
    // The planned part is clamped to between 0 and the bytes offered: for a write of 10, a plan of
    // 4 passes 4, 20 passes 10 and -3 passes 0.
    const std::size_t part = std::min(size, static_cast<std::size_t>(std::max<std::int64_t>(fault->written, 0)));
    const Outcome passed = inner_.write(handle, bytes, part);
    // The value is what the inner write really took, but the failure is the planned one, even if
    // the inner write failed too.
    return logged(Kind::kWrite, handle, asked, {passed.value, fault->failure});
  }
  return logged(Kind::kWrite, handle, asked, inner_.write(handle, bytes, size));
}

Outcome FakeFileSystem::seek(Handle handle, std::int64_t offset, Origin origin) {
  if (const std::optional<Fault> fault = due(Kind::kSeek)) {
    // For a seek, `asked` records the offset; the origin is not logged.
    return logged(Kind::kSeek, handle, offset, {0, fault->failure});
  }
  return logged(Kind::kSeek, handle, offset, inner_.seek(handle, offset, origin));
}

Failure FakeFileSystem::close(Handle handle) {
  // The handle is closed whatever the fault says, as a real close does.
  const Failure closed = inner_.close(handle);
  const std::optional<Fault> fault = due(Kind::kClose);
  // A due fault replaces the inner result; otherwise the real close's own failure comes through.
  const Failure failure = fault ? fault->failure : closed;
  logged(Kind::kClose, handle, 0, {0, failure});
  return failure;
}

bool FakeFileSystem::is_character_device(Handle handle) {
  // Once the flag is set, the inner file system is no longer asked. This query is neither counted
  // nor logged.
  return character_devices_ || inner_.is_character_device(handle);
}

Failure FakeFileSystem::remove(const std::string& full_name) {
  // A planned failure returns before the inner remove, so the file stays in place.
  if (const std::optional<Fault> fault = due(Kind::kRemove)) {
    logged(Kind::kRemove, -1, 0, {0, fault->failure});
    return fault->failure;
  }
  const Failure failure = inner_.remove(full_name);
  logged(Kind::kRemove, -1, 0, {0, failure});
  return failure;
}

}  // namespace plenta::platform
