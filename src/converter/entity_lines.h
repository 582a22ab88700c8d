// The DXF entity stream over any line sink: the exact lines of POLYLINE, VERTEX and
// SEQEND entities and of the drawing's closing groups, written after the header template.
//
// Each function writes its entity's lines in file order, the group-code lines spelled as
// they stand in the file, so the code reads like the output. Every entity ends with the
// "  0" that the next one (or the template's last line, for the first POLYLINE) completes.
#pragma once

#include <cstring>
#include <span>
#include <string_view>

#include "conventions/numeric/format_single.h"
#include "conventions/text/text.h"
#include "converter/pass_interfaces.h"

namespace plenta {

namespace entity_lines {

// One line of the drawing. The observer polls before each line, so a stopped job can
// leave its output ending inside an entity.
template <LineSink Sink, PassObserver Observer>
inline void put(Sink& sink, Observer& observer, std::string_view line) {
  observer.poll();
  sink.write_line(line);
}

// Linetype and colour of the classes that have their own; every other class draws in
// the layer's linetype and colour and carries neither group.
struct ClassStyle {
  const char* class_code;
  const char* linetype;  // group 6
  const char* colour;    // group 62
};

inline constexpr ClassStyle kClassStyles[] = {
    {"1", "DIVIDE", "     1"},
    {"2", "DOT", "     6"},
    {"3", "DASHDOT", "     5"},
    {"4", "BORDER", "     7"},
};

inline const ClassStyle* style_of(const Text& class_code) {
  for (const ClassStyle& style : kClassStyles) {
    if (text_equal(class_code, style.class_code)) return &style;
  }
  return nullptr;
}

}  // namespace entity_lines

// "POLYLINE", layer "A", linetype and colour for classes "1" to "4", " 66" "     1", "  0".
template <LineSink Sink, PassObserver Observer>
void write_polyline_header(Sink& sink, Observer& observer, const Text& class_code) {
  using entity_lines::put;
  put(sink, observer, "POLYLINE");
  put(sink, observer, "  8");
  put(sink, observer, "A");
  if (const entity_lines::ClassStyle* style = entity_lines::style_of(class_code)) {
    put(sink, observer, "  6");
    put(sink, observer, style->linetype);
    put(sink, observer, " 62");
    put(sink, observer, style->colour);
  }
  put(sink, observer, " 66");
  put(sink, observer, "     1");  // vertices follow
  put(sink, observer, "  0");
}

namespace entity_lines {

inline constexpr int kVertexLines = 8;

// "VERTEX" to " 10", the lines between the numbers, the closing "  0".
inline constexpr std::string_view kVertexHead = "VERTEX\r\n  8\r\nA\r\n 10\r\n";
inline constexpr std::string_view kVertexMiddle = "\r\n 20\r\n";
inline constexpr std::string_view kVertexEnd = "\r\n  0\r\n";

// The whole VERTEX entity, its line ends included, made at `out`, which has kVertexRoom
// bytes of room: the numbers are written in place, each with the scratch room
// format_single asks for. Gives the entity's length; `x_end` is where the x line ends.
inline constexpr std::size_t kVertexRoom =
    kVertexHead.size() + kSingleTextRoom + kVertexMiddle.size() + kSingleTextRoom + kVertexEnd.size();
inline std::size_t make_vertex(char* const out, float x, float y, std::size_t& x_end) {
  std::size_t n = kVertexHead.size();
  std::memcpy(out, kVertexHead.data(), n);
  n += format_single(x, std::span<char, kSingleTextRoom>(out + n, kSingleTextRoom));
  std::memcpy(out + n, kVertexMiddle.data(), kVertexMiddle.size());
  x_end = n + 2;
  n += kVertexMiddle.size();
  n += format_single(y, std::span<char, kSingleTextRoom>(out + n, kSingleTextRoom));
  std::memcpy(out + n, kVertexEnd.data(), kVertexEnd.size());
  return n + kVertexEnd.size();
}

// What make_vertex writes at most, scratch included: the y text starts after an x text
// of at most kSingleTextMax bytes and has its own kSingleTextRoom.
inline constexpr std::size_t kVertexReach =
    kVertexHead.size() + kSingleTextMax + kVertexMiddle.size() + kSingleTextRoom;
static_assert(kVertexReach >= kVertexHead.size() + 2 * kSingleTextMax + kVertexMiddle.size() + kVertexEnd.size());

// The entity made in `bytes`, and where each of its eight lines ends.
struct BuiltEntity {
  char bytes[kVertexRoom];
  std::size_t line_ends[kVertexLines];
};
inline void build_vertex(BuiltEntity& entity, float x, float y) {
  std::size_t x_end = 0;
  const std::size_t end = make_vertex(entity.bytes, x, y, x_end);
  const std::size_t y_end = end - 5;
  // "VERTEX" "  8" "A" " 10" X " 20" Y "  0"
  const std::size_t ends[kVertexLines] = {8, 13, 16, 21, x_end, x_end + 5, y_end, end};
  std::memcpy(entity.line_ends, ends, sizeof ends);
}

// The entity's lines to the sink after `line` of their polling points have been passed
// (fewer than all eight), each further line after its own polling point: the points
// that can do nothing are passed together and their lines written in one call.
template <LineSink Sink, PassObserver Observer>
void put_entity_rest(Sink& sink, Observer& observer, const BuiltEntity& entity, int line) {
  std::size_t start = 0;
  for (;;) {
    if (line > 0) {
      const std::size_t end = entity.line_ends[line - 1];
      sink.write_lines(std::string_view(entity.bytes + start, end - start));
      start = end;
    }
    if (line == kVertexLines) return;
    observer.poll();  // a point that may act, before its own line
    ++line;
    const std::size_t end = entity.line_ends[line - 1];
    sink.write_lines(std::string_view(entity.bytes + start, end - start));
    start = end;
    if (line == kVertexLines) return;
    line += observer.poll_quietly(kVertexLines - line);
  }
}

// The entity's lines to the sink, each after its polling point. In the usual case all
// eight points can do nothing and the entity goes out in one piece: made straight in
// the sink's own buffer where it can take one there, else made here and written in one
// call.
template <LineSink Sink, PassObserver Observer>
void put_vertex(Sink& sink, Observer& observer, float x, float y) {
  const int line = observer.poll_quietly(kVertexLines);
  if (line == kVertexLines) {
    if constexpr (MakesLinesInPlace<Sink>) {
      std::size_t x_end = 0;
      if (sink.write_lines_in_place(kVertexReach, [&](char* at) { return make_vertex(at, x, y, x_end); })) return;
    }
    char bytes[kVertexRoom];
    std::size_t x_end = 0;
    sink.write_lines(std::string_view(bytes, make_vertex(bytes, x, y, x_end)));
    return;
  }
  BuiltEntity entity;
  build_vertex(entity, x, y);
  put_entity_rest(sink, observer, entity, line);
}

}  // namespace entity_lines

// "VERTEX", layer "A", " 10" X, " 20" Y (texts of format_single), "  0". Where its
// polling points can do nothing the entity goes to the sink in one piece: the same
// bytes, and so the same blocks, as its eight lines.
template <LineSink Sink, PassObserver Observer>
void write_vertex(Sink& sink, Observer& observer, float x, float y) {
  using entity_lines::put;
  if constexpr (TakesWholeEntities<Sink, Observer>) {
    entity_lines::put_vertex(sink, observer, x, y);
    return;
  }
  put(sink, observer, "VERTEX");
  put(sink, observer, "  8");
  put(sink, observer, "A");
  put(sink, observer, " 10");
  put(sink, observer, format_single(x));
  put(sink, observer, " 20");
  put(sink, observer, format_single(y));
  put(sink, observer, "  0");
}

// "SEQEND", "  8", "A", "  0".
template <LineSink Sink, PassObserver Observer>
void write_seqend(Sink& sink, Observer& observer) {
  using entity_lines::put;
  put(sink, observer, "SEQEND");
  put(sink, observer, "  8");
  put(sink, observer, "A");
  put(sink, observer, "  0");
}

// "SEQEND", "  8", "A", "  0", "ENDSEC", "  0", "EOF". Written once after the pass
// whether or not the last polyline was ended: after one that reached its count the
// drawing holds two SEQEND groups before ENDSEC.
template <LineSink Sink, PassObserver Observer>
void write_trailer(Sink& sink, Observer& observer) {
  using entity_lines::put;
  write_seqend(sink, observer);
  put(sink, observer, "ENDSEC");
  put(sink, observer, "  0");
  put(sink, observer, "EOF");
}

}  // namespace plenta
