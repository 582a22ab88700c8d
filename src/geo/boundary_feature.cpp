// The fields and attributes of a boundary line feature.
#include "geo/boundary_feature.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "platform/encoding.h"

namespace plenta {

// An ASCII text, the empty one included, returns unconverted. Otherwise conversion is all or
// nothing: when sjis_to_utf8 gives no value, the fallback keeps the ASCII bytes and writes one
// U+FFFD for each other byte, those of valid characters in the same text included.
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

std::vector<std::unique_ptr<OGRFieldDefn>> boundary_fields(bool wide_line_numbers) {
  std::vector<std::unique_ptr<OGRFieldDefn>> fields;
  fields.push_back(std::make_unique<OGRFieldDefn>(kClassField, OFTString));
  fields.push_back(std::make_unique<OGRFieldDefn>(kMeshField, OFTString));
  fields.push_back(std::make_unique<OGRFieldDefn>(kVerticesField, OFTInteger));
  fields.push_back(std::make_unique<OGRFieldDefn>(kReachedField, OFTInteger));
  // back() is the field just pushed, so this has to stay directly after the push of kReachedField.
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
  // Only a whole number equals its floor; NaN fails that test and infinity fails the range. The
  // range comes before the cast because casting a double that int cannot hold is undefined. So 12
  // is stored as 12, while 1.5 and 3000000000 give null.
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

namespace plenta {

namespace {

// The entries joined by "|", cut after the last whole entry that leaves room for "|..."
// when the whole list is longer than `limit` bytes.
std::string part_list(const std::vector<std::string>& entries, std::size_t limit) {
  // After each entry but the last, the list is at most limit - 4 bytes, so "|..." still fits. With
  // limit 12 and three codes of six digits, the first needs 6 + 4 = 10, the second 13 + 4 = 17,
  // and the result is "493425|...". A limit of 0 never cuts.
  std::string list;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::string next = list;
    // The index decides, not whether the list is empty, so an empty first entry keeps its place:
    // "" and "493426" give "|493426".
    if (i > 0) next += kPartSeparator;
    next += entries[i];
    const bool last = i + 1 == entries.size();
    // Room must stay for the mark of a cut unless this is the last entry.
    if (limit != 0 && next.size() + (last ? 0 : 4) > limit) {
      return list + (i > 0 ? "|..." : "...");
    }
    list = std::move(next);
  }
  return list;
}

}  // namespace

// text_bytes has to match the value given to set_joined_attributes, which cuts the lists to it.
// with_sources has to be true when source_names is given there, since that function sets
// kSourcesField by name.
std::vector<std::unique_ptr<OGRFieldDefn>> joined_fields(bool with_sources, std::size_t text_bytes) {
  std::vector<std::unique_ptr<OGRFieldDefn>> fields;
  fields.push_back(std::make_unique<OGRFieldDefn>(kClassField, OFTString));
  fields.push_back(std::make_unique<OGRFieldDefn>(kVerticesField, OFTInteger));
  fields.push_back(std::make_unique<OGRFieldDefn>(kPiecesField, OFTInteger));
  fields.push_back(std::make_unique<OGRFieldDefn>(kClosedField, OFTInteger));
  fields.back()->SetSubType(OFSTBoolean);
  const auto list_field = [&](const char* name) {
    auto field = std::make_unique<OGRFieldDefn>(name, OFTString);
    if (text_bytes != 0) field->SetWidth(static_cast<int>(text_bytes));
    fields.push_back(std::move(field));
  };
  list_field(kMeshCodesField);
  list_field(kLineNumbersField);
  if (with_sources) list_field(kSourcesField);
  return fields;
}

void set_joined_attributes(OGRFeature& feature, const JoinedLine& line, const std::vector<std::string>* source_names,
                           std::size_t text_bytes) {
  feature.SetField(kClassField, attribute_text(line.class_code).c_str());
  // A count beyond the int range is held at the int maximum, so the cast cannot turn it negative.
  feature.SetField(kVerticesField, static_cast<int>(std::min<std::size_t>(line.vertices.size(), std::numeric_limits<int>::max())));
  feature.SetField(kPiecesField, static_cast<int>(std::min<std::size_t>(line.parts.size(), std::numeric_limits<int>::max())));
  feature.SetField(kClosedField, line.closed ? 1 : 0);
  // Each piece adds one entry to each list, an empty mesh code too, so the n-th entries belong
  // together. The lists are cut separately, so long source names can end sources earlier than
  // line_nos.
  std::vector<std::string> mesh_codes;
  std::vector<std::string> line_numbers;
  std::vector<std::string> sources;
  for (const JoinedPart& part : line.parts) {
    mesh_codes.push_back(attribute_text(part.mesh_code));
    line_numbers.push_back(std::to_string(part.line_number));
    // Precondition: source_names has an entry for every source index found in the parts.
    if (source_names != nullptr) sources.push_back((*source_names)[part.source]);
  }
  feature.SetField(kMeshCodesField, part_list(mesh_codes, text_bytes).c_str());
  feature.SetField(kLineNumbersField, part_list(line_numbers, text_bytes).c_str());
  if (source_names != nullptr) feature.SetField(kSourcesField, part_list(sources, text_bytes).c_str());
}

}  // namespace plenta
