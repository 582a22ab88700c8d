// Boundary lines into a GDAL vector layer: the source system from the datum, the
// transformation through PROJ, the features and their attributes, written into the
// staging directory of the output's placement (host/output_placement.h).
#include "geo/geo_layer_writer.h"

#include <cpl_error.h>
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
#include "geo/geo_failure.h"
#include "geo/layer_style.h"
#include "geo/watched_files.h"
#include "platform/encoding.h"
#include "host/message_catalogue.h"
#include "host/host_files.h"
#include "host/output_placement.h"

namespace plenta {

using platform::fill;
using platform::translated;

namespace {

// The warnings that lose nothing of what the layer was given; every other warning while a
// file is written fails the file.
bool harmless_warning(std::string_view message) {
  static constexpr std::string_view kHarmless[] = {
      // A GeoPackage merged into a name without ".gpkg" (--merge coast.db): the file is
      // complete, only its name is not the one GeoPackages usually have. GDAL says
      // "The filename extension should be 'gpkg' instead of 'db' ...".
      "The filename extension should be 'gpkg' instead of",
  };
  for (const std::string_view known : kHarmless) {
    if (message.find(known) != std::string_view::npos) return true;
  }
  return false;
}

// GDAL's warning that the driver gave the layer another name than the one asked for, as
// a format whose names must begin with a letter or be valid in XML does:
// "Normalized/laundered layer name: '4934' to '_4934'" (a file geodatabase),
// "Layer name '4934 copy' adjusted to '4934_copy' for XML validity." (GML, KML).
bool layer_renamed(std::string_view message) {
  return message.starts_with("Normalized/laundered layer name:") ||
         (message.starts_with("Layer name '") && message.find("' adjusted to '") != std::string_view::npos);
}

// GDAL's complaints while one operation of the writer runs, kept instead of printed: the
// first one's message is what the writer reports. While a file is written a warning is a
// failure too (a text GDAL could not store in the file's encoding, a value it cut short:
// the file would keep less than it was given) unless it is one of the harmless warnings
// above. GDAL keeps its error handlers per thread, so each thread captures its own.
class ErrorCapture {
 public:
  enum class Strictness { kFailures, kWarningsToo };
  explicit ErrorCapture(Strictness strictness = Strictness::kWarningsToo) : strictness_(strictness) {
    CPLPushErrorHandlerEx(&ErrorCapture::handle, this);
  }
  ~ErrorCapture() { CPLPopErrorHandler(); }
  ErrorCapture(const ErrorCapture&) = delete;
  ErrorCapture& operator=(const ErrorCapture&) = delete;

  // Takes the warnings of a layer's new name (layer_renamed) as harmless too, or no more.
  void tolerate_layer_renaming(bool tolerated) { layer_renaming_tolerated_ = tolerated; }

  bool failed() const { return failed_; }
  // "what: GDAL's message", or `what` alone when GDAL said nothing.
  std::string message(const std::string& what) const {
    return message_.empty() ? what : what + ": " + message_;
  }

 private:
  static void CPL_STDCALL handle(CPLErr kind, CPLErrorNum, const char* text) {
    auto* self = static_cast<ErrorCapture*>(CPLGetErrorHandlerUserData());
    if (kind < CE_Warning) return;  // debugging notes
    if (kind == CE_Warning &&
        (self->strictness_ == Strictness::kFailures || harmless_warning(text != nullptr ? text : "") ||
         (self->layer_renaming_tolerated_ && text != nullptr && layer_renamed(text)))) {
      return;
    }
    self->failed_ = true;
    if (self->message_.empty() && text != nullptr) self->message_ = text;
  }

