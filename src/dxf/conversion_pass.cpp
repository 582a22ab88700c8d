// The conversion pass: dispatch on each line's kind, the current square from mesh
// records, a polyline per line record, and the vertices of its coordinate lines.
//
// Every number of the pass is a single and every formula goes through the numeric core,
// so each coordinate sees exactly the system's five roundings. The STOP key is taken
// before each step: each read, test, assignment and group written.
#include "dxf/conversion_pass.h"

#include <array>
#include <cstdint>

#include "conventions/console/console.h"
#include "conventions/console/traps.h"
#include "conventions/files/sequential_files.h"
#include "conventions/numeric/formulas.h"
#include "dxf/entity_stream.h"
#include "mapdata/record_fields.h"

namespace plenta {
namespace {

// A mark every 50 loop turns, at turns 49, 99, ...; this pass counts the first line too,
// so a work file of 49 lines shows one mark.
constexpr std::int32_t kMarkPeriod = 50;

// Seven vertex slots of ten columns per coordinate line.
constexpr int kSlots = 7;
constexpr float kXOffset = -9.0f;  // slot k: x at columns 10k - 9 to 10k - 5
constexpr float kYOffset = -4.0f;  // slot k: y at columns 10k - 4 to 10k

// The first columns of the x and y fields of each slot, from the slot formula in single
// precision: slot 1 -> 1 and 6, slot 7 -> 61 and 66. They are the same for every
// coordinate line, so they are worked out once rather than twice per vertex.
struct SlotColumns {
  int x;
  int y;
};

const std::array<SlotColumns, kSlots>& slot_columns() {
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

ConversionState state;

// What one pass works with. The vertex flag starts at 0 with each pass, like the line
// counter, and is 1 while coordinate lines belong to a polyline whose header has been
// written.
struct PassLocal {
  int input;
  int output;
  const GridPlacement& placement;
  float vertex_flag = 0.0f;
  Text line{};  // the line being read; its storage serves every line of the pass
};

// "M 493425" with origin (34, 49): square column (34 - 34) x 8 + 5 = 5 and square row
// (49 - 49) x 8 + 2 = 2. u is read before v, p before q.
void take_mesh_record(const Text& line, const GridPlacement& placement) {
  poll_traps();
  const double u = primary_column_code(line);
  const double v = secondary_column_digit(line);
  state.square_column = square_index(u, placement.column_min, v);

  poll_traps();
  const double p = primary_row_code(line);
  const double q = secondary_row_digit(line);
  state.square_row = square_index(p, placement.row_min, q);
}

// A new polyline: its count starts at 0 and its coordinate lines are taken, unless the
// class is "9", whose lines are skipped and which writes nothing.
void take_line_record(const Text& line, PassLocal& pass) {
  poll_traps();
  const Text class_code = line_class(line);

  poll_traps();
  state.vertex_target = store_single(vertex_count_field(line));

  poll_traps();
  state.vertex_count = 0.0f;
  poll_traps();
  pass.vertex_flag = 1.0f;

  poll_traps();
  if (text_equal(class_code, "9")) {
    poll_traps();
    pass.vertex_flag = 0.0f;
  } else {
    poll_traps();
    write_polyline_header(pass.output, class_code);
  }
}

// Up to seven vertices. Slots after the one that reaches the target are not read; a
// target that is never reached (0, blank) lets every slot of every line through.
void take_coordinate_line(const Text& line, PassLocal& pass) {
  poll_traps();
  if (single_equal(pass.vertex_flag, 0.0f)) return;

  const float scale = pass.placement.scale;
  const std::array<SlotColumns, kSlots>& columns = slot_columns();
  poll_traps();
  for (int slot = 0; slot < kSlots;) {
    // x = 2500 in square column 5 at scale 100: 2500 x 100 / 10000 + 5 x 100 = 525.
    poll_traps();
    const double x = coordinate_field(line, columns[static_cast<std::size_t>(slot)].x);
    poll_traps();
    const float drawing_x = vertex_coordinate(x, scale, state.square_column);

    poll_traps();
    const double y = coordinate_field(line, columns[static_cast<std::size_t>(slot)].y);
    poll_traps();
    const float drawing_y = vertex_coordinate(y, scale, state.square_row);

    poll_traps();
    write_vertex(pass.output, drawing_x, drawing_y);

    poll_traps();
    state.vertex_count = count_up(state.vertex_count);

    // The flag stays 1 after SEQEND: further coordinate lines before the next record
    // give further vertices.
    poll_traps();
    if (single_equal(state.vertex_target, state.vertex_count)) {
      poll_traps();
      write_seqend(pass.output);
      return;
    }

    poll_traps();
    ++slot;
  }
}

}  // namespace

ConversionState& conversion_state() { return state; }

void convert_records(int input, int output, const GridPlacement& placement) {
  PassLocal pass{input, output, placement};
  poll_traps();
  pass.vertex_flag = 0.0f;
  poll_traps();
  float line_counter = 0.0f;

  for (;;) {
    poll_traps();
    if (at_end(input)) break;

    poll_traps();
    line_counter = count_up(line_counter);

    poll_traps();
    if (progress_mark_due(line_counter, kMarkPeriod)) print_text("o");

    poll_traps();
    read_line(input, pass.line);
    const Text& line = pass.line;

    poll_traps();
    switch (record_kind(line)) {
      case RecordKind::kMesh:
        take_mesh_record(line, placement);
        poll_traps();
        pass.vertex_flag = 0.0f;
        break;
      case RecordKind::kHeader:
      case RecordKind::kN:
      case RecordKind::kA:
        // These records end any vertex run and carry nothing else for this pass.
        poll_traps();
        pass.vertex_flag = 0.0f;
        break;
      case RecordKind::kLine:
        take_line_record(line, pass);
        break;
      case RecordKind::kCoordinate:
        take_coordinate_line(line, pass);
        break;
    }
  }
}

}  // namespace plenta
