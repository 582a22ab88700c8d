/*
 * Asks the system about the process and its terminal, with a fallback where no answer comes, and
 * writes to the standard streams without reporting failure.
 */
#include "platform/host_process.h"

#include <sched.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace plenta::platform::host_process {
namespace {

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a closed stream: nothing more can be said on it
    // A write may take fewer bytes than offered; the loop goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

unsigned processor_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Counts only the processors the process is allowed: pinned to 2 of 16, it gives 2.
  // hardware_concurrency may answer 0, hence the last fallback to 1.
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? hardware : 1;
}

bool standard_error_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

int standard_error_columns() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

void write_standard_output(std::string_view bytes) { write_all(STDOUT_FILENO, bytes); }

void write_standard_error(std::string_view bytes) { write_all(STDERR_FILENO, bytes); }

}  // namespace plenta::platform::host_process