  Strictness strictness_;
  bool layer_renaming_tolerated_ = false;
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
    throw GeoSettingError(fill(translated("PROJ has no EPSG:%1 (is proj-data's proj.db installed?)"), {std::to_string(code)}));
  }
  return traditional(srs);
}

// The layer's system and the operation to it from the datum's; none when the layer stays
// in the datum's system.
struct Systems {
  OGRSpatialReference source;
  OGRSpatialReference layer;
  std::shared_ptr<const DatumShift> shift;
};

std::string wkt_of(const OGRSpatialReference& srs) {
  char* wkt = nullptr;
  const char* const options[] = {"FORMAT=WKT2_2019", nullptr};
  srs.exportToWkt(&wkt, options);
  std::string text = wkt != nullptr ? wkt : "";
  CPLFree(wkt);
  return text;
}

Systems systems_of(const GeoLayerSettings& settings) {
  register_gdal_drivers();
  ErrorCapture errors(ErrorCapture::Strictness::kFailures);
  Systems systems;
  systems.source = epsg_system(datum_epsg(settings.datum));
  std::optional<OGRSpatialReference> target;
  if (settings.target_srs) {
    OGRSpatialReference given;
    if (given.SetFromUserInput(settings.target_srs->c_str()) != OGRERR_NONE) {
      throw GeoSettingError(errors.message(fill(translated("--t-srs '%1' is no coordinate system"), {*settings.target_srs})));
    }
    target = traditional(given);
  }
  if (settings.format.wgs84_only) {
    // RFC 7946 (GeoJSON), RFC 8142 (its sequences), KML: WGS 84 longitude and latitude,
    // and nothing else.
    OGRSpatialReference wgs84 = epsg_system(4326);
    if (target && !target->IsSame(&wgs84)) {
      throw GeoSettingError(fill(translated("%1 is in WGS 84: --t-srs must be EPSG:4326, not '%2'"),
                                 {settings.format.driver, *settings.target_srs}));
    }
    target = wgs84;
  }
  if (!target || target->IsSame(&systems.source)) {
    systems.layer = systems.source;
    return systems;
  }
  systems.layer = *target;
  systems.shift = settings.shift ? settings.shift
                                 : std::make_shared<const DatumShift>(choose_datum_shift(
                                       wkt_of(systems.source), wkt_of(systems.layer), settings.datum == GeoDatum::kTokyo));
  return systems;
}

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

// Whether the driver lists the layer creation option `name`.
bool has_layer_option(GDALDriver& driver, const char* name) {
  const char* list = driver.GetMetadataItem(GDAL_DS_LAYER_CREATIONOPTIONLIST);
  return list != nullptr && std::string(list).find(std::string("name='") + name + "'") != std::string::npos;
}

bool user_gave(const CreationOptions& options, const char* name) {
  for (const auto& [given, value] : options) {
    if (EQUAL(given.c_str(), name)) return true;
  }
  return false;
}

// The drawing's look as the GeoPackage's default style: QGIS's layer_styles table (an
// attribute table of the GeoPackage), which QGIS reads when it opens the layer.
void add_geopackage_style(GDALDataset& dataset, OGRLayer& layer, const std::string& path) {
  ErrorCapture errors;
  const char* const options[] = {"FID=id", nullptr};
  OGRLayer* styles = dataset.CreateLayer("layer_styles", nullptr, wkbNone, const_cast<char**>(options));
  if (styles == nullptr) throw GeoWriteError(errors.message(fill(translated("cannot create the style of '%1'"), {path})));
  for (const char* name : {"f_table_catalog", "f_table_schema", "f_table_name", "f_geometry_column", "styleName",
                           "styleQML", "styleSLD", "description", "owner", "ui"}) {
    OGRFieldDefn field(name, OFTString);
    styles->CreateField(&field);
  }
  OGRFieldDefn default_field("useAsDefault", OFTInteger);
  default_field.SetSubType(OFSTBoolean);
  styles->CreateField(&default_field);
  OGRFieldDefn time_field("update_time", OFTDateTime);
  styles->CreateField(&time_field);

  OGRFeatureUniquePtr style(OGRFeature::CreateFeature(styles->GetLayerDefn()));
  style->SetField("f_table_catalog", "");
  style->SetField("f_table_schema", "");
  style->SetField("f_table_name", layer.GetName());
  style->SetField("f_geometry_column", layer.GetGeometryColumn());
  style->SetField("styleName", kStyleName);
  style->SetField("styleQML", boundary_style_qml().c_str());
  style->SetField("styleSLD", boundary_style_sld(layer.GetName()).c_str());
  style->SetField("useAsDefault", 1);
  style->SetField("description", "The drawing's linetypes and colours by class");
  style->SetField("owner", "");
  style->SetField("ui", "");
  if (styles->CreateFeature(style.get()) != OGRERR_NONE || errors.failed()) {
    throw GeoWriteError(errors.message(fill(translated("cannot create the style of '%1'"), {path})));
  }
}

// A shapefile's style beside it, "4934.qml", which QGIS loads with "4934.shp": beside the
// output, or inside the directory the driver made of a name without ".shp" ("--merge sd"
// writes "sd/sd.shp", the layer's file, and its style "sd/sd.qml"). A failed write fails
// the file as one of GDAL's files would: with the code of what the disk said (61 for a
// full disk).
void add_style_sidecar(platform::OutputPlacement& placement, OGRLayer& layer) {
  std::string name = placement.path().substr(placement.path().rfind('/') + 1);
  if (platform::host_files::is_directory(placement.staged_output())) {
    name += std::string("/") + layer.GetName() + ".qml";
  } else {
    const std::size_t dot = name.rfind('.');
    name = (dot == std::string::npos || dot == 0 ? name : name.substr(0, dot)) + ".qml";
  }
  try {
    placement.write_file(name, boundary_style_qml());
  } catch (const platform::PlacementFailure& failure) {
    raise_error(output_code(failure.failure));
  }
}

}  // namespace

