// The GDAL vector drivers the geographic output writes with, found by name, and the ones
// it refuses because they would lose lines, vertices or attributes.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plenta {

using CreationOptions = std::vector<std::pair<std::string, std::string>>;  // NAME, VALUE

struct VectorFormat {
  std::string driver;     // GDAL's own name of the driver: "GPKG", "ESRI Shapefile"
  std::string extension;  // of the file it writes, without the point: "gpkg", "shp"
  bool wgs84_only = false;        // GeoJSON (RFC 7946), GeoJSONSeq, KML: WGS 84 and nothing else
  bool geometry_as_text = false;  // a spreadsheet: the line as WKT in a text field "WKT"
  CreationOptions layer_options;    // what the output needs of the driver (the user's come after)
  CreationOptions dataset_options;
  // The output as files on the disk, for putting it in place whole (host/output_placement.h).
  // The files that belong to the output's name besides the one named: an entry beginning
  // with "." replaces the name's extension (".shx" for "4934.shp"); one this run does not
  // write is an older output's, removed when the new one is put in place.
  std::vector<std::string> sidecars;
  // Whether the output is a directory of files: always (a file geodatabase's .gdb), or
  // when its name lacks the format's extension (a shapefile or MapInfo set: "--merge sd"
  // makes "sd/sd.shp").
  enum class Shape { kFile, kDirectory, kDirectoryWithoutExtension } shape = Shape::kFile;
};

// The name of the text field that carries the geometry where the format has none.
inline constexpr const char* kWktField = "WKT";

// The driver called `name` (GDAL compares names without regard to case; "Shapefile" is
// "ESRI Shapefile"), which must be one the output keeps everything in. Its extension is
// the one that bears the driver's name when it has several ("GeoJSON": "json geojson" ->
// "geojson"), else its main one (GDAL_DMD_EXTENSION), else the first it lists: "GPKG" ->
// "gpkg", "ESRI Shapefile" -> "shp", "FlatGeobuf" -> "fgb". GeoSettingError for a name
// GDAL has no such driver for, one that writes no file of its own (a database
// connection), and one that would lose data ("PDF draws the lines ..."); the message
// lists the accepted names.
VectorFormat find_vector_format(std::string_view name);

// Whether `format` makes a directory of the output `path`: "x.gdb" for OpenFileGDB, "sd"
// for a shapefile (but "sd.shp" a file).
bool output_is_directory(const VectorFormat& format, const std::string& path);

// The formats the output writes with on this machine, in GDAL's order, for --formats.
struct FormatListing {
  std::string driver;
  std::string extension;
  std::string long_name;  // GDAL's: "GeoPackage"
};
std::vector<FormatListing> accepted_vector_formats();

// Every GDAL driver registered, once per process; safe from any thread.
void register_gdal_drivers();

}  // namespace plenta
