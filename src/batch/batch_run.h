// The batch run: every data file converted by a pool of worker threads, each output
// written under a temporary name and renamed into place when complete, each failure one
// line on standard error while the other files go on.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "batch/output_format.h"

namespace plenta::batch {

struct RunSettings {
  std::vector<std::string> files;
  std::optional<std::string> output_directory;
  unsigned jobs = 1;
  bool progress_bar = false;
};

struct RunResult {
  std::size_t failed = 0;
  int signal = 0;  // SIGINT or SIGTERM when one stopped the run, else 0
};

// Converts each file with `format`. A file whose output would be the input itself, or
// the output of an earlier file of the list, fails with 55 (already open) and is left
// alone.
RunResult run_batch(const RunSettings& settings, const OutputFormat& format);

// One file: `input` into `output_path` (in `output_directory`, "" for the current
// one), nothing left behind on failure. Raises the system's code; throws Cancelled.
void convert_file(const std::string& input, const std::string& output_directory, const std::string& output_path,
                  const std::string& output_name, const OutputFormat& format,
                  std::atomic<std::uint64_t>* bytes_read);

}  // namespace plenta::batch
