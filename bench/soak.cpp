// Soak of the converter `plenta` itself, run as a child process the way a user runs it
// (answers on a redirected standard input, the console on a redirected output).
//
//   build/bench_soak [plenta binary] [largest size in MB]   (defaults: plenta beside this
//                                                            program, 1024)
//
// (a) Scale: generated work files of 10 MB, 100 MB and the largest size are converted by
//     answering "SAGYO.MBY" and "Y" (the data file is the work file itself, so no copy
//     of it is made). Each run's wall, user and system time and its peak resident size
//     are shown. Goal: the peak of the largest run within 1 MB of the 10 MB one's, and
//     time per megabyte the same at every size (linear in size).
// (b) Repeated jobs: 1,000 jobs in one run of the dialogue, alternately a data file that
//     does not exist (error 53: the copy fails, the work file is missing, the dialogue
//     starts again) and a data file whose drawing fills the space the child may write
//     (error 61: the disk is full, the dialogue starts again; the child's file-size limit
//     stands for the full disk). After every job the child's open descriptors
//     (/proc/<pid>/fd) and VmRSS/VmHWM are read. Goal: the same descriptors after the
//     last job as after the first, and no growth of the peak after the first ten jobs.
//     Only failing jobs can repeat in one run: a job that completes ends the program.
//
// The data lives in a fresh directory under $TMPDIR (or /tmp), removed at the end; the
// largest size needs about 1.6 times its size on disk (the work file and the drawing).
//
// This program starts and watches a child process with the system calls themselves
// (fork, pipes, wait4, the child's limits): that is the harness, not the system's code.
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conventions/text/text.h"
#include "platform/sjis_message.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The template's last line is the "  0" that the first POLYLINE completes.
constexpr std::string_view kTemplate = "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\n";

// A failure of the soak: thrown, so that the scratch directories are removed on the way out.
struct SoakFailure {
  std::string what;
};

[[noreturn]] void die(const std::string& what) { throw SoakFailure{what}; }

// A fresh directory, removed with everything in it at the end.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/plenta-soak-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) die("cannot make a scratch directory");
    path_ = pattern;
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) die("cannot write " + path.string());
}

