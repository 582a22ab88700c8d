#include "batch/batch_run.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "batch/output_format.h"
#include "testing/test_fixtures.h"

namespace plenta::batch {
namespace {

// A library's own exception, of no type the run knows (PCIDSK's on a full disk).
struct LibraryException : std::exception {
  const char* what() const noexcept override { return "Write(512): No space left on device"; }
};

// A format whose library throws its own exceptions for the inputs named "bad*".
class ThrowingFormat final : public OutputFormat {
 public:
  std::string output_extension(bool) const override { return ".out"; }
  void convert_to_file(InputLines&, const std::string& input, const std::string&) const override {
    if (input.find("bad-std") != std::string::npos) throw LibraryException();
    if (input.find("bad-other") != std::string::npos) throw 42;
    std::lock_guard<std::mutex> lock(mutex_);
    converted_.insert(input);
  }
  bool merges() const override { return true; }
  void merge(const std::vector<std::string>&, unsigned, const std::string&, const SkippedInput*) const override {
    throw LibraryException();
  }
  std::set<std::string> converted() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return converted_;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::set<std::string> converted_;
};

// Whatever a library throws while one file is written fails that file; the others of the
// run are written, on every worker count.
TEST(BatchRun, AnExceptionOfTheLibraryFailsItsFileAndTheRunGoesOn) {
  platform::ScopedTempDir directory;
  RunSettings settings;
  for (const char* name : {"a.MBY", "bad-std.MBY", "b.MBY", "bad-other.MBY", "c.MBY"}) {
    directory.write_file(name, "H 4934\r\n");
    settings.files.push_back(directory.host(name));
  }
  for (const unsigned jobs : {1u, 3u}) {
    SCOPED_TRACE(jobs);
    settings.jobs = jobs;
    const ThrowingFormat format;
    const RunResult result = run_batch(settings, format);
    EXPECT_EQ(result.failed, 2u);
    EXPECT_EQ(format.converted(), (std::set<std::string>{settings.files[0], settings.files[2], settings.files[4]}));
  }
  const ThrowingFormat format;
  EXPECT_EQ(run_merge(settings, format, directory.host("m.out")).failed, 1u);
}

// The merge's readers leave the writer its descriptors: a format's file takes 7 of
// GDAL's, and 4 are kept for the libraries, at the margin as far from it.
TEST(BatchRun, TheMergeReadersLeaveTheWriterItsDescriptors) {
  const ThrowingFormat format;  // a GIS format: descriptors_per_file() of the base, 2
  struct Case {
    unsigned jobs;
    std::optional<unsigned> free;
    unsigned readers;
  };
  const Case cases[] = {
      {16, std::nullopt, 16},  // no limit known
      {16, 100, 16},
      {16, 20, 14},            // 20 - 4 - 2
      {16, 7, 1},              // 7 - 4 - 2 = 1
      {16, 6, 1},              // none to spare: still one
      {0, 100, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.free.value_or(0));
    EXPECT_EQ(merge_readers(c.jobs, format, c.free), c.readers);
  }
}

}  // namespace
}  // namespace plenta::batch
