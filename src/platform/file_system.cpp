#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/dos_names.h"
#include "platform/encoding.h"
#include "platform/read_ahead.h"
#include "platform/system_calls.h"

namespace plenta::platform {
namespace {

// The one drive: the working directory's tree is C:.
constexpr char kDrive = 'C';

// Whether a full name (or pattern) lies on the one drive: "C:\WORK" -> true,
// "D:\X" -> false. Any other drive has no directories.
bool on_the_drive(const std::string& full_name) {
  return full_name.size() >= 2 && full_name[0] == kDrive && full_name[1] == ':';
}

std::string join(const std::string& directory, const std::string& name) {
  if (!directory.empty() && directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

bool is_directory_path(const std::string& path) {
  struct stat st;
  return retrying([&] { return ::stat(path.c_str(), &st); }) == 0 && S_ISDIR(st.st_mode);
}

// An open directory stream, closed on every path out.
class DirectoryStream {
 public:
  explicit DirectoryStream(const std::string& path) : dir_(::opendir(path.c_str())) {}
  ~DirectoryStream() {
    if (dir_ != nullptr) ::closedir(dir_);
  }
  DirectoryStream(const DirectoryStream&) = delete;
  DirectoryStream& operator=(const DirectoryStream&) = delete;

  bool is_open() const { return dir_ != nullptr; }
  int fd() const { return ::dirfd(dir_); }

  // The next entry's host name other than "." and ".."; nullopt at the end.
  std::optional<std::string> next() {
    for (;;) {
      const dirent* entry = ::readdir(dir_);
      if (entry == nullptr) return std::nullopt;
      const std::string name = entry->d_name;
      if (name != "." && name != "..") return name;
    }
  }

 private:
  DIR* dir_;
};

// The entry of `directory` that a component names: the byte-identical one, else the
// first in byte order that matches without regard to case.
struct Lookup {
  std::optional<std::string> host_name;
  Failure failure = Failure::kNone;
};

Lookup look_up(const std::string& directory, const std::string& component) {
  DirectoryStream stream(directory);
  if (!stream.is_open()) return {std::nullopt, failure_of_errno(errno, PathPart::kDirectory)};
  std::optional<std::string> exact;
  std::optional<std::string> folded;
  while (std::optional<std::string> host_name = stream.next()) {
    const std::optional<std::string> name = utf8_to_sjis(*host_name);
    if (!name) continue;  // no Shift_JIS form: the system cannot name it
    if (*name == component) {
      if (!exact || *host_name < *exact) exact = *host_name;
    } else if (same_name_ignoring_case(*name, component)) {
      if (!folded || *host_name < *folded) folded = *host_name;
    }
  }
  return {exact ? exact : folded, Failure::kNone};
}

// The components of a current directory text "HOME\ANN\MAPS"; none for the root.
std::vector<std::string> directory_components(const std::string& directory) {
  if (directory.empty()) return {};
  return split_components("C:\\" + directory);
}

// What an open takes besides a regular file.
enum class Takes : std::uint8_t { kFileOrDevice, kFileOnly };

bool taken(mode_t mode, Takes takes) { return S_ISREG(mode) || (takes == Takes::kFileOrDevice && S_ISCHR(mode)); }

// Why a file of a type the open does not take is refused: a directory is access
// denied, as DOS answers for one; a FIFO, a socket or a device is no disk file.
Failure refusal(mode_t mode) { return S_ISDIR(mode) ? Failure::kAccessDenied : Failure::kNotADiskFile; }

int access_flags(Access access) {
  switch (access) {
    case Access::kRead: return O_RDONLY;
    case Access::kWrite: return O_WRONLY;
    case Access::kReadWrite: return O_RDWR;
  }
  return O_RDONLY;
}

// Opens `path` without ever waiting. The type is looked at before the open, so that a
// FIFO, socket or device that is not taken is not opened at all (opening a FIFO would
// release a writer waiting at its other end); the open itself does not wait
// (O_NONBLOCK), and the descriptor's own type is looked at again, since the entry may
// have been replaced in between. Only a file that is taken gets its waiting reads and
// writes back; every other way out closes the descriptor.
Outcome open_without_waiting(const std::string& path, int flags, Takes takes, unsigned mode = 0666) {
  struct stat st;
  if (retrying([&] { return ::stat(path.c_str(), &st); }) == 0 && !taken(st.st_mode, takes)) {
    return {0, refusal(st.st_mode)};
  }
  // A failed look is left to the open, which reports the condition itself (a file not
  // there is created or not found).
  const int fd = retrying([&] { return ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode); });
  if (fd == -1) return {0, failure_of_errno(errno, PathPart::kFile)};
  Failure failure = Failure::kNone;
  if (::fstat(fd, &st) != 0) {
    failure = failure_of_errno(errno, PathPart::kFile);
  } else if (!taken(st.st_mode, takes)) {
    failure = refusal(st.st_mode);
  } else {
    const int status = ::fcntl(fd, F_GETFL);
    if (status == -1 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1) {
      failure = failure_of_errno(errno, PathPart::kFile);
    }
  }
  if (failure != Failure::kNone) {
    ::close(fd);
    return {0, failure};
  }
  return {fd, Failure::kNone};
}

FileSystem* installed = nullptr;

// How many times a creation looks at a name that changes under it.
constexpr int kCreationLooks = 8;

}  // namespace

Outcome write_fully(Handle handle, const char* bytes, std::size_t size) {
  const WriteEnd end = write_all(handle, bytes, size);
  const auto written = static_cast<std::int64_t>(end.written);
  if (end.error != 0) return {written, failure_of_errno(end.error, PathPart::kFile)};
  if (!end.done(size)) return {written, Failure::kDiskFull};
  return {written, Failure::kNone};
}

CopyOutcome FileSystem::copy_bytes(Handle from, Handle to, std::size_t size) {
  std::vector<char> bytes(size);
  const Outcome got = read(from, bytes.data(), size);
  if (!got.ok()) return {0, got.failure, false};
  if (got.value == 0) return {};
  const Outcome wrote = write(to, bytes.data(), static_cast<std::size_t>(got.value));
  if (!wrote.ok()) return {wrote.value, wrote.failure, true};
  // Fewer bytes written than read is a full disk, whether reported or not.
  if (wrote.value < got.value) return {wrote.value, Failure::kDiskFull, true};
  return {got.value, Failure::kNone, false};
}

Failure failure_of_errno(int error_number, PathPart part) {
  switch (error_number) {
    case ENOENT:
      return part == PathPart::kFile ? Failure::kFileNotFound : Failure::kPathNotFound;
    case ENOTDIR:
      return Failure::kPathNotFound;
    case EACCES:
    case EPERM:
      return Failure::kAccessDenied;
    case EROFS:
      return Failure::kWriteProtected;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return Failure::kDiskFull;
    case EMFILE:
    case ENFILE:
      return Failure::kNoFreeHandle;
    case EIO:
      return Failure::kHardwareFault;
    case ENAMETOOLONG:
      return Failure::kBadName;
    default:
      return Failure::kOther;
  }
}

LinuxFileSystem::LinuxFileSystem() : root_("/") {}

LinuxFileSystem::LinuxFileSystem(std::string root, std::string working_directory)
    : root_(std::move(root)), working_directory_(std::move(working_directory)) {}

LinuxFileSystem::~LinuxFileSystem() = default;

std::string LinuxFileSystem::working_directory() const {
  if (!working_directory_.empty()) return working_directory_;
  std::string buffer(256, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      buffer.resize(std::strlen(buffer.data()));  // the directory ends at its NUL
      return buffer;
    }
    if (errno != ERANGE) return std::string();
    buffer.resize(buffer.size() * 2);
  }
}

char LinuxFileSystem::current_drive() { return kDrive; }

bool LinuxFileSystem::current_directory_gone() {
  const std::string host = working_directory();
  if (host.empty()) return errno == ENOENT;  // getcwd(3) of a removed directory
  return !is_directory_path(host);
}

std::optional<std::string> LinuxFileSystem::current_directory(char drive) {
  if (drive != kDrive) return std::nullopt;
  const std::string host = working_directory();
  std::string below_root;
  if (root_ == "/") {
    if (host.empty() || host[0] != '/') return std::nullopt;
    below_root = host.substr(1);
  } else if (host == root_) {
    below_root.clear();
  } else if (host.size() > root_.size() && host.compare(0, root_.size(), root_) == 0 &&
             host[root_.size()] == '/') {
    below_root = host.substr(root_.size() + 1);
  } else {
    return std::nullopt;  // the working directory lies outside the drive
  }
  // /home/ann/maps -> HOME\ANN\MAPS
  std::string directory;
  std::size_t start = 0;
  while (start < below_root.size()) {
    std::size_t end = below_root.find('/', start);
    if (end == std::string::npos) end = below_root.size();
    const std::optional<std::string> name = utf8_to_sjis(below_root.substr(start, end - start));
    if (!name) return std::nullopt;
    if (!directory.empty()) directory += '\\';
    directory += upper_case_letters(*name);
    start = end + 1;
  }
  return directory;
}

LinuxFileSystem::Resolved LinuxFileSystem::resolve_directory(const std::vector<std::string>& components,
                                                             std::size_t count) {
  std::string host = root_;
  std::size_t first = 0;
  // A name inside the current directory goes straight to the working directory: its
  // upper-cased components must not be looked up again and land in a sibling that
  // differs only in case.
  if (const std::optional<std::string> current = current_directory(kDrive)) {
    const std::vector<std::string> current_components = directory_components(*current);
    if (!current_components.empty() && current_components.size() <= count &&
        std::equal(current_components.begin(), current_components.end(), components.begin())) {
      host = working_directory();
      first = current_components.size();
    }
  }
  for (std::size_t i = first; i < count; ++i) {
    if (components[i].empty()) return {std::string(), Failure::kPathNotFound};
    const Lookup found = look_up(host, components[i]);
    if (found.failure != Failure::kNone) return {std::string(), found.failure};
    if (!found.host_name) return {std::string(), Failure::kPathNotFound};
    host = join(host, *found.host_name);
    if (!is_directory_path(host)) return {std::string(), Failure::kPathNotFound};
  }
  return {host, Failure::kNone};
}

LinuxFileSystem::Resolved LinuxFileSystem::resolve(const std::string& full_name) {
  if (!on_the_drive(full_name)) {
    return {std::string(), Failure::kPathNotFound};  // there is no such drive
  }
  const std::vector<std::string> components = split_components(full_name);
  Resolved directory = resolve_directory(components, components.size() - 1);
  if (directory.failure != Failure::kNone) return directory;
  if (components.back().empty()) return {std::string(), Failure::kFileNotFound};
  const Lookup found = look_up(directory.path, components.back());
  if (found.failure != Failure::kNone) return {std::string(), found.failure};
  if (!found.host_name) return {std::string(), Failure::kFileNotFound};
  return {join(directory.path, *found.host_name), Failure::kNone};
}

Outcome LinuxFileSystem::open(const std::string& full_name, Access access) {
  const Resolved file = resolve(full_name);
  if (file.failure != Failure::kNone) return {0, file.failure};
  return note_opened(open_without_waiting(file.path, access_flags(access), Takes::kFileOrDevice));
}

Outcome LinuxFileSystem::open_disk_file(const std::string& full_name, Access access) {
  const Resolved file = resolve(full_name);
  if (file.failure != Failure::kNone) return {0, file.failure};
  return note_opened(open_without_waiting(file.path, access_flags(access), Takes::kFileOnly));
}

LinuxFileSystem::Resolved LinuxFileSystem::resolve_for_creation(const std::string& full_name) {
  if (!on_the_drive(full_name)) return {std::string(), Failure::kPathNotFound};
  const std::vector<std::string> components = split_components(full_name);
  Resolved directory = resolve_directory(components, components.size() - 1);
  if (directory.failure != Failure::kNone) return directory;
  const std::string& last = components.back();
  if (last.empty()) return {std::string(), Failure::kFileNotFound};
  const Lookup found = look_up(directory.path, last);
  if (found.failure != Failure::kNone) return {std::string(), found.failure};
  if (found.host_name) return {join(directory.path, *found.host_name), Failure::kNone};
  const std::optional<std::string> utf8 = sjis_to_utf8(last);
  if (!utf8) return {std::string(), Failure::kBadName};
  return {join(directory.path, *utf8), Failure::kNone};  // spelled as the full name spells it
}

Outcome LinuxFileSystem::create_with_mode(const std::string& full_name, unsigned mode) {
  const Resolved file = resolve_for_creation(full_name);
  if (file.failure != Failure::kNone) return {0, file.failure};
  const char* const path = file.path.c_str();
  const uid_t self = ::geteuid();
  // Each look finds what the name is now; a name that another program keeps changing
  // between the look and the open is given up after a few.
  for (int look = 0; look < kCreationLooks; ++look) {
    struct stat st;
    if (retrying([&] { return ::lstat(path, &st); }) == -1) {
      if (errno != ENOENT) return {0, failure_of_errno(errno, PathPart::kFile)};
      // Nothing has the name: the file is made here and now, or not at all (a name that
      // another program took meanwhile is looked at again).
      const Outcome created =
          open_without_waiting(file.path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, Takes::kFileOnly, mode);
      if (created.failure == Failure::kOther) continue;
      return note_opened(created);
    }
    const bool entry_of_a_file = S_ISLNK(st.st_mode) || S_ISREG(st.st_mode);
    // Another user's file or link is theirs: never emptied, never written, never removed.
    if (entry_of_a_file && st.st_uid != self) return {0, Failure::kAccessDenied};
    // A link of the user's own, or a file with other names: what would be written
    // through it would reach another name's file. The name alone gets a new file.
    if (S_ISLNK(st.st_mode) || (S_ISREG(st.st_mode) && st.st_nlink > 1)) {
      if (retrying([&] { return ::unlink(path); }) == -1) return {0, failure_of_errno(errno, PathPart::kFile)};
      continue;
    }
    if (!S_ISREG(st.st_mode)) return {0, refusal(st.st_mode)};
    // The user's own file with this name alone: opened as it is, and emptied only once
    // the file opened is seen to be the one looked at, still with no other name.
    const Outcome opened = open_without_waiting(file.path, O_RDWR | O_NOFOLLOW, Takes::kFileOnly);
    if (opened.failure == Failure::kFileNotFound || opened.failure == Failure::kOther) continue;
    if (!opened.ok()) return opened;
    const auto fd = static_cast<Handle>(opened.value);
    struct stat now;
    if (::fstat(fd, &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino || now.st_nlink != 1 ||
        now.st_uid != self) {
      ::close(fd);
      continue;
    }
    if (retrying([&] { return ::ftruncate(fd, 0); }) == -1) {
      const Failure failure = failure_of_errno(errno, PathPart::kFile);
      ::close(fd);
      return {0, failure};
    }
    const Outcome emptied = note_opened(opened);
    // An emptied file: what other handles read ahead of it is gone.
    drop_read_aheads_of(fd);
    return emptied;
  }
  return {0, Failure::kAccessDenied};
}

Outcome LinuxFileSystem::create(const std::string& full_name) { return create_with_mode(full_name, 0666); }

Outcome LinuxFileSystem::create_like(const std::string& full_name, Handle model) {
  struct stat st;
  const unsigned mode = ::fstat(model, &st) == 0 ? (st.st_mode & 0666) : 0666;
  return create_with_mode(full_name, mode);
}

std::optional<FileIdentity> LinuxFileSystem::identity(Handle handle) {
  struct stat st;
  if (::fstat(handle, &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

struct LinuxFileSystem::ReadAhead {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  ReadAheadBuffer buffer;
};

Outcome LinuxFileSystem::note_opened(Outcome opened) {
  if (!opened.ok()) return opened;
  const auto handle = static_cast<Handle>(opened.value);
  struct stat st;
  if (::fstat(handle, &st) == 0 && S_ISREG(st.st_mode)) {
    auto ahead = std::make_unique<ReadAhead>();
    ahead->device = static_cast<std::uint64_t>(st.st_dev);
    ahead->inode = static_cast<std::uint64_t>(st.st_ino);
    read_aheads_[handle] = std::move(ahead);
  }
  return opened;
}

void LinuxFileSystem::settle(Handle handle, ReadAhead& ahead) {
  if (const std::size_t unread = ahead.buffer.unread(); unread > 0) {
    ::lseek(handle, -static_cast<off_t>(unread), SEEK_CUR);
  }
  ahead.buffer.drop();
}

void LinuxFileSystem::drop_read_aheads_of(Handle handle) {
  const auto self = read_aheads_.find(handle);
  if (self == read_aheads_.end()) return;
  const std::uint64_t device = self->second->device;
  const std::uint64_t inode = self->second->inode;
  for (auto& [other, ahead] : read_aheads_) {
    if (ahead->device == device && ahead->inode == inode) settle(other, *ahead);
  }
}

Outcome LinuxFileSystem::read(Handle handle, char* buffer, std::size_t size) {
  auto plain_read = [handle](char* into, std::size_t count) -> Outcome {
    const ssize_t n = retrying([&] { return ::read(handle, into, count); });
    if (n == -1) return {0, failure_of_errno(errno, PathPart::kFile)};
    return {n, Failure::kNone};
  };
  const auto found = read_aheads_.find(handle);
  if (found == read_aheads_.end()) return plain_read(buffer, size);
  return found->second->buffer.read(buffer, size, plain_read);
}

Outcome LinuxFileSystem::write(Handle handle, const char* bytes, std::size_t size) {
  if (!read_aheads_.empty()) drop_read_aheads_of(handle);  // written at the writer's place
  return write_fully(handle, bytes, size);
}

CopyOutcome LinuxFileSystem::copy_bytes(Handle from, Handle to, std::size_t size) {
  if (const auto found = read_aheads_.find(from); found != read_aheads_.end()) settle(from, *found->second);
  drop_read_aheads_of(to);
  const ssize_t n = retrying([&] { return ::sendfile(to, from, nullptr, size); });
  if (n >= 0) return {n, Failure::kNone, false};
  const int error = errno;
  const Failure failure = failure_of_errno(error, PathPart::kFile);
  if (failure == Failure::kDiskFull) return {0, failure, true};
  // EIO and the like do not say which file failed, and a pair of files the kernel cannot
  // copy between (EINVAL) is copied all the same: read and write tell.
  std::vector<char> chunk(size);
  const ssize_t got = retrying([&] { return ::read(from, chunk.data(), size); });
  if (got == -1) return {0, failure_of_errno(errno, PathPart::kFile), false};
  if (got == 0) return {};
  const Outcome wrote = write_fully(to, chunk.data(), static_cast<std::size_t>(got));
  if (!wrote.ok()) return {wrote.value, wrote.failure, true};
  return {got, Failure::kNone, false};
}

Outcome LinuxFileSystem::seek(Handle handle, std::int64_t offset, Origin origin) {
  // The offset is set anew: nothing read ahead stays (and a seek that fails leaves the
  // reader where it was).
  if (const auto found = read_aheads_.find(handle); found != read_aheads_.end()) settle(handle, *found->second);
  const off_t position = ::lseek(handle, static_cast<off_t>(offset), origin == Origin::kStart ? SEEK_SET : SEEK_END);
  if (position == -1) return {0, failure_of_errno(errno, PathPart::kFile)};
  return {position, Failure::kNone};
}

Failure LinuxFileSystem::close(Handle handle) {
  read_aheads_.erase(handle);
  if (const int error = close_once(handle)) return failure_of_errno(error, PathPart::kFile);
  return Failure::kNone;
}

bool LinuxFileSystem::is_character_device(Handle handle) {
  struct stat st;
  return ::fstat(handle, &st) == 0 && S_ISCHR(st.st_mode);
}

bool LinuxFileSystem::same_file(Handle a, Handle b) {
  struct stat sa;
  struct stat sb;
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

Failure LinuxFileSystem::remove(const std::string& full_name) {
  const Resolved file = resolve(full_name);
  if (file.failure != Failure::kNone) return file.failure;
  if (is_directory_path(file.path)) return Failure::kAccessDenied;
  if (retrying([&] { return ::unlink(file.path.c_str()); }) == -1) {
    return failure_of_errno(errno, PathPart::kFile);
  }
  return Failure::kNone;
}

std::vector<DirectoryEntry> LinuxFileSystem::find_entries(const std::string& full_pattern) {
  if (!on_the_drive(full_pattern)) return {};
  const std::vector<std::string> components = split_components(full_pattern);
  const std::size_t depth = components.size() - 1;
  const Resolved directory = resolve_directory(components, depth);
  if (directory.failure != Failure::kNone) return {};
  DirectoryStream stream(directory.path);
  if (!stream.is_open()) return {};
  std::vector<DirectoryEntry> names;
  while (std::optional<std::string> host_name = stream.next()) {
    const std::optional<std::string> name = utf8_to_sjis(*host_name);
    if (!name) continue;
    const std::string upper = upper_case_letters(*name);
    if (!is_short_name(upper)) continue;  // dot files and long names: not shown, not openable
    struct stat st;
    if (retrying([&] { return ::fstatat(stream.fd(), host_name->c_str(), &st, 0); }) != 0) continue;
    names.push_back({upper, S_ISDIR(st.st_mode)});
  }
  std::sort(names.begin(), names.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  std::vector<DirectoryEntry> found;
  // A subdirectory's first two entries are itself and its parent.
  if (depth > 0) {
    for (const char* dots : {".", ".."}) {
      if (matches_pattern(dots, components.back())) found.push_back({dots, true});
    }
  }
  for (DirectoryEntry& entry : names) {
    if (matches_pattern(entry.name, components.back())) found.push_back(std::move(entry));
  }
  return found;
}

std::uint64_t LinuxFileSystem::free_space(const std::string& full_pattern) {
  if (!on_the_drive(full_pattern)) return 0;
  const std::vector<std::string> components = split_components(full_pattern);
  const Resolved directory = resolve_directory(components, components.size() - 1);
  if (directory.failure != Failure::kNone) return 0;
  struct statvfs st;
  if (retrying([&] { return ::statvfs(directory.path.c_str(), &st); }) != 0) return 0;
  return static_cast<std::uint64_t>(st.f_bavail) * static_cast<std::uint64_t>(st.f_frsize);
}

FileSystem& file_system() {
  static LinuxFileSystem linux_file_system;
  return installed != nullptr ? *installed : linux_file_system;
}

ScopedFileSystem::ScopedFileSystem(FileSystem& replacement) : previous_(installed) {
  installed = &replacement;
}

ScopedFileSystem::~ScopedFileSystem() { installed = previous_; }

}  // namespace plenta::platform
