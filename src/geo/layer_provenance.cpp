// The provenance as one text and as metadata items.
#include "geo/layer_provenance.h"

#include <cpl_port.h>

#include "geo/boundary_feature.h"

namespace plenta {

namespace {

// Whether the driver's option list `item` (of its layers' or its datasets' creation
// options) lists the option `name`.
bool lists_option(GDALDriver& driver, const char* item, const char* name) {
  // A driver that publishes no option list of this kind returns null here, which counts as not
  // listing the option.
  const char* list = driver.GetMetadataItem(item);
  if (list == nullptr) return false;
  const std::string text = list;
  // The list is XML text searched as a plain string. Either quote style is accepted, and the
  // quotes on both sides of the name keep a longer option name that merely contains it from
  // matching.
  return text.find(std::string("name='") + name + "'") != std::string::npos ||
         text.find(std::string("name=\"") + name + "\"") != std::string::npos;
}

bool has_layer_option(GDALDriver& driver, const char* name) {
  return lists_option(driver, GDAL_DS_LAYER_CREATIONOPTIONLIST, name);
}

// Names compare without regard to case, so a user's "description=..." counts as DESCRIPTION. The
// value is not looked at: an option given with an empty value still counts as given.
bool user_gave(const CreationOptions& options, const char* name) {
  for (const auto& [given, value] : options) {
    if (EQUAL(given.c_str(), name)) return true;
  }
  return false;
}

std::string datum_label(GeoDatum datum) {
  return std::string(datum_name(datum)) + " (EPSG:" + std::to_string(datum_epsg(datum)) + ")";
}

}  // namespace

std::string provenance_text(const LayerProvenance& provenance, GeoDatum datum, bool datum_given) {
  std::string text = "Boundary lines of ";
  // A single source goes without a count; two give "2 files: A, B".
  if (provenance.sources.size() != 1) text += std::to_string(provenance.sources.size()) + " files: ";
  for (std::size_t i = 0; i < provenance.sources.size(); ++i) {
    if (i > 0) text += ", ";
    text += provenance.sources[i];
    // `headers` may be shorter than `sources`, so the index is checked before it is used.
    if (i < provenance.headers.size() && !provenance.headers[i].empty()) {
      text += " (header: " + attribute_text(trim_right(provenance.headers[i])) + ")";
    }
  }
  text += "; datum " + datum_label(datum) + ", ";
  text += datum_given ? "given with --datum"
                      : "assumed: the file does not say, and files of the PC-9800 era are on it (--datum)";
  text += "; written by " + provenance.program;
  return text;
}

void describe_layer(CPLStringList& layer_options, GDALDriver& driver, const GeoLayerSettings& settings,
                    const LayerProvenance& provenance) {
  // SetNameValue replaces an entry of the same name, so the user's own DESCRIPTION has to be ruled
  // out before the call.
  if (!has_layer_option(driver, "DESCRIPTION") || user_gave(settings.layer_options, "DESCRIPTION")) return;
  layer_options.SetNameValue("DESCRIPTION",
                             provenance_text(provenance, settings.datum, settings.datum_given).c_str());
}

void describe_dataset(CPLStringList& dataset_options, GDALDriver& driver, const GeoLayerSettings& settings,
                      const LayerProvenance& provenance) {
  if (!lists_option(driver, GDAL_DMD_CREATIONOPTIONLIST, "DESCRIPTION") ||
      user_gave(settings.dataset_options, "DESCRIPTION")) {
    return;
  }
  dataset_options.SetNameValue("DESCRIPTION",
                               provenance_text(provenance, settings.datum, settings.datum_given).c_str());
}

// SOURCE and HEADER are parallel lists joined by newlines: line n of one belongs to line n of the
// other. A source without a header still adds its newline and an empty line, which keeps the
// pairing. Sources A and B with one header H give "A\nB" and "H\n".
void add_provenance_metadata(OGRLayer& layer, const GeoLayerSettings& settings, const LayerProvenance& provenance) {
  std::string sources;
  std::string headers;
  for (std::size_t i = 0; i < provenance.sources.size(); ++i) {
    if (i > 0) {
      sources += '\n';
      headers += '\n';
    }
    sources += provenance.sources[i];
    const Text header = i < provenance.headers.size() ? trim_right(provenance.headers[i]) : Text();
    headers += attribute_text(header);
  }
  layer.SetMetadataItem("SOURCE", sources.c_str());
  layer.SetMetadataItem("HEADER", headers.c_str());
  layer.SetMetadataItem("DATUM", datum_label(settings.datum).c_str());
  layer.SetMetadataItem("DATUM_CHOSEN", settings.datum_given ? "given with --datum" : "assumed (--datum default)");
  layer.SetMetadataItem("PROGRAM", provenance.program.c_str());
}

}  // namespace plenta
