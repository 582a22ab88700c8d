// page_native: the web page's conversions built for the host, for the page's test to set
// the WebAssembly module's bytes against: the same source files, another compiler, C
// library and target.
//
//   page_native dxf FILE.MBY TEMPLATE     the drawing
//   page_native geojson FILE.MBY DATUM    the features (tokyo, jgd2000, jgd2011), as
//                                         the page writes them between its layer's
//                                         head and tail
// The output goes to standard output; a failure is "code N" or "line N mesh M" on
// standard error, exit status 1.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "conventions/errors/raised_error.h"
#include "geo/geo_datum.h"
#include "geo/geo_failure.h"
#include "web/page_conversion.h"

namespace {

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  using namespace plenta;
  if (argc != 4) {
    std::cerr << "usage: page_native dxf|geojson FILE.MBY TEMPLATE|DATUM\n";
    return 2;
  }
  const std::string format = argv[1];
  const std::string mby = read_file(argv[2]);
  web::PageOutput output([](std::string_view chunk) { std::fwrite(chunk.data(), 1, chunk.size(), stdout); },
                         std::size_t{1} << 20);
  const web::ProgressBlocks::Report quiet;
  try {
    if (format == "dxf") {
      web::convert_to_dxf(mby, read_file(argv[3]), output, quiet);
    } else {
      const std::optional<GeoDatum> datum = datum_named(argv[3]);
      if (!datum) return 2;
      web::convert_to_geojson_features(mby, *datum, "", false, output, quiet);
    }
  } catch (const RaisedError& error) {
    std::cerr << "code " << error.code() << "\n";
    return 1;
  } catch (const GeoDataError& error) {
    std::cerr << "line " << error.line_number() << " mesh " << error.mesh_code() << "\n";
    return 1;
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
