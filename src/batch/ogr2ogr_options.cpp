// ogr2ogr's option names, each taken with its meaning or refused with what to use instead.
#include "batch/ogr2ogr_options.h"

#include <cstring>
#include <string_view>

#include "batch/usage_error.h"
#include "host/message_catalogue.h"

namespace plenta::batch {

namespace {

using platform::fill;
using platform::translatable;
using platform::translated;

// One of ogr2ogr's options: the long option of the same meaning here (and how many words
// follow it), or why it is not taken and what to use instead (%1: the name as typed).
struct Ogr2ogrOption {
  std::string_view name;
  const char* long_name = nullptr;
  int arguments = 0;
  const char* refusal = nullptr;
};

// Why an option of ogr2ogr's that selects or reshapes features is not taken: every line
// is written whole with all its attributes, and ogr2ogr itself does the rest afterwards.
constexpr const char* kOnTheOutput =
    translatable("%1 is ogr2ogr's option, not plenta-convert's: convert first, then run ogr2ogr %1 on the output");
constexpr const char* kAddTo =
    translatable("%1 is ogr2ogr's option, not plenta-convert's: add a layer with --update, lines to a layer with "
                 "--append, or make one layer of many inputs with --merge FILE");

constexpr Ogr2ogrOption kOptions[] = {
    // Taken with ogr2ogr's meaning.
    {"-t_srs", "--t-srs", 1},
    {"-s_srs", "--s-srs", 1},
    {"-lco", "--lco", 1},
    {"-dsco", "--dsco", 1},
    {"-nln", "--nln", 1},
    {"-nlt", "--nlt", 1},
    {"-progress", "--progress", 0},
    {"-quiet", "--quiet", 0},
    // An output is always replaced whole: ogr2ogr's -overwrite is what every run does.
    {"-overwrite", "--overwrite", 0},
    // A merge's failing inputs left out and reported (a file of a sheet-by-sheet run fails
    // alone anyway).
    {"-skipfailures", "--skip-failures", 0},
    // The features kept: an OGR SQL condition, a rectangle xmin ymin xmax ymax and its
    // system.
    {"-where", "--where", 1},
    {"-spat", "--spat", 4},
    {"-spat_srs", "--spat-srs", 1},
    // A layer added to the output that is there, or lines to its layer.
    {"-update", "--update", 0},
    {"-append", "--append", 0},
    // Refused by their whole name.
    {"-oo", nullptr, 1,
     translatable("%1 is ogr2ogr's option for a driver's open options; plenta-convert reads map boundary files "
                  "itself: give the datum with --datum or -s_srs")},
    {"-doo", nullptr, 1, translatable("%1 is ogr2ogr's option for the output's open options; every output is made "
                                      "anew: give creation options with -dsco and -lco")},
    {"-a_srs", nullptr, 1,
     translatable("%1 is ogr2ogr's option to assign a system; the data's is its datum's: give it with --datum or "
                  "-s_srs, and the layer's with -t_srs")},
    {"-ct", nullptr, 1,
     translatable("%1 is ogr2ogr's option to name the coordinate operation; PROJ's best one for the data is taken "
                  "and named in the run's note: give the target with -t_srs")},
    {"-upsert", nullptr, 0, kAddTo},
    {"-addfields", nullptr, 0, kAddTo},
    {"-sql", nullptr, 1, kOnTheOutput},
    {"-dialect", nullptr, 1, kOnTheOutput},
    {"-select", nullptr, 1, kOnTheOutput},
    {"-limit", nullptr, 1, kOnTheOutput},
    {"-fid", nullptr, 1, kOnTheOutput},
    {"-preserve_fid", nullptr, 0, kOnTheOutput},
    {"-unsetFid", nullptr, 0, kOnTheOutput},
    {"-geomfield", nullptr, 1, kOnTheOutput},
    {"-clipsrc", nullptr, 1, kOnTheOutput},
    {"-clipsrcsql", nullptr, 1, kOnTheOutput},
    {"-clipsrclayer", nullptr, 1, kOnTheOutput},
    {"-clipsrcwhere", nullptr, 1, kOnTheOutput},
    {"-clipdst", nullptr, 1, kOnTheOutput},
    {"-clipdstsql", nullptr, 1, kOnTheOutput},
    {"-clipdstlayer", nullptr, 1, kOnTheOutput},
    {"-clipdstwhere", nullptr, 1, kOnTheOutput},
    {"-simplify", nullptr, 1, kOnTheOutput},
    {"-segmentize", nullptr, 1, kOnTheOutput},
    {"-explodecollections", nullptr, 0, kOnTheOutput},
    {"-zfield", nullptr, 1, kOnTheOutput},
    {"-dim", nullptr, 1, kOnTheOutput},
    {"-wrapdateline", nullptr, 0, kOnTheOutput},
    {"-datelineoffset", nullptr, 1, kOnTheOutput},
    {"-fieldmap", nullptr, 1, kOnTheOutput},
    {"-mapFieldType", nullptr, 1, kOnTheOutput},
    {"-fieldTypeToString", nullptr, 1, kOnTheOutput},
    {"-unsetFieldWidth", nullptr, 0, kOnTheOutput},
    {"-splitlistfields", nullptr, 0, kOnTheOutput},
    {"-maxsubfields", nullptr, 1, kOnTheOutput},
    {"-forceNullable", nullptr, 0, kOnTheOutput},
    {"-unsetDefault", nullptr, 0, kOnTheOutput},
    {"-relaxedFieldNameMatch", nullptr, 0, kOnTheOutput},
    {"-emptyStrAsNull", nullptr, 0, kOnTheOutput},
    {"-resolveDomains", nullptr, 0, kOnTheOutput},
    {"-nomd", nullptr, 0, kOnTheOutput},
    {"-mo", nullptr, 1, kOnTheOutput},
    {"-noNativeData", nullptr, 0, kOnTheOutput},
    {"-xyRes", nullptr, 1, kOnTheOutput},
    {"-zRes", nullptr, 1, kOnTheOutput},
    {"-mRes", nullptr, 1, kOnTheOutput},
    {"-unsetCoordPrecision", nullptr, 0, kOnTheOutput},
    {"-a_coord_epoch", nullptr, 1, kOnTheOutput},
    {"-s_coord_epoch", nullptr, 1, kOnTheOutput},
    {"-t_coord_epoch", nullptr, 1, kOnTheOutput},
    {"-ct_opt", nullptr, 1, kOnTheOutput},
    {"-gt", nullptr, 1,
     translatable("%1 is ogr2ogr's option for the features of a transaction; each output is written in one "
                  "transaction where its format has them")},
    {"-ds_transaction", nullptr, 0,
     translatable("%1 is ogr2ogr's option for the features of a transaction; each output is written in one "
                  "transaction where its format has them")},
    // GDAL's options of every program.
    {"--help-general", "--help", 0},
    {"--debug", nullptr, 1, translatable("%1 is GDAL's option; use --config CPL_DEBUG ON")},
    {"--optfile", nullptr, 1, translatable("%1 is GDAL's option; let the shell read the file: $(cat FILE)")},
    {"--locale", nullptr, 1, translatable("%1 is GDAL's option; the locale is the environment's (LC_ALL)")},
    {"--pause", nullptr, 0, translatable("%1 is GDAL's option for debugging; it is not taken here")},
};

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

const Ogr2ogrOption* ogr2ogr_option(std::string_view name) {
  for (const Ogr2ogrOption& option : kOptions) {
    if (same_name(option.name, name)) return &option;
  }
  return nullptr;
}

// How many of the words after `word` are its arguments, by the options of getopt:
// "-o" 1, "-qo" 1, "-oout" 0, "--nln" 1, "--nln=x" 0, "--merg" 1 (a unique abbreviation).
int arguments_of(const std::string& word, const option* long_options, const char* short_options) {
  if (word.rfind("--", 0) == 0) {
    if (word.find('=') != std::string::npos) return 0;
    const std::string_view name = std::string_view(word).substr(2);
    const option* found = nullptr;
    int matches = 0;
    for (const option* o = long_options; o->name != nullptr; ++o) {
      if (name == o->name) return o->has_arg == required_argument ? 1 : 0;
      if (std::string_view(o->name).substr(0, name.size()) == name) {
        found = o;
        ++matches;
      }
    }
    return matches == 1 && found->has_arg == required_argument ? 1 : 0;
  }
  for (std::size_t i = 1; i < word.size(); ++i) {
    const char* letter = std::strchr(short_options, word[i]);
    if (letter == nullptr || word[i] == ':') return 0;
    if (letter[1] == ':') return i + 1 == word.size() ? 1 : 0;
  }
  return 0;
}

}  // namespace

std::vector<std::string> with_ogr2ogr_options(std::vector<std::string> words, const option* long_options,
                                              const char* short_options) {
  for (std::size_t i = 1; i < words.size(); ++i) {
    std::string& word = words[i];
    if (word == "--") break;
    if (word.size() < 2 || word[0] != '-') continue;
    if (same_name(word, "--config")) {
      // GDAL's --config KEY VALUE, two words, as one option with KEY=VALUE.
      if (i + 2 >= words.size()) throw UsageError(translated("--config takes KEY VALUE"));
      word = "--config=" + words[i + 1] + "=" + words[i + 2];
      words.erase(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.begin() + static_cast<std::ptrdiff_t>(i) + 3);
      continue;
    }
    const std::size_t equals = word.find('=');
    const std::string name = word.substr(0, equals);
    if (const Ogr2ogrOption* option = ogr2ogr_option(name)) {
      if (option->refusal != nullptr) throw UsageError(fill(translated(option->refusal), {name}));
      if (equals != std::string::npos) {
        if (option->arguments == 0) throw UsageError(fill(translated("option '%1' takes no argument"), {name}));
        word = std::string(option->long_name) + word.substr(equals);
        continue;
      }
      word = option->long_name;
      i += static_cast<std::size_t>(option->arguments);
      continue;
    }
    i += static_cast<std::size_t>(arguments_of(word, long_options, short_options));
  }
  return words;
}

std::string ogr2ogr_options_help() {
  return translated(
      "ogr2ogr's options, as ogr2ogr reads them: -f, -t_srs, -s_srs (the data's datum: EPSG:4301,\n"
      "EPSG:4612 or EPSG:6668), -lco, -dsco, -nln, -nlt (LINESTRING, MULTILINESTRING or\n"
      "PROMOTE_TO_MULTI), -progress, -q, -quiet, -overwrite (every output is replaced whole),\n"
      "-skipfailures, -where, -spat, -spat_srs, -update, -append and --config KEY VALUE; the\n"
      "others are refused by name with what to use instead.\n");
}

}  // namespace plenta::batch
