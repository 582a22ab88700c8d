// Boundary lines into a GDAL vector layer: the dataset and layer made as the format's row
// says, the features and their attributes, written into the staging directory of the
// output's placement (host/output_placement.h).
#include "geo/geo_layer_writer.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogr_feature.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "conventions/errors/raised_error.h"
#include "conventions/files/file_failures.h"
#include "geo/boundary_feature.h"
#include "geo/feature_filter.h"
#include "geo/gdal_errors.h"
#include "geo/layer_style.h"
#include "geo/geo_failure.h"
#include "geo/style_storage.h"
#include "geo/watched_files.h"
#include "platform/encoding.h"
#include "host/message_catalogue.h"
#include "host/host_files.h"
#include "host/output_placement.h"

namespace plenta {

using platform::fill;
using platform::translated;

namespace {

// The output's placement, its staging directory made beside `path` (".pc-1a2b3c4d5e6f":
// the output's own name fits inside it wherever it fits beside it, and no driver takes
// the directory for an archive of its kind). A directory that does not exist raises 76
// and one that cannot be written 75, as for a drawing.
std::unique_ptr<platform::OutputPlacement> make_placement(const std::string& path, const VectorFormat& format) {
  try {
    return std::make_unique<platform::OutputPlacement>(path, format.sidecars, nullptr);
  } catch (const platform::PlacementFailure& failure) {
    if (failure.failure == platform::Failure::kPathNotFound) raise_error(kPathNotFound);
    raise_error(kPathAccessError);
  }
}

// The format's options, then the user's (which replace any of the same name).
CPLStringList creation_options(const CreationOptions& format, const CreationOptions& user) {
  CPLStringList options;
  for (const auto& [name, value] : format) options.SetNameValue(name.c_str(), value.c_str());
  for (const auto& [name, value] : user) options.SetNameValue(name.c_str(), value.c_str());
  return options;
}


// The fields of the layer's features: a boundary line's, or a joined line's; a merge's
// source; the WKT of a format without geometry. Line numbers in 64 bits where the format
// has them (MapInfo has not).
std::vector<std::unique_ptr<OGRFieldDefn>> layer_fields(const GeoLayerSettings& settings, bool with_source) {
  std::vector<std::unique_ptr<OGRFieldDefn>> fields =
      settings.join_lines ? joined_fields(with_source, settings.format.text_bytes)
                          : boundary_fields(settings.format.wide_integers);
  if (with_source && !settings.join_lines) fields.push_back(std::make_unique<OGRFieldDefn>(kSourceField, OFTString));
  if (settings.format.geometry_as_text) fields.push_back(std::make_unique<OGRFieldDefn>(kWktField, OFTString));
  return fields;
}

// The layer `layer_name` made in `dataset` with `fields`, its description and provenance.
OGRLayer* create_layer(GDALDataset& dataset, GdalErrors& errors, GDALDriver& driver, const GeoLayerSettings& settings,
                       const std::string& layer_name, const std::vector<std::unique_ptr<OGRFieldDefn>>& fields,
                       const LayerProvenance* provenance, OGRSpatialReference& system, const std::string& path) {
  CPLStringList layer_options = creation_options(settings.format.layer_options, settings.layer_options);
  if (provenance != nullptr) describe_layer(layer_options, driver, settings, *provenance);
  // A name the format cannot take as it stands (a file geodatabase's begin with a
  // letter, GML's are XML names) is changed by the driver, which warns. The stem is the
  // program's own choice, and nothing of the data changes.
  errors.tolerate_layer_renaming(!settings.layer_name);
  OGRLayer* layer = settings.format.geometry_as_text
                        ? dataset.CreateLayer(layer_name.c_str(), nullptr, wkbNone, layer_options.List())
                        : dataset.CreateLayer(layer_name.c_str(), &system,
                                              settings.multi_lines ? wkbMultiLineString : wkbLineString,
                                              layer_options.List());
  if (layer == nullptr) throw GeoWriteError(errors.message(fill(translated("cannot create the layer of '%1'"), {path})));
  errors.tolerate_layer_renaming(false);
  for (const auto& field : fields) {
    if (layer->CreateField(field.get()) != OGRERR_NONE) {
      throw GeoWriteError(errors.message(fill(translated("cannot create the fields of '%1'"), {path})));
    }
  }
  if (provenance != nullptr && settings.format.provenance_metadata) add_provenance_metadata(*layer, settings, *provenance);
  return layer;
}

// --update, --append: the file at `path` copied to `staged` (GDAL's copy, through the
// watched name, so that a full disk is the disk's failure) and opened there to be added
// to; the original is not touched until the changed copy replaces it whole. The layer
// `layer_name` of the copy for --append; nothing for --update, which makes it.
OGRLayer* open_copy(GDALDataset*& dataset, GdalErrors& errors, const GeoLayerSettings& settings,
                    const std::string& staged, const std::string& path, const std::string& layer_name) {
  VSIStatBufL status;
  if (VSIStatL(path.c_str(), &status) != 0 || !VSI_ISREG(status.st_mode)) {
    throw GeoWriteError(fill(translated("'%1' is no file to add to (--update and --append add to one)"), {path}));
  }
  if (CPLCopyFile(staged.c_str(), path.c_str()) != 0) {
    throw GeoWriteError(errors.message(fill(translated("cannot copy '%1' to add to it"), {path})));
  }
  const char* const drivers[] = {settings.format.driver.c_str(), nullptr};
  dataset = GDALDataset::Open(staged.c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, drivers);
  if (dataset == nullptr) {
    throw GeoWriteError(errors.message(
        fill(translated("cannot open '%1' as %2 to add to it"), {path, settings.format.driver})));
  }
  OGRLayer* layer = dataset->GetLayerByName(layer_name.c_str());
  if (settings.add_to == GeoLayerSettings::AddTo::kNewLayer) {
    if (layer != nullptr) {
      throw GeoWriteError(fill(translated("'%1' has a layer '%2' already (--append adds to it)"), {path, layer_name}));
    }
    return nullptr;
  }
  if (layer == nullptr) throw GeoWriteError(fill(translated("'%1' has no layer '%2' to append to"), {path, layer_name}));
  return layer;
}

// The layer there has a field of each name and type of `fields`, and no other: else the
// lines cannot be appended to it whole.
void check_same_fields(OGRLayer& layer, const std::vector<std::unique_ptr<OGRFieldDefn>>& fields,
                       const std::string& path) {
  OGRFeatureDefn& defined = *layer.GetLayerDefn();
  bool same = defined.GetFieldCount() == static_cast<int>(fields.size());
  for (std::size_t i = 0; same && i < fields.size(); ++i) {
    const int index = defined.GetFieldIndex(fields[i]->GetNameRef());
    same = index >= 0 && defined.GetFieldDefn(index)->GetType() == fields[i]->GetType();
  }
  if (!same) {
    throw GeoWriteError(fill(translated("the layer '%1' of '%2' has other fields than these lines: nothing appended"),
                             {layer.GetName(), path}));
  }
}

}  // namespace

struct GeoLayerWriter::Open {
  LayerSystems systems;
  std::unique_ptr<DatumShift::Applied> shift;  // this writer's own PROJ objects
  std::string path;  // the output as the user named it: "out/4934.gpkg"
  std::unique_ptr<platform::OutputPlacement> placement;  // its staging directory until commit
  GDALDataset* dataset = nullptr;
  OGRLayer* layer = nullptr;
  bool in_transaction = false;
  bool with_source = false;
  bool multi_lines = false;  // each line a MultiLineString of one part
  std::shared_ptr<ShiftTally> tally;  // the run's, told of the shifted vertices once in place
  VectorFormat format;
  std::unique_ptr<FeatureFilter> filter;  // the features kept, when the settings choose
  bool appending = false;                 // --append: the layer and its style were there