std::string provenance_text(const LayerProvenance& provenance, GeoDatum datum) {
  std::string text = "Boundary lines of ";
  if (provenance.sources.size() != 1) text += std::to_string(provenance.sources.size()) + " files: ";
  for (std::size_t i = 0; i < provenance.sources.size(); ++i) {
    if (i > 0) text += ", ";
    text += provenance.sources[i];
    if (i < provenance.headers.size() && !provenance.headers[i].empty()) {
      text += " (header: " + attribute_text(trim_right(provenance.headers[i])) + ")";
    }
  }
  text += std::string("; datum ") + datum_name(datum) + " (EPSG:" + std::to_string(datum_epsg(datum)) + "), ";
  text += provenance.datum_given ? "given with --datum"
                                 : "assumed: the file does not say, and files of the PC-9800 era are on it (--datum)";
  text += "; written by " + provenance.program;
  return text;
}

std::string check_geo_settings(GeoLayerSettings& settings, std::string* note) {
  const Systems systems = systems_of(settings);
  settings.shift = systems.shift;
  if (note != nullptr) {
    *note = systems.shift && systems.shift->shifts_datum()
                ? datum_shift_note(*systems.shift, systems.source.GetName(), systems.layer.GetName())
                : "";
  }
  char* wkt = nullptr;
  systems.layer.exportToWkt(&wkt);
  std::string text = wkt != nullptr ? wkt : "";
  CPLFree(wkt);
  return text;
}

struct GeoLayerWriter::Open {
  Systems systems;
  std::unique_ptr<DatumShift::Applied> shift;  // this writer's own PROJ objects
  std::string path;  // the output as the user named it: "out/4934.gpkg"
  std::unique_ptr<platform::OutputPlacement> placement;  // its staging directory until commit
  GDALDataset* dataset = nullptr;
  OGRLayer* layer = nullptr;
  bool in_transaction = false;
  bool with_source = false;
  bool geometry_as_text = false;
  std::string driver;  // GDAL's name of the format

