// GDAL's own files of an output reached under a name that watches them: every write,
// flush and close that fails is kept, for the output to fail whole where GDAL would let
// it pass (formats that look at neither what their writes nor what their close answer).
#pragma once

#include <string>

namespace plenta {

// The name under which GDAL makes `path`, and every file beside it whose name GDAL
// derives from it, watched: "/vsiplenta_watched/" + path. Only for a driver that
// writes through GDAL's virtual files (GDAL_DCAP_VIRTUALIO).
std::string watched_name(const std::string& path);

// The errno of the first failed write, flush or close of a watched file in `directory`
// since the last call for it, 0 when none; forgets them. Safe from any thread.
int take_write_failure(const std::string& directory);

}  // namespace plenta
