// FileSystem: the disk services the file layer and the built-in command interpreter
// stand on (open, create, read, write, move the pointer, close, device information,
// current drive and directory, directory search, free space, delete), and their answer
// on Linux.
//
// Names handed in are full names in Shift_JIS ("C:\WORK\4934.DXF"); the Linux service
// matches each component against the real directory entries without regard to the
// case of a-z (a byte-identical entry wins, else the first matching entry in byte order)
// and converts names to UTF-8 on the way to the kernel and back. An entry with no
// Shift_JIS form can be neither opened nor listed. There is one drive, C:, whose root
// is the file system root; every other drive letter has no current directory.
//
// A failed call answers with a Failure, the file layer's condition, never with errno:
// the file layer decides which numbered code each condition raises in each step.
// A call interrupted by a signal is started again (system_calls.h's `retrying`).
//
// No open waits: a FIFO would hold open() until its other end came, a device until its
// line did. Every open is made without waiting, and the file's type decides: a regular
// file is the disk file the system expects; a character device is taken only by open,
// for the file layer's devices (never by open_disk_file or create); a directory is
// access denied; a FIFO, a socket or a block device is no disk file and is refused.
// A descriptor is never left open by a call that reports a failure.
//
// Reads of a disk file are served from a read-ahead buffer, as a DOS disk cache serves
// them: the file layer asks for 512 bytes at a time and the Linux service reads
// kReadAheadBytes with one read(2). Each read gives what one read(2) of its size would
// have given, a short count before a failure and the failure itself at the same byte;
// a seek drops the buffer, and a write or a creation of a file drops every buffer of
// that file (the reader goes on at its place with the new bytes). Writes are never
// buffered here: one write(2) per call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace plenta::platform {

// The conditions a disk service reports, the same on every platform.
enum class Failure : std::uint8_t {
  kNone,
  kFileNotFound,
  kPathNotFound,    // a directory on the way to the file does not exist
  kAccessDenied,
  kWriteProtected,  // the medium cannot be written (a hardware fault: 70)
  kDiskFull,        // also any write that wrote fewer bytes than asked
  kNoFreeHandle,
  kHardwareFault,   // an I/O error of the device (57)
  kBadName,         // the name cannot be handed to the kernel (64)
  kNotADiskFile,    // a FIFO, a socket or a device where a disk file is expected
  kOther,
};

// Whether the errno concerns the file itself or a directory on its path: ENOENT is
// "file not found" for the one and "path not found" for the other.
enum class PathPart : std::uint8_t { kFile, kDirectory };

// The one table from errno to the file layer's conditions:
// ENOENT -> file (or path) not found, ENOTDIR -> path not found, EACCES/EPERM -> access
// denied, EROFS -> write-protected, ENOSPC/EDQUOT/EFBIG -> disk full, EMFILE/ENFILE -> no
// free handle, EIO -> hardware fault, ENAMETOOLONG -> bad name, anything else -> other.
Failure failure_of_errno(int error_number, PathPart part);

using Handle = int;

// How much of a disk file one read(2) of the Linux service takes in.
inline constexpr std::size_t kReadAheadBytes = 64 * 1024;

// What a call gives back: `value` is the handle, the byte count or the file position.
// A write that fails after writing part of its bytes reports that part in `value`.
struct Outcome {
  std::int64_t value = 0;
  Failure failure = Failure::kNone;
  bool ok() const { return failure == Failure::kNone; }
};

// write(2) until all `size` bytes are out, EINTR retried: the bytes written and, when
// fewer than `size`, why (a write of none is a full disk). The disk services' writes and
// the batch command's host files both write this way.
Outcome write_fully(Handle handle, const char* bytes, std::size_t size);

// What copy_bytes gives back: the bytes copied (0 at the end of the source), or the
// failure and on which side it came: `in_writing` for the destination (a short write
// is disk full), else in reading the source.
struct CopyOutcome {
  std::int64_t copied = 0;
  Failure failure = Failure::kNone;
  bool in_writing = false;
  bool ok() const { return failure == Failure::kNone; }
};

enum class Access : std::uint8_t { kRead, kWrite, kReadWrite };
enum class Origin : std::uint8_t { kStart, kEnd };

// One directory entry found by a search: its 8.3 name upper-cased ("DXFHEAD.TXT",
// ".", "..") and whether it is a subdirectory.
struct DirectoryEntry {
  std::string name;
  bool is_directory = false;

  bool operator==(const DirectoryEntry&) const = default;
};

// Which file a handle or a name reaches, whatever names lead to it: two names reach one
// file exactly when their identities are equal.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// What a name leads to, looked at without opening it: a FIFO is never waited on.
enum class EntryKind : std::uint8_t { kFile, kDirectory, kOther };  // kOther: FIFO, socket, device

