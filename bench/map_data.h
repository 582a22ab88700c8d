// The benchmarks' map data file: a fixed generator, so that the same count and seed give
// the same file and the same drawing (whose hash the benchmarks print). Used by
// bench_convert and bench_batch.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace plenta::bench {

// The template the benchmarks convert with: its last line is the "  0" that the first
// POLYLINE completes.
inline constexpr std::string_view kTemplate = "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\n";

// The seed of the drawings whose hashes the README quotes.
inline constexpr std::uint32_t kSeed = 12345;

// Whole-file output in 1 MB pieces; the generator's memory does not grow with the file.
// A failure ends the benchmark.
class FileWriter {
 public:
  explicit FileWriter(const std::string& path) : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)) {
    if (fd_ < 0) fail("cannot create " + path);
  }
  ~FileWriter() {
    flush();
    ::close(fd_);
  }
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  void put(std::string_view bytes) {
    pending_.append(bytes);
    if (pending_.size() >= (1u << 20)) flush();
  }

 private:
  [[noreturn]] static void fail(const std::string& what) {
    std::fprintf(stderr, "bench: %s\n", what.c_str());
    std::exit(1);
  }
  void flush() {
    std::size_t done = 0;
    while (done < pending_.size()) {
      const ssize_t n = ::write(fd_, pending_.data() + done, pending_.size() - done);
      if (n <= 0) fail("write failed while generating");
      done += static_cast<std::size_t>(n);
    }
    pending_.clear();
  }

  int fd_;
  std::string pending_;
};

inline void write_file(const std::string& path, std::string_view bytes) {
  FileWriter out(path);
  out.put(bytes);
}

// Right-aligned decimal in `width` columns, as the data files lay their numbers out.
inline void put_number(std::string& line, long value, int width) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  if (n < width) line.append(static_cast<std::size_t>(width - n), ' ');
  while (n > 0) line += digits[--n];
}

// A map data file of `vertices` vertices over a block of 2 x 2 primary squares (rows 49
// and 50, columns 34 and 35): the first line, then mesh records with an A record, line
// records of classes 1-5 with 2-120 vertices each and their coordinate lines of seven
// slots. The numbers come from a fixed generator started at `seed`.
inline void generate_map_data(const std::string& path, long vertices, std::uint32_t seed = kSeed) {
  FileWriter out(path);
  out.put("H 4934503502  BENCHMARK BLOCK\r\n");
  out.put("N 49345035  GENERATED\r\n");
  auto next = [&seed](std::uint32_t range) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<long>((seed >> 8) % range);
  };
  static const char* const kClasses[] = {" 1", " 2", "3 ", " 4", " 5"};
  long left = vertices;
  long square = 0;
  std::string line;
  while (left > 0) {
    const long p = 49 + (square / 2) % 2;
    const long u = 34 + square % 2;
    const long q = (square / 4) % 8;
    const long v = (square / 32) % 8;
    ++square;
    line.clear();
    line += "M ";
    put_number(line, p, 2);
    put_number(line, u, 2);
    put_number(line, q, 1);
    put_number(line, v, 1);
    line += "   12\r\n";
    out.put(line);
    out.put("A 4934     40001\r\n");
    for (int record = 1; record <= 12 && left > 0; ++record) {
      const long count = std::min(left, 2 + next(119));
      left -= count;
      line.clear();
      line += 'L';
      put_number(line, record, 3);
      line += kClasses[next(5)];
      put_number(line, 1 + next(7), 6);
      put_number(line, record, 4);
      line.resize(49, ' ');
      put_number(line, count, 6);
      line += "\r\n";
      out.put(line);
      line.clear();
      for (long k = 0; k < count; ++k) {
        put_number(line, next(10001), 5);
        put_number(line, next(10001), 5);
        if (k % 7 == 6 || k == count - 1) {
          line += "\r\n";
          out.put(line);
          line.clear();
        }
      }
    }
  }
}

// The machine's load as /proc/loadavg gives it ("0.52 0.58 0.59 2/411 12345"), for the
// figures' record: a shared machine's figures mean little without it.
inline std::string load_average() {
  std::string text;
  if (std::FILE* const file = std::fopen("/proc/loadavg", "r")) {
    char buffer[128];
    if (std::fgets(buffer, sizeof buffer, file) != nullptr) text = buffer;
    std::fclose(file);
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text.empty() ? "unknown" : text;
}

}  // namespace plenta::bench