  // Everything made so far goes: the dataset closed, its files removed.
  void abandon() {
    if (dataset != nullptr) {
      ErrorCapture quiet(ErrorCapture::Strictness::kFailures);
      // The features go unwritten: closing costs nothing then (a GeoPackage would index
      // them all first), and a run stopped by a signal ends at once.
      if (in_transaction) dataset->RollbackTransaction();
      in_transaction = false;
      GDALClose(dataset);
      dataset = nullptr;
    }
    if (placement) {
      take_write_failure(placement->staging());
      placement.reset();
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
      for (std::size_t at = message.find(internal); at != std::string::npos; at = message.find(internal, at + user.size())) {
        message.replace(at, internal.size(), user);
      }
    }
    return message;
  }
};

// The failure of a step of the output as its numbered code.
[[noreturn]] void raise_output_failure(platform::Failure failure) { raise_error(output_code(failure)); }

GeoLayerWriter::GeoLayerWriter(const GeoLayerSettings& settings, const std::string& path,
                               const std::string& layer_name, bool with_source, const LayerProvenance* provenance)
    : open_(std::make_unique<Open>()) {
  Open& open = *open_;
  open.systems = systems_of(settings);
  if (open.systems.shift) open.shift = std::make_unique<DatumShift::Applied>(*open.systems.shift);
  open.with_source = with_source;
  open.driver = settings.format.driver;
  open.path = path;

  ErrorCapture errors;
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
    // Written through a name that notes every failed write, flush and close of GDAL's
    // files, where the driver writes through GDAL's virtual files. netCDF says it does,
    // but creates its file through its own library, which knows no such name.
    const char* virtual_io = driver->GetMetadataItem(GDAL_DCAP_VIRTUALIO);
    const bool watched = virtual_io != nullptr && CPLTestBool(virtual_io) && settings.format.driver != "netCDF";
    const std::string name = watched ? watched_name(file) : file;
    open.dataset = driver->Create(name.c_str(), 0, 0, 0, GDT_Unknown, dataset_options.List());
    if (open.dataset == nullptr) throw GeoWriteError(errors.message(fill(translated("cannot create '%1'"), {path})));

    CPLStringList layer_options = creation_options(settings.format.layer_options, settings.layer_options);
    const std::string description = provenance != nullptr ? provenance_text(*provenance, settings.datum) : "";
    if (provenance != nullptr && has_layer_option(*driver, "DESCRIPTION") &&
        !user_gave(settings.layer_options, "DESCRIPTION")) {
      layer_options.SetNameValue("DESCRIPTION", description.c_str());
    }
    open.geometry_as_text = settings.format.geometry_as_text;
    // A name the format cannot take as it stands (a file geodatabase's begin with a
    // letter, GML's are XML names) is changed by the driver, which warns. The stem is the
    // program's own choice, and nothing of the data changes.
    errors.tolerate_layer_renaming(!settings.layer_name_given);
    open.layer = open.geometry_as_text
                     ? open.dataset->CreateLayer(layer_name.c_str(), nullptr, wkbNone, layer_options.List())
                     : open.dataset->CreateLayer(layer_name.c_str(), &open.systems.layer, wkbLineString,
                                                 layer_options.List());
    if (open.layer == nullptr) {
      throw GeoWriteError(errors.message(fill(translated("cannot create the layer of '%1'"), {path})));
    }
    errors.tolerate_layer_renaming(false);

    // Line numbers in 64 bits where the format has them (MapInfo has not).
    const char* types = driver->GetMetadataItem(GDAL_DMD_CREATIONFIELDDATATYPES);
    const bool wide = types == nullptr || std::string(types).find("Integer64") != std::string::npos;
    std::vector<std::unique_ptr<OGRFieldDefn>> fields = boundary_fields(wide);
    if (with_source) fields.push_back(std::make_unique<OGRFieldDefn>(kSourceField, OFTString));
    if (open.geometry_as_text) fields.push_back(std::make_unique<OGRFieldDefn>(kWktField, OFTString));
    for (const auto& field : fields) {
      if (open.layer->CreateField(field.get()) != OGRERR_NONE) {
        throw GeoWriteError(errors.message(fill(translated("cannot create the fields of '%1'"), {path})));
      }
    }
    if (provenance != nullptr && settings.format.driver == "GPKG") {
      // Items of the layer's GDAL metadata, which a GeoPackage keeps in gpkg_metadata.
      std::string sources;
      std::string headers;
      for (std::size_t i = 0; i < provenance->sources.size(); ++i) {
        sources += (i > 0 ? "\n" : "") + provenance->sources[i];
        const Text header = i < provenance->headers.size() ? trim_right(provenance->headers[i]) : Text();
        headers += (i > 0 ? "\n" : "") + attribute_text(header);
      }
      open.layer->SetMetadataItem("SOURCE", sources.c_str());
      open.layer->SetMetadataItem("HEADER", headers.c_str());
      open.layer->SetMetadataItem("DATUM", (std::string(datum_name(settings.datum)) + " (EPSG:" +
                                            std::to_string(datum_epsg(settings.datum)) + ")").c_str());
      open.layer->SetMetadataItem("DATUM_CHOSEN", provenance->datum_given ? "given with --datum" : "assumed (--datum default)");
      open.layer->SetMetadataItem("PROGRAM", provenance->program.c_str());
    }
    if (errors.failed()) throw GeoWriteError(errors.message(fill(translated("cannot create '%1'"), {path})));
    // One transaction for the whole file where the format has them (a GeoPackage would
    // otherwise commit each feature on its own).
    open.in_transaction = open.dataset->StartTransaction(FALSE) == OGRERR_NONE;
  } catch (const GeoWriteError& error) {
    const std::string message = open.as_given(error.what());
    open.abandon();
    throw GeoWriteError(message);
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
  } catch (const GeoWriteError& error) {
    throw GeoWriteError(open_->as_given(error.what()));
  }
}