  // Everything made so far goes: the dataset closed, its files removed.
  void abandon() {
    if (dataset != nullptr) {
      GdalErrors quiet = GdalErrors::failures_only();
      // The features go unwritten: closing costs nothing then (a GeoPackage would index
      // them all first), and a run stopped by a signal ends at once.
      // A driver that throws its own exceptions (PCIDSK on a full disk) may throw again
      // here, while the first is on its way: what it says then changes nothing.
      try {
        if (in_transaction) dataset->RollbackTransaction();
        in_transaction = false;
        GDALClose(dataset);
      } catch (...) {
      }
      dataset = nullptr;
    }
    if (placement) {
      take_write_failure(placement->staging());
      placement.reset();
    }
  }

  // A write, flush or close of GDAL's files that the disk refused (noted by the watched
  // name) raises the system's code of what the disk said, so that a full disk reads
  // "error 61" whatever the driver made of it ("Unexpected I/O failure: writing
  // feature", "sqlite3_exec(COMMIT) failed: disk I/O error").
  void raise_if_the_disk_refused() const {
    if (!placement) return;
    if (const int error = take_write_failure(placement->staging())) {
      raise_error(output_code(platform::failure_of_errno(error, platform::PathPart::kFile)));
    }
  }

  // What a write GDAL refused raises: the disk's own code where the disk refused it,
  // else GDAL's words with the output named as the user gave it.
  [[noreturn]] void raise_refused(const GeoWriteError& error) const {
    raise_if_the_disk_refused();
    throw GeoWriteError(as_given(error.what()));
  }

