// GDAL's vector drivers, looked up by name with the extension of the files they write and
// what each needs to keep every line, vertex and attribute; the others refused with why.
#include "geo/vector_format.h"

#include <cpl_minixml.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <sstream>

#include "geo/gdal_errors.h"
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

// A driver lacking the metadata item gives null, which counts as no; the value's case is ignored,
// so "YES" passes too.
bool says_yes(GDALDriver& driver, const char* item) {
  const char* value = driver.GetMetadataItem(item);
  return value != nullptr && lower_case(value) == "yes";
}

// The drivers whose files keep everything the layer is given, each read back and compared
// feature by feature (tests/test_geo_output.py, DriverMatrixTest), and what each needs:
// one row a driver. What GDAL says of a driver itself (its extension, its virtual I/O, its
// field types, its option lists) is read from the driver.
struct Accepted {
  std::string_view driver;
  bool wgs84_only = false;
  bool geometry_as_text = false;
  CreationOptions layer_options = {};
  // Creates its file through a library of its own, which knows no watched name, though
  // GDAL says it writes through the virtual files.
  bool own_file_library = false;
  StylePlace style_place = StylePlace::kNone;
  bool feature_styles = false;
  bool provenance_metadata = false;
  std::vector<std::string> harmless_warnings = {};
  LayerNameRule layer_names = LayerNameRule::kAny;
  std::size_t text_bytes = 0;
  bool first_use_on_one_thread = false;
  bool adds_to_file = false;
};

