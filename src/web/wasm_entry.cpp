// The converter's entry points in the WebAssembly module that the page's worker loads:
// bytes in (placed in the module's memory by the worker), chunks of the output out
// through the worker's plentaChunk, progress through its plentaProgress, and a failure
// as a code the worker reads back with plenta_failure.
//
//   worker: const status = core._plenta_convert_dxf(mby, mbySize, template, templateSize);
//           status 0: every chunk was handed on; -1: core._plenta_failure() is
//           '{"code":62,"text":"input past end of file"}' or
//           '{"line":12,"mesh":"533988"}' (a mesh code that is no secondary square)
#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>

#include "conventions/errors/raised_error.h"
#include "host/code_text.h"
#include "geo/geo_datum.h"
#include "geo/geo_failure.h"
#include "geo/grid_position.h"
#include "web/page_conversion.h"
#include "web/wgs84_placement.h"

// The worker's side, called as the conversion goes.
EM_JS(void, page_chunk, (const char* bytes, std::size_t size), { Module["plentaChunk"](HEAPU8.slice(bytes, bytes + size)); });
EM_JS(void, page_progress, (int pass, double done, double total), { Module["plentaProgress"](pass, done, total); });

namespace {

using namespace plenta;

std::string& failure_text() {
  static std::string text;
  return text;
}

constexpr std::size_t kChunk = std::size_t{1} << 20;

web::PageOutput page_output() {
  return web::PageOutput([](std::string_view chunk) { page_chunk(chunk.data(), chunk.size()); }, kChunk);
}

const web::ProgressBlocks::Report& page_report() {
  static const web::ProgressBlocks::Report report = [](int pass, std::uint64_t done, std::uint64_t total) {
    page_progress(pass, static_cast<double>(done), static_cast<double>(total));
  };
  return report;
}

// The conversion, its failure kept for plenta_failure: 0 done, -1 failed.
template <typename Convert>
int guarded(Convert&& convert) {
  failure_text().clear();
  try {
    convert();
    return 0;
  } catch (const RaisedError& error) {
    failure_text() = "{\"code\":" + std::to_string(error.code()) + ",\"text\":" +
                     web::json_string(code_text(error.code())) + "}";
  } catch (const GeoDataError& error) {
    failure_text() = "{\"line\":" + std::to_string(error.line_number()) + ",\"mesh\":" +
                     web::json_string(error.mesh_code()) + "}";
  } catch (const std::bad_alloc&) {
    failure_text() = "{\"code\":7,\"text\":" + web::json_string(code_text(7)) + "}";
  }
  return -1;
}

std::string_view bytes_at(const char* bytes, std::size_t size) {
  return size == 0 ? std::string_view() : std::string_view(bytes, size);
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE int plenta_convert_dxf(const char* mby, std::size_t mby_size, const char* header,
                                            std::size_t header_size) {
  return guarded([&] {
    web::PageOutput output = page_output();
    web::convert_to_dxf(bytes_at(mby, mby_size), bytes_at(header, header_size), output, page_report());
  });
}

// datum: 0 Tokyo, 1 JGD2000, 2 JGD2011. source: the file's name (UTF-8) for a merged
// layer, or empty. Gives the features written, or -1.
EMSCRIPTEN_KEEPALIVE int plenta_convert_geojson(const char* mby, std::size_t mby_size, int datum,
                                                const char* source, int after_others) {
  std::size_t features = 0;
  const GeoDatum datums[] = {GeoDatum::kTokyo, GeoDatum::kJgd2000, GeoDatum::kJgd2011};
  const GeoDatum chosen = datums[datum >= 0 && datum < 3 ? datum : 0];
  const int status = guarded([&] {
    web::PageOutput output = page_output();
    features = web::convert_to_geojson_features(bytes_at(mby, mby_size), chosen, source, after_others != 0,
                                                output, page_report());
  });
  return status == 0 ? static_cast<int>(features) : -1;
}

EMSCRIPTEN_KEEPALIVE const char* plenta_failure() { return failure_text().c_str(); }

// A point of a secondary square (p, u, q, v; x and y in ten-thousandths of its side) in
// WGS 84, as the features' vertices are placed: longitude and latitude at the pointer
// given back, for the preview's outline of the square.
EMSCRIPTEN_KEEPALIVE const double* plenta_square_point(int datum, double p, double u, double q, double v, double x,
                                                       double y) {
  static double point[2];
  const GeoDatum datums[] = {GeoDatum::kTokyo, GeoDatum::kJgd2000, GeoDatum::kJgd2011};
  const GridPosition place = web::to_wgs84(datums[datum >= 0 && datum < 3 ? datum : 0], grid_position(p, u, q, v, x, y));
  point[0] = place.longitude;
  point[1] = place.latitude;
  return point;
}

}  // extern "C"
