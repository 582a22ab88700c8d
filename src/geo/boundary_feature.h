// A boundary line as a GDAL feature: the fields of a layer of boundary lines and the
// attributes of one polyline in them, the same for every layer that is written and for
// the layer that the GDAL driver reads.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <ogr_feature.h>

#include "geo/attribute_text.h"
#include "geo/geo_polyline.h"

namespace plenta {

// The layer's fields, one per attribute of a boundary line.
inline constexpr const char* kClassField = "class";        // text: "1", "5", ...
inline constexpr const char* kMeshField = "mesh_code";     // text: "493425"; null before any
inline constexpr const char* kVerticesField = "vertices";  // the line record's vertex count
inline constexpr const char* kReachedField = "reached";    // boolean: the count was reached
inline constexpr const char* kLineField = "line_no";       // the line record's line, from 1
inline constexpr const char* kSourceField = "source";      // merged layers: the data file

// class, mesh_code, vertices, reached and line_no, in that order; line_no in 64 bits
// when `wide_line_numbers` (a format that has no 64-bit integers, MapInfo, gets 32).
std::vector<std::unique_ptr<OGRFieldDefn>> boundary_fields(bool wide_line_numbers);

// The five attributes of `polyline` set in `feature`, whose definition holds the fields
// of boundary_fields (found by name). Texts are UTF-8 (the file's bytes are Shift_JIS; a byte
// that is no character shows as U+FFFD); a vertex count that is no whole number within
// a 32-bit integer (" 1.5", "-2E+9") leaves vertices null, and so does a mesh code of a
// polyline before any mesh record.
void set_boundary_attributes(OGRFeature& feature, const GeoPolyline& polyline);

}  // namespace plenta
