// Benchmark of the batch command's conversion: one large data file converted at one job,
// against the page-cache copy rate of the drawing's bytes, and many files converted at
// one job and at several at once.
//
//   build/bench_batch [vertices] [files]    (default 5,000,000 vertices; 64 files)
//
// (a) one file: convert_file of the batch run (input read in large blocks, both passes,
//     the drawing written under a temporary name, fsync, rename), in this process;
// (b) the copy: the drawing just written read and written again in 256 kB blocks, the
//     work of `cat drawing > copy` with the file in the page cache: what no conversion
//     that writes these bytes can beat;
// (c) `files` files of vertices / files vertices each through run_batch at -j 1, 2, 4,
//     ... up to the processors there are: the scaling of the worker pool.
// The drawings' hash is printed so that a build's output can be told from another's.
//
// This program reaches the system calls itself for the copy and the data, bypassing the
// platform layer on purpose: the copy is the floor that no file layer can beat.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "drawing_hash.h"
#include "batch/batch_run.h"
#include "batch/output_format.h"
#include "conventions/errors/raised_error.h"
#include "platform/host_process.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRepeats = 3;
constexpr std::size_t kCopyBlock = 256 * 1024;

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "batch: %s\n", what.c_str());
  std::exit(1);
}

void write_file(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) die("cannot create " + path);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) die("write failed");
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

void right_aligned(std::string& line, long value, int width) {
  const std::string digits = std::to_string(value);
  line.append(static_cast<std::size_t>(std::max(0, width - static_cast<int>(digits.size()))), ' ');
  line += digits;
}

// A map data file of `vertices` vertices over 2 x 2 primary squares: mesh records, line
// records of classes 1-5 with 2-120 vertices, coordinate lines of seven slots, from a
// fixed generator seeded with `seed`.
std::string map_data(long vertices, std::uint32_t seed) {
  std::string out = "H 4934503502  BENCHMARK\r\n";
  auto next = [&seed](std::uint32_t range) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<long>((seed >> 8) % range);
  };
  static const char* const kClasses[] = {" 1", " 2", "3 ", " 4", " 5"};
  long left = vertices;
  std::string line;
  for (long square = 0; left > 0; ++square) {
    line.clear();
    line.append("M ");
    right_aligned(line, 49 + (square / 2) % 2, 2);
    right_aligned(line, 34 + square % 2, 2);
    right_aligned(line, (square / 4) % 8, 1);
    right_aligned(line, (square / 32) % 8, 1);
    out.append(line).append("\r\n");
    for (int record = 1; record <= 12 && left > 0; ++record) {
      const long count = std::min(left, 2 + next(119));
      left -= count;
      line.clear();
      line.push_back('L');
      right_aligned(line, record, 3);
      line += kClasses[next(5)];
      line.resize(49, ' ');
      right_aligned(line, count, 6);
      out.append(line).append("\r\n");
      line.clear();
      for (long k = 0; k < count; ++k) {
        right_aligned(line, next(10001), 5);
        right_aligned(line, next(10001), 5);
        if (k % 7 == 6 || k == count - 1) {
          out.append(line).append("\r\n");
          line.clear();
        }
      }
    }
  }
  return out;
}

std::uint64_t file_hash(const std::string& path, std::uint64_t hash = plenta::bench::kFnvOffset) {
  const std::optional<std::uint64_t> hashed = plenta::bench::drawing_hash(path, hash);
  if (!hashed) die("cannot open " + path);
  return *hashed;
}

std::uint64_t file_size(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) die("no size for " + path);
  return static_cast<std::uint64_t>(st.st_size);
}

template <typename Work>
double seconds_of_best(Work&& work) {
  double best = 1e300;
  for (int run = 0; run < kRepeats; ++run) {
    const Clock::time_point start = Clock::now();
    work();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

// `cat from > to` with the file in the page cache.
void copy_file(const std::string& from, const std::string& to) {
  std::vector<char> block(kCopyBlock);
  const int in = ::open(from.c_str(), O_RDONLY);
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0) die("cannot copy");
  for (;;) {
    const ssize_t n = ::read(in, block.data(), block.size());
    if (n <= 0) break;
    if (::write(out, block.data(), static_cast<std::size_t>(n)) != n) die("copy write failed");
  }
  ::close(in);
  ::close(out);
}

}  // namespace

