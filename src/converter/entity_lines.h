// The DXF entity stream over any line sink: the exact lines of POLYLINE, VERTEX and
// SEQEND entities and of the drawing's closing groups, written after the header template.
//
// Each function writes its entity's lines in file order, the group-code lines spelled as
// they stand in the file, so the code reads like the output. Every entity ends with the
// "  0" that the next one (or the template's last line, for the first POLYLINE) completes.
#pragma once

#include <string_view>

#include "conventions/numeric/number_text.h"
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

// "VERTEX", layer "A", " 10" X, " 20" Y (texts of format_single), "  0".
template <LineSink Sink, PassObserver Observer>
void write_vertex(Sink& sink, Observer& observer, float x, float y) {
  using entity_lines::put;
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
  put(sink, observer, "SEQEND");
  put(sink, observer, "  8");
  put(sink, observer, "A");
  put(sink, observer, "  0");
  put(sink, observer, "ENDSEC");
  put(sink, observer, "  0");
  put(sink, observer, "EOF");
}

}  // namespace plenta
