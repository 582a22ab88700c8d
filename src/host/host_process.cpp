#include "host/host_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>

#include "platform/system_calls.h"

namespace plenta::platform::host_process {
namespace {

// A closed stream ends the write quietly: nothing more can be said on it.
void write_all(int fd, std::string_view bytes) {
  platform::write_all(fd, bytes.data(), bytes.size());
}

}  // namespace

bool open_missing_standard_streams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is the one missing: the lower ones are open by now.
    const int opened = retrying([&] { return ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY); });
    if (opened != fd) {
      if (opened >= 0) ::close(opened);
      return false;
    }
  }
  return true;
}

unsigned processor_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? hardware : 1;
}

std::optional<unsigned> free_descriptors() {
  constexpr rlim_t kNotCounted = 65536;
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= kNotCounted) {
    return std::nullopt;
  }
  const auto numbers = static_cast<int>(limit.rlim_cur);
  // The open descriptors listed by the kernel (/proc/self/fd), the listing's own one
  // left out: a few calls whatever the limit. Where the listing cannot be opened because
  // no descriptor is free, none is; where there is no /proc, each number below the limit
  // is asked, which opens nothing.
  if (DIR* listing = ::opendir("/proc/self/fd")) {
    const int own = ::dirfd(listing);
    int open_below_limit = 0;
    while (const dirent* entry = ::readdir(listing)) {
      char* end = nullptr;
      const long fd = std::strtol(entry->d_name, &end, 10);
      if (end == entry->d_name || *end != '\0' || fd == own) continue;  // ".", ".."
      if (fd < numbers) ++open_below_limit;
    }
    ::closedir(listing);
    return static_cast<unsigned>(numbers - open_below_limit);
  }
  if (errno == EMFILE || errno == ENFILE) return 0u;
  unsigned free = 0;
  for (int fd = 0; fd < numbers; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) ++free;
  }
  return free;
}

bool standard_error_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

int standard_error_columns() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

void write_standard_output(std::string_view bytes) { write_all(STDOUT_FILENO, bytes); }

void write_standard_error(std::string_view bytes) { write_all(STDERR_FILENO, bytes); }

std::optional<std::string> installed_data_file(std::string_view from_programs, std::string_view name) {
  std::error_code failed;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed || !program.is_absolute()) return std::nullopt;
  // Lexically: the programs' folder is where the program was started from, whatever
  // links lead to the data.
  return (program.parent_path() / from_programs / name).lexically_normal().string();
}

}  // namespace plenta::platform::host_process
