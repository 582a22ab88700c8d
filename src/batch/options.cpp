/*
 * Turns argv into an Options value with getopt_long, and every problem it finds into a UsageError
 * carrying the text for the user. The scan runs over the whole command line before anything is
 * returned, so a bad option after --help is still an error. getopt keeps its state in globals
 * (optind, optopt, optarg), which parse_options resets and option_spelling reads, so parsing must
 * not run on two threads at once.
 */
#include "batch/options.h"

#include <getopt.h>

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace plenta::batch {
namespace {

// Codes for options without a short letter start at 256, above every character, so they cannot
// collide with 'o', 'q' or the ':' and '?' that getopt_long returns.
enum LongOnly : int {
  kFormat = 256,
  kDatum,
  kTargetSrs,
  kMerge,
  kHelp,
  kVersion,
};

// A long option with a short form returns the same letter, so both reach one case of the switch.
// The row of nulls ends the table for getopt_long.
const option kLongOptions[] = {
    {"output-directory", required_argument, nullptr, 'o'},
    {"template", required_argument, nullptr, 't'},
    {"jobs", required_argument, nullptr, 'j'},
    {"quiet", no_argument, nullptr, 'q'},
    {"format", required_argument, nullptr, kFormat},
    {"datum", required_argument, nullptr, kDatum},
    {"t-srs", required_argument, nullptr, kTargetSrs},
    {"merge", required_argument, nullptr, kMerge},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

// "4" -> 4; "0", "-1", "x", "4x", "" and more than a few thousand are refused.
unsigned job_count(const char* text) {
  // strtol reports overflow only through errno and never clears it, so an old value would look
  // like a failure.
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  // end == text means no digits were read ("x" or ""), and a leftover character means trailing
  // text ("4x"). The range check also makes the cast below lossless.
  if (errno != 0 || end == text || *end != '\0' || value < 1 || value > 4096) {
    throw UsageError(std::string("invalid job count '") + text + "'");
  }
  return static_cast<unsigned>(value);
}

// How the option that stopped the scan was spelt: "-z" for a short one, the word as
// typed for a long one (getopt leaves that word at optind - 1).
std::string option_spelling(char** argv) {
  // An unknown long option leaves optopt at 0, and --merge without its argument leaves 259
  // (kMerge). Neither is a character, so the word itself is quoted.
  if (optopt > 0 && optopt < 128) return std::string("-") + static_cast<char>(optopt);
  return argv[optind - 1];
}

}  // namespace

// A repeated option overwrites the earlier value, so the last one wins. Option values and file
// names are copied out of argv.
Options parse_options(int argc, char** argv) {
  Options options;
  optind = 0;  // a fresh scan, also when called again (glibc: 0 starts over)
  // Silences getopt's own messages; the caller prints the UsageError instead.
  opterr = 0;
  for (;;) {
    // The leading ':' makes a missing argument come back as ':' rather than '?', which keeps the
    // two messages below apart.
    const int c = getopt_long(argc, argv, ":o:t:j:q", kLongOptions, nullptr);
    if (c == -1) break;
    switch (c) {
      case 'o': options.output_directory = optarg; break;
      case 't': options.template_file = optarg; break;
      case 'j': options.jobs = job_count(optarg); break;
      case 'q': options.quiet = true; break;
      case kFormat: options.format = optarg; break;
      case kDatum: {
        const std::string datum = optarg;
        // The match is exact: "Tokyo" is refused.
        if (datum != "tokyo" && datum != "jgd2000") {
          throw UsageError("invalid datum '" + datum + "' (tokyo or jgd2000)");
        }
        options.datum = datum;
        break;
      }
      case kTargetSrs: options.target_srs = optarg; break;
      case kMerge: options.merge_file = optarg; break;
      case kHelp: options.help = true; break;
      case kVersion: options.version = true; break;
      case ':': throw UsageError("option '" + option_spelling(argv) + "' requires an argument");
      default: throw UsageError("unrecognized option '" + option_spelling(argv) + "'");
    }
  }
  // GNU getopt_long moves the operands behind the options as it scans, so they all stand from
  // optind on, in the order typed.
  for (int i = optind; i < argc; ++i) options.files.emplace_back(argv[i]);
  if (options.files.empty() && !options.help && !options.version) throw UsageError("no data file given");
  return options;
}

// The defaults named here repeat those in Options and run(); keep them in step.
std::string help_text() {
  return "Usage: plenta-convert [OPTION]... FILE.MBY...\n"
         "Convert VELKARA map boundary files to DXF drawings, without the dialogue.\n"
         "\n"
         "Each FILE.MBY becomes FILE.DXF (FILE.dxf for a lower-case extension), the drawing\n"
         "the dialogue writes for it. An output appears whole or not at all.\n"
         "\n"
         "  -o, --output-directory=DIR  write the outputs into DIR (default: beside each input)\n"
         "  -t, --template=FILE         the DXF header template (default: DXFHEAD.TXT in the\n"
         "                              current directory, else the installed one)\n"
         "  -j, --jobs=N                convert N files at once (default: one per processor)\n"
         "      --format=NAME           output format: DXF (default) or a GDAL vector driver\n"
         "                              (GPKG, GeoJSON, FlatGeobuf, \"ESRI Shapefile\", ...)\n"
         "      --datum=tokyo|jgd2000   geodetic datum of the map data (default: tokyo)\n"
         "      --t-srs=SRS             target spatial reference system\n"
         "      --merge=FILE            all inputs into one output FILE\n"
         "  -q, --quiet                 no progress bar\n"
         "      --help                  show this help and exit\n"
         "      --version               show the version and exit\n"
         "\n"
         "Exit status: 0 when every file was converted, 1 when any failed, 2 for a usage error.\n";
}

}  // namespace plenta::batch
