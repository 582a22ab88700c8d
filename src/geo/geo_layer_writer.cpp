// Boundary lines into a GDAL vector layer: the source system from the datum, the
// transformation through PROJ, the features and their attributes, and the temporary
// directory the file is made in.
#include "geo/geo_layer_writer.h"

#include <cpl_error.h>
#include <gdal_priv.h>
#include <ogr_feature.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <random>
#include <system_error>
#include <vector>

#include "conventions/errors/raised_error.h"
#include "conventions/files/file_failures.h"
#include "geo/geo_failure.h"
#include "geo/watched_files.h"
#include "platform/encoding.h"
#include "platform/host_files.h"

namespace plenta {

namespace fs = std::filesystem;

namespace {

// GDAL's failures while one operation of the writer runs, kept instead of printed: the
// first failure's message is what the writer reports. GDAL keeps its error handlers per
// thread, so each thread captures its own.
class ErrorCapture {
 public:
  ErrorCapture() { CPLPushErrorHandlerEx(&ErrorCapture::handle, this); }
  ~ErrorCapture() { CPLPopErrorHandler(); }
  ErrorCapture(const ErrorCapture&) = delete;
  ErrorCapture& operator=(const ErrorCapture&) = delete;

  bool failed() const { return failed_; }
  // "what: GDAL's message", or `what` alone when GDAL said nothing.
  std::string message(const std::string& what) const {
    return message_.empty() ? what : what + ": " + message_;
  }

 private:
  static void CPL_STDCALL handle(CPLErr kind, CPLErrorNum, const char* text) {
    auto* self = static_cast<ErrorCapture*>(CPLGetErrorHandlerUserData());
    if (kind < CE_Failure) return;  // warnings (a field name shortened) change nothing
    self->failed_ = true;
    if (self->message_.empty() && text != nullptr) self->message_ = text;
  }

  bool failed_ = false;
  std::string message_;
};

// A geographic system with x = longitude and y = latitude, whatever order EPSG gives it.
OGRSpatialReference traditional(OGRSpatialReference srs) {
  srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  return srs;
}

OGRSpatialReference epsg_system(int code) {
  OGRSpatialReference srs;
  if (srs.importFromEPSG(code) != OGRERR_NONE) {
    throw GeoSettingError("PROJ has no EPSG:" + std::to_string(code) + " (is proj-data's proj.db installed?)");
  }
  return traditional(srs);
}

// The layer's system and the transformation to it from the datum's; no transformation
// when the layer stays in the datum's system.
struct Systems {
  OGRSpatialReference source;
  OGRSpatialReference layer;
  std::unique_ptr<OGRCoordinateTransformation> transformation;
};

Systems systems_of(const GeoLayerSettings& settings) {
  register_gdal_drivers();
  ErrorCapture errors;
  Systems systems;
  systems.source = epsg_system(datum_epsg(settings.datum));
  std::optional<OGRSpatialReference> target;
  if (settings.target_srs) {
    OGRSpatialReference given;
    if (given.SetFromUserInput(settings.target_srs->c_str()) != OGRERR_NONE) {
      throw GeoSettingError(errors.message("--t-srs '" + *settings.target_srs + "' is no coordinate system"));
    }
    target = traditional(given);
  }
  if (settings.format.geojson) {
    // RFC 7946: WGS 84 longitude and latitude, and nothing else.
    OGRSpatialReference wgs84 = epsg_system(4326);
    if (target && !target->IsSame(&wgs84)) {
      throw GeoSettingError("GeoJSON is in WGS 84 (RFC 7946): --t-srs must be EPSG:4326, not '" +
                            *settings.target_srs + "'");
    }
    target = wgs84;
  }
  if (!target || target->IsSame(&systems.source)) {
    systems.layer = systems.source;
    return systems;
  }
  systems.layer = *target;
  systems.transformation.reset(OGRCreateCoordinateTransformation(&systems.source, &systems.layer));
  if (!systems.transformation) {
    throw GeoSettingError(errors.message("PROJ has no transformation to the target system"));
  }
  return systems;
}

// Attribute texts are UTF-8 in every format; the data file's bytes are Shift_JIS.
std::string attribute_text(std::string_view sjis) {
  bool ascii = true;
  for (const char byte : sjis) ascii = ascii && static_cast<unsigned char>(byte) < 0x80;
  if (ascii) return std::string(sjis);
  if (std::optional<std::string> utf8 = platform::sjis_to_utf8(sjis)) return *utf8;
  std::string text;
  for (const char byte : sjis) {
    if (static_cast<unsigned char>(byte) < 0x80) {
      text += byte;
    } else {
      text += "\xEF\xBF\xBD";  // U+FFFD: a byte that is no Shift_JIS character
    }
  }
  return text;
}

// A name in `directory` that nothing has yet: ".4934.gpkg.part-1a2b3c4d". A directory
// that does not exist raises 76 and one that cannot be written 75, as for a drawing.
fs::path make_temporary_directory(const fs::path& directory, const std::string& name) {
  std::random_device seed;
  std::error_code error;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = directory / ("." + name + ".part-" + std::to_string(seed()));
    if (fs::create_directory(candidate, error)) return candidate;
    if (error) break;
  }
  if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory) raise_error(kPathNotFound);
  if (error) raise_error(kPathAccessError);
  throw GeoWriteError("cannot make a temporary directory in '" + directory.string() + "': every name is taken");
}

}  // namespace

