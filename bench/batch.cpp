// Benchmark of the batch command as a user runs it: one large data file at one job against
// `cat` copying the drawing it made, and many files at several jobs against one job.
//
//   build/bench_batch [vertices] [--files N] [--jobs J] [--runs R] [--convert PATH]
//                     [--baseline PATH]
//     vertices   of the one large file (default 2,000,000); each of the many files has
//                vertices / 4 (default 500,000)
//     --files    how many files for (b) (default 16)
//     --jobs     the jobs of (b) set against -j 1 (default 8)
//     --runs     pairs of each comparison (default 7)
//     --convert  the command to run (default: "plenta-convert" beside this program)
//     --baseline another build of the command, run by (a)'s turns on the same file: it
//                must make the same drawing, and the figure is the ratio of the times
//
// (a) `plenta-convert -q -j 1 -t DXFHEAD.TXT BIG.MBY` against `cat < BIG.DXF > COPY.DXF`,
//     each a child process, by turns; each pair gives the ratio of their elapsed times
//     and the median of those ratios is the figure (goal: <= 2). The command's output and
//     the copy are removed before each run, so that neither pays for freeing an old file.
//     The copy is the floor of making these bytes: no conversion that writes them can do
//     it in less. The command's start alone (`--version`) is timed beside, and so is the
//     cost of the command's fsync, which `cat` does not make (`cat` then fsync).
// (b) `files` files through `plenta-convert -q -j J` against `-j 1`, by turns; each pair
//     gives the ratio of the -j 1 time to the -j J time (goal: >= 6 on an idle machine).
//     Each turn also runs J commands of -j 1 at once, each on every J-th file: the same
//     work sharing nothing but the machine, whose ratio to -j 1 is what the machine
//     gives at the time (its cores, its disk, its other users), the ceiling of -j J.
//     And each turn copies the drawings made, each synced to the disk as the command
//     syncs its own, once one after another and once J at a time (each copier on every
//     J-th drawing): how much faster the machine takes the bytes alone when J write at
//     once, the ceiling of any command that makes and syncs them.
// Every drawing must be the same bytes from run to run: the FNV-1a hash of each series is
// printed (of (a)'s one drawing, and of (b)'s drawings one after the other), and a
// different one ends the benchmark. The drawings are those of bench_convert's file of the
// same count (the same generator and template). The machine's load (/proc/loadavg) is
// printed at the start and at the end: on a shared machine the figures mean little
// without it.
//
// This program reaches the system calls itself, to run the command and `cat` as a shell
// would, bypassing the platform layer on purpose: both are measured as a user starts them.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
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
#include <utility>
#include <vector>

#include "drawing_hash.h"
#include "map_data.h"
#include "median.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

struct Options {
  long vertices = 2'000'000;
  long files = 16;
  int jobs = 8;
  int runs = 7;
  std::string convert;
  std::string baseline;  // empty: none
};

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "batch: %s\n", what.c_str());
  std::exit(1);
}

// Elapsed time and the child's processor time.
struct Span {
  double wall = 0;
  double cpu = 0;  // user + system
};

double seconds(const timeval& time) { return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6; }