  // The same, once everything made so far is abandoned.
  [[noreturn]] void abandon_refused(const GeoWriteError& error) {
    try {
      raise_refused(error);
    } catch (...) {
      abandon();
      throw;
    }
  }

  // GDAL's message with the staging directory's names (and the watched name of its
  // files) said as the user named the output: "cannot create 'out/4934.gpkg': ...".
  std::string as_given(std::string message) const {
    if (!placement) return message;
    const std::string staged = placement->staged_output();
    const std::string slash = path.rfind('/') == std::string::npos ? "" : path.substr(0, path.rfind('/') + 1);
    for (const auto& [internal, user] : {std::pair{watched_name(staged), path}, std::pair{staged, path},
                                         std::pair{watched_name(placement->staging() + "/"), slash},
                                         std::pair{placement->staging() + "/", slash}}) {
      for (std::size_t at = message.find(internal); at != std::string::npos;
           at = message.find(internal, at + user.size())) {
        message.replace(at, internal.size(), user);
      }
    }
    return message;
  }
};

// The failure of a step of the output as its numbered code.
[[noreturn]] void raise_output_failure(platform::Failure failure) { raise_error(output_code(failure)); }

GeoLayerWriter::GeoLayerWriter(const GeoLayerSettings& settings, const std::string& path,
                               const std::string& layer_name, bool with_source, const LayerProvenance* provenance,
                               const std::optional<GeoArea>& area)
    : open_(std::make_unique<Open>()) {
  Open& open = *open_;
  open.systems = systems_of(settings, area);
  open.tally = settings.tally;
  if (open.systems.shift) open.shift = std::make_unique<DatumShift::Applied>(*open.systems.shift);
  open.with_source = with_source;
  open.multi_lines = settings.multi_lines;
  open.format = settings.format;
  open.path = path;

  GdalErrors errors(settings.format.harmless_warnings);
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(settings.format.driver.c_str());
  if (driver == nullptr) throw GeoSettingError(fill(translated("unknown format '%1'"), {settings.format.driver}));
  open.placement = make_placement(path, settings.format);
  // A directory where the output is one file can never be replaced by it: refused
  // before any feature is written, with the code its commit would give (75).
  if (platform::host_files::is_directory(path) && !output_is_directory(settings.format, path)) {
    open.abandon();
    raise_error(kPathAccessError);
  }
  try {
    // Where the driver writes through GDAL's virtual files, its failed writes and closes
    // are watched: some formats look at neither.
    const std::string file = open.placement->staged_output();
    CPLStringList dataset_options = creation_options(settings.format.dataset_options, settings.dataset_options);
    if (provenance != nullptr) describe_dataset(dataset_options, *driver, settings, *provenance);
    const std::string name = settings.format.watched_io ? watched_name(file) : file;
    if (settings.add_to == GeoLayerSettings::AddTo::kNewFile) {
      open.dataset = driver->Create(name.c_str(), 0, 0, 0, GDT_Unknown, dataset_options.List());
      if (open.dataset == nullptr) throw GeoWriteError(errors.message(fill(translated("cannot create '%1'"), {path})));
    } else {
      open.layer = open_copy(open.dataset, errors, settings, name, path, layer_name);
      open.appending = open.layer != nullptr;
    }
    const std::vector<std::unique_ptr<OGRFieldDefn>> fields = layer_fields(settings, with_source);
    if (open.appending) {
      // --append: the layer there takes these lines only with the very fields they have.
      check_same_fields(*open.layer, fields, path);
    } else {
      open.layer = create_layer(*open.dataset, errors, *driver, settings, layer_name, fields, provenance,
                                open.systems.layer, path);
    }
    if (FeatureFilter::filters(settings)) {
      open.filter = std::make_unique<FeatureFilter>(settings, *open.layer->GetLayerDefn(), open.systems.layer);
    }
    if (errors.failed()) throw GeoWriteError(errors.message(fill(translated("cannot create '%1'"), {path})));
    // One transaction for the whole file where the format has them (a GeoPackage would
    // otherwise commit each feature on its own).
    open.in_transaction = open.dataset->StartTransaction(FALSE) == OGRERR_NONE;
  } catch (const GeoWriteError& error) {
    open.abandon_refused(error);
  } catch (...) {
    open.abandon();
    throw;
  }
}

GeoLayerWriter::~GeoLayerWriter() {
  if (open_) open_->abandon();
}

bool GeoLayerWriter::add(const GeoPolyline& polyline, std::string_view source) {
  try {
    return add_feature(polyline, source);
  } catch (const GeoTransformError&) {
    throw;
  } catch (const GeoWriteError& error) {
    open_->raise_refused(error);
  }
}

bool GeoLayerWriter::add_feature(const GeoPolyline& polyline, std::string_view source) {
  if (polyline.vertices.size() < 2) return false;
  return write_feature(polyline.vertices, polyline.line_number, [&](OGRFeature& feature) {
    set_boundary_attributes(feature, polyline);
    if (open_->with_source) feature.SetField(kSourceField, std::string(source).c_str());
  });
}

bool GeoLayerWriter::add(const JoinedLine& line, const std::vector<std::string>* source_names) {
  const std::int64_t line_number = line.parts.empty() ? 0 : line.parts.front().line_number;
  try {
    return write_feature(line.vertices, line_number, [&](OGRFeature& feature) {
      set_joined_attributes(feature, line, source_names, open_->format.text_bytes);
    });
  } catch (const GeoTransformError&) {
    throw;
  } catch (const GeoWriteError& error) {
    open_->raise_refused(error);
  }
}

void GeoLayerWriter::transform(const std::vector<GridPosition>& vertices, std::int64_t line_number,
                               std::vector<double>& xs, std::vector<double>& ys, bool counted) {
  Open& open = *open_;
  const std::size_t count = vertices.size();
  GdalErrors errors(open.format.harmless_warnings);
  xs.resize(count);
  ys.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    xs[i] = vertices[i].longitude;
    ys[i] = vertices[i].latitude;
  }
  if (open.shift && !open.shift->transform(xs, ys, counted)) {
    for (std::size_t i = 0; i < count; ++i) {
      if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) {
        throw GeoTransformError(errors.message(fill(translated("line %1: vertex %2 cannot be transformed"),
                                                {std::to_string(line_number), std::to_string(i + 1)})));
      }
    }
  }
}

