// The GDAL vector drivers the geographic output writes with, found by name, and the ones
// it refuses because they would lose lines, vertices or attributes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plenta {

using CreationOptions = std::vector<std::pair<std::string, std::string>>;  // NAME, VALUE

// Where a format keeps the drawing's look (layer_style.h), if anywhere.
enum class StylePlace {
  kNone,
  kStyleTable,  // a GeoPackage's layer_styles table, which QGIS reads when it opens the layer
  kQmlBeside,   // "4934.qml" beside "4934.shp" (or .geojson, .fgb), which QGIS loads with it
};

// What a format makes of a layer's name.
enum class LayerNameRule {
  kAny,         // kept as it stands (the driver may still launder it, and says so)
  kXmlElement,  // an XML element name (GML's features are <ogr:NAME>): a letter or "_"
                // first, then letters, digits, "_" and "." (GDAL changes any other to "_")
};

// One row of the format table: everything the writer needs to know of a driver. A
// format is written by the one writer (geo_layer_writer.h) from these facts alone.
struct VectorFormat {
  std::string driver;     // GDAL's own name of the driver: "GPKG", "ESRI Shapefile"
  std::string extension;  // of the file it writes, without the point: "gpkg", "shp"
  bool wgs84_only = false;        // GeoJSON (RFC 7946), GeoJSONSeq, KML: WGS 84 and nothing else
  bool geometry_as_text = false;  // a spreadsheet: the line as WKT in a text field "WKT"
  CreationOptions layer_options;    // what the output needs of the driver (the user's come after)
  CreationOptions dataset_options;
  // GDAL's files are written through a name that watches their writes and closes
  // (watched_files.h): the driver writes through GDAL's virtual files and not through a
  // library of its own.
  bool watched_io = false;
  StylePlace style_place = StylePlace::kNone;
  // Each feature carries its class's look as an OGR feature style string ("PEN(c:#FF0000,
  // w:0.4mm)"), which the driver makes its own style of (a KML placemark's <Style>).
  bool feature_styles = false;
  // The layer's provenance as items of its GDAL metadata (a GeoPackage's gpkg_metadata),
  // besides the DESCRIPTION layer option of the drivers that list one.
  bool provenance_metadata = false;
  bool wide_integers = true;  // has 64-bit integer fields (MapInfo has not)
  // Warnings of the driver's that lose nothing of what the layer was given: a part of
  // GDAL's message each. Every other warning while a file is written fails the file.
  std::vector<std::string> harmless_warnings;
  LayerNameRule layer_names = LayerNameRule::kAny;
  // One file of many layers that GDAL opens to add to, in one transaction (--update,
  // --append).
  bool adds_to_file = false;
  // The longest text a field holds, in bytes (a shapefile's 254); 0: any length.
  std::size_t text_bytes = 0;
  // The driver's library sets itself up on its first use without a lock (LIBKML's libkml
  // builds its schema then): that first use must come on one thread (ready_for_threads).
  bool first_use_on_one_thread = false;
  // The layer creation options and dataset creation options the driver lists, for the
  // user's --lco and --dsco to be checked before any file is read. A driver without a
  // list of layer options takes none; one without a list of dataset options (nothing
  // here) passes any by, as GDAL does.
  std::vector<std::string> layer_option_names;
  std::optional<std::vector<std::string>> dataset_option_names;
  // The output as files on the disk, for putting it in place whole (host/output_placement.h).
  // The files that belong to the output's name besides the one named: an entry beginning
  // with "." replaces the name's extension (".shx" for "4934.shp"); one this run does not
  // write is an older output's, removed when the new one is put in place.
  std::vector<std::string> sidecars;
  // Whether the output is a directory of files: always (a file geodatabase's .gdb), or
  // when its name lacks the format's extension (a shapefile or MapInfo set: "--merge sd"
  // makes "sd/sd.shp").
  enum class Shape { kFile, kDirectory, kDirectoryWithoutExtension } shape = Shape::kFile;
};

// The name of the text field that carries the geometry where the format has none.
inline constexpr const char* kWktField = "WKT";

// The driver called `name` (GDAL compares names without regard to case; "Shapefile" is
// "ESRI Shapefile"), which must be one the output keeps everything in. Its extension is
// the one that bears the driver's name when it has several ("GeoJSON": "json geojson" ->
// "geojson"), else its main one (GDAL_DMD_EXTENSION), else the first it lists: "GPKG" ->
// "gpkg", "ESRI Shapefile" -> "shp", "FlatGeobuf" -> "fgb". GeoSettingError for a name
// GDAL has no such driver for, one that writes no file of its own (a database
// connection), and one that would lose data ("PDF draws the lines ..."); the message
// lists the accepted names.
VectorFormat find_vector_format(std::string_view name);

// The accepted driver whose files bear the extension `extension` (without the point,
// without regard to case), as ogr2ogr finds a format for its output's name: the first in
// GDAL's order that lists it. "gpkg" -> "GPKG", "shp" -> "ESRI Shapefile", "json" ->
// "GeoJSON", "kml" -> "LIBKML" where it is built (else "KML"); nullopt for "dxf" (the
// batch command's own drawing) and an extension that no accepted driver writes ("pdf").
std::optional<std::string> driver_for_extension(std::string_view extension);

// Whether `format` makes a directory of the output `path`: "x.gdb" for OpenFileGDB, "sd"
// for a shapefile (but "sd.shp" a file).
bool output_is_directory(const VectorFormat& format, const std::string& path);

// Whether `name` can be the name of a layer of `format` as it stands: not empty, and within
// the format's rule (an XML element name for GML: "coast", "_4934"; not "4934", "a b").
bool layer_name_valid(const VectorFormat& format, std::string_view name);

// What the format's rule asks of a name, in the user's language: "an XML name: a letter
// or '_' first, then letters, digits, '_' and '.'".
std::string layer_name_rule_text(const VectorFormat& format);

// The layer name of the program's own choosing made valid in `format` from the output's
// stem: "4934" -> "_4934" and "4934 copy" -> "_4934_copy" for GML; as it stands for a
// format that takes any.
std::string default_layer_name(const VectorFormat& format, std::string_view stem);

// GeoSettingError unless every option of `user` is one the driver lists (names without
// regard to case), as GDAL's own check of creation options does: "--lco 'SPATIAL_INDX'
// is not an option of the FlatGeobuf driver (its options: SPATIAL_INDEX, ...)".
void check_creation_options(const VectorFormat& format, const CreationOptions& layer_options,
                            const CreationOptions& dataset_options);

// The formats the output writes with on this machine, in GDAL's order, for --formats.
struct FormatListing {
  std::string driver;
  std::string extension;
  std::string long_name;  // GDAL's: "GeoPackage"
};
std::vector<FormatListing> accepted_vector_formats();

// What the driver's library sets up on its first use done now, on this thread, once a
// process, for a format whose row asks for it: the writers of several threads then find
// it made (two LIBKML writers starting at once would each build libkml's schema, one of
// them lost). Call before the workers start.
void ready_for_threads(const VectorFormat& format);

// Every GDAL driver registered, once per process; safe from any thread.
void register_gdal_drivers();

}  // namespace plenta
