// The extent pass over any line source: the first line seeds the block of primary
// squares, every mesh record stretches it, and its larger side fixes the scale.
#pragma once

#include <cstdint>

#include "conventions/numeric/formulas.h"
#include "converter/pass_interfaces.h"
#include "converter/pass_state.h"
#include "mapdata/record_fields.h"

namespace plenta {

namespace extent_pass {

// A mark every 200 loop turns, at turns 199, 399, ...: turn k reads line k + 1, so a
// file of 199 lines shows none and one of 200 lines shows one.
inline constexpr std::int32_t kMarkPeriod = 200;

}  // namespace extent_pass

// Reads `source` from its current line (its first) to its end; a progress mark every
// 200 lines and one end_of_marks after them. An empty source raises 62 at the first read.
template <LineSource Source, PassObserver Observer>
GridPlacement measure_extent(Source& source, Observer& observer) {
  // The first line seeds the extent whatever its kind: "H 4934..." -> row 49, column 34.
  observer.poll();
  Text line;  // the line being read; its storage serves every line of the pass
  source.read_line(line);
  float row_max = store_single(primary_row_code(line));
  float column_max = store_single(primary_column_code(line));
  float column_min = column_max;
  float row_min = row_max;

  observer.poll();
  float line_counter = 0.0f;

  for (;;) {
    observer.poll();
    if (source.at_end()) break;

    observer.poll();
    line_counter = count_up(line_counter);

    observer.poll();
    if (progress_mark_due(line_counter, extent_pass::kMarkPeriod)) observer.progress_mark();

    observer.poll();
    source.read_line(line);

    observer.poll();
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
  observer.poll();
  observer.end_of_marks();

  // Equal sides keep the column span; range 0 (one primary square) gives scale 100.
  observer.poll();
  const float range = extent_range(column_max, column_min, row_max, row_min);
  observer.poll();
  return GridPlacement{column_min, row_min, scale_for_range(range)};
}

}  // namespace plenta
