// The job's two passes over numbered files, in the dialogue's order, for the tests and
// fuzz targets that check what a job writes.
//
//   Converter converter;
//   run_job_passes(converter, "SAGYO.MBY", "OUT.DXF");  // OUT.DXF: template + entities
#pragma once

#include <string>

#include "conventions/files/sequential_files.h"
#include "converter/converter.h"
#include "dialogue/conversion_pass.h"
#include "dialogue/extent_pass.h"

namespace plenta::testing {

// `work` open as file 1 and `drawing` (holding its template) as file 2, the extent pass,
// the rewind, the conversion pass with `converter`, the trailer, every file closed. A
// failure raises its code as the job's would, with the files as the failure left them.
inline void run_job_passes(Converter& converter, const std::string& work, const std::string& drawing) {
  open_input(work, 1);
  open_append(drawing, 2);
  const GridPlacement placement = measure_extent(1);
  rewind(1);
  convert_records(converter, 1, 2, placement);
  write_trailer(2);
  close_all();
}

}  // namespace plenta::testing
