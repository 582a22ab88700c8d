/*
 * Keeps files as shared byte strings in a map by full name, and open handles as slots in a vector
 * that each hold a share of their file and a position. Opening looks the name up once; from then
 * on reads, writes and seeks go through the slot and never consult the name again. Handles on one
 * file thus see each other's writes at once but move separately.
 */
#include "memory_file_system.h"

#include <algorithm>
#include <cstring>

namespace plenta::fuzzing {

using platform::Failure;
using platform::Outcome;

void MemoryFileSystem::put(const std::string& full_name, std::string bytes, bool device) {
  // Putting an existing name installs a new File instead of changing the old one, so handles
  // already open keep the former bytes.
  files_[full_name] = std::make_shared<File>(File{std::move(bytes), device});
}

std::optional<std::string> MemoryFileSystem::contents(const std::string& full_name) const {
  const auto found = files_.find(full_name);
  if (found == files_.end()) return std::nullopt;
  return found->second->bytes;
}

int MemoryFileSystem::open_handles() const {
  return static_cast<int>(std::count_if(handles_.begin(), handles_.end(), [](const OpenHandle& h) { return h.open; }));
}

std::optional<std::string> MemoryFileSystem::current_directory(char drive) {
  const auto found = directories_.find(drive);
  if (found == directories_.end()) return std::nullopt;
  return found->second;
}

MemoryFileSystem::OpenHandle* MemoryFileSystem::handle_of(platform::Handle handle) {
  // A handle is its slot's index, and closed slots stay in place, so a number is never given out
  // twice. The returned pointer lasts only until the next open, whose push_back may move the
  // slots.
  if (handle < 0 || static_cast<std::size_t>(handle) >= handles_.size()) return nullptr;
  OpenHandle& h = handles_[static_cast<std::size_t>(handle)];
  return h.open ? &h : nullptr;
}

Outcome MemoryFileSystem::open(const std::string& full_name, platform::Access) {
  const auto found = files_.find(full_name);
  if (found == files_.end()) return {0, Failure::kFileNotFound};
  handles_.push_back({found->second, 0, true});
  return {static_cast<std::int64_t>(handles_.size() - 1), Failure::kNone};
}

Outcome MemoryFileSystem::open_disk_file(const std::string& full_name, platform::Access access) {
  const auto found = files_.find(full_name);
  // An absent name passes this test and gets kFileNotFound from open.
  if (found != files_.end() && found->second->device) return {0, Failure::kNotADiskFile};
  return open(full_name, access);
}

Outcome MemoryFileSystem::create(const std::string& full_name) {
  put(full_name, {});
  return open(full_name, platform::Access::kReadWrite);
}

Outcome MemoryFileSystem::read(platform::Handle handle, char* buffer, std::size_t size) {
  OpenHandle* h = handle_of(handle);
  if (h == nullptr) return {0, Failure::kOther};
  const std::string& bytes = h->file->bytes;
  // A seek may leave the position past the end; testing that first keeps the unsigned subtraction
  // from wrapping. With 10 bytes, asking for 4 at position 8 gives 2, and at position 12 gives 0.
  const std::size_t n = h->position < bytes.size() ? std::min(size, bytes.size() - h->position) : 0;
  if (n > 0) std::memcpy(buffer, bytes.data() + h->position, n);
  h->position += n;
  return {static_cast<std::int64_t>(n), Failure::kNone};
}

Outcome MemoryFileSystem::write(platform::Handle handle, const char* bytes, std::size_t size) {
  OpenHandle* h = handle_of(handle);
  if (h == nullptr) return {0, Failure::kOther};
  std::string& file = h->file->bytes;
  // Growing fills any gap with NULs: 2 bytes written at position 5 of a 3-byte file make it 7
  // long, with bytes 3 and 4 zero.
  if (file.size() < h->position + size) file.resize(h->position + size);
  if (size > 0) std::memcpy(file.data() + h->position, bytes, size);
  h->position += size;
  return {static_cast<std::int64_t>(size), Failure::kNone};
}

Outcome MemoryFileSystem::seek(platform::Handle handle, std::int64_t offset, platform::Origin origin) {
  OpenHandle* h = handle_of(handle);
  if (h == nullptr || offset < 0) return {0, Failure::kOther};
  // Every origin but kEnd counts from the start of the file, and the position is not limited to
  // its size.
  const auto base = origin == platform::Origin::kEnd ? static_cast<std::int64_t>(h->file->bytes.size()) : 0;
  h->position = static_cast<std::size_t>(base + offset);
  return {base + offset, Failure::kNone};
}

Failure MemoryFileSystem::close(platform::Handle handle) {
  OpenHandle* h = handle_of(handle);
  if (h == nullptr) return Failure::kOther;
  h->open = false;
  // Gives up the slot's share, so the bytes of a removed or replaced file are freed with its last
  // handle.
  h->file.reset();
  return Failure::kNone;
}

bool MemoryFileSystem::is_character_device(platform::Handle handle) {
  const OpenHandle* h = handle_of(handle);
  return h != nullptr && h->file->device;
}

bool MemoryFileSystem::same_file(platform::Handle a, platform::Handle b) {
  const OpenHandle* ha = handle_of(a);
  const OpenHandle* hb = handle_of(b);
  // Compares the File objects, not names: handles opened before and after a create of one name are
  // different files.
  return ha != nullptr && hb != nullptr && ha->file == hb->file;
}

platform::EntryStatus MemoryFileSystem::entry_status(const std::string& full_name) {
  const auto found = files_.find(full_name);
  if (found == files_.end()) return {Failure::kFileNotFound, platform::EntryKind::kFile, 0, {}, false};
  // Each file is its own: its identity is where it is kept.
  const platform::FileIdentity identity{0, reinterpret_cast<std::uintptr_t>(found->second.get())};
  return {Failure::kNone, found->second->device ? platform::EntryKind::kOther : platform::EntryKind::kFile,
          found->second->bytes.size(), identity, false};
}

Failure MemoryFileSystem::remove(const std::string& full_name) {
  // Only the map's share goes; handles still open read and write on.
  return files_.erase(full_name) > 0 ? Failure::kNone : Failure::kFileNotFound;
}

}  // namespace plenta::fuzzing