// Runs `argv` in a child with standard input and output from and to the given files
// ("" leaves them as they are; standard error goes to /dev/null unless the run fails)
// and waits for it. A status other than 0 ends the benchmark.
Span run(const std::vector<std::string>& argv, const std::string& in = "", const std::string& out = "") {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const Clock::time_point start = Clock::now();
  const pid_t child = ::fork();
  if (child < 0) die("fork failed");
  if (child == 0) {
    if (!in.empty()) {
      const int fd = ::open(in.c_str(), O_RDONLY);
      if (fd < 0 || ::dup2(fd, 0) < 0) std::_Exit(126);
      ::close(fd);
    }
    if (!out.empty()) {
      const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || ::dup2(fd, 1) < 0) std::_Exit(126);
      ::close(fd);
    }
    ::execv(args[0], args.data());
    std::_Exit(127);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child) die("wait4 failed");
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) die(argv[0] + std::string(" ended with status ") + std::to_string(status));
  return {wall, seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

// Waits for every child, started at `start`; the time until the last has ended. A status
// other than 0 ends the benchmark, naming the child as `who`.
double wait_for_all(const std::vector<pid_t>& children, Clock::time_point start, const std::string& who) {
  for (const pid_t child : children) {
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      die(who + " failed");
    }
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The commands in children all at once, standard streams left as they are; the time until
// the last has ended. A status other than 0 ends the benchmark.
double run_together(const std::vector<std::vector<std::string>>& commands) {
  const Clock::time_point start = Clock::now();
  std::vector<pid_t> children;
  for (const std::vector<std::string>& argv : commands) {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const pid_t child = ::fork();
    if (child < 0) die("fork failed");
    if (child == 0) {
      ::execv(args[0], args.data());
      std::_Exit(127);
    }
    children.push_back(child);
  }
  return wait_for_all(children, start, "a command run beside others");
}

// `cat < from > to`, then the copy's data on the disk, timed as one: what the command's
// output costs with the fsync it makes before its rename.
Span copy_and_sync(const std::string& cat, const std::string& from, const std::string& to) {
  const Clock::time_point start = Clock::now();
  const Span copied = run({cat}, from, to);
  const int fd = ::open(to.c_str(), O_RDONLY);
  if (fd < 0 || ::fsync(fd) != 0) die("cannot sync the copy");
  ::close(fd);
  return {std::chrono::duration<double>(Clock::now() - start).count(), copied.cpu};
}

// Copies `from` to `to` as cat does (128 KiB at a time) and syncs the copy to the disk.
// In a child: a failure ends it with status 1.
void copy_synced(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY);
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0) std::_Exit(1);
  std::vector<char> buffer(128 * 1024);
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0) std::_Exit(1);
    if (n == 0) break;
    if (::write(out, buffer.data(), static_cast<std::size_t>(n)) != n) std::_Exit(1);
  }
  if (::fsync(out) != 0) std::_Exit(1);
  ::close(in);
  ::close(out);
}

// The pairs (from, to) copied by `copiers` children at once, child k taking every
// copiers-th pair from the k-th; the time until the last has ended.
double copy_together(const std::vector<std::pair<std::string, std::string>>& pairs, int copiers) {
  const Clock::time_point start = Clock::now();
  std::vector<pid_t> children;
  for (int k = 0; k < copiers && static_cast<std::size_t>(k) < pairs.size(); ++k) {
    const pid_t child = ::fork();
    if (child < 0) die("fork failed");
    if (child == 0) {
      for (std::size_t i = static_cast<std::size_t>(k); i < pairs.size(); i += static_cast<std::size_t>(copiers)) {
        copy_synced(pairs[i].first, pairs[i].second);
      }
      std::_Exit(0);
    }
    children.push_back(child);
  }
  return wait_for_all(children, start, "a copier");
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

void print_series(const char* what, const std::vector<Span>& spans) {
  std::vector<double> walls;
  std::vector<double> cpus;
  for (const Span& span : spans) {
    walls.push_back(span.wall);
    cpus.push_back(span.cpu);
  }
  std::printf("%-30s %.3f s elapsed (%.3f - %.3f), CPU %.3f s; medians of %zu\n", what, median(walls),
              *std::min_element(walls.begin(), walls.end()), *std::max_element(walls.begin(), walls.end()),
              median(cpus), spans.size());
}

void print_ratio(const char* what, const std::vector<double>& ratios, const char* goal) {
  std::printf("%-30s %.2f median of %zu pairs (%.2f - %.2f)%s\n", what, median(ratios), ratios.size(),
              *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()), goal);
}

// The hash a series must keep: the first run's.
void check_hash(std::uint64_t& expected, std::uint64_t hash, const char* what) {
  if (expected == 0) expected = hash;
  if (hash != expected) die(std::string("the drawings of ") + what + " differ from one run to the next");
}

