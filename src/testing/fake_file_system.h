// FakeFileSystem: the tests' stand-in for the disk services. It passes every call on to
// another FileSystem (usually a LinuxFileSystem rooted in a fixture directory), logs
// each call, and on request makes one call fail: a full disk on the Nth write, a short
// write, a failing read, close, seek, open or create; or, counting every call of every
// kind, the Nth call whatever it is (directory searches, free space and entry lookups
// among them). It counts the handles it handed out that are not closed yet. It can also
// claim another current drive and directory (drive A with \WORK), another free space,
// and make every handle a character device.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace plenta::platform {

class FakeFileSystem final : public FileSystem {
 public:
  enum class Kind : std::uint8_t {
    kOpen, kCreate, kRead, kWrite, kSeek, kClose, kRemove,
    kStatus, kSearch, kFreeSpace,  // in sequence() only, not in calls()
  };

  // One call as the file layer made it: the byte count asked for (read, write) or the
  // offset (seek), what came back, and the full name of an open, create or remove.
  struct Call {
    Kind kind;
    Handle handle = -1;
    std::int64_t asked = 0;
    Outcome outcome;
    std::string name;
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

  // The `index`-th call of any kind (counted from 1 in sequence()) fails with `fault`
  // (its `call` is not used): a failing search finds nothing, a failing free space is 0,
  // a failing lookup reports the failure, a failing close still closes.
  void fail_call(int index, Fault fault) { call_fault_ = {index, fault}; }
  // The `index`-th call of any kind goes on to the inner services with `prepare` run
  // just before it: a test arms a fault below this seam (an interrupted system call).
  void before_call(int index, std::function<void()> prepare) {
    call_preparation_ = {index, std::move(prepare)};
  }
  // Every call made, of every kind, in order (a lookup, search or free space with its
  // full name or pattern).
  const std::vector<Call>& sequence() const { return sequence_; }
  // The handles opened or created through the fake and not closed since.
  std::size_t open_handles() const { return handles_.size(); }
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
  // Logged and failed as a create (Kind::kCreate).
  Outcome create_like(const std::string& full_name, Handle model) override;
  // Passed on, neither logged nor failed.
  std::optional<FileIdentity> identity(Handle handle) override { return inner_.identity(handle); }
  FileHold hold_file(const std::string& full_name, unsigned permissions) override {
    return inner_.hold_file(full_name, permissions);
  }
  void release_hold(Handle handle) override { inner_.release_hold(handle); }
  Failure creatable(const std::string& full_name) override { return inner_.creatable(full_name); }
  bool current_directory_gone() override { return inner_.current_directory_gone(); }
  Outcome read(Handle handle, char* buffer, std::size_t size) override;
  Outcome write(Handle handle, const char* bytes, std::size_t size) override;
  Outcome seek(Handle handle, std::int64_t offset, Origin origin) override;
  Failure close(Handle handle) override;
  bool is_character_device(Handle handle) override;
  bool same_file(Handle a, Handle b) override { return inner_.same_file(a, b); }
  Failure remove(const std::string& full_name) override;
  EntryStatus entry_status(const std::string& full_name) override;
  std::vector<DirectoryEntry> find_entries(const std::string& full_pattern) override;
  std::uint64_t free_space(const std::string& full_pattern) override;

 private:
  // The fault for this call of `kind`, counting the call.
  std::optional<Fault> due(Kind kind, const std::string& name = {});
  Outcome logged(Kind kind, Handle handle, std::int64_t asked, Outcome outcome, std::string name = {});
  Outcome opened(Kind kind, const std::string& name, Outcome outcome);

  FileSystem& inner_;
  std::optional<char> drive_;
  std::map<char, std::optional<std::string>> directories_;
  std::map<Kind, Fault> faults_;
  std::map<Kind, int> seen_;
  std::vector<Call> calls_;
  bool character_devices_ = false;
  std::optional<std::uint64_t> free_space_;
  std::optional<std::pair<int, Fault>> call_fault_;
  std::optional<std::pair<int, std::function<void()>>> call_preparation_;
  std::vector<Call> sequence_;
  std::set<Handle> handles_;
};

}  // namespace plenta::platform