struct EntryStatus {
  Failure failure = Failure::kNone;  // file or path not found, ...: nothing is there
  EntryKind kind = EntryKind::kFile;
  std::uint64_t size = 0;  // of a file
  FileIdentity identity;   // of the file the name leads to (through a symbolic link)
  bool symbolic_link = false;  // the entry itself is a symbolic link (kind: its target's)
  // The entry belongs to another user than the one this program runs as: a symbolic link
  // that user made (whatever it leads to), or a file of theirs (under any of its names).
  bool foreign = false;
  std::uint64_t links = 1;   // the file's names (hard links)
  unsigned permissions = 0;  // the file's permission bits (0777 at most)
  bool ok() const { return failure == Failure::kNone; }
};

// What hold_file gives: kHeld with the handle that holds the file (its lock goes with
// it: closing the handle lets the file go) and the held file's identity; kBusy while
// another program holds it; kForeign when another user's file or symbolic link has the
// name (never written, never removed); kUnavailable when the name can be held by nobody
// (no such directory, a bad name, a FIFO or a directory of that name, a file that
// cannot be opened for writing): whatever the job does next reports that.
enum class HoldResult : std::uint8_t { kHeld, kBusy, kForeign, kUnavailable };

struct FileHold {
  HoldResult result = HoldResult::kUnavailable;
  Handle handle = -1;
  FileIdentity identity;
  bool created = false;  // no file had the name: the hold made it, empty
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The current drive's letter: 'C'.
  virtual char current_drive() = 0;

  // The current directory of `drive` without its leading "\", upper-cased, "\" between
  // components: /home/ann/maps -> "HOME\ANN\MAPS", the root -> "". nullopt when the
  // drive has none (every drive but C:, or a directory that has no Shift_JIS name).
  virtual std::optional<std::string> current_directory(char drive) = 0;

  // True when the current directory itself is gone (removed or moved away while the
  // program runs), as opposed to one the system has no name for.
  virtual bool current_directory_gone() { return false; }

  // Opens an existing file or character device. A directory is access denied; a FIFO,
  // a socket or a block device is not a disk file.
  virtual Outcome open(const std::string& full_name, Access access) = 0;

  // Opens an existing regular file only, as COPY takes its source: a directory is
  // access denied, anything else (a device, a FIFO, a socket) is not a disk file and is
  // refused without being opened.
  virtual Outcome open_disk_file(const std::string& full_name, Access access) = 0;

  // Creates the file empty, or empties an existing one, and opens it for reading and
  // writing. A new file gets the last component as the full name spells it, and is
  // made exclusively (never through a link). Only the user's own regular file with no
  // other name is emptied, and only once the file opened is seen to be the one looked
  // at: a symbolic link or a file with other names of the user's own is removed and a
  // new file made in its place; another user's file or link of that name is access
  // denied, never written and never removed; a directory is access denied, and a
  // device, FIFO or socket of that name is not a disk file.
  virtual Outcome create(const std::string& full_name) = 0;

  // create, where a file made new gets no permission that the file of `model` lacks (as
  // cp makes its copies): a copy of a private file stays private. An existing file that
  // is emptied keeps its own.
  virtual Outcome create_like(const std::string& full_name, Handle /*model*/) { return create(full_name); }

  // The file the handle reaches; nullopt when that cannot be told.
  virtual std::optional<FileIdentity> identity(Handle /*handle*/) { return std::nullopt; }

  // Holds the file of that name for this program, without waiting, against other
  // programs that hold it the same way (an advisory write lock on the file itself, kept
  // whatever names lead to it, which only a program that may write the file can take).
  // The file held is one that the name alone leads to: a symbolic link of that name, or
  // a file with other names besides it, of the user's own is first replaced by a new
  // empty file, so that nothing written to it reaches a file with another name; a name
  // that leads nowhere gets a new empty file with no more than `permissions`; another
  // user's file or link is left as it is (kForeign). An existing file is never emptied
  // here.
  virtual FileHold hold_file(const std::string& /*full_name*/, unsigned /*permissions*/) { return {}; }

  // Lets a file that hold_file held go (its handle closed).
  virtual void release_hold(Handle /*handle*/) {}

  // Whether a new file of that name could be made in its directory, without making one:
  // access denied, write-protected (a read-only file system), path not found, or none.
  virtual Failure creatable(const std::string& /*full_name*/) { return Failure::kNone; }

  // Up to `size` bytes; a count of 0 is the end of the file.
  virtual Outcome read(Handle handle, char* buffer, std::size_t size) = 0;

  // All `size` bytes, or a failure with the count that did get written (a short
  // write is disk full).
  virtual Outcome write(Handle handle, const char* bytes, std::size_t size) = 0;

  // Up to `size` bytes from the source's position on to the destination's, both moved
  // on by the count copied, the bytes written out in full. This one reads and writes
  // through read and write; the Linux service has the kernel copy them (sendfile).
  virtual CopyOutcome copy_bytes(Handle from, Handle to, std::size_t size);

  // Moves the file pointer; gives the new position from the start.
  virtual Outcome seek(Handle handle, std::int64_t offset, Origin origin) = 0;

