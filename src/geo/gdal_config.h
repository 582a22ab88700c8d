// GDAL's configuration options as the user gives them (--config KEY VALUE), set for the
// whole run before any driver is registered: "--config GDAL_DRIVER_PATH DIR" and
// "--config OGR_SKIP LIBKML" act as they do for GDAL's own programs.
//
// Every key is taken: GDAL reads each of them from the environment as well (CPL_DEBUG=ON
// plenta-convert ... is the same run), so a key refused here would refuse nothing. What
// the output itself promises does not rest on any of them: each output is staged, synced
// and put in place whole by the batch command, not by the driver.
#pragma once

#include "geo/vector_format.h"

namespace plenta {

// Each KEY, VALUE of `settings` set as GDAL's configuration option, in order (a key given
// twice has its last value). Called once, on the main thread, before any GDAL work.
void set_gdal_configuration(const CreationOptions& settings);

}  // namespace plenta