// A map data file of about `bytes` bytes: one header line, then mesh records each
// followed by line records of 7 vertices (one coordinate line each). Every
// `drawn_every`-th line record is class 1 and becomes a polyline; the others are class 9,
// read and skipped (with 8 the drawing stays below the work file's size, while every
// line is still read by both passes; with 1 it is about 3 times the work file). The mesh
// records cover two primary squares (range 1, scale 50).
void write_map_data(const fs::path& path, std::uint64_t bytes, unsigned drawn_every) {
  std::ofstream out(path, std::ios::binary);
  std::string chunk;
  std::uint64_t written = 0;
  std::uint64_t record = 0;
  auto put = [&](const std::string& line) { chunk += line + "\r\n"; };
  put("H 4934");
  while (written + chunk.size() < bytes) {
    const unsigned square = static_cast<unsigned>(record / 16);
    const std::string primary = (square / 64) % 2 == 0 ? "4934" : "4935";
    put("M " + primary + std::to_string((square / 8) % 8) + std::to_string(square % 8));
    for (int polyline = 0; polyline < 16; ++polyline, ++record) {
      const char* kind = (record % drawn_every == 0) ? "1" : "9";
      // The class at columns 5-6, the vertex count at 50-55.
      put(std::string("L   ") + kind + " " + std::string(43, ' ') + "     7");
      std::string coordinates;
      for (int slot = 0; slot < 7; ++slot) {
        char field[11];
        std::snprintf(field, sizeof field, "%5u%5u", static_cast<unsigned>((record * 37 + slot * 1301) % 10000),
                      static_cast<unsigned>((record * 91 + slot * 733) % 10000));
        coordinates += field;
      }
      put(coordinates);
    }
    if (chunk.size() >= (1u << 20)) {
      out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
      written += chunk.size();
      chunk.clear();
    }
  }
  out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
  if (!out) die("cannot write " + path.string());
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The last `n` bytes of a file (the drawing's trailer), without reading the whole file.
std::string file_tail(const fs::path& path, std::size_t n) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  const auto size = static_cast<std::size_t>(in.tellg());
  const std::size_t from = size > n ? size - n : 0;
  in.seekg(static_cast<std::streamoff>(from));
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Child {
  pid_t pid = -1;
  int input = -1;   // the child's standard input, written here
  int output = -1;  // the child's standard output, read here
};

// Starts `binary` in `directory`. `input_file`: the answers come from that file and the
// console goes to `output_file`; otherwise both are pipes. `file_size_limit`: the child
// may not write a file beyond it (a write past it fails as a full disk).
Child start(const std::string& binary, const fs::path& directory, const std::optional<fs::path>& input_file,
            const std::optional<fs::path>& output_file, std::optional<rlim_t> file_size_limit) {
  int to_child[2] = {-1, -1};
  int from_child[2] = {-1, -1};
  if (!input_file && (pipe(to_child) != 0 || pipe(from_child) != 0)) die("pipe");
  std::fflush(nullptr);  // nothing buffered here is written twice
  const pid_t pid = fork();
  if (pid < 0) die("fork");
  if (pid == 0) {
    if (chdir(directory.c_str()) != 0) _exit(126);
    if (input_file) {
      if (std::freopen(input_file->c_str(), "rb", stdin) == nullptr) _exit(126);
      if (std::freopen(output_file->c_str(), "wb", stdout) == nullptr) _exit(126);
    } else {
      dup2(to_child[0], 0);
      dup2(from_child[1], 1);
      close(to_child[0]);
      close(to_child[1]);
      close(from_child[0]);
      close(from_child[1]);
    }
    if (file_size_limit) {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{*file_size_limit, *file_size_limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  Child child;
  child.pid = pid;
  if (!input_file) {
    close(to_child[0]);
    close(from_child[1]);
    child.input = to_child[1];
    child.output = from_child[0];
  }
  return child;
}

struct Ending {
  int status = 0;
  rusage usage{};
};

Ending wait_for(const Child& child) {
  Ending ending;
  if (wait4(child.pid, &ending.status, 0, &ending.usage) != child.pid) die("wait4");
  return ending;
}

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// (a) One conversion of a generated work file of `megabytes` MB.
struct ScaleRun {
  std::uint64_t megabytes = 0;
  double wall = 0;
  double user = 0;
  double system = 0;
  long peak_kb = 0;
  std::uint64_t drawing_bytes = 0;
};

ScaleRun convert_generated(const std::string& binary, std::uint64_t megabytes) {
  const ScratchDirectory dir;
  write_file(dir.path() / "DXFHEAD.TXT", kTemplate);
  write_map_data(dir.path() / "SAGYO.MBY", megabytes << 20, 8);
  write_file(dir.path() / "answers", "SAGYO.MBY\rY\r");
  const auto began = Clock::now();
  const Child child = start(binary, dir.path(), dir.path() / "answers", dir.path() / "console", std::nullopt);
  const Ending ending = wait_for(child);
  ScaleRun run;
  run.megabytes = megabytes;
  run.wall = std::chrono::duration<double>(Clock::now() - began).count();
  if (!WIFEXITED(ending.status) || WEXITSTATUS(ending.status) != 0) {
    die("the conversion did not exit with status 0: " + std::to_string(ending.status) + "\n" +
        read_file(dir.path() / "console").substr(0, 2000));
  }
  const std::string console = read_file(dir.path() / "console");
  if (console.find(plenta::sjis(" が作られました")) == std::string::npos) die("the conversion did not complete");
  const std::string end = "ENDSEC\r\n  0\r\nEOF\r\n";
  if (file_tail(dir.path() / "SAGYO.DXF", end.size()) != end) {
    die("the drawing does not end with the trailer");
  }
  run.user = seconds(ending.usage.ru_utime);
  run.system = seconds(ending.usage.ru_stime);
  run.peak_kb = ending.usage.ru_maxrss;
  run.drawing_bytes = fs::file_size(dir.path() / "SAGYO.DXF");
  return run;
}

// (b) The child's open descriptors and memory, from /proc.
struct Sample {
  int job = 0;
  int descriptors = 0;
  long rss_kb = 0;
  long hwm_kb = 0;
};

Sample sample(pid_t pid, int job) {
  Sample s;
  s.job = job;
  const fs::path proc = fs::path("/proc") / std::to_string(pid);
  for (const auto& entry : fs::directory_iterator(proc / "fd")) {
    (void)entry;
    ++s.descriptors;
  }
  std::ifstream status(proc / "status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) s.rss_kb = std::atol(line.c_str() + 6);
    if (line.starts_with("VmHWM:")) s.hwm_kb = std::atol(line.c_str() + 6);
  }
  return s;
}

// Reads the child's console prompt by prompt; 30 s without news is a failure.
class ConsoleReader {
 public:
  explicit ConsoleReader(int fd) : fd_(fd) {}

  // What the console showed before the next `prompt`, which is consumed too.
  std::string until(std::string_view prompt) {
    std::size_t at;
    while ((at = seen_.find(prompt)) == std::string::npos) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 30000) <= 0) die("no answer from the dialogue within 30 s");
      char buffer[65536];
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) die("the dialogue ended early");
      seen_.append(buffer, static_cast<std::size_t>(n));
    }
    std::string before = seen_.substr(0, at);
    seen_.erase(0, at + prompt.size());
    return before;
  }

 private:
  int fd_;
  std::string seen_;
};

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n <= 0) die("cannot write the answers");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

