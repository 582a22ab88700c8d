// Benchmark of the two passes: a generated map data file of millions of vertices read by
// the extent pass and the conversion pass into a drawing, timed against the I/O floor of
// the same shape, and the peak memory of the passes at two file sizes.
//
//   build/convert [vertices]      (default 5,000,000)
//
// (a) the passes: open_input and open_append through the real file layer, measure_extent,
//     rewind, convert_records, write_trailer, close_all, the console on a redirected
//     output that discards the progress marks. No terminal is watched, so each polling
//     point is the test of a flag; at a terminal every one also asks it for the STOP key;
// (b) the floor: the work file read and as many bytes as the drawing has written, both in
//     blocks of 512 bytes with plain read and write, the way the file layer moves them.
// Goal: (a) <= 1.5 x (b). The peak resident size of a child process that runs the passes
// over 1 million and over 10 million vertices must agree within 1 MB: the passes hold
// nothing per record.
//
// This program reaches the system calls itself for the floor, bypassing the file layer on
// purpose: the floor is what no file layer can beat.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "conventions/console/console.h"
#include "conventions/console/raised_error.h"
#include "conventions/files/sequential_files.h"
#include "dxf/conversion_pass.h"
#include "dxf/entity_stream.h"
#include "mapdata/extent_pass.h"
#include "platform/console_device.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kBlock = 512;
constexpr int kRepeats = 3;

const char* const kWorkFile = "WORK.MBY";
const char* const kDrawing = "OUT.DXF";
const char* const kFloorCopy = "FLOOR.DXF";

// The template's last line is the "  0" that the first POLYLINE completes.
constexpr std::string_view kTemplate = "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\n";

// A redirected console output that keeps nothing: the progress marks cost a call each
// and no memory.
class NullConsole final : public plenta::platform::ConsoleDevice {
 public:
  bool output_is_screen() const override { return false; }
  bool input_is_keyboard() const override { return false; }
  int screen_rows() const override { return 25; }
  void draw(int, int, std::string_view) override {}
  void scroll_window() override {}
  void clear() override {}
  void show_cursor(int, int, bool) override {}
  void hide_cursor() override {}
  void write_redirected(std::string_view bytes) override { bytes_ += bytes.size(); }
  void bell() override {}
  void flush() override {}
  int read_key() override { return -1; }
  void discard_keys() override {}

  std::size_t bytes() const { return bytes_; }

 private:
  std::size_t bytes_ = 0;
};

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "convert: %s\n", what.c_str());
  std::exit(1);
}

// Whole-file output in 1 MB pieces; the generator's memory does not grow with the file.
class FileWriter {
 public:
  explicit FileWriter(const char* path) : fd_(::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644)) {
    if (fd_ < 0) die(std::string("cannot create ") + path);
  }
  ~FileWriter() {
    flush();
    ::close(fd_);
  }
  void put(std::string_view bytes) {
    pending_.append(bytes);
    if (pending_.size() >= (1u << 20)) flush();
  }

 private:
  void flush() {
    std::size_t done = 0;
    while (done < pending_.size()) {
      const ssize_t n = ::write(fd_, pending_.data() + done, pending_.size() - done);
      if (n <= 0) die("write failed while generating");
      done += static_cast<std::size_t>(n);
    }
    pending_.clear();
  }

  int fd_;
  std::string pending_;
};

// Right-aligned decimal in `width` columns, as the data files lay their numbers out.
void put_number(std::string& line, long value, int width) {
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
// slots. The numbers come from a fixed generator: the same count gives the same file.
void generate(const char* path, long vertices) {
  FileWriter out(path);
  out.put("H 4934503502  BENCHMARK BLOCK\r\n");
  out.put("N 49345035  GENERATED\r\n");
  std::uint32_t seed = 12345;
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

void write_template(const char* path) {
  FileWriter out(path);
  out.put(kTemplate);
}

std::int64_t file_size(const char* path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) die(std::string("no size for ") + path);
  return static_cast<std::int64_t>(size);
}

// FNV-1a of a file, to tell one build's drawing from another's.
std::uint64_t file_hash(const char* path) {
  const int fd = ::open(path, O_RDONLY);
  if (fd < 0) die(std::string("cannot open ") + path);
  std::uint64_t hash = 14695981039346656037ull;
  std::vector<unsigned char> buffer(1 << 16);
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) hash = (hash ^ buffer[static_cast<std::size_t>(i)]) * 1099511628211ull;
  }
  ::close(fd);
  return hash;
}

// (a) The job's passes between the opening of the two files and their closing.
void run_passes(NullConsole& console) {
  plenta::attach_console(console);
  try {
    plenta::open_input(kWorkFile, 1);
    plenta::open_append(kDrawing, 2);
    const plenta::GridPlacement placement = plenta::measure_extent(1);
    plenta::rewind(1);
    plenta::convert_records(1, 2, placement);
    plenta::write_trailer(2);
    plenta::close_all();
  } catch (const plenta::RaisedError& error) {
    die("the passes raised error " + std::to_string(error.code()));
  }
}

// Elapsed time and the processor time it took, in user code and in the kernel.
struct Span {
  double wall = 0;
  double user = 0;
  double system = 0;
};

double seconds(const timeval& time) { return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6; }

