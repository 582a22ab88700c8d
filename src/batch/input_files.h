// The data files a run converts, from the names on its command line: a data file as it
// stands, each .MBY member of a zip archive (read through GDAL's /vsizip/, never unpacked
// to the disk), and with -r each .MBY under a directory, its folders mirrored by the
// outputs.
//
//   plenta-convert -f GPKG -o out maps.zip      -> out/sub/4934.gpkg for maps.zip's sub/4934.MBY
//   plenta-convert -f GPKG -o out -r maps       -> out/sub/4934.gpkg for maps/sub/4934.MBY
//
// A zip made on Japanese Windows names its members in Shift_JIS (no UTF-8 flag): those
// names are read as Shift_JIS, so that messages and outputs are named readably.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace plenta::batch {

struct InputFile {
  std::string path;    // what is opened: "maps/4934.MBY", "/vsizip/maps.zip/sub/4934.MBY"
  std::string shown;   // how messages name it: "maps/4934.MBY", "maps.zip/sub/4934.MBY"
  // The directory its output goes into: -o DIR, else beside it (nothing); for a member of
  // an archive or a directory named with -r, that directory with the member's folders
  // under it ("out/sub"; "./sub" beside an archive in the current directory).
  std::optional<std::string> output_directory;
};

// What the names on the command line hold, in the order named (an archive's members and
// a directory's files in the order of their names); `failures` gets one line each for a
// name that yields nothing (an archive that cannot be read, a member whose name would
// lead out of the output's directory, a directory without -r).
std::vector<InputFile> input_files(const std::vector<std::string>& names, bool recursive,
                                   const std::optional<std::string>& output_directory,
                                   std::vector<std::string>& failures);

// Whether `path` names an archive's member (input_files made it): read through GDAL.
bool is_archive_member(const std::string& path);

}  // namespace plenta::batch
