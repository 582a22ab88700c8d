// The DXF drawing and the GeoJSON features of one file in memory.
#include "web/page_conversion.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "conventions/errors/raised_error.h"
#include "converter/converter.h"
#include "converter/line_reader.h"
#include "converter/template_tail.h"
#include "geo/attribute_text.h"
#include "geo/geo_records.h"
#include "web/wgs84_placement.h"

namespace plenta::web {

namespace {

using PageLines = LineReader<ProgressBlocks>;

// A degree with nine decimals (a tenth of a millimetre on the ground), without the
// zeros a shorter text leaves: 134.343056900 -> 134.3430569.
std::string degrees_text(double value) {
  char text[48];
  std::snprintf(text, sizeof text, "%.9f", value);
  std::string result(text);
  while (result.size() > 1 && result.back() == '0') result.pop_back();
  if (result.back() == '.') result.pop_back();
  return result;
}

void append_feature(std::string& out, const GeoPolyline& polyline, GeoDatum datum, std::string_view source_name) {
  out += "{ \"type\": \"Feature\", \"properties\": { \"class\": ";
  out += json_string(attribute_text(polyline.class_code));
  out += ", \"mesh_code\": ";
  out += polyline.mesh_code.empty() ? std::string("null") : json_string(attribute_text(polyline.mesh_code));
  out += ", \"vertices\": ";
  // A count that is no whole number within a 32-bit integer has no value.
  const auto target = static_cast<double>(polyline.vertex_target);
  if (std::floor(target) == target && target >= std::numeric_limits<int>::min() &&
      target <= std::numeric_limits<int>::max()) {
    out += std::to_string(static_cast<int>(target));
  } else {
    out += "null";
  }
  out += ", \"reached\": ";
  out += polyline.count_reached ? "true" : "false";
  out += ", \"line_no\": ";
  out += std::to_string(polyline.line_number);
  if (!source_name.empty()) {
    out += ", \"source\": ";
    out += json_string(source_name);
  }
  out += " }, \"geometry\": { \"type\": \"LineString\", \"coordinates\": [ ";
  bool first = true;
  for (const GridPosition& vertex : polyline.vertices) {
    const GridPosition place = to_wgs84(datum, vertex);
    if (!first) out += ", ";
    first = false;
    out += "[ ";
    out += degrees_text(place.longitude);
    out += ", ";
    out += degrees_text(place.latitude);
    out += " ]";
  }
  out += " ] } }";
}

}  // namespace

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (const char byte : text) {
    const auto code = static_cast<unsigned char>(byte);
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += byte;
    } else if (code < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(code));
      out += escaped;
    } else {
      out += byte;
    }
  }
  out += '"';
  return out;
}

void convert_to_dxf(std::string_view mby, std::string_view header_template, PageOutput& output,
                    const ProgressBlocks::Report& report) {
  // An empty template would give entities without a header: refused as one whose
  // reading ends before it begins.
  if (header_template.empty()) raise_error(kInputPastEnd);
  const std::size_t start = append_position(header_template);
  PageLines source(mby, report);
  Converter converter;  // a fresh one: the drawing of the dialogue's first job
  QuietObserver observer;
  // The extent pass first: an empty file fails before any byte is handed on.
  const GridPlacement placement = converter.measure_extent(source, observer);
  source.rewind();
  output.write_bytes(header_template.substr(0, start));
  const std::uint64_t entities_start = output.bytes_written();
  converter.convert_records(source, output, placement, observer);
  converter.write_trailer(output, observer);
  // What the entities did not reach of the template stays after them.
  const std::uint64_t reached = start + (output.bytes_written() - entities_start);
  if (reached < header_template.size()) output.write_bytes(header_template.substr(static_cast<std::size_t>(reached)));
  output.finish();
}

std::size_t convert_to_geojson_features(std::string_view mby, GeoDatum datum, std::string_view source_name,
                                        bool after_others, PageOutput& output, const ProgressBlocks::Report& report) {
  PageLines source(mby, report);
  QuietObserver observer;
  const GridPlacement placement = measure_extent(source, observer);
  source.rewind();
  std::size_t features = 0;
  std::string text;
  read_geo_polylines(source, placement, observer, [&](GeoPolyline&& polyline) {
    if (polyline.vertices.size() < 2) return;
    text.clear();
    if (after_others || features > 0) text += ",\n";
    append_feature(text, polyline, datum, source_name);
    output.write_bytes(text);
    ++features;
  });
  output.finish();
  return features;
}

}  // namespace plenta::web