std::string check_geo_settings(const GeoLayerSettings& settings) {
  const Systems systems = systems_of(settings);
  char* wkt = nullptr;
  systems.layer.exportToWkt(&wkt);
  std::string text = wkt != nullptr ? wkt : "";
  CPLFree(wkt);
  return text;
}

struct GeoLayerWriter::Open {
  Systems systems;
  fs::path directory;   // where the file goes
  fs::path final_name;  // its name there: "4934.gpkg"
  fs::path temporary;   // the directory it is made in
  GDALDataset* dataset = nullptr;
  OGRLayer* layer = nullptr;
  bool in_transaction = false;
  bool with_source = false;
  std::vector<fs::path> moved;  // files already in place while commit runs

  // Everything made so far goes: the dataset closed, its files removed.
  void abandon() {
    if (dataset != nullptr) {
      ErrorCapture quiet;
      GDALClose(dataset);
      dataset = nullptr;
    }
    std::error_code ignored;
    for (const fs::path& file : moved) fs::remove_all(file, ignored);
    moved.clear();
    if (!temporary.empty()) {
      take_write_failure(temporary.string());
      fs::remove_all(temporary, ignored);
    }
  }
};

// The failure of a step of the output as its numbered code.
[[noreturn]] void raise_output_failure(platform::Failure failure) { raise_error(output_code(failure)); }

// The file's data on the disk before its name appears, as for a drawing: GDAL closes its
// files without asking the disk for them.
void sync_to_disk(const fs::path& file) {
  namespace host_files = platform::host_files;
  const platform::Outcome opened = host_files::open_for_reading(file.string());
  if (!opened.ok()) raise_output_failure(opened.failure);
  const auto handle = static_cast<platform::Handle>(opened.value);
  const platform::Failure synced = host_files::sync(handle);
  const platform::Failure closed = host_files::close(handle);
  if (synced != platform::Failure::kNone) raise_output_failure(synced);
  if (closed != platform::Failure::kNone) raise_output_failure(closed);
}

