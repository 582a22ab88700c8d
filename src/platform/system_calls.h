// The two rules of every system call this layer makes: one interrupted by a signal is
// started again (`retrying`, the one place that retries on EINTR), and a write goes on
// until done (`write_all`, the one write loop).
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace plenta::platform {

// call() again while it fails with EINTR: retrying([&] { return ::read(fd, bytes, n); }).
// Never for close(2): Linux has released the descriptor even when close reports EINTR,
// and closing it again could close one that another thread has just been given. A poll
// or a wait woken by a signal is not retried either: the signal is an event to attend to.
template <typename Call>
auto retrying(Call call) {
  for (;;) {
    auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

// close(2) once: 0, or the errno of a close that failed. A close that reports EINTR has
// closed (Linux releases the descriptor first), so it counts as done and is never made
// again.
inline int close_once(int fd) { return ::close(fd) == 0 || errno == EINTR ? 0 : errno; }

// How a write_all ended: the bytes written, and the errno of the write that stopped it
// (0 when every byte is out, and 0 too after a write of nothing, which only a full
// medium gives).
struct WriteEnd {
  std::size_t written = 0;
  int error = 0;
  bool done(std::size_t count) const { return written == count; }
};

// write(2) until every byte is out, each write started again after a signal; a failure
// or a write of nothing ends it. Async-signal-safe: the terminal's owner restores the
// screen with it from a handler.
inline WriteEnd write_all(int fd, const char* bytes, std::size_t count) {
  WriteEnd end;
  while (end.written < count) {
    const ssize_t n = retrying([&] { return ::write(fd, bytes + end.written, count - end.written); });
    if (n < 0) {
      end.error = errno;
      return end;
    }
    if (n == 0) return end;
    end.written += static_cast<std::size_t>(n);
  }
  return end;
}

}  // namespace plenta::platform
