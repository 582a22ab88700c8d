// Boundary lines into a GDAL vector layer: the dataset and layer made as the format's row
// says, the features and their attributes, and the temporary directory the file is made
// in.
#include "geo/geo_layer_writer.h"

#include <cpl_error.h>
#include <gdal_priv.h>
#include <ogr_feature.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>
#include <vector>

#include "conventions/errors/raised_error.h"
#include "conventions/files/file_failures.h"
#include "geo/boundary_feature.h"
#include "geo/gdal_errors.h"
#include "geo/geo_failure.h"
#include "geo/style_storage.h"
#include "geo/watched_files.h"
#include "platform/encoding.h"
#include "host/message_catalogue.h"
#include "host/host_files.h"

namespace plenta {

namespace fs = std::filesystem;
using platform::fill;
using platform::translated;

namespace {

// A directory of its own in `directory`, under a short name without the output's
// extension (".pc-1a2b3c4d5e6f"), and its handle: the output's own name fits inside it
// wherever it fits beside it, no driver takes the directory for an archive of its kind,
// and it is removed through the handle even when no descriptor is left. A directory
// that does not exist raises 76 and one that cannot be written 75, as for a drawing.
fs::path make_temporary_directory(const fs::path& directory, platform::Handle& handle) {
  std::string made;
  const platform::Outcome created = platform::host_files::create_temporary_directory(directory.string(), made);
  if (created.ok()) {
    handle = static_cast<platform::Handle>(created.value);
    return made;
  }
  if (created.failure == platform::Failure::kPathNotFound) raise_error(kPathNotFound);
  raise_error(kPathAccessError);
}

// The format's options, then the user's (which replace any of the same name).
CPLStringList creation_options(const CreationOptions& format, const CreationOptions& user) {
  CPLStringList options;
  for (const auto& [name, value] : format) options.SetNameValue(name.c_str(), value.c_str());
  for (const auto& [name, value] : user) options.SetNameValue(name.c_str(), value.c_str());
  return options;
}

}  // namespace

struct GeoLayerWriter::Open {
  LayerSystems systems;
  std::unique_ptr<DatumShift::Applied> shift;  // this writer's own PROJ objects
  fs::path directory;   // where the file goes
  fs::path final_name;  // its name there: "4934.gpkg"
  fs::path temporary;   // the directory it is made in
  platform::Handle temporary_handle = -1;  // and that directory, open
  GDALDataset* dataset = nullptr;
  OGRLayer* layer = nullptr;
  bool in_transaction = false;
  bool with_source = false;
  VectorFormat format;
  std::vector<fs::path> moved;  // files already in place while commit runs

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
    std::error_code ignored;
    for (const fs::path& file : moved) fs::remove_all(file, ignored);
    moved.clear();
    if (!temporary.empty()) take_write_failure(temporary.string());
    if (temporary_handle >= 0) platform::host_files::remove_directory_quietly(temporary_handle, temporary.string());
    temporary_handle = -1;
  }
};

// The failure of a step of the output as its numbered code.
[[noreturn]] void raise_output_failure(platform::Failure failure) { raise_error(output_code(failure)); }

// The file's data on the disk before its name appears, as for a drawing: GDAL closes its
// files without asking the disk for them.
void sync_to_disk(const fs::path& file) {
  namespace host_files = platform::host_files;
  // A format that is a folder of files (OpenFileGDB's .gdb): each file in it.
  std::error_code ignored;
  if (fs::is_directory(fs::symlink_status(file, ignored))) {
    for (const fs::directory_entry& entry : fs::directory_iterator(file, ignored)) sync_to_disk(entry.path());
    return;
  }
  const platform::Outcome opened = host_files::open_for_reading(file.string());
  if (!opened.ok()) raise_output_failure(opened.failure);
  const auto handle = static_cast<platform::Handle>(opened.value);
  const platform::Failure synced = host_files::sync(handle);
  const platform::Failure closed = host_files::close(handle);
  if (synced != platform::Failure::kNone) raise_output_failure(synced);
  if (closed != platform::Failure::kNone) raise_output_failure(closed);
}

