// FakeFileSystem: the tests' stand-in for the disk services. It passes every call on to
// another FileSystem (usually a LinuxFileSystem rooted in a fixture directory), logs
// each call, and on request makes one call fail: a full disk on the Nth write, a short
// write, a failing read, close, seek, open or create. It can also claim another current
// drive and directory (drive A with \WORK), another free space, and make every handle a
// character device.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace plenta::platform {

class FakeFileSystem final : public FileSystem {
 public:
  enum class Kind : std::uint8_t { kOpen, kCreate, kRead, kWrite, kSeek, kClose, kRemove };

  // One call as the file layer made it: the byte count asked for (read, write) or the
  // offset (seek), and what came back.
  struct Call {
    Kind kind;
    Handle handle = -1;
    std::int64_t asked = 0;
    Outcome outcome;
  };

  // The `call`-th call of its kind (counted from 1 since the fake was made) fails
  // with `failure`; a write first passes `written` of its bytes on.
  struct Fault {
    int call = 1;
    Failure failure = Failure::kOther;
    std::int64_t written = 0;
  };

  explicit FakeFileSystem(FileSystem& inner) : inner_(inner) {}

  // The current drive and directory the fake claims (directory without its leading
  // "\"; nullopt: that drive has none).
  void set_current_drive(char drive) { drive_ = drive; }
  void set_current_directory(char drive, std::optional<std::string> directory) {
    directories_[drive] = std::move(directory);
  }

  // The free space the fake reports in place of the real one.
  void set_free_space(std::uint64_t bytes) { free_space_ = bytes; }

  void fail(Kind kind, Fault fault) { faults_[kind] = fault; }
  void treat_every_handle_as_character_device() { character_devices_ = true; }

  const std::vector<Call>& calls() const { return calls_; }
  int count(Kind kind) const;
  void clear_log() { calls_.clear(); }

  char current_drive() override;
  std::optional<std::string> current_directory(char drive) override;
  Outcome open(const std::string& full_name, Access access) override;
  // Logged and failed as an open (Kind::kOpen).
  Outcome open_disk_file(const std::string& full_name, Access access) override;
  Outcome create(const std::string& full_name) override;
  Outcome read(Handle handle, char* buffer, std::size_t size) override;
  Outcome write(Handle handle, const char* bytes, std::size_t size) override;
  Outcome seek(Handle handle, std::int64_t offset, Origin origin) override;
  Failure close(Handle handle) override;
  bool is_character_device(Handle handle) override;
  bool same_file(Handle a, Handle b) override { return inner_.same_file(a, b); }
  Failure remove(const std::string& full_name) override;
  EntryStatus entry_status(const std::string& full_name) override {
    return inner_.entry_status(full_name);
  }
  std::vector<DirectoryEntry> find_entries(const std::string& full_pattern) override {
    return inner_.find_entries(full_pattern);
  }
  std::uint64_t free_space(const std::string& full_pattern) override {
    return free_space_ ? *free_space_ : inner_.free_space(full_pattern);
  }

 private:
  // The fault for this call of `kind`, counting the call.
  std::optional<Fault> due(Kind kind);
  Outcome logged(Kind kind, Handle handle, std::int64_t asked, Outcome outcome);

  FileSystem& inner_;
  std::optional<char> drive_;
  std::map<char, std::optional<std::string>> directories_;
  std::map<Kind, Fault> faults_;
  std::map<Kind, int> seen_;
  std::vector<Call> calls_;
  bool character_devices_ = false;
  std::optional<std::uint64_t> free_space_;
};

}  // namespace plenta::platform
