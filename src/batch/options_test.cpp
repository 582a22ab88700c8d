/*
 * Feeds word lists, split as a shell would split them, to parse_options and checks either the
 * Options that come back or the text of the UsageError. Every test goes through two helpers: one
 * builds an argv and returns the parsed result, the other turns the exception into a string so
 * that refusals can stand in tables beside their wording. The expected messages are in English, so
 * the tests hold only while the message catalogue leaves those texts untranslated.
 */
#include "batch/options.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace plenta::batch {
namespace {

// Builds what main would receive: argc counts the program name and the words, and argv has one
// more entry, the closing null. The pointers lead into the strings of `words`, taken by value so
// that the program name can be added and the characters are writable, as char** demands.
Options parsed(std::vector<std::string> words) {
  // Goes in before any pointer is taken: an insertion moves the strings, and a short string keeps
  // its characters inside the object, so earlier data() pointers would dangle.
  words.insert(words.begin(), "plenta-convert");
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return parse_options(static_cast<int>(words.size()), argv.data());
}

// Gives the UsageError's message, or "" when the words parse. As each expected message has text in
// it, a command line accepted by mistake shows up as a mismatch with "". Any other exception
// passes through and fails the test.
std::string usage_message(std::vector<std::string> words) {
  try {
    parsed(std::move(words));
  } catch (const UsageError& error) {
    return error.what();
  }
  return "";
}

TEST(BatchOptions, GnuStyleForms) {
  // Combined short options, -jN and -j N, long options with = or a separate argument,
  // options after the files, and "--" before a file that looks like an option.
  const Options options = parsed({"-qj3", "A.MBY", "--format=dxf", "-o", "out", "--template", "T.TXT",
                                  "--datum", "tokyo", "--t-srs=EPSG:4612", "--merge", "all", "--", "-B.MBY"});
  // The "--" itself is no file, and files before and after it land in one list in the order typed.
  EXPECT_EQ(options.files, (std::vector<std::string>{"A.MBY", "-B.MBY"}));
  EXPECT_TRUE(options.quiet);
  EXPECT_EQ(options.jobs, 3u);
  // The name stays as typed; make_output_format is what disregards case for DXF.
  EXPECT_EQ(options.format, "dxf");
  EXPECT_EQ(options.output_directory, "out");
  EXPECT_EQ(options.output.template_file, "T.TXT");
  EXPECT_EQ(options.output.geo.datum, GeoDatum::kTokyo);
  EXPECT_TRUE(options.output.geo.datum_given);
  // Tells a datum the user named from the default, which the value of `datum` alone could not
  // show.
  EXPECT_FALSE(parsed({"A.MBY"}).output.geo.datum_given);
  EXPECT_EQ(options.output.geo.target_srs, "EPSG:4612");
  EXPECT_EQ(options.output.merge_file, "all");
  EXPECT_EQ(parsed({"-j", "12", "A.MBY"}).jobs, 12u);
  EXPECT_EQ(parsed({"A.MBY"}).jobs, 0u);  // one per processor
  EXPECT_TRUE(parsed({"--help"}).help);
  EXPECT_TRUE(parsed({"--version"}).version);
  EXPECT_TRUE(parsed({"--formats"}).formats);  // no data file needed
  const Options joined = parsed({"--join", "--skip-failures", "A.MBY"});
  EXPECT_TRUE(joined.output.geo.join_lines);
  EXPECT_TRUE(joined.output.skip_failures);
  EXPECT_FALSE(options.output.geo.join_lines);
  EXPECT_FALSE(options.output.skip_failures);
  // --spat takes exactly four words, so "-134.5" is a number here and not a bundle of short
  // options, and the fifth word, A.MBY, is still a data file.
  const Options chosen = parsed({"--where", "class = '1'", "--spat", "-134.5", "32", "135", "33.5", "A.MBY",
                                 "--spat-srs", "EPSG:4326", "--classes", "1, 5"});
  EXPECT_EQ(chosen.files, (std::vector<std::string>{"A.MBY"}));
  EXPECT_EQ(chosen.output.geo.where, "class = '1'");
  EXPECT_EQ(chosen.output.geo.spat, (std::array<double, 4>{-134.5, 32, 135, 33.5}));
  EXPECT_EQ(chosen.output.geo.spat_srs, "EPSG:4326");
  // The blank after the comma is not part of the code: "1, 5" gives "1" and "5".
  EXPECT_EQ(chosen.output.geo.classes, (std::vector<std::string>{"1", "5"}));
  EXPECT_EQ(parsed({"--update", "A.MBY"}).output.geo.add_to, GeoLayerSettings::AddTo::kNewLayer);
  // --append prevails although --update comes after it; the last one given does not simply win.
  EXPECT_EQ(parsed({"--append", "--update", "A.MBY"}).output.geo.add_to, GeoLayerSettings::AddTo::kSameLayer);
  EXPECT_EQ(parsed({"A.MBY"}).output.geo.add_to, GeoLayerSettings::AddTo::kNewFile);
  EXPECT_TRUE(parsed({"-r", "maps"}).recursive);
  EXPECT_TRUE(parsed({"--recursive", "maps"}).recursive);
  EXPECT_FALSE(options.recursive);
}

TEST(BatchOptions, Ogr2ogrHabits) {
  const Options options = parsed({"-f", "GPKG", "-t_srs", "EPSG:6677", "-lco", "FID=id", "--lco=SPATIAL_INDEX=NO",
                                  "--dsco", "VERSION=1.2", "-nln", "coast", "--datum=jgd2011", "A.MBY"});
  EXPECT_EQ(options.format, "GPKG");
  EXPECT_EQ(options.output.geo.target_srs, "EPSG:6677");
  // Both spellings, -lco and --lco, add to one list, which keeps the order of the command line.
  EXPECT_EQ(options.output.geo.layer_options, (CreationOptions{{"FID", "id"}, {"SPATIAL_INDEX", "NO"}}));
  EXPECT_EQ(options.output.geo.dataset_options, (CreationOptions{{"VERSION", "1.2"}}));
  EXPECT_EQ(options.output.geo.layer_name, "coast");
  EXPECT_EQ(options.output.geo.datum, GeoDatum::kJgd2011);
  EXPECT_EQ(parsed({"--t_srs", "EPSG:4326", "A.MBY"}).output.geo.target_srs, "EPSG:4326");
  // A value may be empty but a name may not: "EMPTY=" is taken here, while "=X" is refused in
  // UsageErrors.
  EXPECT_EQ(parsed({"--lco", "EMPTY=", "A.MBY"}).output.geo.layer_options, (CreationOptions{{"EMPTY", ""}}));
  // After "--" the words are files, whatever they look like; -t with its own argument is
  // still the template.
  EXPECT_EQ(parsed({"--", "-t_srs"}).files, (std::vector<std::string>{"-t_srs"}));
  // "-t_x" is no whole option name, so it is read as -t with the rest of the word, "_x", as its
  // argument; "-t_srs" is matched whole and never gets that far.
  EXPECT_EQ(parsed({"-t_x", "A.MBY"}).output.template_file, "_x");
}

// Each of ogr2ogr's options as a user types it: taken with ogr2ogr's meaning, or refused
// by its whole name, never split into short options ("-overwrite" is not -o "verwrite").
TEST(BatchOptions, Ogr2ogrOptionsTakenWithTheirMeaning) {
  // `words` is the option under test without a data file, which the loop adds. `holds` is a plain
  // function pointer, so the lambdas in the table must capture nothing.
  struct Case {
    std::vector<std::string> words;
    bool (*holds)(const Options&);
  };
  // A misreading would show in a field the row did not ask for, which is why several rows also
  // check what must stay unset: "-t_srs=EPSG:6673" must leave template_file empty, and
  // "-overwrite" must leave output_directory empty.
  const Case cases[] = {
      {{"-overwrite"}, [](const Options& o) { return !o.output_directory && o.files.size() == 1; }},
      {{"-OVERWRITE"}, [](const Options& o) { return !o.output_directory; }},
      {{"-t_srs=EPSG:6673"}, [](const Options& o) { return o.output.geo.target_srs == "EPSG:6673" && !o.output.template_file; }},
      {{"-s_srs", "EPSG:4612"}, [](const Options& o) { return o.output.geo.datum == GeoDatum::kJgd2000 && o.output.geo.datum_given; }},
      {{"-s_srs", "EPSG:6668"}, [](const Options& o) { return o.output.geo.datum == GeoDatum::kJgd2011; }},
      {{"--s-srs=EPSG:4301", "--datum", "tokyo"}, [](const Options& o) { return o.output.geo.datum == GeoDatum::kTokyo; }},
      {{"-progress"}, [](const Options& o) { return o.progress && !o.quiet; }},
      {{"-q", "-progress"}, [](const Options& o) { return o.progress && o.quiet; }},
      {{"-quiet"}, [](const Options& o) { return o.quiet; }},
      {{"-nlt", "MULTILINESTRING"}, [](const Options& o) { return o.output.geo.multi_lines; }},
      {{"-nlt", "promote_to_multi"}, [](const Options& o) { return o.output.geo.multi_lines; }},
      {{"-nlt", "LINESTRING"}, [](const Options& o) { return !o.output.geo.multi_lines; }},
      {{"-f", "GPKG"}, [](const Options& o) { return o.format == "GPKG" && o.format_given; }},
      {{"--merge", "m.gpkg"}, [](const Options& o) { return o.format == "DXF" && !o.format_given; }},
      {{"-lco", "FID=id", "-dsco", "VERSION=1.2"},
       [](const Options& o) { return o.output.geo.layer_options.size() == 1 && o.output.geo.dataset_options.size() == 1; }},
      {{"--config", "CPL_DEBUG", "ON", "--config", "OGR_SKIP", "LIBKML,KML"},
       [](const Options& o) {
         // KEY and VALUE are two words, so the comma in "LIBKML,KML" splits nothing, and a
         // repeated --config adds a pair rather than replacing the first.
         return o.gdal_config == std::vector<std::pair<std::string, std::string>>{{"CPL_DEBUG", "ON"}, {"OGR_SKIP", "LIBKML,KML"}};
       }},
      {{"--config", "GDAL_PAM_ENABLED", "=x"},
       [](const Options& o) { return o.gdal_config.front() == std::pair<std::string, std::string>{"GDAL_PAM_ENABLED", "=x"}; }},
      // An option's argument is its own, whatever it looks like; plenta-convert's short
      // options still bundle.
      {{"--nln", "-progress"}, [](const Options& o) { return o.output.geo.layer_name == "-progress" && !o.progress; }},
      {{"-o", "-overwrite"}, [](const Options& o) { return o.output_directory == "-overwrite"; }},
      {{"-qj3"}, [](const Options& o) { return o.quiet && o.jobs == 3; }},
      {{"--help-general"}, [](const Options& o) { return o.help; }},
      {{"-skipfailures", "--merge", "m.gpkg"}, [](const Options& o) { return o.output.skip_failures; }},
      {{"-where", "class = '1'"}, [](const Options& o) { return o.output.geo.where == "class = '1'"; }},
      {{"-spat", "134", "-33.5", "135", "34", "-spat_srs", "EPSG:4612"},
       [](const Options& o) {
         // Exact comparison of doubles is sound here, since 134, -33.5, 135 and 34 all have exact
         // binary forms.
         return o.output.geo.spat == std::array<double, 4>{134, -33.5, 135, 34} && o.output.geo.spat_srs == "EPSG:4612";
       }},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = c.words;
    // The file comes last so that it also shows how many words the option took: one too many would
    // swallow A.MBY, and the check of files.back() would not find it.
    words.push_back("A.MBY");
    SCOPED_TRACE(words.front());
    const Options options = parsed(words);
    EXPECT_TRUE(c.holds(options));
    EXPECT_EQ(options.files.back(), "A.MBY");
  }
}

// Each refusal must quote the option as the user typed it, dashes included, so "-oo" is never
// reported as -o with the argument "o".
TEST(BatchOptions, Ogr2ogrOptionsRefusedByTheirWholeName) {
  struct Case {
    std::vector<std::string> words;
    // Only the beginning is compared, so advice that follows it in the full message can be
    // reworded without touching the table.
    std::string message_start;
  };
  // The -s_srs rows mark the limits of what it accepts: EPSG:4612 passes alone but clashes with
  // --datum tokyo, while the table of accepted forms has EPSG:4301 agreeing with it. EPSG:2451 is
  // refused although it is built on JGD2000, being a projected system and not the datum's own.
  const Case cases[] = {
      {{"-oo", "DATUM=jgd2000"}, "-oo is ogr2ogr's option for a driver's open options; plenta-convert reads map boundary files itself"},
      {{"-doo", "X=1"}, "-doo is ogr2ogr's option for the output's open options"},
      {{"-a_srs", "EPSG:4612"}, "-a_srs is ogr2ogr's option to assign a system"},
      {{"-ct", "+proj=noop"}, "-ct is ogr2ogr's option to name the coordinate operation"},
      {{"-upsert"}, "-upsert is ogr2ogr's option, not plenta-convert's: add a layer with --update"},
      {{"-sql", "SELECT 1"}, "-sql is ogr2ogr's option, not plenta-convert's"},
      {{"-select", "class"}, "-select is ogr2ogr's option, not plenta-convert's"},
      {{"-explodecollections"}, "-explodecollections is ogr2ogr's option, not plenta-convert's"},
      {{"-gt", "65536"}, "-gt is ogr2ogr's option for the features of a transaction"},
      {{"--debug", "ON"}, "--debug is GDAL's option; use --config CPL_DEBUG ON"},
      {{"-progress=yes"}, "option '-progress' takes no argument"},
      {{"-nlt", "POLYGON"}, "-nlt takes LINESTRING, MULTILINESTRING or PROMOTE_TO_MULTI for boundary lines, not 'POLYGON'"},
      {{"-s_srs", "EPSG:4326"}, "-s_srs 'EPSG:4326' is not the system of a datum of map boundary files"},
      {{"-s_srs", "EPSG:2451"}, "-s_srs 'EPSG:2451' is not the system of a datum of map boundary files"},
      {{"-s_srs", "EPSG:4612", "--datum", "tokyo"}, "--datum and -s_srs name two datums"},
      {{"--config", "=X", "Y"}, "--config takes KEY VALUE"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = c.words;
    words.push_back("A.MBY");
    SCOPED_TRACE(c.message_start);
    // substr from 0 cuts at the message's end if that comes first, so a short or empty message
    // fails the comparison instead of throwing.
    EXPECT_EQ(usage_message(words).substr(0, c.message_start.size()), c.message_start);
  }
  // GDAL's --config takes the next two words, whatever they are.
  EXPECT_EQ(usage_message({"A.MBY", "--config", "CPL_DEBUG"}), "--config takes KEY VALUE");
  // After "--" they are data files.
  EXPECT_EQ(parsed({"--", "-oo", "-skipfailures"}).files, (std::vector<std::string>{"-oo", "-skipfailures"}));
}

// Here the whole message must match, so a change of wording in the parser needs the same change in
// this table.
TEST(BatchOptions, UsageErrors) {
  struct Case {
    std::vector<std::string> words;
    std::string message;
  };
  // Rows carry their own A.MBY, except where its absence is the point or another error must come
  // first: "--spat 1 2 3" has neither a fourth number nor a file, and the missing number is what
  // gets reported. "-j -2" shows that a word with a dash is still taken as the argument and then
  // refused as a count.
  const Case cases[] = {
      {{}, "no data file given"},
      {{"-q"}, "no data file given"},
      {{"-j0", "A.MBY"}, "invalid job count '0'"},
      {{"-j", "-2", "A.MBY"}, "invalid job count '-2'"},
      {{"-j", "3x", "A.MBY"}, "invalid job count '3x'"},
      {{"-j", "99999", "A.MBY"}, "invalid job count '99999'"},
      {{"A.MBY", "-t"}, "option '-t' requires an argument"},
      {{"A.MBY", "--merge"}, "option '--merge' requires an argument"},
      {{"-z", "A.MBY"}, "unrecognized option '-z'"},
      {{"--jobz=2", "A.MBY"}, "unrecognized option '--jobz=2'"},
      {{"--datum", "WGS84", "A.MBY"}, "invalid datum 'WGS84' (tokyo, jgd2000 or jgd2011)"},
      {{"--lco", "NOEQUALS", "A.MBY"}, "--lco takes NAME=VALUE, not 'NOEQUALS'"},
      {{"--dsco", "=X", "A.MBY"}, "--dsco takes NAME=VALUE, not '=X'"},
      {{"--spat", "1", "2", "3"}, "--spat takes four numbers: xmin ymin xmax ymax"},
      {{"--spat", "1", "2", "x", "4", "A.MBY"}, "--spat takes numbers, not 'x'"},
      {{"--spat", "3", "2", "1", "4", "A.MBY"}, "--spat takes xmin ymin xmax ymax, the least first"},
      {{"--classes", "1,,2", "A.MBY"}, "--classes takes class codes separated by commas, not '1,,2'"},
  };
  for (const Case& c : cases) {
    // Names the row in a failure by its expected message, since the first row has no words to
    // show.
    SCOPED_TRACE(c.message);
    EXPECT_EQ(usage_message(c.words), c.message);
  }
}

}  // namespace
}  // namespace plenta::batch
