// The batch run: every data file converted by a pool of worker threads, each output
// put in place whole when complete (host/output_placement.h), each failure one line on
// standard error while the other files go on.
#pragma once

#include <cpl_vsi.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch/file_lines.h"
#include "batch/output_format.h"
#include "platform/file_system.h"
#include "batch/output_names.h"

namespace plenta::batch {

struct RunSettings {
  std::vector<std::string> files;
  std::optional<std::string> output_directory;
  unsigned jobs = 1;
  bool progress_bar = false;
  bool skip_failures = false;  // --merge: inputs that fail are left out, the others merged
  // Where given, one a file: how messages name it (an archive's member as
  // "maps.zip/sub/4934.MBY"), and the directory its output goes into (an archive's or a
  // tree's folders mirrored, made where missing) instead of output_directory.
  std::vector<std::string> shown;
  std::vector<std::optional<std::string>> output_directories;
};

struct RunResult {
  std::size_t failed = 0;
  int signal = 0;  // the signal that stopped the run (termination_signals.h), else 0
};

// Converts each file with `format`. A file whose output would be the input itself, or
// the output of an earlier file of the list, fails with 55 (already open) and is left
// alone. Up to settings.jobs files at once, fewer when no more threads can be made or
// descriptors run out (a file is then tried again later, and fails for want of them
// only when it is the one file in work).
RunResult run_batch(const RunSettings& settings, const OutputFormat& format);

// One file: `input` into its place, nothing left behind on failure; the bytes read
// are counted in `bytes_read` (nullptr: not counted). Raises the system's code; throws
// Cancelled when a termination signal has come.
void convert_file(const std::string& input, const OutputPlace& place, const OutputFormat& format,
                  std::atomic<std::uint64_t>* bytes_read);

// An input file open for reading with the file layer's line rules, closed when this
// goes: a file on the disk, or a member of an archive (input_files.h). Raises the code
// open_input would (53 not found, 76, 75, ...); CommandFailure for a file that is no map
// boundary file (check_map_boundary_file).
class OpenInputLines {
 public:
  explicit OpenInputLines(const std::string& path, std::atomic<std::uint64_t>* bytes_read = nullptr);
  ~OpenInputLines();
  OpenInputLines(const OpenInputLines&) = delete;
  OpenInputLines& operator=(const OpenInputLines&) = delete;
  InputLines& lines() { return *lines_; }

 private:
  void close();

  platform::Handle handle_ = -1;
  VSILFILE* member_ = nullptr;  // an archive's member (input_files.h), read through GDAL
  std::unique_ptr<InputLines> lines_;
};

// `wanted` files at once, or as many as `free` descriptors allow at `each` apiece besides
// `held` for the run's own (and a few kept for the libraries'); at least one. Nothing
// free known: `wanted`.
std::size_t within_descriptors(std::size_t wanted, unsigned each, unsigned held, std::optional<unsigned> free);

// The merge's readers for `jobs` (-j) with `free` descriptors: one descriptor each, after
// those the writer of `format` holds.
unsigned merge_readers(unsigned jobs, const OutputFormat& format, std::optional<unsigned> free);

// --merge: every file into `merge_file` with `format` (which merges()). A failing input
// is reported as a failed file would be and leaves no output; so does the library's
// refusal. The merge file may not be one of the inputs (55). 0 files failed or 1; with
// settings.skip_failures each failing input is reported and left out, the others merged,
// and the failed count is theirs.
RunResult run_merge(const RunSettings& settings, const OutputFormat& format, const std::string& merge_file);

}  // namespace plenta::batch
