// The ways the geographic output fails besides the system's numbered codes: a setting it
// cannot take, data that has no place on the earth, and GDAL refusing to write.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

#include "host/message_catalogue.h"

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

// A vertex of the data file that has no place in the layer's system: PROJ cannot
// transform it (a square outside the grid of the datum shift). The data file's fault, not
// the output's: a merge names the input it came from.
//   "line 3: vertex 1 cannot be transformed"
class GeoTransformError : public GeoWriteError {
 public:
  using GeoWriteError::GeoWriteError;
};

// A record of the data file that the drawing takes but that has no place on the earth: a
// mesh record whose code is no JIS X 0410 secondary square. The line is the data file's,
// from 1; the code is the record's columns 3-8 as UTF-8.
//   "line 12: mesh code 533988 is not a secondary grid square"
class GeoDataError : public std::runtime_error {
 public:
  GeoDataError(std::int64_t line_number, std::string mesh_code)
      : std::runtime_error(platform::fill(platform::translated("line %1: mesh code %2 is not a secondary grid square"),
                                          {std::to_string(line_number), mesh_code})),
        line_number_(line_number),
        mesh_code_(std::move(mesh_code)) {}
  std::int64_t line_number() const { return line_number_; }
  const std::string& mesh_code() const { return mesh_code_; }

 private:
  std::int64_t line_number_;
  std::string mesh_code_;
};

}  // namespace plenta
