// The batch command's command line: GNU-style options and the data files named.
//
//   plenta-convert -j4 -o out --format DXF 4934.MBY 5035.mby   -> 4 jobs, into out/
//   plenta-convert -qj 2 -- -odd-name.MBY                      -> "--" ends the options
//   plenta-convert -f GPKG -t_srs EPSG:6677 -lco FID=id -nln coast 4934.MBY
//                                         -> ogr2ogr's options (ogr2ogr_options.h)
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "batch/format_options.h"
#include "batch/usage_error.h"

namespace plenta::batch {

struct Options {
  std::vector<std::string> files;
  std::optional<std::string> output_directory;  // -o DIR: else beside each input
  unsigned jobs = 0;                            // -j N; 0: one per processor
  std::string format = "DXF";                   // -f, --format NAME
  bool format_given = false;                    // else the merge's name may choose it
  // -t FILE, --merge FILE, --datum tokyo|jgd2000|jgd2011 (or --s-srs naming its system),
  // --t-srs (--t_srs, -t_srs) SRS, --lco NAME=VALUE and --dsco NAME=VALUE (repeatable),
  // --nln NAME, --nlt TYPE.
  FormatOptions output;
  bool quiet = false;                           // -q
  bool progress = false;                        // --progress (-progress)
  // --config KEY VALUE: GDAL's configuration options for the run.
  std::vector<std::pair<std::string, std::string>> gdal_config;
  bool recursive = false;                       // -r: the .MBY files under each directory named
  bool formats = false;                         // --formats
  bool help = false;                            // --help
  bool version = false;                         // --version
};

// The options of argv[1..]; UsageError for an unknown option, a missing or bad
// argument (-j 0, --datum wgs84) or no data file (unless --help, --version or
// --formats). The messages are in the user's language.
Options parse_options(int argc, char** argv);

// -o DIR names an existing directory, and so does the directory part of --merge FILE:
// UsageError before any file is read, rather than one failure per input or a failure
// after all the work.
void check_output_directory(const Options& options);

// The text of --help.
std::string help_text();

}  // namespace plenta::batch
