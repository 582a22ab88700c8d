// Whether a file is a map boundary file, told cheaply: its name's extension, then its
// first record.
#pragma once

#include <string_view>

namespace plenta::gdal_driver {

// A path of GDAL's gzip file system without the compressed file's ".gz" (any case):
// "/vsigzip/maps/4934.MBY.gz" -> "/vsigzip/maps/4934.MBY"; any other path as it is.
std::string_view without_gzip_suffix(std::string_view path);

// ".MBY" in any case, after without_gzip_suffix: "maps/4934.MBY", "4934.mby" and
// "/vsigzip/4934.MBY.gz" -> true; "4934.txt", "MBY", "4934.MBY.gz" -> false.
bool has_map_boundary_extension(std::string_view path);

// The first line of `head` (the file's first bytes), read as the file layer reads lines,
// is a header record that carries a primary square in columns 3-6:
//   "H 49344935  2  1998 ..." -> true    "h 4934" -> true    "H 5036" -> true
//   "M 493425"                -> false   "H 49"   -> false   "PK\x03\x04..." -> false
// An empty file (no bytes, or 0x1A first) is claimed too: it holds no other format, and
// reading it fails as the converter fails it (62), which says more than no driver.
bool first_record_reads(std::string_view head);

}  // namespace plenta::gdal_driver
