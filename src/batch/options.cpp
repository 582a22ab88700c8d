/*
 * Turns the words of the command line into an Options value, or throws UsageError with a message
 * ready for the user. The words first pass through with_ogr2ogr_options, which uses the same two
 * option tables as the getopt_long scan that follows, so both agree on which words are arguments.
 * The scan checks each value as it meets it and stores the result; what is left over becomes the
 * list of files. Checks that need the file system are kept apart in check_output_directory, which
 * the caller runs after parsing and after the requests that only print something. The scan works
 * on getopt's global state (optind, optarg, optopt), so two parses must not run at once.
 */
#include "batch/options.h"

#include <getopt.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

#include "batch/ogr2ogr_options.h"
#include "geo/coordinate_systems.h"
#include "geo/geo_datum.h"
#include "host/message_catalogue.h"

namespace plenta::batch {
namespace {

using platform::fill;
using platform::translated;

// Codes for the long options that have no short letter of the same code. They start at 256, above
// any character, so the switch in parse_options cannot confuse them with letters, and
// option_spelling can tell by its test against 128 that there is no letter to show.
enum LongOnly : int {
  kFormat = 256,
  kDatum,
  kTargetSrs,
  kSourceSrs,
  kGeometryType,
  kProgress,
  kOverwrite,
  kConfig,
  kLayerOption,
  kDatasetOption,
  kLayerName,
  kMerge,
  kJoin,
  kSkipFailures,
  kWhere,
  kSpat,
  kSpatSrs,
  kClasses,
  kUpdate,
  kAppend,
  kFormats,
  kHelp,
  kVersion,
};

// With a null flag, getopt_long returns the last field, so two spellings with one code ("t-srs"
// and "t_srs") reach the same case. An option added here also needs its case in parse_options, or
// it is reported as unrecognized. The row of nulls must stay last: getopt_long and arguments_of in
// ogr2ogr_options.cpp both stop there.
const option kLongOptions[] = {
    {"output-directory", required_argument, nullptr, 'o'},
    {"template", required_argument, nullptr, 't'},
    {"jobs", required_argument, nullptr, 'j'},
    {"quiet", no_argument, nullptr, 'q'},
    {"format", required_argument, nullptr, kFormat},
    {"datum", required_argument, nullptr, kDatum},
    {"t-srs", required_argument, nullptr, kTargetSrs},
    {"t_srs", required_argument, nullptr, kTargetSrs},
    {"s-srs", required_argument, nullptr, kSourceSrs},
    {"s_srs", required_argument, nullptr, kSourceSrs},
    {"nlt", required_argument, nullptr, kGeometryType},
    {"progress", no_argument, nullptr, kProgress},
    {"overwrite", no_argument, nullptr, kOverwrite},
    {"config", required_argument, nullptr, kConfig},
    {"lco", required_argument, nullptr, kLayerOption},
    {"dsco", required_argument, nullptr, kDatasetOption},
    {"nln", required_argument, nullptr, kLayerName},
    {"merge", required_argument, nullptr, kMerge},
    {"join", no_argument, nullptr, kJoin},
    {"skip-failures", no_argument, nullptr, kSkipFailures},
    {"where", required_argument, nullptr, kWhere},
    {"spat", required_argument, nullptr, kSpat},
    {"spat-srs", required_argument, nullptr, kSpatSrs},
    {"spat_srs", required_argument, nullptr, kSpatSrs},
    {"classes", required_argument, nullptr, kClasses},
    {"recursive", no_argument, nullptr, 'r'},
    {"update", no_argument, nullptr, kUpdate},
    {"append", no_argument, nullptr, kAppend},
    {"formats", no_argument, nullptr, kFormats},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

// "4" -> 4; "0", "-1", "x", "4x", "" and more than a few thousand are refused.
unsigned job_count(const char* text) {
  // strtol sets errno on a failure but does not clear it on success, so a value left from an
  // earlier call would refuse a good count.
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  // For "" and "x" nothing is read and end stays at text; for "4x" end stops at the "x". 4096
  // passes and 4097 does not. Refusing 0 also keeps it free for the caller, where a count of 0
  // means that -j was not given and the number of processors is used.
  if (errno != 0 || end == text || *end != '\0' || value < 1 || value > 4096) {
    throw UsageError(fill(translated("invalid job count '%1'"), {text}));
  }
  // The range just checked makes the cast lossless.
  return static_cast<unsigned>(value);
}

// "NAME=VALUE" of --lco and --dsco: a name and a value, which may be empty.
std::pair<std::string, std::string> creation_option(const char* option, const char* text) {
  // `option` serves only the message. The split is at the first '=', so "A=b=c" gives the name "A"
  // and the value "b=c", "A=" gives an empty value, and "=x" is refused for want of a name.
  const std::string word = text;
  const std::size_t equals = word.find('=');
  if (equals == std::string::npos || equals == 0) {
    throw UsageError(fill(translated("%1 takes NAME=VALUE, not '%2'"), {option, word}));
  }
  return {word.substr(0, equals), word.substr(equals + 1)};
}

// A number of --spat: "134.5", "-12", "3.3e5"; anything else is refused.
double coordinate(const char* option, const char* text) {
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  // strtod also reads "inf" and "nan", which isfinite refuses. A NaN let through would pass the
  // order check of --spat, since every comparison with it is false. A number too large, such as
  // "1e999", sets errno.
  if (errno != 0 || end == text || *end != '\0' || !std::isfinite(value)) {
    throw UsageError(fill(translated("%1 takes numbers, not '%2'"), {option, text}));
  }
  return value;
}

// "1,2,5" of --classes: the class codes, each as the line records' class field gives it
// (trimmed: "1", "5"); an empty code is refused.
std::vector<std::string> class_list(const char* text) {
  std::vector<std::string> classes;
  const std::string list = text;
  std::size_t start = 0;
  for (;;) {
    // At the last code find gives npos, which min turns into the end of the list; that value is
    // also what ends the loop. "1, 2" gives "1" and "2". "1," goes round once more with start at
    // the end, gets an empty code and is refused, as "" and "1,,2" are.
    const std::size_t comma = std::min(list.find(',', start), list.size());
    std::string code = list.substr(start, comma - start);
    // Only spaces are trimmed. For a code of nothing but spaces this erases everything; the next
    // line then finds npos, and npos + 1 wraps to 0, which is a valid position in the empty
    // string.
    code.erase(0, code.find_first_not_of(' '));
    code.erase(code.find_last_not_of(' ') + 1);
    if (code.empty()) throw UsageError(fill(translated("--classes takes class codes separated by commas, not '%1'"), {list}));
    classes.push_back(code);
    if (comma == list.size()) return classes;
    start = comma + 1;
  }
}

// The leading colon makes getopt return ':' for a missing argument instead of '?', which lets
// parse_options give the two errors different messages. A colon after a letter means that it takes
// an argument: o, t, j and f do, q and r do not.
constexpr const char* kShortOptions = ":o:t:j:qrf:";

// The datum of the data from --datum or -s_srs; both given, they must agree.
void set_datum(Options& options, GeoDatum datum, const std::string& given) {
  // datum_given tells a datum the user named from the default, which may be replaced without
  // complaint. Naming the same datum twice is fine, but two different ones are refused even when
  // both come from --datum, so here the last one does not win. The message gives the new word, its
  // datum and then the earlier datum.
  if (options.output.geo.datum_given && options.output.geo.datum != datum) {
    throw UsageError(fill(translated("--datum and -s_srs name two datums ('%1' is %2, not %3)"),
                          {given, datum_name(datum), datum_name(options.output.geo.datum)}));
  }
  options.output.geo.datum = datum;
  options.output.geo.datum_given = true;
}

// -nlt: the lines as LineStrings (ogr2ogr's LINESTRING) or each in a MultiLineString of
// one part (MULTILINESTRING, PROMOTE_TO_MULTI), which some tools ask for; the boundary
// lines are lines and nothing else.
bool multi_lines(const std::string& type) {
  // Upper case is made by hand for a to z alone, so the result does not depend on the locale:
  // "promote_to_multi" is accepted in any of them.
  std::string upper = type;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (upper == "LINESTRING") return false;
  if (upper == "MULTILINESTRING" || upper == "PROMOTE_TO_MULTI") return true;
  throw UsageError(fill(translated("-nlt takes LINESTRING, MULTILINESTRING or PROMOTE_TO_MULTI for boundary lines, "
                                   "not '%1'"),
                        {type}));
}

// How the option that stopped the scan was spelt: "-z" for a short one, the word as
// typed for a long one (getopt leaves that word at optind - 1).
std::string option_spelling(char** argv) {
  // getopt leaves the option's code in optopt, or 0 for a long name it does not know. "--nln" as
  // the last word leaves kLayerName, which is above 127, so the word itself is shown.
  if (optopt > 0 && optopt < 128) return std::string("-") + static_cast<char>(optopt);
  return argv[optind - 1];
}

}  // namespace

Options parse_options(int original_argc, char** original_argv) {
  std::vector<std::string> words =
      with_ogr2ogr_options(std::vector<std::string>(original_argv, original_argv + original_argc), kLongOptions,
                           kShortOptions);
  // getopt wants an array of char pointers, and these point into the strings of `words`. From here
  // on `words` must not grow, shrink or be edited, or the pointers, and optarg with them, would
  // dangle.
  std::vector<char*> arguments;
  arguments.reserve(words.size() + 1);
  for (std::string& word : words) arguments.push_back(word.data());
  arguments.push_back(nullptr);
  // The count is taken again because the rewriting can shorten the list: "--config CPL_DEBUG ON"
  // is three words before it and one after.
  const int argc = static_cast<int>(words.size());
  char** argv = arguments.data();
  Options options;
  optind = 0;  // a fresh scan, also when called again (glibc: 0 starts over)
  // Keeps getopt from printing messages of its own; errors leave here only as UsageError.
  opterr = 0;
  // Where an option is repeated, the last value replaces the earlier ones, except that --lco,
  // --dsco and --config collect theirs in order, the datums must agree, and --append outranks
  // --update.
  for (;;) {
    int long_index = -1;
    const int c = getopt_long(argc, argv, kShortOptions, kLongOptions, &long_index);
    if (c == -1) break;
    switch (c) {
      case 'o': options.output_directory = optarg; break;
      case 't': options.output.template_file = optarg; break;
      case 'j': options.jobs = job_count(optarg); break;
      case 'q': options.quiet = true; break;
      case 'r': options.recursive = true; break;
      case 'f':
      case kFormat:
        options.format = optarg;
        // Lets the caller tell a format that was asked for from the default: only without this
        // flag does a merge take its format from the output's name.
        options.format_given = true;
        break;
      case kDatum: {
        const std::string datum = optarg;
        const std::optional<GeoDatum> named = datum_named(datum);
        if (!named) throw UsageError(fill(translated("invalid datum '%1' (tokyo, jgd2000 or jgd2011)"), {datum}));
        set_datum(options, *named, datum);
        break;
      }
      case kSourceSrs: {
        const std::string system = optarg;
        const std::optional<GeoDatum> datum = datum_of_system(system);
        if (!datum) {
          throw UsageError(fill(translated("-s_srs '%1' is not the system of a datum of map boundary files "
                                           "(EPSG:4301 Tokyo, EPSG:4612 JGD2000, EPSG:6668 JGD2011)"),
                                {system}));
        }
        // Stored as a datum, just as --datum is, so "--datum=jgd2000 -s_srs EPSG:4612" names one
        // datum twice and passes.
        set_datum(options, *datum, system);
        break;
      }
      case kGeometryType: options.output.geo.multi_lines = multi_lines(optarg); break;
      case kProgress: options.progress = true; break;
      case kOverwrite: break;  // every output is replaced whole
      // The two words KEY VALUE arrive here already joined by with_ogr2ogr_options. From
      // "--config=CPL_DEBUG=ON" getopt takes the first '=' as its own, leaving "CPL_DEBUG=ON" to
      // be split here; any further '=' stays in the value.
      case kConfig: {
        const std::string setting = optarg;
        const std::size_t equals = setting.find('=');
        if (equals == std::string::npos || equals == 0) throw UsageError(translated("--config takes KEY VALUE"));
        options.gdal_config.emplace_back(setting.substr(0, equals), setting.substr(equals + 1));
        break;
      }
      case kTargetSrs: options.output.geo.target_srs = optarg; break;
      case kLayerOption: options.output.geo.layer_options.push_back(creation_option("--lco", optarg)); break;
      case kDatasetOption: options.output.geo.dataset_options.push_back(creation_option("--dsco", optarg)); break;
      case kLayerName: options.output.geo.layer_name = optarg; break;
      case kMerge: options.output.merge_file = optarg; break;
      case kJoin: options.output.geo.join_lines = true; break;
      case kSkipFailures: options.output.skip_failures = true; break;
      case kWhere: options.output.geo.where = optarg; break;
      case kSpat: {
        // Four numbers, as ogr2ogr's -spat takes them: the option's argument and the
        // three words after it.
        std::array<double, 4> rectangle{};
        const char* numbers[4] = {optarg, nullptr, nullptr, nullptr};
        for (int k = 1; k < 4; ++k) {
          if (optind >= argc) throw UsageError(translated("--spat takes four numbers: xmin ymin xmax ymax"));
          // Read straight from argv, so a negative number such as "-12" is not scanned as a group
          // of short options. Moving optind on makes the next getopt_long call start after the
          // rectangle; otherwise the three numbers would be taken for options or files.
          numbers[k] = argv[optind++];
        }
        for (int k = 0; k < 4; ++k) rectangle[static_cast<std::size_t>(k)] = coordinate("--spat", numbers[k]);
        // Equal bounds pass, so a rectangle may have no width or height. "134 33 135 34" is
        // accepted; "135 33 134 34" is refused because 135 is greater than 134.
        if (rectangle[0] > rectangle[2] || rectangle[1] > rectangle[3]) {
          throw UsageError(translated("--spat takes xmin ymin xmax ymax, the least first"));
        }
        options.output.geo.spat = rectangle;
        break;
      }
      case kSpatSrs: options.output.geo.spat_srs = optarg; break;
      case kClasses: options.output.geo.classes = class_list(optarg); break;
      case kUpdate:
        // --append says more: it adds to a layer that is there.
        if (options.output.geo.add_to == GeoLayerSettings::AddTo::kNewFile) {
          options.output.geo.add_to = GeoLayerSettings::AddTo::kNewLayer;
        }
        break;
      // Set without a condition, while --update changes only the initial kNewFile, so the two
      // options give kSameLayer in either order.
      case kAppend: options.output.geo.add_to = GeoLayerSettings::AddTo::kSameLayer; break;
      // Only noted here: the scan goes on, so a wrong option after --help is still a usage error.
      case kHelp: options.help = true; break;
      case kVersion: options.version = true; break;
      case kFormats: options.formats = true; break;
      case ':': throw UsageError(fill(translated("option '%1' requires an argument"), {option_spelling(argv)}));
      // Takes '?', which getopt returns for an unknown or ambiguous name and for an argument given
      // to an option that has none.
      default: throw UsageError(fill(translated("unrecognized option '%1'"), {option_spelling(argv)}));
    }
  }
  // glibc's scan moves words that are not options behind the options, unless POSIXLY_CORRECT is
  // set, so "a.MBY -q b.MBY" leaves a.MBY and b.MBY here in the order typed. Words after "--" are
  // files too, even with a leading dash.
  for (int i = optind; i < argc; ++i) options.files.emplace_back(argv[i]);
  if (options.files.empty() && !options.help && !options.version && !options.formats) {
    throw UsageError(translated("no data file given"));
  }
  return options;
}

void check_output_directory(const Options& options) {
  if (options.output.merge_file) {
    // The merged file's directory, as -o's: a run that could never put its output in
    // place is refused before any file is read.
    const std::size_t slash = options.output.merge_file->rfind('/');
    // A name without a slash lies in the current directory, and there is nothing to look up.
    if (slash != std::string::npos) {
      // For "/all.gpkg" the slash is at 0 and the part before it is empty, which as a path would
      // not be found, so the root is named outright. "out/all.gpkg" gives "out".
      const std::string directory = slash == 0 ? "/" : options.output.merge_file->substr(0, slash);
      std::error_code error;
      // The overload with an error code does not throw when the look-up fails; the status it
      // returns then counts as not existing, and the user gets a usage message. Symbolic links are
      // followed, so a link to a directory will do.
      const std::filesystem::file_status status = std::filesystem::status(directory, error);
      if (!std::filesystem::exists(status)) {
        throw UsageError(fill(translated("the directory of --merge '%1' does not exist"), {*options.output.merge_file}));
      }
      if (!std::filesystem::is_directory(status)) {
        throw UsageError(fill(translated("the directory of --merge '%1' is not a directory"), {*options.output.merge_file}));
      }
    }
  }
  // Without -o there is no single directory to check.
  if (!options.output_directory) return;
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(*options.output_directory, error);
  if (!std::filesystem::exists(status)) {
    throw UsageError(fill(translated("output directory '%1' does not exist"), {*options.output_directory}));
  }
  if (!std::filesystem::is_directory(status)) {
    throw UsageError(fill(translated("output directory '%1' is not a directory"), {*options.output_directory}));
  }
}

// The text is written by hand and nothing ties it to kLongOptions or to the defaults set
// elsewhere, so a changed option must be changed here as well. The exit statuses in its last piece
// repeat the constants in main.cpp.
std::string help_text() {
  return translated(
         "Usage: plenta-convert [OPTION]... FILE.MBY...\n"
         "Convert VELKARA map boundary files to DXF drawings, without the dialogue.\n"
         "\n"
         "Each FILE.MBY becomes FILE.DXF (FILE.dxf for a lower-case extension), the drawing\n"
         "the dialogue writes for it. An output appears whole or not at all.\n"
         "\n"
         "  -o, --output-directory=DIR  write the outputs into DIR (default: beside each input)\n"
         "  -t, --template=FILE         the DXF header template (default: DXFHEAD.TXT in the\n"
         "                              current directory, else the installed one)\n"
         "  -j, --jobs=N                convert N files at once (default: one per processor)\n"
         "  -f, --format=NAME           output format: DXF (default) or a GDAL vector format\n"
         "                              (GPKG, GeoJSON, FlatGeobuf, Shapefile, ...; see --formats);\n"
         "                              without it, --merge FILE's extension names the format\n"
         "      --datum=tokyo|jgd2000|jgd2011\n"
         "                              geodetic datum of the map data (default: tokyo)\n"
         "      --s-srs=SRS             the datum by its system: EPSG:4301, EPSG:4612, EPSG:6668\n"
         "      --t-srs=SRS             target spatial reference system (also --t_srs, -t_srs)\n"
         "      --lco NAME=VALUE        a layer creation option for GDAL's driver (repeatable)\n"
         "      --dsco NAME=VALUE       a dataset creation option for GDAL's driver (repeatable)\n"
         "      --nln NAME              the layer's name (default: the output file's stem)\n"
         "      --nlt TYPE              LINESTRING (default), MULTILINESTRING or PROMOTE_TO_MULTI\n"
         "      --config KEY VALUE      a GDAL configuration option for the run (repeatable)\n"
         "      --merge=FILE            all inputs into one output FILE\n"
         "  -r, --recursive             convert every .MBY under each DIR named (its folders\n"
         "                              mirrored under -o); a FILE.zip is read member by member\n"
         "      --join                  the pieces of a line joined across square edges (and,\n"
         "                              with --merge, across files) where their ends meet\n"
         "      --skip-failures         --merge: merge every input that converts; report the\n"
         "                              others (exit status 1)\n"
         "      --where=CONDITION       keep the features an OGR SQL condition over their\n"
         "                              fields chooses (\"class = '1'\")\n"
         "      --spat XMIN YMIN XMAX YMAX\n"
         "                              keep the lines whose extent meets the rectangle, in\n"
         "                              the output's coordinate system or --spat-srs SRS\n"
         "      --classes=1,2           keep the lines of these classes\n"
         "      --update                add the layer to the existing output file (GPKG, SQLite)\n"
         "      --append                add the lines to the output's layer of the same fields\n"
         "      --formats               list the output formats and exit\n"
         "  -q, --quiet                 no progress bar, no note of the datum shift\n"
         "      --progress              the progress bar on a terminal, also with -q\n"
         "      --overwrite             accepted: every output is replaced whole anyway\n"
         "      --help                  show this help and exit\n"
         "      --version               show the version and exit\n"
         "\n") +
         ogr2ogr_options_help() +
         translated("\nExit status: 0 when every file was converted, 1 when any failed, 2 for a usage error.\n");
}

}  // namespace plenta::batch
