// The map boundary file read as geographic polylines: the conversion pass's record
// reading, vertex for vertex, with each vertex placed in degrees instead of drawing units.
//
// The records are read exactly as the DXF conversion reads them: the same kinds, the same
// fields through record_fields and parse_number, the same vertex target stored as a single
// and counted in single, the same slots read and left unread. So a polyline here has the
// vertices of the DXF's POLYLINE, and a field that makes the DXF conversion raise a code
// (6 for a vertex count "1E+99" or a coordinate "9E99" that overflows a single, 13, 2
// from parse_number) raises the same code here, at the same line. The drawing coordinate
// is still worked out for every vertex for that reason alone.
//
// What differs from the drawing:
//   - a polyline ends at its vertex count: the coordinate lines that follow (the DXF
//     writes them as VERTEX groups after SEQEND) belong to no polyline;
//   - a polyline whose count is never reached keeps the vertices read up to the next
//     record, and says so (count_reached false);
//   - a coordinate line before any mesh record lies, as in the drawing, in the square at
//     the grid origin (secondary square 0, 0 of the primary square column min, row min),
//     and its polyline has no mesh code.
//
//   struct Source { bool at_end(); void read_line(Text& line); };  // a line source
//   struct Observer { void poll(); };            // before each line; may raise
//   read_geo_polylines(source, placement, observer, [](GeoPolyline&& line) { ... });
//
//   - a mesh record whose code is no secondary square (a row or column digit 8 or 9, a
//     letter or a sign in columns 3-8: "M 533988", "M AB3977") fails the file with
//     GeoDataError at its line: the drawing places such a square somewhere, but a
//     latitude and longitude worked out from it would be plainly wrong.
//
// Every polyline of a class other than "9" is handed on in file order, whatever its
// number of vertices (0 and 1 included); what a layer makes of it is the writer's choice.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "conventions/numeric/formulas.h"
#include "conventions/text/text.h"
#include "geo/geo_polyline.h"
#include "geo/grid_position.h"
#include "converter/pass_state.h"
#include "mapdata/record_fields.h"

namespace plenta {

namespace geo_records {

// The secondary square of a mesh record as its six-digit code, from the decoded fields:
// p 49, u 34, q 2, v 5 -> "493425"; a blank digit decodes as 0 ("M 4934 5" -> "493405").
// Fields that are not whole numbers of their width (a sign, a point) keep the record's
// columns 3-8 as they stand.
Text mesh_code(const Text& line, double p, double u, double q, double v);

// True when the mesh record's columns 3-8 are digits or blanks (a blank decodes as 0)
// and the secondary digits q and v are 0-7, as JIS X 0410 has them: "M 493425",
// "M 4934 5" -> true; "M 533988", "M AB3977", "M -13425" -> false.
bool is_secondary_square(const Text& line, double q, double v);

// GeoDataError for the mesh record `line` at `line_number`.
[[noreturn]] void raise_impossible_square(const Text& line, std::int64_t line_number);

// The vertex slots' first columns, as the conversion pass works them out: slot 1 at 1
// and 6, slot 7 at 61 and 66.
struct SlotColumns {
  int x;
  int y;
};
inline constexpr int kSlots = 7;
const std::array<SlotColumns, kSlots>& slot_columns();

// The square in force: its decoded fields for the degrees and its single-precision
// indices from the grid origin for the drawing coordinate.
struct Square {
  double p = 0.0;
  double u = 0.0;
  double q = 0.0;
  double v = 0.0;
  float column = 0.0f;
  float row = 0.0f;
  Text code;
};

}  // namespace geo_records

// The same reading one polyline at a time, for a reader that hands features out as they
// are asked for (the GDAL driver's layer):
//
//   GeoPolylineReader<Source> reader(source, placement);
//   GeoPolyline polyline;
//   while (reader.next(observer, polyline)) { ... }   // false once the source is read
//
// Each call reads lines up to the one that completes the next polyline; at most one
// completes per line, so nothing is held back but the polyline being read. A code raised
// while a line is read leaves the reader unusable: `line_number()` is that line's.
template <typename Source>
class GeoPolylineReader {
 public:
  GeoPolylineReader(Source& source, const GridPlacement& placement) : source_(source), placement_(placement) {
    square_.p = static_cast<double>(placement.row_min);  // a single widens exactly
    square_.u = static_cast<double>(placement.column_min);
  }

