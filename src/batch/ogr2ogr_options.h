// ogr2ogr's options as its users type them, read as ogr2ogr reads them: each single-dash
// word that is the whole name of one of ogr2ogr's options becomes plenta-convert's long
// option of the same meaning, or is refused by that name with what to use instead; it
// is never read as a bundle of short options.
//
//   -overwrite                 -> --overwrite           (not -o with the directory "verwrite")
//   -t_srs EPSG:6673           -> --t-srs EPSG:6673
//   -t_srs=EPSG:6673           -> --t-srs=EPSG:6673     (not -t with the template "_srs=...")
//   -s_srs EPSG:4612           -> --s-srs EPSG:4612     (the data's datum: JGD2000)
//   -nlt PROMOTE_TO_MULTI      -> --nlt PROMOTE_TO_MULTI
//   --config CPL_DEBUG ON      -> --config=CPL_DEBUG=ON (GDAL's two words made one)
//   -oo DATUM=jgd2000          -> UsageError "-oo is ogr2ogr's option for a driver's open
//                                 options; plenta-convert reads map boundary files itself:
//                                 give the datum with --datum or -s_srs"
//   -qj3, -o out, -tDXFHEAD.TXT -> as they stand: plenta-convert's own short options
//
// Names are compared without regard to case, as ogr2ogr compares them ("-SKIPFAILURES").
// Words after "--", and the arguments of options, are left as they stand.
#pragma once

#include <getopt.h>

#include <string>
#include <vector>

namespace plenta::batch {

// `words` (argv[0..]) with ogr2ogr's spellings replaced by plenta-convert's long options;
// `long_options` and `short_options` are plenta-convert's, as getopt_long reads them, so
// that an option's argument is never taken for an option ("--nln -progress").
// UsageError for one of ogr2ogr's options that plenta-convert does not take.
std::vector<std::string> with_ogr2ogr_options(std::vector<std::string> words, const option* long_options,
                                              const char* short_options);

// The lines of --help that list ogr2ogr's options and what each is here.
std::string ogr2ogr_options_help();

}  // namespace plenta::batch