// Measures `work` in this process.
template <typename Work>
Span measure(Work&& work) {
  rusage before{};
  rusage after{};
  ::getrusage(RUSAGE_SELF, &before);
  const Clock::time_point start = Clock::now();
  work();
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  ::getrusage(RUSAGE_SELF, &after);
  return {wall, seconds(after.ru_utime) - seconds(before.ru_utime), seconds(after.ru_stime) - seconds(before.ru_stime)};
}

Span time_passes(std::size_t& console_bytes) {
  ::unlink(kDrawing);
  write_template(kDrawing);
  NullConsole console;
  const Span span = measure([&] { run_passes(console); });
  console_bytes = console.bytes();
  plenta::detach_console(console);
  return span;
}

// (b) The floor: every block of the work file read once, `bytes` written in blocks.
struct Floor {
  Span read;
  Span write;
  Span total() const {
    return {read.wall + write.wall, read.user + write.user, read.system + write.system};
  }
};

Floor time_floor(std::int64_t bytes) {
  char block[kBlock];
  Floor floor{};
  floor.read = measure([&] {
    const int in = ::open(kWorkFile, O_RDONLY);
    if (in < 0) die("cannot open the work file");
    while (::read(in, block, kBlock) > 0) {
    }
    ::close(in);
  });

  ::unlink(kFloorCopy);
  std::fill(block, block + kBlock, 'F');
  floor.write = measure([&] {
    const int out = ::open(kFloorCopy, O_RDWR | O_CREAT, 0644);
    if (out < 0) die("cannot create the floor's copy");
    for (std::int64_t left = bytes; left > 0;) {
      const auto n = static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(kBlock)));
      if (::write(out, block, n) != static_cast<ssize_t>(n)) die("floor write failed");
      left -= static_cast<std::int64_t>(n);
    }
    ::close(out);
  });
  ::unlink(kFloorCopy);
  return floor;
}

// The peak resident size in kB of a child that runs the passes over `vertices` vertices.
long peak_rss_kb(long vertices) {
  generate(kWorkFile, vertices);
  const pid_t child = ::fork();
  if (child < 0) die("fork failed");
  if (child == 0) {
    ::unlink(kDrawing);
    write_template(kDrawing);
    NullConsole console;
    run_passes(console);
    std::_Exit(0);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    die("the child running the passes failed");
  }
  ::unlink(kDrawing);
  return usage.ru_maxrss;
}

// The run of least elapsed time, and the median elapsed time.
Span best(const std::vector<Span>& spans) {
  return *std::min_element(spans.begin(), spans.end(), [](const Span& x, const Span& y) { return x.wall < y.wall; });
}

double median_wall(const std::vector<Span>& spans) {
  std::vector<double> walls;
  for (const Span& span : spans) walls.push_back(span.wall);
  std::sort(walls.begin(), walls.end());
  return walls[walls.size() / 2];
}

void print_span(const char* what, const std::vector<Span>& spans) {
  const Span b = best(spans);
  std::printf("%-24s %.3f s (user %.3f s, system %.3f s), median %.3f s of %zu\n", what, b.wall, b.user, b.system,
              median_wall(spans), spans.size());
}

}  // namespace

int main(int argc, char** argv) {
  const long vertices = argc > 1 ? std::atol(argv[1]) : 5'000'000;
  if (vertices < 1) die("the vertex count must be positive");

  // A short directory name: the file layer's full names stay within 129 bytes.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("pbench-" + std::to_string(::getpid()));
  std::filesystem::create_directory(dir);
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);

  // Memory first, while this process is still small: each child starts as its copy.
  const long rss_1m = peak_rss_kb(1'000'000);
  const long rss_10m = peak_rss_kb(10'000'000);

  generate(kWorkFile, vertices);
  const std::int64_t input_bytes = file_size(kWorkFile);

  std::vector<Span> passes;
  std::vector<Span> floors;
  std::vector<Span> reads;
  std::vector<Span> writes;
  std::int64_t drawing_bytes = 0;
  std::uint64_t drawing_hash = 0;
  std::size_t console_bytes = 0;
  for (int run = 0; run < kRepeats; ++run) {
    passes.push_back(time_passes(console_bytes));
    drawing_bytes = file_size(kDrawing);
    if (run == 0) drawing_hash = file_hash(kDrawing);
    const Floor floor = time_floor(drawing_bytes);
    floors.push_back(floor.total());
    reads.push_back(floor.read);
    writes.push_back(floor.write);
  }

  std::printf("vertices                 %ld\n", vertices);
  std::printf("work file                %lld bytes\n", static_cast<long long>(input_bytes));
  std::printf("drawing                  %lld bytes, FNV-1a %016llx\n", static_cast<long long>(drawing_bytes),
              static_cast<unsigned long long>(drawing_hash));
  std::printf("console                  %zu bytes of progress marks\n", console_bytes);
  print_span("(a) passes", passes);
  print_span("(b) floor", floors);
  print_span("    read", reads);
  print_span("    write", writes);
  std::printf("(a) / (b)                %.2f (goal <= 1.50)\n", best(passes).wall / best(floors).wall);
  std::printf("peak RSS, 1 M vertices   %ld kB\n", rss_1m);
  std::printf("peak RSS, 10 M vertices  %ld kB\n", rss_10m);
  std::printf("10 M - 1 M               %ld kB (goal: within 1024)\n", rss_10m - rss_1m);

  ::unlink(kDrawing);
  ::unlink(kWorkFile);
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(dir);
  return 0;
}
