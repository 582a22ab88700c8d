// The GDAL vector drivers the geographic output writes with, found by name.
#pragma once

#include <string>
#include <string_view>

namespace plenta {

struct VectorFormat {
  std::string driver;     // GDAL's own name of the driver: "GPKG", "ESRI Shapefile"
  std::string extension;  // of the file it writes, without the point: "gpkg", "shp"
  bool geojson = false;   // RFC 7946 output: always WGS 84 longitude and latitude
};

// The driver called `name` (GDAL compares names without regard to case), which must
// create vector files. Its extension is the one that bears the driver's name when it has
// several ("GeoJSON": "json geojson" -> "geojson"), else its main one (GDAL_DMD_EXTENSION),
// else the first it lists: "GPKG" -> "gpkg", "ESRI Shapefile" -> "shp", "FlatGeobuf" ->
// "fgb". GeoSettingError for a name GDAL has no such driver for, or one that writes no
// file of its own (a database connection).
VectorFormat find_vector_format(std::string_view name);

// Every GDAL driver registered, once per process; safe from any thread.
void register_gdal_drivers();

}  // namespace plenta
