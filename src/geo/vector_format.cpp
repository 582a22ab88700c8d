// GDAL's vector drivers, looked up by name with the extension of the files they write.
#include "geo/vector_format.h"

#include <gdal_priv.h>

#include <mutex>
#include <sstream>

#include "geo/geo_failure.h"

namespace plenta {

namespace {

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

}  // namespace

void register_gdal_drivers() {
  static std::once_flag once;
  std::call_once(once, [] { GDALAllRegister(); });
}

VectorFormat find_vector_format(std::string_view name) {
  register_gdal_drivers();
  // A string_view need not end in a null byte, so the name is copied before GDAL gets it as a C
  // string.
  const std::string wanted(name);
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(wanted.c_str());
  // The null test must come first, since says_yes takes a reference to the driver.
  if (driver == nullptr || !says_yes(*driver, GDAL_DCAP_VECTOR) || !says_yes(*driver, GDAL_DCAP_CREATE)) {
    throw GeoSettingError("GDAL has no vector format '" + wanted + "' that can create files");
  }
  VectorFormat format;
  format.driver = driver->GetDescription();
  const std::string own_name = lower_case(format.driver);
  const char* main_extension = driver->GetMetadataItem(GDAL_DMD_EXTENSION);
  const char* extensions = driver->GetMetadataItem(GDAL_DMD_EXTENSIONS);
  // A null pointer must not reach the stream; an empty text gives the loop no turns and leaves
  // `first` empty.
  std::istringstream listed(extensions != nullptr ? extensions : "");
  std::string first;
  for (std::string extension; listed >> extension;) {
    if (first.empty()) first = extension;
    // "esri shapefile" holds a blank, so no single listed word can equal it and the main extension
    // is taken below.
    if (lower_case(extension) == own_name) format.extension = extension;
  }
  if (format.extension.empty() && main_extension != nullptr) format.extension = main_extension;
  if (format.extension.empty()) format.extension = first;
  if (format.extension.empty()) {
    throw GeoSettingError("the GDAL format '" + format.driver + "' writes no file of its own");
  }
  // Compared whole: "geojsonseq" leaves the flag false.
  format.geojson = own_name == "geojson";
  return format;
}

}  // namespace plenta
