// Benchmark of the memory of --merge: the peak resident memory of plenta-convert merging
// about 1 GB of data files into one layer, against the peak of one of those files
// converted alone into the same format.
//
//   build/bench_merge [megabytes] [--files N] [--jobs J] [--format NAME] [--convert PATH]
//                     [--keep]
//     megabytes  of all the inputs together (default 1024), in N files of equal size
//     --files    how many inputs (default 4)
//     --jobs     the merge's -j (default 2): its readers, each a little ahead of the writer
//     --format   the GDAL format (default GPKG)
//     --convert  the command to run (default: "plenta-convert" beside this program)
//     --keep     leave the work directory (its path is printed)
//
// (a) `plenta-convert -q -f NAME -o out IN1.MBY`: one input alone;
// (b) `plenta-convert -q -f NAME -j J --merge m.EXT IN1.MBY ... INn.MBY`: all of them.
// Each is a child process; its peak resident set (wait4's ru_maxrss) and its elapsed time
// are printed, and the ratio (b)/(a) of the peaks, whose goal is <= 2: the merge's memory
// does not grow with its inputs. The inputs come from the benchmarks' generator
// (map_data.h), each with a seed of its own. The machine's load is printed at the start
// and at the end.
//
// This program reaches the system calls itself, to run the command as a shell would.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "map_data.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

struct Options {
  long megabytes = 1024;
  long files = 4;
  int jobs = 2;
  std::string format = "GPKG";
  std::string convert;
  bool keep = false;
};

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bench_merge: %s\n", what.c_str());
  std::exit(1);
}

struct Peak {
  double wall = 0;
  long kilobytes = 0;  // ru_maxrss
};

// Runs `argv` in `directory` and waits for it; a status other than 0 ends the benchmark.
Peak run(const std::vector<std::string>& argv, const fs::path& directory) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const Clock::time_point start = Clock::now();
  const pid_t child = ::fork();
  if (child < 0) die("fork failed");
  if (child == 0) {
    if (::chdir(directory.c_str()) != 0) std::_Exit(126);
    ::execv(args[0], args.data());
    std::_Exit(127);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child) die("wait4 failed");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) die(argv[0] + std::string(" ended with status ") + std::to_string(status));
  return {std::chrono::duration<double>(Clock::now() - start).count(), usage.ru_maxrss};
}

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    const bool has_value = i + 1 < argc;
    if (word == "--files" && has_value) {
      options.files = std::atol(argv[++i]);
    } else if (word == "--jobs" && has_value) {
      options.jobs = std::atoi(argv[++i]);
    } else if (word == "--format" && has_value) {
      options.format = argv[++i];
    } else if (word == "--convert" && has_value) {
      options.convert = argv[++i];
    } else if (word == "--keep") {
      options.keep = true;
    } else if (!word.empty() && word[0] != '-') {
      options.megabytes = std::atol(word.c_str());
    } else {
      die("usage: bench_merge [megabytes] [--files N] [--jobs J] [--format NAME] [--convert PATH] [--keep]");
    }
  }
  if (options.megabytes < 1 || options.files < 1 || options.jobs < 1) die("the sizes must be positive");
  if (options.convert.empty()) options.convert = (fs::canonical("/proc/self/exe").parent_path() / "plenta-convert").string();
  options.convert = fs::absolute(options.convert).string();
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse(argc, argv);
  std::printf("load average at the start: %s\n", plenta::bench::load_average().c_str());
  const fs::path work = fs::temp_directory_path() / ("bench_merge." + std::to_string(::getpid()));
  fs::create_directories(work / "out");

  // About 10.3 bytes a vertex: ten columns, and a line end every seven.
  const long vertices = options.megabytes * 1'000'000L / 10 / options.files;
  std::vector<std::string> inputs;
  std::uintmax_t bytes = 0;
  for (long i = 0; i < options.files; ++i) {
    const std::string name = "IN" + std::to_string(i + 1) + ".MBY";
    plenta::bench::generate_map_data((work / name).string(), vertices, plenta::bench::kSeed + static_cast<std::uint32_t>(i));
    bytes += fs::file_size(work / name);
    inputs.push_back(name);
  }
  std::printf("inputs: %ld files, %.1f MB in all (%.1f MB each)\n", options.files, static_cast<double>(bytes) / 1e6,
              static_cast<double>(bytes) / 1e6 / static_cast<double>(options.files));

  const Peak alone = run({options.convert, "-q", "-f", options.format, "-o", "out", inputs[0]}, work);
  std::printf("(a) one file alone:        peak %8.1f MB, %7.1f s\n", static_cast<double>(alone.kilobytes) / 1024.0,
              alone.wall);

  std::vector<std::string> merge = {options.convert, "-q", "-f", options.format, "-j", std::to_string(options.jobs),
                                    "--merge", "merged"};
  merge.insert(merge.end(), inputs.begin(), inputs.end());
  const Peak merged = run(merge, work);
  std::printf("(b) --merge of all, -j %d: peak %8.1f MB, %7.1f s\n", options.jobs,
              static_cast<double>(merged.kilobytes) / 1024.0, merged.wall);
  std::printf("peak (b) / (a): %.2f (goal: <= 2)\n",
              static_cast<double>(merged.kilobytes) / static_cast<double>(alone.kilobytes));
  std::printf("load average at the end: %s\n", plenta::bench::load_average().c_str());

  if (options.keep) {
    std::printf("kept: %s\n", work.c_str());
  } else {
    fs::remove_all(work);
  }
  return 0;
}
