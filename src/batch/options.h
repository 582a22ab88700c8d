// The batch command's command line: GNU-style options and the data files named.
//
//   plenta-convert -j4 -o out --format DXF 4934.MBY 5035.mby   -> 4 jobs, into out/
//   plenta-convert -qj 2 -- -odd-name.MBY                      -> "--" ends the options
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "batch/usage_error.h"

namespace plenta::batch {

struct Options {
  std::vector<std::string> files;
  std::optional<std::string> output_directory;  // -o DIR: else beside each input
  std::optional<std::string> template_file;     // -t FILE
  unsigned jobs = 0;                            // -j N; 0: one per processor
  std::string format = "DXF";                   // --format NAME
  std::optional<std::string> datum;             // --datum tokyo|jgd2000
  std::optional<std::string> target_srs;        // --t-srs SRS
  std::optional<std::string> merge_file;        // --merge FILE
  bool quiet = false;                           // -q
  bool help = false;                            // --help
  bool version = false;                         // --version
};

// The options of argv[1..]; UsageError for an unknown option, a missing or bad
// argument (-j 0, --datum wgs84) or no data file (unless --help or --version).
Options parse_options(int argc, char** argv);

// The text of --help.
std::string help_text();

}  // namespace plenta::batch
