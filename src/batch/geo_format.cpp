// The GDAL vector formats plugged into the batch command: their settings checked once,
// then each file (or the merge) written through src/geo/.
#include "batch/geo_format.h"

#include <algorithm>
#include <filesystem>

#include <gdal.h>
#include <proj.h>

#include "batch/batch_run.h"
#include "conventions/errors/raised_error.h"
#include "converter/pass_interfaces.h"
#include "geo/boundary_feature.h"
#include "geo/coordinate_systems.h"
#include "geo/feature_filter.h"
#include "geo/geo_failure.h"
#include "geo/geo_file.h"
#include "geo/geo_merge.h"
#include "geo/vector_format.h"
#include "mapdata/record_fields.h"
#include "host/locale_text.h"
#include "host/message_catalogue.h"

namespace plenta::batch {

namespace {

#ifndef PROJECT_VERSION
#define PROJECT_VERSION "unknown"
#endif

// The header record of the data file, when its first line is one: "H 49344935  2  1998
// SAMPLE BLOCK"; "" otherwise. The lines are rewound for the conversion.
Text header_record(InputLines& lines) {
  Text first;
  if (!lines.at_end()) lines.read_line(first);
  lines.rewind();
  return record_kind(first) == RecordKind::kHeader ? first : Text();
}

// A file's name as the formats hold texts, UTF-8 (a name of the PC-9800 era is in
// Shift_JIS): "maps/4934.MBY" -> "4934.MBY".
std::string file_name(const std::string& path) {
  return platform::name_as_utf8(std::filesystem::path(path).filename().string());
}

// The layer of one data file is named for it: "maps/4934.MBY" -> "4934".
std::string layer_name_of(const std::string& path) {
  return platform::name_as_utf8(std::filesystem::path(path).stem().string());
}

}  // namespace

std::string formats_table() {
  using platform::translated;
  // As GDAL's programs list their drivers: "  NAME -vector- (w): LONG NAME (*.ext)", w for
  // written (plenta-convert reads map boundary files only).
  std::string table = translated("Supported Formats: (w: written; --format NAME, -f NAME)") + "\n";
  table += "  DXF -vector- (w): " + translated("the drawing the dialogue writes (the default)") + " (*.DXF)\n";
  for (const FormatListing& format : accepted_vector_formats()) {
    const VectorFormat found = find_vector_format(format.driver);
    std::string note = format.long_name;
    if (found.wgs84_only) note += translated(" (WGS 84 only)");
    if (found.geometry_as_text) note += translated(" (the line as WKT text)");
    table += "  " + format.driver + " -vector- (w): " + note + " (*." + format.extension + ")\n";
  }
  table += translated("\"Shapefile\" is accepted for \"ESRI Shapefile\"; names without regard to case.") + "\n";
  return table;
}

std::string library_versions() {
  // GDAL's own line of --version, then PROJ's as its programs say it.
  return std::string(GDALVersionInfo("--version")) + "\nPROJ " + proj_info().version + "\n";
}

std::unique_ptr<OutputFormat> make_geo_format(std::string_view name, const FormatOptions& options) {
  GeoLayerSettings settings = options.geo;
  try {
    settings.format = find_vector_format(name);
  } catch (const GeoSettingError& error) {
    // Neither DXF nor a GDAL vector driver that keeps everything: refused before any work.
    throw UsageError(error.what());
  }
  if (options.template_file) {
    throw UsageError(platform::fill(platform::translated("-t (the DXF header template) is not used by the %1 format"),
                                    {settings.format.driver}));
  }
  // A name the format cannot take would fail every file, after all of its work: refused
  // before any. An empty one names no layer at all (a GeoPackage would make a table "").
  if (settings.layer_name && !layer_name_valid(settings.format, *settings.layer_name)) {
    throw UsageError(settings.layer_name->empty()
                         ? platform::translated("--nln takes a layer name, not ''")
                         : platform::fill(platform::translated("the %1 format cannot name a layer '%2' (%3)"),
                                          {settings.format.driver, *settings.layer_name,
                                           layer_name_rule_text(settings.format)}));
  }
  std::optional<ShiftSystems> shift_systems;
  std::string note;
  try {
    check_creation_options(settings.format, settings.layer_options, settings.dataset_options);
    check_geo_settings(settings, &shift_systems);
  } catch (const GeoSettingError& error) {
    throw UsageError(error.what());
  }
  // Adding to a file is done whole, in a copy: only where the format is one file of many
  // layers that GDAL opens to change.
  if (settings.add_to != GeoLayerSettings::AddTo::kNewFile && !settings.format.adds_to_file) {
    throw UsageError(platform::fill(platform::translated("--update and --append add to a GeoPackage or SQLite file, "
                                                         "not to one of the %1 format"),
                                    {settings.format.driver}));
  }
  // A condition that is no OGR SQL over the layer's fields, or a rectangle in a system
  // that cannot be read, would fail every file: refused before any.
  if (settings.spat_srs && !settings.spat) throw UsageError(platform::translated("--spat-srs is for --spat"));
  if (FeatureFilter::filters(settings)) {
    try {
      OGRFeatureDefn fields;
      fields.Reference();
      const std::vector<std::unique_ptr<OGRFieldDefn>> defined =
          settings.join_lines ? joined_fields(options.merge_file.has_value(), 0) : boundary_fields(true);
      for (const auto& field : defined) fields.AddFieldDefn(field.get());
      if (options.merge_file && !settings.join_lines) {
        OGRFieldDefn source(kSourceField, OFTString);
        fields.AddFieldDefn(&source);
      }
      const FeatureFilter check(settings, fields, systems_of(settings).layer);
    } catch (const GeoSettingError& error) {
      throw UsageError(error.what());
    }
  }
  // What a joined line's lists lose in a format whose texts are short, said before any
  // file is written.
  if (settings.join_lines && settings.format.text_bytes != 0) {
    if (!note.empty()) note += "\n";
    note += platform::fill(platform::translated("the %1 format holds %2 bytes of a text: a joined line's mesh_codes, "
                                                "line_nos and sources longer than that keep the pieces that fit and "
                                                "end in '|...' (its pieces field counts them all)"),
                           {settings.format.driver, std::to_string(settings.format.text_bytes)});
  }
  // Before any worker thread: a driver that sets itself up on first use, unlocked.
  ready_for_threads(settings.format);
  auto format = std::make_unique<GeoFormat>(std::move(settings));
  format->shift_systems_ = std::move(shift_systems);
  format->note_ = std::move(note);
  return format;
}

GeoFormat::GeoFormat(GeoLayerSettings settings) : settings_(std::move(settings)) {}

std::string GeoFormat::closing_note() const {
  if (!shift_systems_ || !settings_.tally) return "";
  return settings_.tally->note(shift_systems_->from, shift_systems_->to);
}

std::string GeoFormat::layer_name_for(const std::string& output_path) const {
  return settings_.layer_name ? *settings_.layer_name : default_layer_name(settings_.format, layer_name_of(output_path));
}

// The input's letter case is ignored: an extension of "gpkg" gives ".gpkg" for both 4934.MBY and
// 4934.mby.
std::string GeoFormat::output_extension(bool) const { return "." + settings_.format.extension; }

// The input, the temporary directory, the worker thread's own PROJ database, and what the
// driver opens: its file, a journal (SQLite), sidecars (a shapefile's four), measured at
// up to four at once.
unsigned GeoFormat::descriptors_per_file() const { return 7; }

LayerProvenance GeoFormat::provenance() const {
  LayerProvenance provenance;
  provenance.program = std::string("plenta-convert ") + PROJECT_VERSION;
  return provenance;
}

void GeoFormat::convert_to_file(InputLines& input, const std::string& input_path, const std::string& output_path) const {
  QuietObserver observer;
  try {
    LayerProvenance provenance = this->provenance();
    provenance.sources.push_back(file_name(input_path));
    provenance.headers.push_back(header_record(input));
    write_geo_file(input, observer, settings_, output_path, layer_name_for(output_path), &provenance,
                   check_cancelled);
  } catch (const GeoDataError& error) {
    throw OutputFailure(error.what());
  } catch (const RaisedError&) {
    check_cancelled();  // a run ending by a signal fails its writes: that is no failure of the file's
    throw;
  } catch (const GeoWriteError& error) {
    check_cancelled();
    throw OutputFailure(error.what());
  } catch (const GeoSettingError& error) {
    throw OutputFailure(error.what());
  }
}

void GeoFormat::merge(const std::vector<std::string>& inputs, unsigned jobs, const std::string& output_path,
                      const SkippedInput* skip) const {
  // With --skip-failures an input that cannot even be opened is left out here, and the
  // merge reads the others: `kept` are the inputs it reads, in order.
  std::vector<std::size_t> kept;
  const ReadGeoInput read_input = [&](std::size_t index, const std::function<void(GeoPolyline&&)>& take) {
    OpenInputLines input(inputs[kept[index]]);
    QuietObserver observer;
    read_geo_file(input.lines(), observer, take);
  };
  const auto source_name = [&](std::size_t index) { return file_name(inputs[kept[index]]); };
  const SkipInput skip_kept = [&](std::size_t index, const std::exception_ptr& cause) { (*skip)(kept[index], cause); };
  try {
    // The header records first, one line of each input: an input that cannot be opened
    // fails the merge here as it would when read.
    LayerProvenance provenance = this->provenance();
    for (std::size_t index = 0; index < inputs.size(); ++index) {
      try {
        OpenInputLines input(inputs[index]);
        provenance.headers.push_back(header_record(input.lines()));
      } catch (...) {
        if (skip == nullptr) throw MergeInputFailure(index, std::current_exception());
        (*skip)(index, std::current_exception());
        continue;
      }
      kept.push_back(index);
      provenance.sources.push_back(file_name(inputs[index]));
    }
    write_geo_merge(kept.size(), jobs, read_input, source_name, settings_, output_path, layer_name_for(output_path),
                    &provenance, check_cancelled, skip != nullptr ? &skip_kept : nullptr);
  } catch (const MergeInputFailure& failure) {
    throw MergedInputFailed{kept.size() > failure.index() ? kept[failure.index()] : failure.index(), failure.cause()};
  } catch (const RaisedError&) {
    check_cancelled();
    throw;
  } catch (const GeoWriteError& error) {
    check_cancelled();
    throw OutputFailure(error.what());
  } catch (const GeoSettingError& error) {
    throw OutputFailure(error.what());
  }
}

}  // namespace plenta::batch