const std::vector<Accepted>& accepted_drivers() {
  static const std::vector<Accepted> drivers = {
      {.driver = "GPKG",
       .style_place = StylePlace::kStyleTable,
       .provenance_metadata = true,
       // A GeoPackage merged into a name without ".gpkg" (--merge coast.db): the file is
       // complete, only its name is not the one GeoPackages usually have. GDAL says
       // "The filename extension should be 'gpkg' instead of 'db' ...".
       .harmless_warnings = {"The filename extension should be 'gpkg' instead of"},
       .adds_to_file = true},
      {.driver = "SQLite", .adds_to_file = true},
      // A .dbf is in the system's code page unless told otherwise: kana and kanji would be
      // lost. UTF-8 is said in a .cpg beside it.
      // A .dbf text holds 254 bytes.
      {.driver = "ESRI Shapefile",
       .layer_options = {{"ENCODING", "UTF-8"}},
       .style_place = StylePlace::kQmlBeside,
       .text_bytes = 254},
      // Its spatial index would put the features in the index's order, not the file's.
      // QGIS loads "4934.qml" beside "4934.fgb" or "4934.geojson" as the layer's style.
      {.driver = "FlatGeobuf", .layer_options = {{"SPATIAL_INDEX", "NO"}}, .style_place = StylePlace::kQmlBeside},
      {.driver = "GeoJSON",
       .wgs84_only = true,
       .layer_options = {{"RFC7946", "YES"}},
       .style_place = StylePlace::kQmlBeside},
      {.driver = "GeoJSONSeq", .wgs84_only = true},
      // A KML placemark's <Style> is made from its feature's style string.
      {.driver = "KML", .wgs84_only = true, .feature_styles = true},
      // libkml builds its schema on first use without a lock.
      {.driver = "LIBKML", .wgs84_only = true, .feature_styles = true, .first_use_on_one_thread = true},
      // A CSV file keeps no geometry unless asked to (the lines would be lost), and no
      // field types without its .csvt beside it.
      {.driver = "CSV", .layer_options = {{"GEOMETRY", "AS_WKT"}, {"CREATE_CSVT", "YES"}}},
      // Its features are elements named for the layer: <ogr:_4934>.
      {.driver = "GML", .layer_names = LayerNameRule::kXmlElement},
      {.driver = "OGR_GMT"},
      {.driver = "JML"},
      {.driver = "MapInfo File", .text_bytes = 254},  // a .dat text holds 254 bytes
      {.driver = "netCDF", .own_file_library = true},
      {.driver = "PCIDSK"},
      {.driver = "OpenFileGDB"},
      // Spreadsheets have cells and no geometry: the line goes into a WKT column, as CSV's.
      {.driver = "XLSX", .geometry_as_text = true},
      {.driver = "ODS", .geometry_as_text = true},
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
      {"FlatGeobuf", {".qml"}, Shape::kFile},
      {"GeoJSON", {".qml"}, Shape::kFile},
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

// The names an option list of GDAL's gives (<CreationOptionList> or
// <LayerCreationOptionList> of <Option name='X' alias='Y' .../>), aliases
// too: GDAL takes an option under either. Nothing when the driver gives no list.
std::optional<std::vector<std::string>> option_names(const char* list) {
  if (list == nullptr || *list == '\0') return std::nullopt;
  std::vector<std::string> names;
  CPLXMLNode* tree = CPLParseXMLString(list);
  if (tree == nullptr) return std::nullopt;
  for (const CPLXMLNode* root = tree; root != nullptr; root = root->psNext) {
    if (root->eType != CXT_Element ||
        (!EQUAL(root->pszValue, "CreationOptionList") && !EQUAL(root->pszValue, "LayerCreationOptionList"))) {
      continue;
    }
    for (const CPLXMLNode* option = root->psChild; option != nullptr; option = option->psNext) {
      if (option->eType != CXT_Element || !EQUAL(option->pszValue, "Option")) continue;
      for (const char* attribute : {"name", "alias", "deprecated_alias"}) {
        const char* value = CPLGetXMLValue(option, attribute, nullptr);
        if (value != nullptr && *value != '\0') names.emplace_back(value);
      }
    }
  }
  CPLDestroyXMLNode(tree);
  return names;
}

// The characters GDAL keeps in an XML element name (CPLCleanXMLElementName changes every
// other to "_"); a byte of a UTF-8 character beyond ASCII is kept too.
bool xml_name_byte(char byte) {
  const auto c = static_cast<unsigned char>(byte);
  return c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.';
}

// A name begins with a letter or "_" (or a character beyond ASCII): not a digit or ".".
bool xml_name_start(char byte) {
  return xml_name_byte(byte) && !(byte >= '0' && byte <= '9') && byte != '.';
}

bool is_xml_element_name(std::string_view name) {
  return !name.empty() && xml_name_start(name.front()) && std::all_of(name.begin(), name.end(), xml_name_byte);
}

std::string as_xml_element_name(std::string_view stem) {
  std::string name;
  name.reserve(stem.size() + 1);
  if (stem.empty() || !xml_name_start(stem.front())) name.push_back('_');
  for (const char byte : stem) name.push_back(xml_name_byte(byte) ? byte : '_');
  return name;
}

}  // namespace

void ready_for_threads(const VectorFormat& format) {
  if (!format.first_use_on_one_thread) return;
  static std::once_flag once;
  std::call_once(once, [&] {
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(format.driver.c_str());
    if (driver == nullptr) return;
    // A layer of one line in memory, written and dropped: nothing of it is kept, and what
    // GDAL says of it is no concern of any output.
    GdalErrors quiet = GdalErrors::failures_only();
    const std::string name = "/vsimem/plenta-ready." + format.extension;
    GDALDataset* dataset = driver->Create(name.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    if (dataset == nullptr) return;
    if (OGRLayer* layer = dataset->CreateLayer("ready", nullptr, wkbLineString, nullptr)) {
      OGRFeatureUniquePtr feature(OGRFeature::CreateFeature(layer->GetLayerDefn()));
      OGRLineString line;
      line.addPoint(0.0, 0.0);
      line.addPoint(1.0, 1.0);
      feature->SetGeometry(&line);
      // A failure here only means less made ahead of the writers.
      if (layer->CreateFeature(feature.get()) != OGRERR_NONE) CPLDebug("PLENTA", "nothing made ahead");
    }
    GDALClose(dataset);
    VSIUnlink(name.c_str());
  });
}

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

std::optional<std::string> driver_for_extension(std::string_view extension) {
  register_gdal_drivers();
  const std::string wanted = lower_case(std::string(extension));
  if (wanted.empty()) return std::nullopt;
  GDALDriverManager* manager = GetGDALDriverManager();
  for (int i = 0; i < manager->GetDriverCount(); ++i) {
    GDALDriver* driver = manager->GetDriver(i);
    if (creating_vector_driver(driver->GetDescription()) == nullptr) continue;
    if (accepted_named(driver->GetDescription()) == nullptr) continue;
    const char* extensions = driver->GetMetadataItem(GDAL_DMD_EXTENSIONS);
    std::istringstream listed(extensions != nullptr ? extensions : "");
    for (std::string listed_extension; listed >> listed_extension;) {
      if (lower_case(listed_extension) == wanted) return std::string(driver->GetDescription());
    }
  }
  return std::nullopt;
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
  format.watched_io = says_yes(*driver, GDAL_DCAP_VIRTUALIO) && !accepted->own_file_library;
  format.style_place = accepted->style_place;
  format.feature_styles = accepted->feature_styles;
  format.provenance_metadata = accepted->provenance_metadata;
  // Line numbers in 64 bits where the format has them.
  const char* types = driver->GetMetadataItem(GDAL_DMD_CREATIONFIELDDATATYPES);
  format.wide_integers = types == nullptr || std::string(types).find("Integer64") != std::string::npos;
  format.harmless_warnings = accepted->harmless_warnings;
  format.layer_names = accepted->layer_names;
  format.text_bytes = accepted->text_bytes;
  format.adds_to_file = accepted->adds_to_file;
  format.first_use_on_one_thread = accepted->first_use_on_one_thread;
  // A driver that lists no layer options takes none (its datasets warn of any given); one
  // that lists no dataset options passes them by, as GDAL's own check does.
  format.layer_option_names =
      option_names(driver->GetMetadataItem(GDAL_DS_LAYER_CREATIONOPTIONLIST)).value_or(std::vector<std::string>{});
  format.dataset_option_names = option_names(driver->GetMetadataItem(GDAL_DMD_CREATIONOPTIONLIST));
  for (const OnDisk& files : on_disk()) {
    if (files.driver != format.driver) continue;
    format.sidecars = files.sidecars;
    format.shape = files.shape;
  }
  return format;
}

bool layer_name_valid(const VectorFormat& format, std::string_view name) {
  if (name.empty()) return false;
  switch (format.layer_names) {
    case LayerNameRule::kAny: return true;
    case LayerNameRule::kXmlElement: return is_xml_element_name(name);
  }
  return true;
}

std::string layer_name_rule_text(const VectorFormat& format) {
  switch (format.layer_names) {
    case LayerNameRule::kAny: return translated("any name but an empty one");
    case LayerNameRule::kXmlElement:
      return translated("an XML name: a letter or '_' first, then letters, digits, '_' and '.'");
  }
  return {};
}

std::string default_layer_name(const VectorFormat& format, std::string_view stem) {
  switch (format.layer_names) {
    case LayerNameRule::kAny: return std::string(stem);
    case LayerNameRule::kXmlElement: return as_xml_element_name(stem);
  }
  return std::string(stem);
}

void check_creation_options(const VectorFormat& format, const CreationOptions& layer_options,
                            const CreationOptions& dataset_options) {
  const auto check = [&](const char* option, const CreationOptions& given,
                         const std::optional<std::vector<std::string>>& names_listed) {
    if (!names_listed) return;
    const std::vector<std::string>& listed = *names_listed;
    for (const auto& option_given : given) {
      const std::string& name = option_given.first;
      const bool known = std::any_of(listed.begin(), listed.end(),
                                     [&](const std::string& known_name) { return EQUAL(known_name.c_str(), name.c_str()); });
      if (known) continue;
      if (listed.empty()) {
        throw GeoSettingError(fill(translated("%1 '%2' is not an option of the %3 driver (it has none)"),
                                   {option, name, format.driver}));
      }
      std::string names;
      for (const std::string& known_name : listed) {
        if (!names.empty()) names += ", ";
        names += known_name;
      }
      throw GeoSettingError(fill(translated("%1 '%2' is not an option of the %3 driver (its options: %4)"),
                                 {option, name, format.driver, names}));
    }
  };
  check("--lco", layer_options, format.layer_option_names);
  check("--dsco", dataset_options, format.dataset_option_names);
}

}  // namespace plenta
