// The output's GDAL driver made ready on one thread before the workers write with it at
// once: a library behind a driver may set itself up at its first use without a lock
// (libkml builds its schema so: two workers writing their first KML files at once each
// built one, and one of them was lost).
#pragma once

#include "geo/vector_format.h"

namespace plenta {

// One small layer written with the driver into GDAL's memory files and removed, on the
// calling thread; nothing is said and nothing fails (a driver that cannot write there is
// left to set itself up when it writes). For a driver that writes through GDAL's virtual
// files only (VectorFormat::watched_io): any other makes real files.
void warm_up_driver(const VectorFormat& format);

}  // namespace plenta