  // Closes the handle; it is gone even when a failure is reported.
  virtual Failure close(Handle handle) = 0;

  // True when the handle is a character device (capacity 1, 0x1A is data).
  virtual bool is_character_device(Handle handle) = 0;

  // True when both handles reach the same file.
  virtual bool same_file(Handle a, Handle b) = 0;

  // Deletes the file. A directory is access denied.
  virtual Failure remove(const std::string& full_name) = 0;

  // What the full name leads to, without opening it.
  virtual EntryStatus entry_status(const std::string& full_name) = 0;

  // The entries of the pattern's directory that match its last component, in the
  // listing's order: "." and ".." first (below the root), then the 8.3 names in byte
  // order. Empty when nothing matches or the directory cannot be searched.
  virtual std::vector<DirectoryEntry> find_entries(const std::string& full_pattern) = 0;

  // Free bytes on the file system holding the pattern's directory (free blocks for an
  // ordinary user x fragment size); 0 when it cannot be had.
  virtual std::uint64_t free_space(const std::string& full_pattern) = 0;
};

// The file services on Linux. Drive C:'s root is `root` and its current directory is
// `working_directory` (both host paths; by default "/" and the process's working
// directory, read at each call). Tests give a fixture directory as the root so that
// C:\WORK is their own.
class LinuxFileSystem final : public FileSystem {
 public:
  LinuxFileSystem();
  LinuxFileSystem(std::string root, std::string working_directory);
  ~LinuxFileSystem() override;

  char current_drive() override;
  std::optional<std::string> current_directory(char drive) override;
  bool current_directory_gone() override;
  Outcome open(const std::string& full_name, Access access) override;
  Outcome open_disk_file(const std::string& full_name, Access access) override;
  Outcome create(const std::string& full_name) override;
  Outcome create_like(const std::string& full_name, Handle model) override;
  std::optional<FileIdentity> identity(Handle handle) override;
  FileHold hold_file(const std::string& full_name, unsigned permissions) override;  // in file_hold.cpp
  void release_hold(Handle handle) override;                  // in file_hold.cpp
  Failure creatable(const std::string& full_name) override;   // in file_hold.cpp
  Outcome read(Handle handle, char* buffer, std::size_t size) override;
  Outcome write(Handle handle, const char* bytes, std::size_t size) override;
  // sendfile(2), a byte copy (never copy_file_range, which may share the source's
  // extents, so that a full disk would not show). A failure that does not say its side
  // (EIO) is found again through read and write, which do.
  CopyOutcome copy_bytes(Handle from, Handle to, std::size_t size) override;
  Outcome seek(Handle handle, std::int64_t offset, Origin origin) override;
  Failure close(Handle handle) override;
  bool is_character_device(Handle handle) override;
  bool same_file(Handle a, Handle b) override;
  Failure remove(const std::string& full_name) override;
  EntryStatus entry_status(const std::string& full_name) override;  // in entry_status.cpp
  std::vector<DirectoryEntry> find_entries(const std::string& full_pattern) override;
  std::uint64_t free_space(const std::string& full_pattern) override;

  // Where a full name leads on the host, for the tests of the lookup: the host path
  // of the existing file, or the failure (file or path not found).
  struct Resolved {
    std::string path;
    Failure failure = Failure::kNone;
  };
  Resolved resolve(const std::string& full_name);

 private:
  std::string working_directory() const;
  // The host path a new or existing file of the full name has (the directory resolved,
  // the last component looked up, or spelled as the full name spells it when missing).
  Resolved resolve_for_creation(const std::string& full_name);
  Outcome create_with_mode(const std::string& full_name, unsigned mode);
  Resolved resolve_directory(const std::vector<std::string>& components, std::size_t count);

  // The read-ahead of one disk file's handle made here (read_ahead.h): the kernel's
  // file offset stands at the end of the bytes it holds.
  struct ReadAhead;
  // A handle just opened: disk files get a read-ahead.
  Outcome note_opened(Outcome opened);
  // The kernel's offset back at the reader's place, the buffer empty.
  void settle(Handle handle, ReadAhead& ahead);
  // Every read-ahead of the file behind `handle` dropped (it is being changed).
  void drop_read_aheads_of(Handle handle);

  std::string root_;
  std::string working_directory_;  // empty: the process's own
  std::unordered_map<Handle, std::unique_ptr<ReadAhead>> read_aheads_;
};

// The services in force: the Linux ones, unless a test installed others.
FileSystem& file_system();

// Installs `replacement` for its lifetime (tests: a fake or a fixture-rooted Linux one).
class ScopedFileSystem {
 public:
  explicit ScopedFileSystem(FileSystem& replacement);
  ~ScopedFileSystem();
  ScopedFileSystem(const ScopedFileSystem&) = delete;
  ScopedFileSystem& operator=(const ScopedFileSystem&) = delete;

 private:
  FileSystem* previous_;
};

}  // namespace plenta::platform
