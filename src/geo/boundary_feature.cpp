// The fields and attributes of a boundary line feature.
#include "geo/boundary_feature.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "platform/encoding.h"

namespace plenta {

namespace {

// Attribute texts are UTF-8 in every format; the data file's bytes are Shift_JIS.
std::string attribute_text(std::string_view sjis) {
  bool ascii = true;
  for (const char byte : sjis) ascii = ascii && static_cast<unsigned char>(byte) < 0x80;
  if (ascii) return std::string(sjis);
  if (std::optional<std::string> utf8 = platform::sjis_to_utf8(sjis)) return *utf8;
  std::string text;
  for (const char byte : sjis) {
    if (static_cast<unsigned char>(byte) < 0x80) {
      text += byte;
    } else {
      text += "\xEF\xBF\xBD";  // U+FFFD: a byte that is no Shift_JIS character
    }
  }
  return text;
}

}  // namespace

std::vector<std::unique_ptr<OGRFieldDefn>> boundary_fields(bool wide_line_numbers) {
  std::vector<std::unique_ptr<OGRFieldDefn>> fields;
  fields.push_back(std::make_unique<OGRFieldDefn>(kClassField, OFTString));
  fields.push_back(std::make_unique<OGRFieldDefn>(kMeshField, OFTString));
  fields.push_back(std::make_unique<OGRFieldDefn>(kVerticesField, OFTInteger));
  fields.push_back(std::make_unique<OGRFieldDefn>(kReachedField, OFTInteger));
  fields.back()->SetSubType(OFSTBoolean);
  fields.push_back(std::make_unique<OGRFieldDefn>(kLineField, wide_line_numbers ? OFTInteger64 : OFTInteger));
  return fields;
}

void set_boundary_attributes(OGRFeature& feature, const GeoPolyline& polyline) {
  // The fields are the first five, in boundary_fields' order.
  constexpr int kClass = 0;
  constexpr int kMesh = 1;
  constexpr int kVertices = 2;
  constexpr int kReached = 3;
  constexpr int kLine = 4;
  feature.SetField(kClass, attribute_text(polyline.class_code).c_str());
  if (polyline.mesh_code.empty()) {
    feature.SetFieldNull(kMesh);
  } else {
    feature.SetField(kMesh, attribute_text(polyline.mesh_code).c_str());
  }
  const auto target = static_cast<double>(polyline.vertex_target);  // exact
  if (std::floor(target) == target && target >= std::numeric_limits<int>::min() &&
      target <= std::numeric_limits<int>::max()) {
    feature.SetField(kVertices, static_cast<int>(target));
  } else {
    feature.SetFieldNull(kVertices);
  }
  feature.SetField(kReached, polyline.count_reached ? 1 : 0);
  feature.SetField(kLine, static_cast<GIntBig>(polyline.line_number));
}

}  // namespace plenta