struct JobsResult {
  std::vector<Sample> samples;
  int jobs = 0;
  int not_found = 0;
  int disk_full = 0;
  double wall = 0;
};

JobsResult repeat_jobs(const std::string& binary, int jobs) {
  const ScratchDirectory dir;
  write_file(dir.path() / "DXFHEAD.TXT", kTemplate);
  // About 40 KB of data (its copy fits), a drawing of about 120 KB: the 64 KB the child
  // may write fill up.
  write_map_data(dir.path() / "DATA.MBY", 40 << 10, 1);
  const std::string prompt = plenta::sjis("      終了はリターンキー＝");
  const std::string not_found = plenta::sjis("が見つかりません。");
  const std::string full = plenta::sjis("ディスク容量がたりません。");

  const auto began = Clock::now();
  const Child child = start(binary, dir.path(), std::nullopt, std::nullopt, rlim_t{64} << 10);
  ConsoleReader console(child.output);
  JobsResult result;
  console.until(prompt);
  result.samples.push_back(sample(child.pid, 0));
  for (int job = 1; job <= jobs; ++job) {
    const bool missing = job % 2 == 1;
    write_all(child.input, missing ? "NOFILE.MBY\rY\r" : "DATA.MBY\rY\r");
    const std::string shown = console.until(prompt);
    result.samples.push_back(sample(child.pid, job));
    if (shown.find(missing ? not_found : full) == std::string::npos) {
      die("job " + std::to_string(job) + " did not end as expected: " + shown.substr(0, 400));
    }
    ++(missing ? result.not_found : result.disk_full);
  }
  write_all(child.input, "\r");
  close(child.input);
  std::string rest;
  for (char buffer[65536];;) {
    const ssize_t n = read(child.output, buffer, sizeof buffer);
    if (n <= 0) break;
    rest.append(buffer, static_cast<std::size_t>(n));
  }
  close(child.output);
  const Ending ending = wait_for(child);
  result.wall = std::chrono::duration<double>(Clock::now() - began).count();
  if (!WIFEXITED(ending.status) || WEXITSTATUS(ending.status) != 0) die("the dialogue did not exit with status 0");
  if (rest.find(plenta::sjis("終了します")) == std::string::npos) die("the dialogue did not end on the empty answer");
  result.jobs = jobs;
  return result;
}

}  // namespace

