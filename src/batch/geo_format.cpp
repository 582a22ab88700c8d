// The GDAL vector formats plugged into the batch command: their settings checked once,
// then each file (or the merge) written through src/geo/.
#include "batch/geo_format.h"

#include <filesystem>

#include "batch/batch_run.h"
#include "converter/pass_interfaces.h"
#include "geo/geo_failure.h"
#include "geo/geo_file.h"
#include "geo/geo_merge.h"
#include "geo/vector_format.h"

namespace plenta::batch {

namespace {

// The layer of one data file is named for it: "maps/4934.MBY" -> "4934".
std::string layer_name_of(const std::string& path) { return std::filesystem::path(path).stem().string(); }

}  // namespace

std::unique_ptr<OutputFormat> make_geo_format(std::string_view name, const FormatOptions& options) {
  GeoLayerSettings settings;
  try {
    settings.format = find_vector_format(name);
  } catch (const GeoSettingError&) {
    // Neither DXF nor a GDAL vector driver that creates files.
    throw UsageError("format '" + std::string(name) + "' not supported in this build");
  }
  if (options.template_file) throw UsageError("-t (the DXF header template) is not used by the " + settings.format.driver + " format");
  if (options.datum) settings.datum = *datum_named(*options.datum);
  settings.target_srs = options.target_srs;
  try {
    check_geo_settings(settings);
  } catch (const GeoSettingError& error) {
    throw UsageError(error.what());
  }
  return std::make_unique<GeoFormat>(std::move(settings));
}

GeoFormat::GeoFormat(GeoLayerSettings settings) : settings_(std::move(settings)) {}

std::string GeoFormat::output_extension(bool) const { return "." + settings_.format.extension; }

// The input, the temporary directory, the worker thread's own PROJ database, and what the
// driver opens: its file, a journal (SQLite), sidecars (a shapefile's four), measured at
// up to four at once.
unsigned GeoFormat::descriptors_per_file() const { return 7; }

void GeoFormat::convert(InputLines&, OutputLines&) const {
  throw std::logic_error("a GDAL format writes its own file: convert_to_file");
}

void GeoFormat::convert_to_file(InputLines& input, const std::string& output_path) const {
  QuietObserver observer;
  try {
    write_geo_file(input, observer, settings_, output_path, layer_name_of(output_path));
  } catch (const GeoWriteError& error) {
    throw OutputFailure(error.what());
  } catch (const GeoSettingError& error) {
    throw OutputFailure(error.what());
  }
}

void GeoFormat::merge(const std::vector<std::string>& inputs, unsigned jobs, const std::string& output_path) const {
  const ReadGeoInput read_input = [&](std::size_t index, const std::function<void(GeoPolyline&&)>& take) {
    OpenInputLines input(inputs[index]);
    QuietObserver observer;
    read_geo_file(input.lines(), observer, take);
  };
  const auto source_name = [&](std::size_t index) {
    return std::filesystem::path(inputs[index]).filename().string();
  };
  try {
    write_geo_merge(inputs.size(), jobs, read_input, source_name, settings_, output_path, layer_name_of(output_path),
                    check_cancelled);
  } catch (const MergeInputFailure& failure) {
    throw MergedInputFailed{failure.index(), failure.cause()};
  } catch (const GeoWriteError& error) {
    throw OutputFailure(error.what());
  } catch (const GeoSettingError& error) {
    throw OutputFailure(error.what());
  }
}

}  // namespace plenta::batch