void GeoLayerWriter::check(const GeoPolyline& polyline) {
  std::vector<double> xs;
  std::vector<double> ys;
  // Only looked at: the vertices are counted when their feature is written.
  transform(polyline.vertices, polyline.line_number, xs, ys, false);

}

bool GeoLayerWriter::write_feature(const std::vector<GridPosition>& vertices, std::int64_t line_number,
                                   const std::function<void(OGRFeature&)>& set_attributes) {
  Open& open = *open_;
  const std::size_t count = vertices.size();
  GdalErrors errors(open.format.harmless_warnings);
  std::vector<double> xs;
  std::vector<double> ys;
  transform(vertices, line_number, xs, ys, false);

  OGRFeatureUniquePtr feature(OGRFeature::CreateFeature(open.layer->GetLayerDefn()));
  set_attributes(*feature);
  if (open.filter && !open.filter->keeps(*feature, xs, ys)) return false;
  // Its vertices count among those the run says were shifted only once it is written.
  if (open.shift) open.shift->count_last();
  if (open.format.feature_styles) {
    feature->SetStyleString(boundary_style_string(feature->GetFieldAsString(kClassField)).c_str());
  }

  auto part = std::make_unique<OGRLineString>();
  part->setPoints(static_cast<int>(count), xs.data(), ys.data());
  std::unique_ptr<OGRGeometry> line = std::move(part);
  if (open.multi_lines) {
    auto multi = std::make_unique<OGRMultiLineString>();
    multi->addGeometryDirectly(line.release());
    line = std::move(multi);
  }
  if (open.format.geometry_as_text) {
    // Seventeen significant digits: the text reads back as the very doubles.
    OGRWktOptions digits;
    digits.precision = 17;
    digits.round = false;
    digits.format = OGRWktFormat::G;
    feature->SetField(kWktField, line->exportToWkt(digits).c_str());
  } else {
    feature->SetGeometryDirectly(line.release());
  }
  if (open.layer->CreateFeature(feature.get()) != OGRERR_NONE || errors.failed()) {
    throw GeoWriteError(errors.message(
        fill(translated("cannot write the feature of line %1"), {std::to_string(line_number)})));
  }
  return true;
}

