/*
 * Makes real file-system entries under one temporary directory and asks the kernel about the
 * running process, so tests meet actual system behaviour. ScopedTempDir resolves a fresh root in
 * its constructor, its helpers build host paths on that root, and the destructor removes the tree.
 * HangGuard and limit_file_size instead change state shared by the whole process: signal
 * dispositions, the alarm timer and a resource limit.
 */
#include "testing/test_fixtures.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace plenta::platform {
namespace {

int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

}  // namespace

ScopedTempDir::ScopedTempDir() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp overwrites the six X in place, so the pattern is
  // copied to a writable, null-terminated buffer.
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/plenta-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  char* real = ::realpath(buffer.data(), nullptr);
  if (real == nullptr) throw std::runtime_error("realpath failed");
  path_ = real;
  std::free(real);
}

// FTW_DEPTH visits a directory's contents before the directory itself, which must be empty for
// remove() to succeed. FTW_PHYS keeps the walk from following symbolic links, so their targets
// survive.
ScopedTempDir::~ScopedTempDir() { ::nftw(path_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS); }

std::string ScopedTempDir::host(const std::string& relative) const { return path_ + "/" + relative; }

// Adds one component per pass: "a/b" makes path_/a, then path_/a/b. A level that already exists
// makes mkdir fail, which is ignored, so calls can share parents.
std::string ScopedTempDir::make_directory(const std::string& relative) const {
  std::string path = path_;
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    path += '/';
    path.append(relative, start, end - start);
    ::mkdir(path.c_str(), 0777);
    start = end + 1;
  }
  return path;
}

void ScopedTempDir::write_file(const std::string& relative, const std::string& bytes) const {
  std::FILE* file = std::fopen(host(relative).c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot write " + relative);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

std::optional<std::string> ScopedTempDir::read_file(const std::string& relative) const {
  std::FILE* file = std::fopen(host(relative).c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  std::string bytes;
  char chunk[4096];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, n);
  std::fclose(file);
  return bytes;
}

bool ScopedTempDir::exists(const std::string& relative) const {
  struct stat st;
  return ::lstat(host(relative).c_str(), &st) == 0;
}

void ScopedTempDir::make_fifo(const std::string& relative) const {
  if (::mkfifo(host(relative).c_str(), 0666) != 0) throw std::runtime_error("mkfifo failed");
}

void ScopedTempDir::make_socket(const std::string& relative) const {
  const std::string path = host(relative);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path's terminating null must fit in sun_path too, hence ">=" here and size() + 1 in the
  // copy.
  if (path.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long");
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd == -1) throw std::runtime_error("socket failed");
  const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  ::close(fd);
  // Tested only after the close, so a failed bind leaves no descriptor open.
  if (bound != 0) throw std::runtime_error("bind failed");
}

void ScopedTempDir::make_symlink(const std::string& relative, const std::string& target) const {
  if (::symlink(target.c_str(), host(relative).c_str()) != 0) throw std::runtime_error("symlink failed");
}

bool ScopedTempDir::is_fifo(const std::string& relative) const {
  struct stat st;
  return ::lstat(host(relative).c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

namespace {

// The entries of a /proc directory other than "." and "..".
int proc_entries(const char* path) {
  DIR* dir = ::opendir(path);
  if (dir == nullptr) throw std::runtime_error(std::string("cannot list ") + path);
  int count = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  ::closedir(dir);
  return count;
}

}  // namespace

// The count includes the descriptor that opendir itself holds during the listing; comparing two
// counts cancels it out.
int open_descriptors() { return proc_entries("/proc/self/fd"); }

int process_threads() { return proc_entries("/proc/self/task"); }

std::int64_t kernel_offset(int descriptor) {
  const off_t offset = ::lseek(descriptor, 0, SEEK_CUR);
  if (offset == -1) throw std::runtime_error("cannot tell a descriptor's offset");
  return offset;
}

struct HangGuard::Previous {
  struct sigaction action;
};

// The default action is installed before the timer starts, so expiry ends the process even if
// SIGALRM was handled or ignored. A process has a single alarm timer: a nested guard would replace
// the outer one's and then cancel it. Zero seconds sets no timer.
HangGuard::HangGuard(unsigned seconds) : previous_(std::make_unique<Previous>()) {
  struct sigaction ending {};
  ending.sa_handler = SIG_DFL;
  ::sigaction(SIGALRM, &ending, &previous_->action);
  ::alarm(seconds);
}

// Cancels the timer before restoring the old disposition, so this guard's alarm cannot reach the
// restored handler.
HangGuard::~HangGuard() {
  ::alarm(0);
  ::sigaction(SIGALRM, &previous_->action, nullptr);
}

void limit_file_size(std::uint64_t bytes) {
  std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit;
  limit.rlim_cur = static_cast<rlim_t>(bytes);
  // Lowering the hard limit as well is what stops an unprivileged process from raising the soft
  // one again.
  limit.rlim_max = static_cast<rlim_t>(bytes);
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit failed");
}

}  // namespace plenta::platform
