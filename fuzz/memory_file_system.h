// MemoryFileSystem: disk services held in memory for the fuzz targets, so that the real
// file layer runs thousands of times a second without touching the disk. Files are kept
// under their full names; a file can be marked a character device. Drive C: with current
// directory \WORK unless set otherwise.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace plenta::fuzzing {

class MemoryFileSystem final : public platform::FileSystem {
 public:
  // The file `full_name` ("C:\WORK\SAGYO.MBY") holds `bytes`; a device reads and writes
  // like a file but reports itself a character device.
  void put(const std::string& full_name, std::string bytes, bool device = false);
  // The bytes of a file; nullopt when there is none.
  std::optional<std::string> contents(const std::string& full_name) const;

  void set_current_drive(char drive) { drive_ = drive; }
  void set_current_directory(char drive, std::optional<std::string> directory) {
    directories_[drive] = std::move(directory);
  }

  // Handles given out and not closed yet.
  int open_handles() const;

  char current_drive() override { return drive_; }
  std::optional<std::string> current_directory(char drive) override;
  platform::Outcome open(const std::string& full_name, platform::Access access) override;
  // A file marked a device is not a disk file.
  platform::Outcome open_disk_file(const std::string& full_name, platform::Access access) override;
  platform::Outcome create(const std::string& full_name) override;
  platform::Outcome read(platform::Handle handle, char* buffer, std::size_t size) override;
  platform::Outcome write(platform::Handle handle, const char* bytes, std::size_t size) override;
  platform::Outcome seek(platform::Handle handle, std::int64_t offset, platform::Origin origin) override;
  platform::Failure close(platform::Handle handle) override;
  bool is_character_device(platform::Handle handle) override;
  bool same_file(platform::Handle a, platform::Handle b) override;
  platform::Failure remove(const std::string& full_name) override;
  platform::EntryStatus entry_status(const std::string& full_name) override;
  std::vector<platform::DirectoryEntry> find_entries(const std::string&) override { return {}; }
  std::uint64_t free_space(const std::string&) override { return 0; }

 private:
  struct File {
    std::string bytes;
    bool device = false;
  };
  struct OpenHandle {
    std::shared_ptr<File> file;
    std::size_t position = 0;
    bool open = false;
  };
  OpenHandle* handle_of(platform::Handle handle);

  std::map<std::string, std::shared_ptr<File>> files_;
  std::vector<OpenHandle> handles_;
  char drive_ = 'C';
  std::map<char, std::optional<std::string>> directories_{{'C', "WORK"}};
};

}  // namespace plenta::fuzzing
