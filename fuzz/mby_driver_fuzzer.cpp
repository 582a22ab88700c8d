// Fuzz target: the MBY driver's open and read through GDAL (GDALOpenEx on a file of
// GDAL's memory file system, the driver named), against the converter's own reading of
// the same bytes held in memory (read_geo_file over MemoryLineSource).
//
// Input: the file's bytes.
//
// Properties:
//  1. The driver opens the file exactly when its first record reads as a map boundary
//     file (first_record_reads of its first 1,024 bytes, what GDAL hands the driver) and
//     the converter reads it to its end. A file identified but failing gives one GDAL
//     failure, "<path>: line N: error C: ...", with the code the converter raises.
//  2. An opened file has one layer whose count is the converter's polylines of two or
//     more vertices; reading it gives them in order with FIDs from 1, every vertex's
//     longitude and latitude the same bits, and the count's line numbers; the extent is
//     their envelope; after ResetReading the same features come again.
#include <cpl_error.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "conventions/errors/raised_error.h"
#include "converter/memory_lines.h"
#include "fuzz_check.h"
#include "gdal_driver/mby_dataset.h"
#include "gdal_driver/mby_identify.h"
#include "geo/geo_failure.h"
#include "geo/geo_file.h"

namespace {

using namespace plenta;

constexpr const char* kPath = "/vsimem/fuzz.MBY";
constexpr std::size_t kHeaderBytes = 1024;  // what GDALOpenInfo reads first

struct Reading {
  int code = 0;  // 0: read to the end; -1: a mesh code with no place on the earth
  std::string data_failure;  // then its message, "line 12: mesh code ... "
  std::vector<GeoPolyline> polylines;
};

Reading converter_reading(std::string_view bytes) {
  Reading reading;
  MemoryLineSource source(bytes);
  QuietObserver observer;
  try {
    read_geo_file(source, observer, [&](GeoPolyline&& polyline) {
      if (polyline.vertices.size() >= 2) reading.polylines.push_back(std::move(polyline));
    });
  } catch (const RaisedError& error) {
    reading.code = error.code();
  } catch (const GeoDataError& error) {
    reading.code = -1;
    reading.data_failure = error.what();
  }
  return reading;
}

std::vector<std::string> failures;

void CPL_STDCALL keep_failure(CPLErr kind, CPLErrorNum, const char* text) {
  if (kind >= CE_Failure) failures.emplace_back(text);
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void check_features(OGRLayer& layer, const Reading& reading) {
  layer.ResetReading();
  GIntBig fid = 1;
  for (const GeoPolyline& polyline : reading.polylines) {
    OGRFeatureUniquePtr feature(layer.GetNextFeature());
    FUZZ_REQUIRE(feature != nullptr);
    FUZZ_REQUIRE(feature->GetFID() == fid++);
    FUZZ_REQUIRE(feature->GetFieldAsInteger64("line_no") == polyline.line_number);
    const auto* line = feature->GetGeometryRef()->toLineString();
    FUZZ_REQUIRE(static_cast<std::size_t>(line->getNumPoints()) == polyline.vertices.size());
    for (int i = 0; i < line->getNumPoints(); ++i) {
      const GridPosition& vertex = polyline.vertices[static_cast<std::size_t>(i)];
      FUZZ_REQUIRE(same_bits(line->getX(i), vertex.longitude));
      FUZZ_REQUIRE(same_bits(line->getY(i), vertex.latitude));
    }
  }
  FUZZ_REQUIRE(OGRFeatureUniquePtr(layer.GetNextFeature()) == nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered = [] {
    gdal_driver::register_mby_driver();
    return true;
  }();
  (void)registered;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const Reading reading = converter_reading(bytes);
  const bool identified = gdal_driver::first_record_reads(bytes.substr(0, kHeaderBytes));

  std::string copy(bytes);
  VSIFCloseL(VSIFileFromMemBuffer(kPath, reinterpret_cast<GByte*>(copy.data()), copy.size(), FALSE));
  failures.clear();
  CPLPushErrorHandler(keep_failure);
  const char* const allowed[] = {"MBY", nullptr};
  auto* dataset = GDALDataset::Open(kPath, GDAL_OF_VECTOR, allowed);
  FUZZ_REQUIRE((dataset != nullptr) == (identified && reading.code == 0));
  if (dataset == nullptr) {
    if (identified) {
      FUZZ_REQUIRE(failures.size() == 1);
      const std::string prefix = std::string(kPath) + ": line ";
      FUZZ_REQUIRE(failures[0].rfind(prefix, 0) == 0);
      if (reading.code == -1) {
        FUZZ_REQUIRE(failures[0] == std::string(kPath) + ": " + reading.data_failure);
      } else {
        FUZZ_REQUIRE(failures[0].find(": error " + std::to_string(reading.code) + ": ") != std::string::npos);
      }
    }
  } else {
    FUZZ_REQUIRE(dataset->GetLayerCount() == 1);
    OGRLayer& layer = *dataset->GetLayer(0);
    FUZZ_REQUIRE(layer.GetFeatureCount() == static_cast<GIntBig>(reading.polylines.size()));
    OGREnvelope extent;
    const OGRErr got = layer.GetExtent(&extent);
    FUZZ_REQUIRE((got == OGRERR_NONE) == !reading.polylines.empty());
    OGREnvelope expected;
    for (const GeoPolyline& polyline : reading.polylines) {
      for (const GridPosition& vertex : polyline.vertices) expected.Merge(vertex.longitude, vertex.latitude);
    }
    if (got == OGRERR_NONE) FUZZ_REQUIRE(extent == expected);
    check_features(layer, reading);
    check_features(layer, reading);  // again, after ResetReading
    FUZZ_REQUIRE(failures.empty());
    GDALClose(dataset);
  }
  CPLPopErrorHandler();
  VSIUnlink(kPath);
  return 0;
}
