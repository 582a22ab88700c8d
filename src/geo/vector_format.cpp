// GDAL's vector drivers, looked up by name with the extension of the files they write and
// what each needs to keep every line, vertex and attribute; the others refused with why.
#include "geo/vector_format.h"

#include <gdal_priv.h>

#include <mutex>
#include <sstream>

#include "geo/geo_failure.h"
#include "host/message_catalogue.h"

namespace plenta {

namespace {

using platform::fill;
using platform::translatable;
using platform::translated;

std::string lower_case(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool says_yes(GDALDriver& driver, const char* item) {
  const char* value = driver.GetMetadataItem(item);
  return value != nullptr && lower_case(value) == "yes";
}

// The drivers whose files keep everything the layer is given, each read back and compared
// feature by feature (tests/test_geo_output.py, DriverMatrixTest), and what each needs.
struct Accepted {
  std::string_view driver;
  bool wgs84_only;
  bool geometry_as_text;
  CreationOptions layer_options;
};

const std::vector<Accepted>& accepted_drivers() {
  static const std::vector<Accepted> drivers = {
      {"GPKG", false, false, {}},
      {"SQLite", false, false, {}},
      // A .dbf is in the system's code page unless told otherwise: kana and kanji would be
      // lost. UTF-8 is said in a .cpg beside it.
      {"ESRI Shapefile", false, false, {{"ENCODING", "UTF-8"}}},
      // Its spatial index would put the features in the index's order, not the file's.
      {"FlatGeobuf", false, false, {{"SPATIAL_INDEX", "NO"}}},
      {"GeoJSON", true, false, {{"RFC7946", "YES"}}},
      {"GeoJSONSeq", true, false, {}},
      {"KML", true, false, {}},
      {"LIBKML", true, false, {}},
      // A CSV file keeps no geometry unless asked to (the lines would be lost), and no
      // field types without its .csvt beside it.
      {"CSV", false, false, {{"GEOMETRY", "AS_WKT"}, {"CREATE_CSVT", "YES"}}},
      {"GML", false, false, {}},
      {"OGR_GMT", false, false, {}},
      {"JML", false, false, {}},
      {"MapInfo File", false, false, {}},
      {"netCDF", false, false, {}},
      {"PCIDSK", false, false, {}},
      {"OpenFileGDB", false, false, {}},
      // Spreadsheets have cells and no geometry: the line goes into a WKT column, as CSV's.
      {"XLSX", false, true, {}},
      {"ODS", false, true, {}},
  };
  return drivers;
}

// The output as files on the disk, by driver: the sidecars GDAL writes beside the file
// named, or reads with it when an older output left them (a stale .xsd makes GDAL read a
// new GML through the old schema, a stale .qix a new shapefile through the old index), and
// whether the output is a directory. A driver not listed writes one file.
struct OnDisk {
  std::string_view driver;
  std::vector<std::string> sidecars;
  VectorFormat::Shape shape;
};

const std::vector<OnDisk>& on_disk() {
  using Shape = VectorFormat::Shape;
  static const std::vector<OnDisk> drivers = {
      {"ESRI Shapefile", {".shx", ".dbf", ".prj", ".cpg", ".qix", ".sbn", ".sbx", ".qml"},
       Shape::kDirectoryWithoutExtension},
      {"MapInfo File", {".dat", ".map", ".id", ".ind"}, Shape::kDirectoryWithoutExtension},
      {"GML", {".xsd", ".gfs"}, Shape::kFile},
      {"CSV", {".csvt", ".prj"}, Shape::kFile},
      {"OpenFileGDB", {}, Shape::kDirectory},
  };
  return drivers;
}

// Why a driver that creates vector files is not used: what its files would lose.
struct Refused {
  std::string_view driver;
  const char* reason;
};

constexpr Refused kRefused[] = {
    {"DXF", translatable("is plenta-convert's own drawing here (--format DXF)")},
    {"PDF", translatable("draws the lines: its vertices come back merged and cut")},
    {"MBTiles", translatable("cuts the lines into tiles at a reduced precision")},
    {"MVT", translatable("cuts the lines into tiles at a reduced precision")},
    {"PGDUMP", translatable("writes SQL for a PostgreSQL server, which GDAL cannot read back")},
    {"VDV", translatable("holds no geometry and only Latin-1 text")},
    {"GPX", translatable("keeps routes and tracks with fields of its own, not the line attributes")},
    {"DGN", translatable("has no attribute fields")},
    {"S57", translatable("holds the object classes of nautical charts only")},
    {"WAsP", translatable("holds elevation and roughness lines only")},
    {"Interlis 1", translatable("needs a data model of its own")},
    {"Interlis 2", translatable("needs a data model of its own")},
    {"Geoconcept", translatable("has no 64-bit integer fields and needs a type configuration")},
    {"GPSBabel", translatable("needs a GPSBabel format of its own")},
    {"FITS", translatable("writes raster images and tables, not lines")},
    {"BAG", translatable("writes raster images, not lines")},
    {"PDS4", translatable("needs a label template of its own")},
    {"VICAR", translatable("writes raster images, not lines")},
};

const Accepted* accepted_named(const std::string& driver) {
  for (const Accepted& accepted : accepted_drivers()) {
    if (accepted.driver == driver) return &accepted;
  }
  return nullptr;
}

// The extension that bears the driver's name, else its main one, else the first listed.
std::string extension_of(GDALDriver& driver) {
  const std::string own_name = lower_case(driver.GetDescription());
  const char* main_extension = driver.GetMetadataItem(GDAL_DMD_EXTENSION);
  const char* extensions = driver.GetMetadataItem(GDAL_DMD_EXTENSIONS);
  std::istringstream listed(extensions != nullptr ? extensions : "");
  std::string first;
  std::string named;
  for (std::string extension; listed >> extension;) {
    if (first.empty()) first = extension;
    if (lower_case(extension) == own_name) named = extension;
  }
  if (!named.empty()) return named;
  if (main_extension != nullptr && *main_extension != '\0') return main_extension;
  return first;
}

GDALDriver* creating_vector_driver(const std::string& name) {
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(name.c_str());
  if (driver == nullptr || !says_yes(*driver, GDAL_DCAP_VECTOR) || !says_yes(*driver, GDAL_DCAP_CREATE)) {
    return nullptr;
  }
  return driver;
}

std::string accepted_names() {
  std::string names;
  for (const FormatListing& format : accepted_vector_formats()) {
    names += (names.empty() ? "" : ", ") + format.driver;
  }
  return names;
}

}  // namespace

void register_gdal_drivers() {
  static std::once_flag once;
  std::call_once(once, [] { GDALAllRegister(); });
}

std::vector<FormatListing> accepted_vector_formats() {
  register_gdal_drivers();
  std::vector<FormatListing> formats;
  GDALDriverManager* manager = GetGDALDriverManager();
  for (int i = 0; i < manager->GetDriverCount(); ++i) {
    GDALDriver* driver = manager->GetDriver(i);
    if (creating_vector_driver(driver->GetDescription()) == nullptr) continue;
    if (accepted_named(driver->GetDescription()) == nullptr) continue;
    const char* long_name = driver->GetMetadataItem(GDAL_DMD_LONGNAME);
    formats.push_back({driver->GetDescription(), extension_of(*driver), long_name != nullptr ? long_name : ""});
  }
  return formats;
}

bool output_is_directory(const VectorFormat& format, const std::string& path) {
  switch (format.shape) {
    case VectorFormat::Shape::kFile: return false;
    case VectorFormat::Shape::kDirectory: return true;
    case VectorFormat::Shape::kDirectoryWithoutExtension: break;
  }
  const std::string name = lower_case(path.substr(path.rfind('/') + 1));
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 || name.compare(dot + 1, std::string::npos, lower_case(format.extension)) != 0;
}

VectorFormat find_vector_format(std::string_view name) {
  register_gdal_drivers();
  std::string wanted(name);
  if (lower_case(wanted) == "shapefile") wanted = "ESRI Shapefile";
  GDALDriver* driver = creating_vector_driver(wanted);
  if (driver == nullptr) {
    throw GeoSettingError(fill(translated("unknown format '%1' (accepted: DXF, %2)"), {name, accepted_names()}));
  }
  VectorFormat format;
  format.driver = driver->GetDescription();
  const Accepted* accepted = accepted_named(format.driver);
  if (accepted == nullptr) {
    const char* why = extension_of(*driver).empty() ? translatable("writes no file of its own")
                                                    : translatable("has not been checked to keep every line and attribute");
    for (const Refused& refused : kRefused) {
      if (refused.driver == format.driver) why = refused.reason;
    }
    throw GeoSettingError(fill(translated("format '%1' is not written: it %2 (accepted: DXF, %3)"),
                               {format.driver, translated(why), accepted_names()}));
  }
  format.extension = extension_of(*driver);
  format.wgs84_only = accepted->wgs84_only;
  format.geometry_as_text = accepted->geometry_as_text;
  format.layer_options = accepted->layer_options;
  for (const OnDisk& files : on_disk()) {
    if (files.driver != format.driver) continue;
    format.sidecars = files.sidecars;
    format.shape = files.shape;
  }
  return format;
}

}  // namespace plenta
