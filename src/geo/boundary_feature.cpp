// The fields and attributes of a boundary line feature.
#include "geo/boundary_feature.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace plenta {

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
  // Found by name: a format may put fields of its own before them (KML's Name and
  // Description).
  const int class_index = feature.GetFieldIndex(kClassField);
  const int mesh_index = feature.GetFieldIndex(kMeshField);
  const int vertices_index = feature.GetFieldIndex(kVerticesField);
  const int reached_index = feature.GetFieldIndex(kReachedField);
  const int line_index = feature.GetFieldIndex(kLineField);
  feature.SetField(class_index, attribute_text(polyline.class_code).c_str());
  if (polyline.mesh_code.empty()) {
    feature.SetFieldNull(mesh_index);
  } else {
    feature.SetField(mesh_index, attribute_text(polyline.mesh_code).c_str());
  }
  const auto target = static_cast<double>(polyline.vertex_target);  // exact
  if (std::floor(target) == target && target >= std::numeric_limits<int>::min() &&
      target <= std::numeric_limits<int>::max()) {
    feature.SetField(vertices_index, static_cast<int>(target));
  } else {
    feature.SetFieldNull(vertices_index);
  }
  feature.SetField(reached_index, polyline.count_reached ? 1 : 0);
  feature.SetField(line_index, static_cast<GIntBig>(polyline.line_number));
}

}  // namespace plenta
