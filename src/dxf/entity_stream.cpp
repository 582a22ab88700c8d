// The DXF entity stream. Each function writes its entity's lines in file order, the
// group-code lines spelled as they stand in the file, so the code reads like the output.
// Every entity ends with the "  0" that the next one (or the template's last line, for
// the first POLYLINE) completes.
#include "dxf/entity_stream.h"

#include <string_view>

#include "conventions/console/traps.h"
#include "conventions/files/sequential_files.h"
#include "conventions/numeric/number_text.h"

namespace plenta {
namespace {

// One line of the drawing. The STOP key is taken before each line, so a stopped job
// can leave its output ending inside an entity.
void put(int file, std::string_view line) {
  poll_traps();
  write_line(file, line);
}

// Linetype and colour of the classes that have their own; every other class draws in
// the layer's linetype and colour and carries neither group.
struct ClassStyle {
  const char* class_code;
  const char* linetype;  // group 6
  const char* colour;    // group 62
};

constexpr ClassStyle kClassStyles[] = {
    {"1", "DIVIDE", "     1"},
    {"2", "DOT", "     6"},
    {"3", "DASHDOT", "     5"},
    {"4", "BORDER", "     7"},
};

const ClassStyle* style_of(const Text& class_code) {
  for (const ClassStyle& style : kClassStyles) {
    if (text_equal(class_code, style.class_code)) return &style;
  }
  return nullptr;
}

}  // namespace

void write_polyline_header(int file, const Text& class_code) {
  put(file, "POLYLINE");
  put(file, "  8");
  put(file, "A");
  if (const ClassStyle* style = style_of(class_code)) {
    put(file, "  6");
    put(file, style->linetype);
    put(file, " 62");
    put(file, style->colour);
  }
  put(file, " 66");
  put(file, "     1");  // vertices follow
  put(file, "  0");
}

void write_vertex(int file, float x, float y) {
  put(file, "VERTEX");
  put(file, "  8");
  put(file, "A");
  put(file, " 10");
  put(file, format_single(x));
  put(file, " 20");
  put(file, format_single(y));
  put(file, "  0");
}

void write_seqend(int file) {
  put(file, "SEQEND");
  put(file, "  8");
  put(file, "A");
  put(file, "  0");
}

// Written once after the pass whether or not the last polyline was ended: after one
// that reached its count the drawing holds two SEQEND groups before ENDSEC.
void write_trailer(int file) {
  put(file, "SEQEND");
  put(file, "  8");
  put(file, "A");
  put(file, "  0");
  put(file, "ENDSEC");
  put(file, "  0");
  put(file, "EOF");
}

}  // namespace plenta
