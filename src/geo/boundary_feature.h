// A boundary line as a GDAL feature: the fields of a layer of boundary lines and the
// attributes of one polyline in them, the same for every layer that is written and for
// the layer that the GDAL driver reads.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <ogr_feature.h>

#include "geo/geo_polyline.h"
#include "geo/line_join.h"

namespace plenta {

// The layer's fields, one per attribute of a boundary line.
inline constexpr const char* kClassField = "class";        // text: "1", "5", ...
inline constexpr const char* kMeshField = "mesh_code";     // text: "493425"; null before any
inline constexpr const char* kVerticesField = "vertices";  // the line record's vertex count
inline constexpr const char* kReachedField = "reached";    // boolean: the count was reached
inline constexpr const char* kLineField = "line_no";       // the line record's line, from 1
inline constexpr const char* kSourceField = "source";      // merged layers: the data file

// The fields of a layer of joined lines (--join) besides class and vertices, which are
// the joined line's class and its number of vertices: one text entry a piece, in the
// line's order, separated by "|" (the n-th entry of each is the n-th piece).
inline constexpr const char* kPiecesField = "pieces";         // the number of pieces
inline constexpr const char* kClosedField = "closed";         // boolean: a ring
inline constexpr const char* kMeshCodesField = "mesh_codes";  // "493425|493426"; "" before any
inline constexpr const char* kLineNumbersField = "line_nos";  // "12|40"
inline constexpr const char* kSourcesField = "sources";       // merged layers: "4934.MBY|4935.MBY"
inline constexpr const char* kPartSeparator = "|";

// A text of the data file (Shift_JIS) as an attribute text, which is UTF-8 in every
// format: a byte that is no Shift_JIS character shows as U+FFFD.
std::string attribute_text(std::string_view sjis);

// class, mesh_code, vertices, reached and line_no, in that order; line_no in 64 bits
// when `wide_line_numbers` (a format that has no 64-bit integers, MapInfo, gets 32).
std::vector<std::unique_ptr<OGRFieldDefn>> boundary_fields(bool wide_line_numbers);

// The five attributes of `polyline` set in `feature`, whose definition holds the fields
// of boundary_fields (found by name). Texts are UTF-8 (the file's bytes are Shift_JIS; a byte
// that is no character shows as U+FFFD); a vertex count that is no whole number within
// a 32-bit integer (" 1.5", "-2E+9") leaves vertices null, and so does a mesh code of a
// polyline before any mesh record.
void set_boundary_attributes(OGRFeature& feature, const GeoPolyline& polyline);

// class, vertices, pieces, closed, mesh_codes and line_nos, in that order (a merge adds
// sources), for a format whose texts hold at most `text_bytes` bytes (0: any length).
std::vector<std::unique_ptr<OGRFieldDefn>> joined_fields(bool with_sources, std::size_t text_bytes);

// The attributes of the joined `line`; `source_names` names each source index of its
// parts (a merge's inputs), nothing for one file. A list longer than `text_bytes` (0: no
// limit) keeps the entries that fit and ends in "|..." (pieces says how many there are).
void set_joined_attributes(OGRFeature& feature, const JoinedLine& line, const std::vector<std::string>* source_names,
                           std::size_t text_bytes);

}  // namespace plenta
