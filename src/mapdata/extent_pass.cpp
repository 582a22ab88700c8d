// The extent pass: the first line seeds the block of primary squares, every mesh record
// stretches it, and its larger side fixes the scale.
#include "mapdata/extent_pass.h"

#include <cstdint>

#include "conventions/console/console.h"
#include "conventions/console/traps.h"
#include "conventions/files/sequential_files.h"
#include "conventions/numeric/formulas.h"
#include "mapdata/record_fields.h"

namespace plenta {
namespace {

// A mark every 200 loop turns, at turns 199, 399, ...: turn k reads line k + 1, so a
// file of 199 lines shows none and one of 200 lines shows one.
constexpr std::int32_t kMarkPeriod = 200;

}  // namespace

GridPlacement measure_extent(int file) {
  // The first line seeds the extent whatever its kind: "H 4934..." -> row 49, column 34.
  poll_traps();
  Text line;  // the line being read; its storage serves every line of the pass
  read_line(file, line);
  float row_max = store_single(primary_row_code(line));
  float column_max = store_single(primary_column_code(line));
  float column_min = column_max;
  float row_min = row_max;

  poll_traps();
  float line_counter = 0.0f;

  for (;;) {
    poll_traps();
    if (at_end(file)) break;

    poll_traps();
    line_counter = count_up(line_counter);

    poll_traps();
    if (progress_mark_due(line_counter, kMarkPeriod)) print_text("o");

    poll_traps();
    read_line(file, line);

    poll_traps();
    if (record_kind(line) == RecordKind::kMesh) {
      // p before u, and the four updates in this order.
      const float p = store_single(primary_row_code(line));
      const float u = store_single(primary_column_code(line));
      if (single_greater(column_min, u)) column_min = u;
      if (single_greater(row_min, p)) row_min = p;
      if (single_less(column_max, u)) column_max = u;
      if (single_less(row_max, p)) row_max = p;
    }
  }

  // Ends the line of progress marks.
  poll_traps();
  print_line(Text());

  // Equal sides keep the column span; range 0 (one primary square) gives scale 100.
  poll_traps();
  const float range = extent_range(column_max, column_min, row_max, row_min);
  poll_traps();
  return GridPlacement{column_min, row_min, scale_for_range(range)};
}

}  // namespace plenta
