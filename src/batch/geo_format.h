// The GDAL vector formats of the batch command: --format GPKG, GeoJSON, FlatGeobuf,
// "ESRI Shapefile", ... each input as one layer of boundary lines in latitude and
// longitude (src/geo/), or every input merged into one layer with --merge.
#pragma once

#include <string>
#include <vector>

#include "batch/output_format.h"
#include "geo/geo_layer_writer.h"

namespace plenta::batch {

// GDAL's driver called `name` with the --datum and --t-srs of `options`. UsageError
// when GDAL has no such vector driver, for -t (a DXF template means nothing here), and
// for a target system that PROJ cannot reach or that GeoJSON cannot hold.
std::unique_ptr<OutputFormat> make_geo_format(std::string_view name, const FormatOptions& options);

class GeoFormat final : public OutputFormat {
 public:
  explicit GeoFormat(GeoLayerSettings settings);

  // The driver's extension as GDAL spells it: ".gpkg", ".shp", ".geojson".
  std::string output_extension(bool lower_case) const override;

  // The file is GDAL's to make: convert_to_file writes it.
  void convert(InputLines& input, OutputLines& output) const override;
  bool writes_own_file() const override { return true; }
  unsigned descriptors_per_file() const override;
  void convert_to_file(InputLines& input, const std::string& output_path) const override;

  // --merge FILE: every input into one layer named for FILE, a "source" attribute naming
  // the input's file, features in input order.
  bool merges() const override { return true; }
  void merge(const std::vector<std::string>& inputs, unsigned jobs, const std::string& output_path) const override;

 private:
  GeoLayerSettings settings_;
};

}  // namespace plenta::batch