int main(int argc, char** argv) {
  const long vertices = argc > 1 ? std::atol(argv[1]) : 5'000'000;
  const long files = argc > 2 ? std::atol(argv[2]) : 64;
  if (vertices < 1 || files < 1) die("the vertex and file counts must be positive");

  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("pbatch-" + std::to_string(::getpid()));
  std::filesystem::create_directory(dir);
  const std::string here = dir.string();
  write_file(here + "/DXFHEAD.TXT", "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\n");

  plenta::batch::FormatOptions options;
  options.template_file = here + "/DXFHEAD.TXT";
  std::unique_ptr<plenta::batch::OutputFormat> format;
  try {
    format = plenta::batch::make_output_format("DXF", options);
  } catch (const plenta::batch::FormatSetupError& error) {
    die("the template raised " + std::to_string(error.code));
  }

  // (a) one large file at one job, and (b) the copy of its drawing.
  const std::string big = here + "/BIG.MBY";
  const std::string big_drawing = here + "/BIG.DXF";
  write_file(big, map_data(vertices, 12345));
  std::atomic<std::uint64_t> bytes_read{0};
  const double one = seconds_of_best([&] {
    try {
      plenta::batch::convert_file(big, {here, "BIG.DXF", big_drawing}, *format, &bytes_read);
    } catch (const plenta::RaisedError& error) {
      die("the conversion raised " + std::to_string(error.code()));
    }
  });
  const std::uint64_t drawing_bytes = file_size(big_drawing);
  const double copy = seconds_of_best([&] { copy_file(big_drawing, here + "/COPY.DXF"); });

  std::printf("one file                 %ld vertices, %llu bytes in, %llu bytes out, FNV-1a %016llx\n", vertices,
              static_cast<unsigned long long>(file_size(big)), static_cast<unsigned long long>(drawing_bytes),
              static_cast<unsigned long long>(file_hash(big_drawing)));
  std::printf("(a) -j 1                 %.3f s, %.2f M vertices/s, %.0f MB/s of drawing\n", one,
              static_cast<double>(vertices) / one / 1e6, static_cast<double>(drawing_bytes) / one / 1e6);
  std::printf("(b) copy of the drawing  %.3f s, %.0f MB/s\n", copy, static_cast<double>(drawing_bytes) / copy / 1e6);
  std::printf("(a) / (b)                %.2f\n", one / copy);
  std::filesystem::remove(big);
  std::filesystem::remove(big_drawing);
  std::filesystem::remove(here + "/COPY.DXF");

  // (c) many files.
  plenta::batch::RunSettings settings;
  const long each = std::max(1L, vertices / files);
  for (long i = 0; i < files; ++i) {
    const std::string name = here + "/F" + std::to_string(i) + ".MBY";
    write_file(name, map_data(each, 1000u + static_cast<std::uint32_t>(i)));
    settings.files.push_back(name);
  }
  const unsigned processors = plenta::platform::host_process::processor_count();
  std::vector<unsigned> job_counts;
  for (unsigned jobs = 1; jobs < processors; jobs *= 2) job_counts.push_back(jobs);
  job_counts.push_back(processors);
  std::printf("many files               %ld files of %ld vertices, %u processors\n", files, each, processors);
  double at_one = 0;
  std::uint64_t first_hash = 0;
  for (unsigned jobs : job_counts) {
    settings.jobs = jobs;
    const double elapsed = seconds_of_best([&] {
      if (plenta::batch::run_batch(settings, *format).failed != 0) die("a file failed");
    });
    std::uint64_t hash = 14695981039346656037ull;
    for (long i = 0; i < files; ++i) hash = file_hash(here + "/F" + std::to_string(i) + ".DXF", hash);
    if (jobs == 1) {
      at_one = elapsed;
      first_hash = hash;
    }
    std::printf("(c) -j %-3u               %.3f s, %.2f M vertices/s, x %.2f of -j 1%s\n", jobs, elapsed,
                static_cast<double>(each * files) / elapsed / 1e6, at_one / elapsed,
                hash == first_hash ? "" : "  DRAWINGS DIFFER");
  }

  std::filesystem::remove_all(dir);
  return 0;
}