int soak(int argc, char** argv) {
  std::string binary = argc > 1 ? argv[1] : (fs::canonical("/proc/self/exe").parent_path() / "plenta").string();
  const std::uint64_t largest = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1024;
  if (!fs::exists(binary)) die("no converter at " + binary);
  binary = fs::canonical(binary).string();  // the child starts in its own directory
  bool ok = true;

  std::printf("(a) scale: one conversion per work file size\n");
  std::printf("%10s %10s %9s %9s %9s %11s %12s\n", "work MB", "wall s", "user s", "sys s", "s per MB", "peak RSS KB",
              "drawing MB");
  std::vector<ScaleRun> runs;
  for (const std::uint64_t mb : {std::uint64_t{10}, std::uint64_t{100}, largest}) {
    const ScaleRun run = convert_generated(binary, mb);
    runs.push_back(run);
    std::printf("%10llu %10.2f %9.2f %9.2f %9.4f %11ld %12.1f\n", static_cast<unsigned long long>(mb), run.wall,
                run.user, run.system, run.wall / static_cast<double>(mb), run.peak_kb,
                static_cast<double>(run.drawing_bytes) / (1 << 20));
  }
  const long growth = runs.back().peak_kb - runs.front().peak_kb;
  const double linearity = (runs.back().wall / static_cast<double>(runs.back().megabytes)) /
                           (runs[1].wall / static_cast<double>(runs[1].megabytes));
  std::printf("peak RSS %llu MB - 10 MB: %ld KB (goal: within 1024 KB) %s\n",
              static_cast<unsigned long long>(largest), growth, growth <= 1024 && growth >= -1024 ? "ok" : "MISSED");
  std::printf("time per MB, %llu MB / 100 MB: %.2f (1.00: linear)\n", static_cast<unsigned long long>(largest),
              linearity);
  ok = ok && growth <= 1024 && growth >= -1024;

  constexpr int kJobs = 1000;
  std::printf("\n(b) %d jobs in one run of the dialogue (53 and 61 alternately)\n", kJobs);
  const JobsResult jobs = repeat_jobs(binary, kJobs);
  std::printf("%8s %12s %10s %10s\n", "after job", "descriptors", "VmRSS KB", "VmHWM KB");
  for (const Sample& s : jobs.samples) {
    if (s.job <= 2 || s.job == 10 || s.job % 100 == 0) {
      std::printf("%8d %12d %10ld %10ld\n", s.job, s.descriptors, s.rss_kb, s.hwm_kb);
    }
  }
  const Sample& first = jobs.samples[1];
  const Sample& tenth = jobs.samples[10];
  const Sample& last = jobs.samples.back();
  bool same_descriptors = true;
  for (const Sample& s : jobs.samples) same_descriptors = same_descriptors && s.descriptors == first.descriptors;
  std::printf("%d jobs (%d not found, %d disk full) in %.1f s; descriptors after every job = after the first (%d): %s; "
              "VmHWM after job %d - after job 10: %ld KB (goal: 0) %s\n",
              jobs.jobs, jobs.not_found, jobs.disk_full, jobs.wall, first.descriptors, same_descriptors ? "ok" : "MISSED", last.job,
              last.hwm_kb - tenth.hwm_kb, last.hwm_kb == tenth.hwm_kb ? "ok" : "MISSED");
  ok = ok && same_descriptors && last.hwm_kb == tenth.hwm_kb;
  return ok ? 0 : 1;
}

int main(int argc, char** argv) {
  try {
    return soak(argc, argv);
  } catch (const SoakFailure& failure) {
    std::fprintf(stderr, "soak: %s\n", failure.what.c_str());
    return 1;
  }
}
