// The benchmarks' check that a drawing is the same from run to run: FNV-1a over a file's
// bytes, read in 64 KiB pieces. Printed by bench_convert and bench_batch.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plenta::bench {

inline constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;

// The hash of `path`'s bytes, continued from `hash` (so many files hash as one stream);
// nullopt when the file cannot be opened.
inline std::optional<std::uint64_t> drawing_hash(const std::string& path, std::uint64_t hash = kFnvOffset) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return std::nullopt;
  std::vector<unsigned char> buffer(1 << 16);
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) hash = (hash ^ buffer[static_cast<std::size_t>(i)]) * 1099511628211ull;
  }
  ::close(fd);
  return hash;
}

}  // namespace plenta::bench
