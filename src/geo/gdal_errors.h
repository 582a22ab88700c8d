// GDAL's complaints while one operation of the output runs, kept instead of printed: the
// first one's message is what the operation reports.
//
//   GdalErrors errors(format.harmless_warnings);
//   if (dataset->CreateLayer(...) == nullptr || errors.failed())
//     throw GeoWriteError(errors.message("cannot create the layer of 'out/4934.gpkg'"));
//
// While a file is written a warning is a failure too (a text GDAL could not store in the
// file's encoding, a value it cut short: the file would keep less than it was given),
// unless it is one of the format's harmless warnings (vector_format.h) or, while a layer
// of the program's own naming is created, the driver's note that it named the layer
// otherwise. GDAL keeps its error handlers per thread, so each thread captures its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plenta {

class GdalErrors {
 public:
  // Failures and every warning that is not harmless. The list is kept by reference: it
  // must outlive the capture (a format's row does).
  explicit GdalErrors(const std::vector<std::string>& harmless_warnings);
  explicit GdalErrors(std::vector<std::string>&&) = delete;
  // Failures only: what GDAL warns of is no failure of the operation (a lookup of a
  // coordinate system, the closing of a file being abandoned).
  static GdalErrors failures_only();
  ~GdalErrors();
  GdalErrors(const GdalErrors&) = delete;
  GdalErrors& operator=(const GdalErrors&) = delete;

  // Takes GDAL's warning of a layer's new name as harmless too, or no more: "Normalized/
  // laundered layer name: '4934' to '_4934'" (a file geodatabase's names begin with a
  // letter), "Layer name 'a b' adjusted to 'a_b' for XML validity." (GML, KML).
  void tolerate_layer_renaming(bool tolerated) { layer_renaming_tolerated_ = tolerated; }

  bool failed() const { return failed_; }
  // "what: GDAL's message", or `what` alone when GDAL said nothing.
  std::string message(const std::string& what) const;

  // What GDAL's handler hands on: one complaint of class `kind` (CPLErr).
  void take(int kind, int number, const char* text);

 private:
  GdalErrors(const std::vector<std::string>* harmless_warnings, bool warnings_fail);
  bool tolerated(std::string_view warning) const;

  const std::vector<std::string>* harmless_;
  bool warnings_fail_;
  bool layer_renaming_tolerated_ = false;
  bool failed_ = false;
  std::string message_;
};

}  // namespace plenta
