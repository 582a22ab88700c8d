// The two rules of every system call this layer makes: one interrupted by a signal is
// started again (the only place that knows about EINTR), and a write goes on until done.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace plenta::platform {

// call() again while it fails with EINTR: retrying([&] { return ::close(fd); }).
template <typename Call>
auto retrying(Call call) {
  for (;;) {
    auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

// How a write_all ended.
enum class WriteEnd { kDone, kReaderGone, kFailed };

// write(2) until every byte is out: EINTR retried, a failure or a write of nothing ends
// it (kReaderGone for EPIPE: a pipe's reader or a hung-up terminal is gone for good).
// Async-signal-safe: the terminal's owner restores the screen with it from a handler.
inline WriteEnd write_all(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t written = ::write(fd, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EPIPE) return WriteEnd::kReaderGone;
    if (written <= 0) return WriteEnd::kFailed;
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return WriteEnd::kDone;
}

}  // namespace plenta::platform
