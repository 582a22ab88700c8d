// The GDAL vector formats of the batch command: --format GPKG, GeoJSON, FlatGeobuf,
// "ESRI Shapefile", ... each input as one layer of boundary lines in latitude and
// longitude (src/geo/), or every input merged into one layer with --merge.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "batch/output_format.h"
#include "geo/geo_layer_writer.h"

namespace plenta::batch {

// GDAL's driver called `name` with the --datum and --t-srs of `options`. UsageError
// when GDAL has no such vector driver, for -t (a DXF template means nothing here), and
// for a target system that PROJ cannot reach or that GeoJSON cannot hold.
std::unique_ptr<OutputFormat> make_geo_format(std::string_view name, const FormatOptions& options);

// The table of --formats: DXF and every GDAL format the output writes with on this
// machine, its extension and GDAL's name for it, in the user's language.
std::string formats_table();

// The libraries' versions for --version, as their own programs print them:
// "GDAL 3.6.2, released 2023/01/02" and "PROJ 9.1.1", a line each.
std::string library_versions();

class GeoFormat final : public OutputFormat {
 public:
  // The layer is named settings.layer_name (--nln), else for the output file's stem.
  explicit GeoFormat(GeoLayerSettings settings);

  // Before the run: what a joined line's texts lose in the format.
  std::string note() const override { return note_; }
  // After the run, when the output changes the datum: how many vertices took which of
  // PROJ's operations, and the accuracy stated for each (datum_shift.h).
  std::string closing_note() const override;

  // The driver's extension as GDAL spells it: ".gpkg", ".shp", ".geojson".
  std::string output_extension(bool lower_case) const override;

  unsigned descriptors_per_file() const override;
  // The file is GDAL's to make, in the output's staging directory.
  void convert_to_file(InputLines& input, const std::string& input_path, const std::string& output_path) const override;

  // --merge FILE: every input into one layer named for FILE, a "source" attribute naming
  // the input's file, features in input order (with --join, "sources" naming each piece's).
  bool merges() const override { return true; }
  void merge(const std::vector<std::string>& inputs, unsigned jobs, const std::string& output_path,
             const SkippedInput* skip) const override;

 private:
  friend std::unique_ptr<OutputFormat> make_geo_format(std::string_view name, const FormatOptions& options);
  std::string layer_name_for(const std::string& output_path) const;
  // The provenance common to every layer of the run: the datum's choice, the program.
  LayerProvenance provenance() const;

  GeoLayerSettings settings_;
  std::optional<ShiftSystems> shift_systems_;
  std::string note_;
};

}  // namespace plenta::batch
