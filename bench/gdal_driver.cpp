// Benchmark of the MBY driver: its memory against the file's size, and ogr2ogr through it
// against plenta-convert writing the same GeoPackage.
//
//   build/bench_gdal_driver [vertices]    (default 2,000,000 for the timing)
//
// (a) memory: generated files of 0.1 M, 1 M and 10 M vertices opened through the driver
//     and read to the end (count, extent, every feature) in a child process: its peak
//     resident set, which must not grow with the file;
// (b) speed: `ogr2ogr -f GPKG` from the .MBY (the build tree's plugin, GDAL_DRIVER_PATH)
//     against the baseline `plenta-convert -q --format GPKG` of the same file, five
//     paired runs in alternating order: the medians of each and of the pairs' ratios.
//     The driver is to be no slower than 1.2 x the baseline.
//
// The programs are the build tree's, beside this one.
#include <gdal_priv.h>
#include <ogrsf_frmts.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gdal_driver/mby_dataset.h"
#include "median.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kPairs = 5;

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bench_gdal_driver: %s\n", what.c_str());
  std::exit(1);
}

std::string field(std::uint64_t value, std::size_t width) {
  std::string text = std::to_string(value);
  text.insert(0, width - std::min(width, text.size()), ' ');
  return text;
}

// A valid file of `vertices` vertices over 2 x 2 primary squares: polylines of 100
// vertices (counts reached), a mesh record before each.
void write_map(const fs::path& path, std::uint64_t vertices) {
  std::ofstream out(path, std::ios::binary);
  out << "H 49344935  BENCHMARK\r\n";
  std::uint64_t seed = 1;
  const auto next = [&seed](std::uint64_t n) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    return (seed >> 33) % n;
  };
  for (std::uint64_t done = 0; done < vertices;) {
    const std::uint64_t count = std::min<std::uint64_t>(100, vertices - done);
    out << "M " << 49 + next(2) << 34 + next(2) << next(8) << next(8) << "\r\n";
    out << "L  1 5" << std::string(43, ' ') << field(count, 6) << "\r\n";
    for (std::uint64_t k = 0; k < count; ++k) {
      out << field(next(10001), 5) << field(next(10001), 5);
      if (k % 7 == 6 || k + 1 == count) out << "\r\n";
    }
    done += count;
  }
  if (!out) die("cannot write " + path.string());
}

// The driver's reading of `path` in a child: every feature, the count and the extent.
// Its peak resident set in kB.
long read_peak_kb(const fs::path& path) {
  const pid_t child = fork();
  if (child < 0) die("fork failed");
  if (child == 0) {
    plenta::gdal_driver::register_mby_driver();
    const char* const allowed[] = {"MBY", nullptr};
    GDALDataset* dataset = GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR, allowed);
    if (dataset == nullptr) _exit(2);
    OGRLayer* layer = dataset->GetLayer(0);
    OGREnvelope extent;
    if (layer->GetExtent(&extent) != OGRERR_NONE) _exit(4);
    GIntBig features = 0;
    for (auto& feature : *layer) features += feature->GetGeometryRef() != nullptr;
    _exit(features == layer->GetFeatureCount() ? 0 : 3);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    die("the read of " + path.string() + " failed");
  }
  return usage.ru_maxrss;
}

// Seconds `argv` takes, with `environment` added to this process's.
double run_seconds(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
  std::vector<std::string> env_strings(environment);
  for (char** entry = environ; *entry != nullptr; ++entry) env_strings.emplace_back(*entry);
  std::vector<char*> env;
  for (std::string& entry : env_strings) env.push_back(entry.data());
  env.push_back(nullptr);
  std::vector<std::string> args(argv);
  std::vector<char*> arg;
  for (std::string& a : args) arg.push_back(a.data());
  arg.push_back(nullptr);
  const Clock::time_point start = Clock::now();
  pid_t child = 0;
  if (posix_spawnp(&child, arg[0], nullptr, nullptr, arg.data(), env.data()) != 0) die("cannot run " + argv[0]);
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    die(argv[0] + " failed");
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t vertices = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 2'000'000;
  const fs::path build = fs::canonical("/proc/self/exe").parent_path();
  const fs::path work = fs::temp_directory_path() / ("bench_gdal_driver." + std::to_string(getpid()));
  fs::create_directories(work);

  std::printf("(a) peak memory of the driver's read (count, extent, every feature)\n");
  for (const std::uint64_t size : {100'000ull, 1'000'000ull, 10'000'000ull}) {
    const fs::path file = work / (std::to_string(size) + ".MBY");
    write_map(file, size);
    std::printf("  %9llu vertices  %6.1f MB file  peak %6ld kB\n", static_cast<unsigned long long>(size),
                static_cast<double>(fs::file_size(file)) / 1e6, read_peak_kb(file));
    fs::remove(file);
  }

  const fs::path file = work / "TIMED.MBY";
  write_map(file, vertices);
  const std::vector<std::string> driver_path = {"GDAL_DRIVER_PATH=" + build.string()};
  const std::string convert = (build / "plenta-convert").string();
  std::vector<double> driver;
  std::vector<double> baseline;
  std::vector<double> ratios;
  for (int pair = 0; pair < kPairs; ++pair) {
    fs::remove(work / "TIMED.gpkg");
    fs::remove(work / "x.gpkg");
    const auto run_driver = [&] {
      return run_seconds({"ogr2ogr", "-f", "GPKG", (work / "x.gpkg").string(), file.string()}, driver_path);
    };
    const auto run_baseline = [&] { return run_seconds({convert, "-q", "--format", "GPKG", "-o", work.string(), file.string()}, {}); };
    double d = 0;
    double b = 0;
    if (pair % 2 == 0) {
      d = run_driver();
      b = run_baseline();
    } else {
      b = run_baseline();
      d = run_driver();
    }
    driver.push_back(d);
    baseline.push_back(b);
    ratios.push_back(d / b);
  }
  std::printf("(b) %llu vertices to a GeoPackage, medians of %d paired runs\n",
              static_cast<unsigned long long>(vertices), kPairs);
  std::printf("  ogr2ogr -f GPKG from the .MBY     %7.3f s\n", median(driver));
  std::printf("  plenta-convert --format GPKG      %7.3f s   (baseline)\n", median(baseline));
  std::printf("  ratio (median of pairs)           %7.3f     (limit 1.2)\n", median(ratios));
  fs::remove_all(work);
  return 0;
}
