// Fixtures for the tests of the file layer: a scoped temporary directory with helpers to
// make and read its files (host names in UTF-8) and entries that are no files, a count
// of the open descriptors and of the threads, a descriptor's offset, a guard against a test that hangs, and a limit on the size of the files
// a process may write (a full disk that the kernel itself reports).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace plenta::platform {

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it at the end.
class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  // The directory's real host path (symbolic links resolved).
  const std::string& path() const { return path_; }

  // path() + "/" + relative.
  std::string host(const std::string& relative) const;

  // Makes the directory `relative` (with its parents); returns its host path.
  std::string make_directory(const std::string& relative) const;

  // Writes `bytes` as the whole file `relative`, replacing it.
  void write_file(const std::string& relative, const std::string& bytes) const;

  // The file's bytes; nullopt when it does not exist.
  std::optional<std::string> read_file(const std::string& relative) const;

  bool exists(const std::string& relative) const;

  // Entries that are no disk files: a FIFO (nobody writes to it: an open for reading would
  // wait), a bound Unix socket (its descriptor closed, the entry left), a symbolic link
  // to `target`.
  void make_fifo(const std::string& relative) const;
  void make_socket(const std::string& relative) const;
  void make_symlink(const std::string& relative, const std::string& target) const;

  // True when the entry (not followed) is a FIFO.
  bool is_fifo(const std::string& relative) const;

 private:
  std::string path_;
};

// How many descriptors the process has open now (the entries of /proc/self/fd).
int open_descriptors();

// How many threads the process has now (the entries of /proc/self/task).
int process_threads();

// Where the kernel's file offset of `descriptor` stands (the platform's read-ahead may
// have read past what the file layer took).
std::int64_t kernel_offset(int descriptor);

// Ends the process with SIGALRM if it is still inside the guarded scope after
// `seconds`: a test of something that must not wait fails instead of hanging the run.
class HangGuard {
 public:
  explicit HangGuard(unsigned seconds);
  ~HangGuard();
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;

 private:
  struct Previous;  // the SIGALRM disposition it replaced, given back at the end
  std::unique_ptr<Previous> previous_;
};

// From now on this process may not grow a file beyond `bytes`; a write past the limit
// fails with EFBIG (SIGXFSZ is ignored) after writing what fits. Only for a child
// process: the limit cannot be lifted again.
void limit_file_size(std::uint64_t bytes);

}  // namespace plenta::platform