GeoLayerWriter::GeoLayerWriter(const GeoLayerSettings& settings, const std::string& path,
                               const std::string& layer_name, bool with_source, const LayerProvenance* provenance)
    : open_(std::make_unique<Open>()) {
  Open& open = *open_;
  open.systems = systems_of(settings);
  if (open.systems.shift) open.shift = std::make_unique<DatumShift::Applied>(*open.systems.shift);
  open.with_source = with_source;
  open.format = settings.format;
  const fs::path target(path);
  open.directory = target.has_parent_path() ? target.parent_path() : fs::path(".");
  open.final_name = target.filename();

  GdalErrors errors(settings.format.harmless_warnings);
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(settings.format.driver.c_str());
  if (driver == nullptr) throw GeoSettingError(fill(translated("unknown format '%1'"), {settings.format.driver}));
  open.temporary = make_temporary_directory(open.directory, open.temporary_handle);
  try {
    // Where the driver writes through GDAL's virtual files, its failed writes and closes
    // are watched: some formats look at neither.
    const std::string file = (open.temporary / open.final_name).string();
    CPLStringList dataset_options = creation_options(settings.format.dataset_options, settings.dataset_options);
    const std::string name = settings.format.watched_io ? watched_name(file) : file;
    open.dataset = driver->Create(name.c_str(), 0, 0, 0, GDT_Unknown, dataset_options.List());
    if (open.dataset == nullptr) throw GeoWriteError(errors.message(fill(translated("cannot create '%1'"), {path})));

    CPLStringList layer_options = creation_options(settings.format.layer_options, settings.layer_options);
    if (provenance != nullptr) describe_layer(layer_options, *driver, settings, *provenance);
    // A name the format cannot take as it stands (a file geodatabase's begin with a
    // letter, GML's are XML names) is changed by the driver, which warns. The stem is the
    // program's own choice, and nothing of the data changes.
    errors.tolerate_layer_renaming(!settings.layer_name);
    open.layer = settings.format.geometry_as_text
                     ? open.dataset->CreateLayer(layer_name.c_str(), nullptr, wkbNone, layer_options.List())
                     : open.dataset->CreateLayer(layer_name.c_str(), &open.systems.layer, wkbLineString,
                                                 layer_options.List());
    if (open.layer == nullptr) {
      throw GeoWriteError(errors.message(fill(translated("cannot create the layer of '%1'"), {path})));
    }
    errors.tolerate_layer_renaming(false);

    // Line numbers in 64 bits where the format has them (MapInfo has not).
    std::vector<std::unique_ptr<OGRFieldDefn>> fields = boundary_fields(settings.format.wide_integers);
    if (with_source) fields.push_back(std::make_unique<OGRFieldDefn>(kSourceField, OFTString));
    if (settings.format.geometry_as_text) fields.push_back(std::make_unique<OGRFieldDefn>(kWktField, OFTString));
    for (const auto& field : fields) {
      if (open.layer->CreateField(field.get()) != OGRERR_NONE) {
        throw GeoWriteError(errors.message(fill(translated("cannot create the fields of '%1'"), {path})));
      }
    }
    if (provenance != nullptr && settings.format.provenance_metadata) {
      add_provenance_metadata(*open.layer, settings, *provenance);
    }
    if (errors.failed()) throw GeoWriteError(errors.message(fill(translated("cannot create '%1'"), {path})));
    // One transaction for the whole file where the format has them (a GeoPackage would
    // otherwise commit each feature on its own).
    open.in_transaction = open.dataset->StartTransaction(FALSE) == OGRERR_NONE;
  } catch (...) {
    open.abandon();
    throw;
  }
}

GeoLayerWriter::~GeoLayerWriter() {
  if (open_) open_->abandon();
}

bool GeoLayerWriter::add(const GeoPolyline& polyline, std::string_view source) {
  Open& open = *open_;
  const std::size_t count = polyline.vertices.size();
  if (count < 2) return false;

  GdalErrors errors(open.format.harmless_warnings);
  std::vector<double> xs(count);
  std::vector<double> ys(count);
  for (std::size_t i = 0; i < count; ++i) {
    xs[i] = polyline.vertices[i].longitude;
    ys[i] = polyline.vertices[i].latitude;
  }
  if (open.shift && !open.shift->transform(xs, ys)) {
    for (std::size_t i = 0; i < count; ++i) {
      if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) {
        throw GeoTransformError(errors.message(fill(translated("line %1: vertex %2 cannot be transformed"),
                                                {std::to_string(polyline.line_number), std::to_string(i + 1)})));
      }
    }
  }

  OGRFeatureUniquePtr feature(OGRFeature::CreateFeature(open.layer->GetLayerDefn()));
  set_boundary_attributes(*feature, polyline);
  if (open.with_source) feature->SetField(kSourceField, std::string(source).c_str());

  auto line = std::make_unique<OGRLineString>();
  line->setPoints(static_cast<int>(count), xs.data(), ys.data());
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
        fill(translated("cannot write the feature of line %1"), {std::to_string(polyline.line_number)})));
  }
  return true;
}

void GeoLayerWriter::commit() {
  Open& open = *open_;
  const std::string path = (open.directory / open.final_name).string();
  try {
    GdalErrors errors(open.format.harmless_warnings);
    if (open.in_transaction && open.dataset->CommitTransaction() != OGRERR_NONE) {
      throw GeoWriteError(errors.message(fill(translated("cannot complete '%1'"), {path})));
    }
    store_layer_style(open.format, *open.dataset, *open.layer, open.temporary / open.final_name, path);
    open.dataset->FlushCache();
    GDALClose(open.dataset);
    open.dataset = nullptr;
    if (errors.failed()) throw GeoWriteError(errors.message(fill(translated("cannot complete '%1'"), {path})));
    if (const int error = take_write_failure(open.temporary.string())) {
      raise_output_failure(platform::failure_of_errno(error, platform::PathPart::kFile));
    }

    // The sidecar files first and the file named last, so that the name appears only
    // when everything it needs is there.
    const std::optional<std::vector<std::string>> names = platform::host_files::directory_entries(open.temporary_handle);
    if (!names) throw GeoWriteError("cannot complete '" + path + "': its temporary directory cannot be read");
    std::vector<fs::path> made;
    for (const std::string& name : *names) {
      if (name != open.final_name) made.push_back(open.temporary / name);
    }
    made.push_back(open.temporary / open.final_name);
    for (const fs::path& file : made) sync_to_disk(file);
    for (const fs::path& file : made) {
      const fs::path into = open.directory / file.filename();
      // A replaced file keeps its owner, group and permissions where they can be kept.
      platform::host_files::keep_owner_and_mode(file.string(), into.string());
      std::error_code error;
      fs::rename(file, into, error);
      if (error) {
        throw GeoWriteError(fill(translated("cannot move '%1' into place: %2"), {file.string(), error.message()}));
      }
      open.moved.push_back(into);
    }
    open.moved.clear();
    platform::host_files::remove_directory_quietly(open.temporary_handle, open.temporary.string());
    open.temporary_handle = -1;
    open_.reset();
  } catch (const fs::filesystem_error& error) {
    open.abandon();
    open_.reset();
    throw GeoWriteError(fill(translated("cannot complete '%1'"), {path}) + ": " + error.what());
  } catch (...) {
    open.abandon();
    open_.reset();
    throw;
  }
}

}  // namespace plenta