void GeoLayerWriter::commit(const std::function<void()>& keep_going) {
  Open& open = *open_;
  const std::string& path = open.path;
  try {
    GdalErrors errors(open.format.harmless_warnings);
    if (open.in_transaction && open.dataset->CommitTransaction() != OGRERR_NONE) {
      throw GeoWriteError(errors.message(fill(translated("cannot complete '%1'"), {path})));
    }
    if (!open.appending) store_layer_style(open.format, *open.dataset, *open.layer, *open.placement);
    open.dataset->FlushCache();
    GDALClose(open.dataset);
    open.dataset = nullptr;
    open.raise_if_the_disk_refused();
    if (errors.failed()) throw GeoWriteError(errors.message(fill(translated("cannot complete '%1'"), {path})));
    try {
      open.placement->commit(keep_going);
    } catch (const platform::PlacementFailure& failure) {
      raise_output_failure(failure.failure);
    }
    open.placement.reset();
    if (open.shift && open.tally) open.shift->tally_into(*open.tally);
    open_.reset();
  } catch (const GeoWriteError& error) {
    try {
      open.abandon_refused(error);
    } catch (...) {
      open_.reset();
      keep_going();  // a run ending by a signal fails the writes it stops: it ends, the file unreported
      throw;
    }
  } catch (const RaisedError&) {
    open.abandon();
    open_.reset();
    keep_going();
    throw;
  } catch (...) {
    open.abandon();
    open_.reset();
    throw;
  }
}

}  // namespace plenta