bool GeoLayerWriter::add_feature(const GeoPolyline& polyline, std::string_view source) {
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
  if (open.shift && !open.shift->transform(xs, ys)) {
    for (std::size_t i = 0; i < count; ++i) {
      if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) {
        throw GeoWriteError(errors.message(fill(translated("line %1: vertex %2 cannot be transformed"),
                                                {std::to_string(polyline.line_number), std::to_string(i + 1)})));
      }
    }
  }

  OGRFeatureUniquePtr feature(OGRFeature::CreateFeature(open.layer->GetLayerDefn()));
  set_boundary_attributes(*feature, polyline);
  if (open.with_source) feature->SetField(kSourceField, std::string(source).c_str());

  auto line = std::make_unique<OGRLineString>();
  line->setPoints(static_cast<int>(count), xs.data(), ys.data());
  if (open.geometry_as_text) {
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

void GeoLayerWriter::commit(const std::function<void()>& keep_going) {
  Open& open = *open_;
  const std::string& path = open.path;
  try {
    ErrorCapture errors;
    if (open.in_transaction && open.dataset->CommitTransaction() != OGRERR_NONE) {
      throw GeoWriteError(errors.message(fill(translated("cannot complete '%1'"), {path})));
    }
    if (open.driver == "GPKG") add_geopackage_style(*open.dataset, *open.layer, path);
    if (open.driver == "ESRI Shapefile") add_style_sidecar(*open.placement, *open.layer);
    open.dataset->FlushCache();
    GDALClose(open.dataset);
    open.dataset = nullptr;
    if (errors.failed()) throw GeoWriteError(errors.message(fill(translated("cannot complete '%1'"), {path})));
    if (const int error = take_write_failure(open.placement->staging())) {
      raise_output_failure(platform::failure_of_errno(error, platform::PathPart::kFile));
    }
    try {
      open.placement->commit(keep_going);
    } catch (const platform::PlacementFailure& failure) {
      raise_output_failure(failure.failure);
    }
    open.placement.reset();
    open_.reset();
  } catch (const GeoWriteError& error) {
    const std::string message = open.as_given(error.what());
    open.abandon();
    open_.reset();
    keep_going();  // a run ending by a signal fails the writes it stops: it ends, the file unreported
    throw GeoWriteError(message);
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