GeoLayerWriter::GeoLayerWriter(const GeoLayerSettings& settings, const std::string& path,
                               const std::string& layer_name, bool with_source)
    : open_(std::make_unique<Open>()) {
  Open& open = *open_;
  open.systems = systems_of(settings);
  open.with_source = with_source;
  const fs::path target(path);
  open.directory = target.has_parent_path() ? target.parent_path() : fs::path(".");
  open.final_name = target.filename();

  ErrorCapture errors;
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(settings.format.driver.c_str());
  if (driver == nullptr) throw GeoSettingError("GDAL has no format '" + settings.format.driver + "'");
  open.temporary = make_temporary_directory(open.directory, open.final_name.string());
  try {
    // Where the driver writes through GDAL's virtual files, its failed writes and closes
    // are watched: some formats look at neither.
    const std::string file = (open.temporary / open.final_name).string();
    const char* virtual_io = driver->GetMetadataItem(GDAL_DCAP_VIRTUALIO);
    const std::string name = virtual_io != nullptr && CPLTestBool(virtual_io) ? watched_name(file) : file;
    open.dataset = driver->Create(name.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    if (open.dataset == nullptr) throw GeoWriteError(errors.message("cannot create '" + path + "'"));

    CPLStringList options;
    if (settings.format.geojson) options.SetNameValue("RFC7946", "YES");
    // A CSV file keeps no geometry unless asked to (the lines would be lost), and no
    // field types without its .csvt beside it.
    if (settings.format.driver == "CSV") {
      options.SetNameValue("GEOMETRY", "AS_WKT");
      options.SetNameValue("CREATE_CSVT", "YES");
    }
    open.layer = open.dataset->CreateLayer(layer_name.c_str(), &open.systems.layer, wkbLineString, options.List());
    if (open.layer == nullptr) throw GeoWriteError(errors.message("cannot create the layer of '" + path + "'"));

    OGRFieldDefn class_field(kClassField, OFTString);
    OGRFieldDefn mesh_field(kMeshField, OFTString);
    OGRFieldDefn vertices_field(kVerticesField, OFTInteger);
    OGRFieldDefn reached_field(kReachedField, OFTInteger);
    reached_field.SetSubType(OFSTBoolean);
    // Line numbers in 64 bits where the format has them (MapInfo has not).
    const char* types = driver->GetMetadataItem(GDAL_DMD_CREATIONFIELDDATATYPES);
    const bool wide = types == nullptr || std::string(types).find("Integer64") != std::string::npos;
    OGRFieldDefn line_field(kLineField, wide ? OFTInteger64 : OFTInteger);
    OGRFieldDefn source_field(kSourceField, OFTString);
    for (OGRFieldDefn* field : {&class_field, &mesh_field, &vertices_field, &reached_field, &line_field}) {
      if (open.layer->CreateField(field) != OGRERR_NONE) {
        throw GeoWriteError(errors.message("cannot create the fields of '" + path + "'"));
      }
    }
    if (with_source && open.layer->CreateField(&source_field) != OGRERR_NONE) {
      throw GeoWriteError(errors.message("cannot create the fields of '" + path + "'"));
    }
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

  ErrorCapture errors;
  std::vector<double> xs(count);
  std::vector<double> ys(count);
  for (std::size_t i = 0; i < count; ++i) {
    xs[i] = polyline.vertices[i].longitude;
    ys[i] = polyline.vertices[i].latitude;
  }
  if (open.systems.transformation) {
    std::vector<int> done(count, FALSE);
    open.systems.transformation->Transform(static_cast<int>(count), xs.data(), ys.data(), nullptr, done.data());
    for (std::size_t i = 0; i < count; ++i) {
      if (!done[i] || !std::isfinite(xs[i]) || !std::isfinite(ys[i])) {
        throw GeoWriteError(errors.message("line " + std::to_string(polyline.line_number) + ": vertex " +
                                           std::to_string(i + 1) + " cannot be transformed"));
      }
    }
  }

  OGRFeatureUniquePtr feature(OGRFeature::CreateFeature(open.layer->GetLayerDefn()));
  feature->SetField(kClassField, attribute_text(polyline.class_code).c_str());
  if (polyline.mesh_code.empty()) {
    feature->SetFieldNull(feature->GetFieldIndex(kMeshField));
  } else {
    feature->SetField(kMeshField, attribute_text(polyline.mesh_code).c_str());
  }
  // A count that is no whole number within the field's range (" 1.5", "-2E+9") has no
  // integer to show: the field is null and the count was never reached.
  const auto target = static_cast<double>(polyline.vertex_target);  // exact
  if (std::floor(target) == target && target >= std::numeric_limits<int>::min() &&
      target <= std::numeric_limits<int>::max()) {
    feature->SetField(kVerticesField, static_cast<int>(target));
  } else {
    feature->SetFieldNull(feature->GetFieldIndex(kVerticesField));
  }
  feature->SetField(kReachedField, polyline.count_reached ? 1 : 0);
  feature->SetField(kLineField, static_cast<GIntBig>(polyline.line_number));
  if (open.with_source) feature->SetField(kSourceField, std::string(source).c_str());

  auto line = std::make_unique<OGRLineString>();
  line->setPoints(static_cast<int>(count), xs.data(), ys.data());
  feature->SetGeometryDirectly(line.release());
  if (open.layer->CreateFeature(feature.get()) != OGRERR_NONE || errors.failed()) {
    throw GeoWriteError(errors.message("cannot write the feature of line " + std::to_string(polyline.line_number)));
  }
  return true;
}

void GeoLayerWriter::commit() {
  Open& open = *open_;
  const std::string path = (open.directory / open.final_name).string();
  try {
    ErrorCapture errors;
    if (open.in_transaction && open.dataset->CommitTransaction() != OGRERR_NONE) {
      throw GeoWriteError(errors.message("cannot complete '" + path + "'"));
    }
    open.dataset->FlushCache();
    GDALClose(open.dataset);
    open.dataset = nullptr;
    if (errors.failed()) throw GeoWriteError(errors.message("cannot complete '" + path + "'"));
    if (const int error = take_write_failure(open.temporary.string())) {
      raise_output_failure(platform::failure_of_errno(error, platform::PathPart::kFile));
    }

    // The sidecar files first and the file named last, so that the name appears only
    // when everything it needs is there.
    std::vector<fs::path> made;
    for (const fs::directory_entry& entry : fs::directory_iterator(open.temporary)) {
      if (entry.path().filename() != open.final_name) made.push_back(entry.path());
    }
    made.push_back(open.temporary / open.final_name);
    for (const fs::path& file : made) sync_to_disk(file);
    for (const fs::path& file : made) {
      const fs::path into = open.directory / file.filename();
      std::error_code error;
      fs::rename(file, into, error);
      if (error) throw GeoWriteError("cannot move '" + file.string() + "' into place: " + error.message());
      open.moved.push_back(into);
    }
    open.moved.clear();
    fs::remove(open.temporary);
    open_.reset();
  } catch (const fs::filesystem_error& error) {
    open.abandon();
    open_.reset();
    throw GeoWriteError(std::string("cannot complete '") + path + "': " + error.what());
  } catch (...) {
    open.abandon();
    open_.reset();
    throw;
  }
}

}  // namespace plenta