  // The next polyline of a class other than "9" into `polyline`; false at the end.
  template <typename Observer>
  bool next(Observer& observer, GeoPolyline& polyline) {
    using namespace geo_records;
    while (!source_.at_end()) {
      observer.poll();
      source_.read_line(line_);
      ++line_number_;
      if (read_record()) {
        polyline = std::move(done_);
        return true;
      }
    }
    if (!open_) return false;
    polyline = std::move(*open_);
    open_.reset();
    return true;
  }

  // The lines read so far: the line being read when a code was raised.
  std::int64_t line_number() const { return line_number_; }

 private:
  // The record in line_; true when it completed the polyline now in done_.
  bool read_record() {
    using namespace geo_records;
    bool handed_on = false;
    const auto hand_on = [&] {
      if (!open_) return;
      done_ = std::move(*open_);
      open_.reset();
      handed_on = true;
    };
    switch (record_kind(line_)) {
      case RecordKind::kMesh: {
        hand_on();
        // u and v before p and q, as the conversion pass decodes them.
        square_.u = primary_column_code(line_);
        square_.v = secondary_column_digit(line_);
        square_.column = square_index(square_.u, placement_.column_min, square_.v);
        square_.p = primary_row_code(line_);
        square_.q = secondary_row_digit(line_);
        square_.row = square_index(square_.p, placement_.row_min, square_.q);
        if (!is_secondary_square(line_, square_.q, square_.v)) raise_impossible_square(line_, line_number_);
        square_.code = mesh_code(line_, square_.p, square_.u, square_.q, square_.v);
        taking_ = false;
        break;
      }
      case RecordKind::kHeader:
      case RecordKind::kN:
      case RecordKind::kA:
        hand_on();
        taking_ = false;
        break;
      case RecordKind::kLine: {
        hand_on();
        Text class_code = line_class(line_);
        vertex_target_ = store_single(vertex_count_field(line_));
        vertex_count_ = 0.0f;
        taking_ = !text_equal(class_code, "9");
        if (taking_) {
          open_.emplace();
          open_->class_code = std::move(class_code);
          open_->mesh_code = square_.code;
          open_->vertex_target = vertex_target_;
          open_->line_number = line_number_;
        }
        break;
      }
      case RecordKind::kCoordinate: {
        if (!taking_) break;
        for (const SlotColumns& columns : slot_columns()) {
          const double x = coordinate_field(line_, columns.x);
          vertex_coordinate(x, placement_.scale, square_.column);  // raises as the drawing would
          const double y = coordinate_field(line_, columns.y);
          vertex_coordinate(y, placement_.scale, square_.row);
          if (open_) {
            open_->vertices.push_back(grid_position(square_.p, square_.u, square_.q, square_.v, x, y));
          }
          vertex_count_ = count_up(vertex_count_);
          if (single_equal(vertex_target_, vertex_count_)) {
            if (open_) open_->count_reached = true;
            hand_on();
            break;  // the slots after this one are not read
          }
        }
        break;
      }
    }
    return handed_on;
  }

  Source& source_;
  GridPlacement placement_;
  geo_records::Square square_;
  bool taking_ = false;  // the vertex flag: coordinate lines belong to a line record
  float vertex_target_ = 0.0f;
  float vertex_count_ = 0.0f;
  std::optional<GeoPolyline> open_;  // the polyline still taking vertices
  GeoPolyline done_;                 // the one the last line completed
  std::int64_t line_number_ = 0;
  Text line_;
};

template <typename Source, typename Observer, typename Take>
void read_geo_polylines(Source& source, const GridPlacement& placement, Observer& observer,
                        Take&& take) {
  GeoPolylineReader<Source> reader(source, placement);
  for (;;) {
    GeoPolyline polyline;
    if (!reader.next(observer, polyline)) return;
    take(std::move(polyline));
  }
}

}  // namespace plenta
