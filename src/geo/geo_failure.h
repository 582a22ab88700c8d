// The two ways the geographic output fails besides the system's numbered codes: a
// setting it cannot take, and GDAL refusing to write.
#pragma once

#include <stdexcept>

namespace plenta {

// A format, datum or target system that cannot be used; found before any file is read.
// "GDAL has no vector format 'GPKX'", "--t-srs 'EPSG:99999' is no coordinate system: ..."
class GeoSettingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// GDAL could not create or write the output (a full disk, a directory that cannot be
// written, a vertex that cannot be transformed); the message is GDAL's own.
class GeoWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace plenta
