// The conversion pass over any line source and sink: dispatch on each line's kind, the
// current square from mesh records, a polyline per line record, and the vertices of its
// coordinate lines. The walk over the records is the one every reader of the records
// takes (the drawing here; geo's polylines, geo/geo_records.h), with what it meets
// handed to a handler.
//
// Every number of the pass is a single and every formula goes through the numeric core,
// so each coordinate sees exactly the system's five roundings. The observer polls before
// each step: each read, test, assignment and group written.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "conventions/numeric/formulas.h"
#include "converter/entity_lines.h"
#include "converter/pass_interfaces.h"
#include "converter/pass_state.h"
#include "mapdata/record_fields.h"

namespace plenta {

namespace record_conversion {

// A mark every 50 loop turns, at turns 49, 99, ...; this pass counts the first line too,
// so a source of 49 lines shows one mark.
inline constexpr std::int32_t kMarkPeriod = 50;

// Seven vertex slots of ten columns per coordinate line.
inline constexpr int kSlots = 7;
inline constexpr float kXOffset = -9.0f;  // slot k: x at columns 10k - 9 to 10k - 5
inline constexpr float kYOffset = -4.0f;  // slot k: y at columns 10k - 4 to 10k

// The first columns of the x and y fields of each slot, from the slot formula in single
// precision: slot 1 -> 1 and 6, slot 7 -> 61 and 66. They are the same for every
// coordinate line, so they are worked out once (and never change after) rather than
// twice per vertex.
struct SlotColumns {
  int x;
  int y;
};

inline const std::array<SlotColumns, kSlots>& slot_columns() {
  static const std::array<SlotColumns, kSlots> columns = [] {
    std::array<SlotColumns, kSlots> starts{};
    float slot = 1.0f;
    for (SlotColumns& start : starts) {
      start = {field_start(slot, kXOffset), field_start(slot, kYOffset)};
      slot = count_up(slot);
    }
    return starts;
  }();
  return columns;
}

// What the walk hands on as it meets the records, for whoever makes something of them:
// the drawing's entities (DrawingEntities below), a GIS layer's polylines (geo). Each
// call comes at the point of the walk where the drawing writes, so that a handler that
// writes sees the same polling points.
//
//   struct Handler {
//     void record();                          // an H, M, N, A or L record begins
//     void square(const Text& mesh_record, double p, double u, double q, double v);
//                                             // a mesh record's square, once in force
//     void polyline(const Text& class_code);  // a line record of a class other than "9"
//     void vertex(double x, double y, float drawing_x, float drawing_y);
//                                             // the fields read and their drawing point
//     void count_reached();                   // the vertex just handed on reached the count
//   };
//
// The drawing's polylines: a POLYLINE per line record, a VERTEX per vertex and SEQEND
// when the count is reached, written to the sink.
template <typename Sink, typename Observer>
struct DrawingEntities {
  Sink& sink;
  Observer& observer;
  void record() {}
  void square(const Text&, double, double, double, double) {}
  void polyline(const Text& class_code) { write_polyline_header(sink, observer, class_code); }
  void vertex(double, double, float drawing_x, float drawing_y) { write_vertex(sink, observer, drawing_x, drawing_y); }
  void count_reached() { write_seqend(sink, observer); }
};

// What one walk works with. The vertex flag starts at 0 with each pass, like the line
// counter, and is 1 while coordinate lines belong to a polyline whose header has been
// written.
template <typename Handler, typename Observer>
struct Walk {
  Handler& handler;
  Observer& observer;
  const GridPlacement& placement;
  ConversionState& state;
  float vertex_flag = 0.0f;
};

// "M 493425" with origin (34, 49): square column (34 - 34) x 8 + 5 = 5 and square row
// (49 - 49) x 8 + 2 = 2. u is read before v, p before q.
template <typename Handler, typename Observer>
void take_mesh_record(const Text& line, Walk<Handler, Observer>& walk) {
  walk.observer.poll();
  const double u = primary_column_code(line);
  const double v = secondary_column_digit(line);
  walk.state.square_column = square_index(u, walk.placement.column_min, v);

  walk.observer.poll();
  const double p = primary_row_code(line);
  const double q = secondary_row_digit(line);
  walk.state.square_row = square_index(p, walk.placement.row_min, q);
  walk.handler.square(line, p, u, q, v);
}

// A new polyline: its count starts at 0 and its coordinate lines are taken, unless the
// class is "9", whose lines are skipped and which writes nothing.
template <typename Handler, typename Observer>
void take_line_record(const Text& line, Walk<Handler, Observer>& walk) {
  Observer& observer = walk.observer;
  observer.poll();
  const Text class_code = line_class(line);

  observer.poll();
  walk.state.vertex_target = store_single(vertex_count_field(line));

  observer.poll();
  walk.state.vertex_count = 0.0f;
  observer.poll();
  walk.vertex_flag = 1.0f;

  observer.poll();
  if (text_equal(class_code, "9")) {
    observer.poll();
    walk.vertex_flag = 0.0f;
  } else {
    observer.poll();
    walk.handler.polyline(class_code);
  }
}

// How many of the next `count` polling points the observer lets pass at once, as points
// that can do nothing (0 for an observer that cannot tell); the caller polls the rest.
template <typename Observer>
int polls_passed(Observer& observer, int count) {
  if constexpr (requires { observer.poll_quietly(count); }) {
    return observer.poll_quietly(count);
  } else {
    return 0;
  }
}

// Up to seven vertices. Slots after the one that reaches the target are not read; a
// target that is never reached (0, blank) lets every slot of every line through.
template <typename Handler, typename Observer>
void take_coordinate_line(const Text& line, Walk<Handler, Observer>& walk) {
  Observer& observer = walk.observer;
  ConversionState& state = walk.state;
  observer.poll();
  if (single_equal(walk.vertex_flag, 0.0f)) return;

  const float scale = walk.placement.scale;
  const std::array<SlotColumns, kSlots>& columns = slot_columns();
  observer.poll();
  for (int slot = 0; slot < kSlots;) {
    // The polling points of the steps are passed together where they can do nothing
    // (polls_passed); each of the others is polled as its step comes.
    int quiet = polls_passed(observer, 5);

    // x = 2500 in square column 5 at scale 100: 2500 x 100 / 10000 + 5 x 100 = 525.
    if (quiet < 1) observer.poll();
    const double x = coordinate_field(line, columns[static_cast<std::size_t>(slot)].x);
    if (quiet < 2) observer.poll();
    const float drawing_x = vertex_coordinate(x, scale, state.square_column);

    if (quiet < 3) observer.poll();
    const double y = coordinate_field(line, columns[static_cast<std::size_t>(slot)].y);
    if (quiet < 4) observer.poll();
    const float drawing_y = vertex_coordinate(y, scale, state.square_row);

    if (quiet < 5) observer.poll();
    walk.handler.vertex(x, y, drawing_x, drawing_y);

    quiet = polls_passed(observer, 3);
    if (quiet < 1) observer.poll();
    state.vertex_count = count_up(state.vertex_count);

    // The flag stays 1 after SEQEND: further coordinate lines before the next record
    // give further vertices.
    if (quiet < 2) observer.poll();
    if (single_equal(state.vertex_target, state.vertex_count)) {
      if (quiet < 3) observer.poll();
      walk.handler.count_reached();
      return;
    }

    if (quiet < 3) observer.poll();
    ++slot;
  }
}

// One line of the walk, dispatched on its kind.
template <typename Handler, typename Observer>
void take_record(const Text& line, Walk<Handler, Observer>& walk) {
  Observer& observer = walk.observer;
  observer.poll();
  switch (record_kind(line)) {
    case RecordKind::kMesh:
      walk.handler.record();
      take_mesh_record(line, walk);
      observer.poll();
      walk.vertex_flag = 0.0f;
      break;
    case RecordKind::kHeader:
    case RecordKind::kN:
    case RecordKind::kA:
      // These records end any vertex run and carry nothing else for this pass.
      walk.handler.record();
      observer.poll();
      walk.vertex_flag = 0.0f;
      break;
    case RecordKind::kLine:
      walk.handler.record();
      take_line_record(line, walk);
      break;
    case RecordKind::kCoordinate:
      take_coordinate_line(line, walk);
      break;
  }
}

}  // namespace record_conversion

// Reads `source` from its first line to its end and writes the entities to `sink`, a
// progress mark every 50 lines. `state` carries the square and the counts from one pass
// to the next: a second pass starts where the first left.
template <LineSource Source, LineSink Sink, PassObserver Observer>
void convert_records(Source& source, Sink& sink, const GridPlacement& placement, ConversionState& state,
                     Observer& observer) {
  using namespace record_conversion;
  DrawingEntities<Sink, Observer> entities{sink, observer};
  Walk<DrawingEntities<Sink, Observer>, Observer> walk{entities, observer, placement, state};
  observer.poll();
  walk.vertex_flag = 0.0f;
  observer.poll();
  float line_counter = 0.0f;
  Text line;  // the line being read; its storage serves every line of the pass

  for (;;) {
    observer.poll();
    if (source.at_end()) break;

    observer.poll();
    line_counter = count_up(line_counter);

    observer.poll();
    if (progress_mark_due(line_counter, kMarkPeriod)) observer.progress_mark();

    observer.poll();
    source.read_line(line);

    take_record(line, walk);
  }
}

}  // namespace plenta
