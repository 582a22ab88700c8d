// The map boundary file read as geographic polylines: the conversion pass's record
// reading, vertex for vertex, with each vertex placed in degrees instead of drawing units.
//
// The records are read by the walk the DXF conversion takes (converter/record_conversion.h)
// with a handler of their own: the same kinds, the same fields through record_fields and
// parse_number, the same vertex target stored as a single and counted in single, the same
// slots read and left unread, by construction. So a polyline here has the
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

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "conventions/text/text.h"
#include "converter/pass_state.h"
#include "converter/record_conversion.h"
#include "geo/geo_polyline.h"
#include "geo/grid_position.h"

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

// The walk's handler (converter/record_conversion.h) that makes polylines in degrees of
// what the drawing makes entities of: a polyline per line record, its vertices placed in
// the square in force, handed on when its count is reached or the next record begins.
class PolylineMaking {
 public:
  PolylineMaking(const GridPlacement& placement, const ConversionState& state, const std::int64_t& line_number)
      : state_(state), line_number_(line_number) {
    square_.p = static_cast<double>(placement.row_min);  // a single widens exactly
    square_.u = static_cast<double>(placement.column_min);
  }

  void record() { hand_on(); }
  void square(const Text& line, double p, double u, double q, double v) {
    if (!is_secondary_square(line, q, v)) raise_impossible_square(line, line_number_);
    square_ = {p, u, q, v, mesh_code(line, p, u, q, v)};
  }
  void polyline(const Text& class_code) {
    open_.emplace();
    open_->class_code = class_code;
    open_->mesh_code = square_.code;
    open_->vertex_target = state_.vertex_target;
    open_->line_number = line_number_;
  }
  // The drawing point is worked out by the walk all the same: a field that makes the
  // drawing raise a code raises it here too.
  void vertex(double x, double y, float, float) {
    if (!open_) return;
    open_->vertices.push_back(grid_position(square_.p, square_.u, square_.q, square_.v, x, y));
    open_->last_point = grid_point(square_.p, square_.u, square_.q, square_.v, x, y);
    if (open_->vertices.size() == 1) open_->first_point = open_->last_point;
  }
  void count_reached() {
    if (open_) open_->count_reached = true;
    hand_on();
  }

  // The polyline completed by the last line, if one was: into `polyline`.
  bool take_done(GeoPolyline& polyline) {
    if (!handed_on_) return false;
    polyline = std::move(done_);
    handed_on_ = false;
    return true;
  }
  // The polyline still open at the end of the file, if one is.
  bool take_open(GeoPolyline& polyline) {
    if (!open_) return false;
    polyline = std::move(*open_);
    open_.reset();
    return true;
  }

 private:
  // The square in force: its decoded fields for the degrees.
  struct Square {
    double p = 0.0;
    double u = 0.0;
    double q = 0.0;
    double v = 0.0;
    Text code;
  };

  void hand_on() {
    if (!open_) return;
    done_ = std::move(*open_);
    open_.reset();
    handed_on_ = true;
  }

  const ConversionState& state_;
  const std::int64_t& line_number_;
  Square square_;
  std::optional<GeoPolyline> open_;  // the polyline still taking vertices
  GeoPolyline done_;                 // the one the last line completed
  bool handed_on_ = false;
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
  GeoPolylineReader(Source& source, const GridPlacement& placement)
      : source_(source), placement_(placement), making_(placement_, state_, line_number_) {}
  GeoPolylineReader(const GeoPolylineReader&) = delete;
  GeoPolylineReader& operator=(const GeoPolylineReader&) = delete;

  // The next polyline of a class other than "9" into `polyline`; false at the end.
  template <typename Observer>
  bool next(Observer& observer, GeoPolyline& polyline) {
    using Walk = record_conversion::Walk<geo_records::PolylineMaking, Observer>;
    Walk walk{making_, observer, placement_, state_, vertex_flag_};
    while (!source_.at_end()) {
      observer.poll();
      source_.read_line(line_);
      ++line_number_;
      record_conversion::take_record(line_, walk);
      vertex_flag_ = walk.vertex_flag;
      if (making_.take_done(polyline)) return true;
    }
    return making_.take_open(polyline);
  }

  // The lines read so far: the line being read when a code was raised.
  std::int64_t line_number() const { return line_number_; }

 private:
  Source& source_;
  GridPlacement placement_;
  ConversionState state_;     // the square, the count and its target: the walk's own
  float vertex_flag_ = 0.0f;  // the walk's, kept from one call to the next
  std::int64_t line_number_ = 0;
  geo_records::PolylineMaking making_;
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