Options parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    const bool has_value = i + 1 < argc;
    if (arg == "--files" && has_value) {
      options.files = std::atol(argv[++i]);
    } else if (arg == "--jobs" && has_value) {
      options.jobs = std::atoi(argv[++i]);
    } else if (arg == "--runs" && has_value) {
      options.runs = std::atoi(argv[++i]);
    } else if (arg == "--convert" && has_value) {
      options.convert = argv[++i];
    } else if (arg == "--baseline" && has_value) {
      options.baseline = fs::absolute(argv[++i]).string();
    } else if (!arg.starts_with("-")) {
      options.vertices = std::atol(argv[i]);
    } else {
      die("usage: batch [vertices] [--files N] [--jobs J] [--runs R] [--convert PATH] [--baseline PATH]");
    }
  }
  if (options.vertices < 4 || options.files < 1 || options.jobs < 1 || options.runs < 1) {
    die("the vertices (4 or more), files, jobs and runs must be positive");
  }
  if (options.convert.empty()) options.convert = (fs::canonical("/proc/self/exe").parent_path() / "plenta-convert").string();
  options.convert = fs::absolute(options.convert).string();
  if (::access(options.convert.c_str(), X_OK) != 0) die("no command at " + options.convert + " (give --convert)");
  if (!options.baseline.empty() && ::access(options.baseline.c_str(), X_OK) != 0) die("no baseline at " + options.baseline);
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse_options(argc, argv);
  const std::string cat = "/bin/cat";
  const std::string load_before = plenta::bench::load_average();

  const fs::path dir = fs::temp_directory_path() / ("pbatch-" + std::to_string(::getpid()));
  fs::create_directory(dir);
  const std::string here = dir.string();
  const std::string header = here + "/DXFHEAD.TXT";
  plenta::bench::write_file(header, plenta::bench::kTemplate);

  // (a) one large file, and the copy of its drawing.
  const std::string big = here + "/BIG.MBY";
  const std::string big_drawing = here + "/BIG.DXF";
  const std::string copy = here + "/COPY.DXF";
  plenta::bench::generate_map_data(big, options.vertices);
  const std::vector<std::string> convert_one = {options.convert, "-q", "-j", "1", "-t", header, big};
  std::vector<Span> converted;
  std::vector<Span> copied;
  std::vector<Span> synced;
  std::vector<Span> started;
  std::vector<double> ratios;
  std::vector<double> synced_ratios;
  std::vector<Span> baselines;
  std::vector<double> baseline_ratios;
  std::uint64_t one_hash = 0;
  for (int turn = 0; turn < options.runs; ++turn) {
    fs::remove(big_drawing);
    converted.push_back(run(convert_one));
    check_hash(one_hash, file_hash(big_drawing), "the one file");
    fs::remove(copy);
    copied.push_back(run({cat}, big_drawing, copy));
    fs::remove(copy);
    synced.push_back(copy_and_sync(cat, big_drawing, copy));
    started.push_back(run({options.convert, "--version"}, "", "/dev/null"));
    ratios.push_back(converted.back().wall / copied.back().wall);
    synced_ratios.push_back(converted.back().wall / synced.back().wall);
    if (!options.baseline.empty()) {
      std::vector<std::string> baseline_one = convert_one;
      baseline_one[0] = options.baseline;
      fs::remove(big_drawing);
      baselines.push_back(run(baseline_one));
      check_hash(one_hash, file_hash(big_drawing), "the baseline");
      baseline_ratios.push_back(converted.back().wall / baselines.back().wall);
    }
  }
  const std::uint64_t drawing_bytes = file_size(big_drawing);
  std::printf("command                        %s\n", options.convert.c_str());
  std::printf("(a) one file                   %ld vertices, %llu bytes in, %llu bytes out, FNV-1a %016llx\n",
              options.vertices, static_cast<unsigned long long>(file_size(big)),
              static_cast<unsigned long long>(drawing_bytes), static_cast<unsigned long long>(one_hash));
  print_series("    plenta-convert -j 1", converted);
  print_series("    cat of its drawing", copied);
  print_series("    cat, then fsync", synced);
  print_series("    plenta-convert --version", started);
  print_ratio("    convert / cat", ratios, " (goal <= 2)");
  print_ratio("    convert / (cat + fsync)", synced_ratios, "");
  if (!options.baseline.empty()) {
    std::printf("    baseline                   %s\n", options.baseline.c_str());
    print_series("    the baseline -j 1", baselines);
    print_ratio("    convert / baseline", baseline_ratios, "");
  }
  fs::remove(big);
  fs::remove(big_drawing);
  fs::remove(copy);

  // (b) many files at several jobs and at one.
  const long each = options.vertices / 4;
  std::vector<std::string> files;
  for (long i = 0; i < options.files; ++i) {
    const std::string name = here + "/F" + std::to_string(i) + ".MBY";
    plenta::bench::generate_map_data(name, each, 1000u + static_cast<std::uint32_t>(i));
    files.push_back(name);
  }
  const auto command_at = [&](int jobs, std::size_t first = 0, std::size_t step = 1) {
    std::vector<std::string> command = {options.convert, "-q", "-j", std::to_string(jobs), "-t", header};
    for (std::size_t i = first; i < files.size(); i += step) command.push_back(files[i]);
    return command;
  };
  // The machine's own ceiling for the same work: J commands of -j 1 at once, each on
  // every J-th file, share nothing but the machine.
  std::vector<std::vector<std::string>> shares;
  for (int k = 0; k < options.jobs && static_cast<std::size_t>(k) < files.size(); ++k) {
    shares.push_back(command_at(1, static_cast<std::size_t>(k), static_cast<std::size_t>(options.jobs)));
  }
  const auto remove_drawings = [&] {
    for (long i = 0; i < options.files; ++i) fs::remove(here + "/F" + std::to_string(i) + ".DXF");
  };
  const auto drawings_hash = [&] {
    std::uint64_t hash = plenta::bench::kFnvOffset;
    for (long i = 0; i < options.files; ++i) hash = file_hash(here + "/F" + std::to_string(i) + ".DXF", hash);
    return hash;
  };
  std::vector<Span> at_one;
  std::vector<Span> at_many;
  std::vector<double> speedups;
  std::vector<double> ceilings;
  std::vector<double> copy_ceilings;
  std::vector<std::pair<std::string, std::string>> copies;
  for (long i = 0; i < options.files; ++i) {
    copies.emplace_back(here + "/F" + std::to_string(i) + ".DXF", here + "/C" + std::to_string(i) + ".DXF");
  }
  const auto remove_copies = [&] {
    for (const auto& pair : copies) fs::remove(pair.second);
  };
  std::uint64_t many_hash = 0;
  for (int turn = 0; turn < options.runs; ++turn) {
    remove_drawings();
    at_one.push_back(run(command_at(1)));
    check_hash(many_hash, drawings_hash(), "the many files");
    remove_drawings();
    at_many.push_back(run(command_at(options.jobs)));
    check_hash(many_hash, drawings_hash(), "the many files");
    speedups.push_back(at_one.back().wall / at_many.back().wall);
    remove_drawings();
    const double together = run_together(shares);
    check_hash(many_hash, drawings_hash(), "the many files");
    ceilings.push_back(at_one.back().wall / together);
    remove_copies();
    const double copied_one = copy_together(copies, 1);
    remove_copies();
    copy_ceilings.push_back(copied_one / copy_together(copies, options.jobs));
    remove_copies();
  }
  std::printf("(b) many files                 %ld files of %ld vertices, %ld processors, FNV-1a %016llx\n",
              options.files, each, ::sysconf(_SC_NPROCESSORS_ONLN), static_cast<unsigned long long>(many_hash));
  print_series("    -j 1", at_one);
  const std::string many_label = "    -j " + std::to_string(options.jobs);
  print_series(many_label.c_str(), at_many);
  const std::string speedup_label = "    -j 1 / -j " + std::to_string(options.jobs);
  print_ratio(speedup_label.c_str(), speedups, " (goal >= 6 on an idle machine)");
  const std::string ceiling_label = "    -j 1 / " + std::to_string(shares.size()) + " commands at once";
  print_ratio(ceiling_label.c_str(), ceilings, " (the machine's ceiling for this work)");
  const std::string copy_label = "    copies: 1 / " + std::to_string(options.jobs) + " at once";
  print_ratio(copy_label.c_str(), copy_ceilings, " (the drawings copied and synced: the disk's ceiling)");
  std::printf("load before                    %s\n", load_before.c_str());
  std::printf("load after                     %s\n", plenta::bench::load_average().c_str());

  fs::remove_all(dir);
  return 0;
}
