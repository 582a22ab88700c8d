// A failed read of a map boundary file reported through GDAL's error handler, in the
// batch command's words: the file, the line, the system's code and its message (UTF-8;
// English, or the system's own text under a Japanese locale).
//
//   OVER.MBY: line 4: error 6: overflow
#pragma once

#include <cstdint>
#include <string>

namespace plenta::gdal_driver {

// The text above, for `path` as GDAL was given it.
std::string failure_text(const std::string& path, std::int64_t line, int code);

// CPLError(CE_Failure) with failure_text.
void report_read_failure(const std::string& path, std::int64_t line, int code);

// CPLError(CE_Failure) for a file that could not be read as it was, with the line and why:
//   4934.MBY: line 412: the file has changed since it was opened (open it again)
void report_read_failure(const std::string& path, std::int64_t line, const char* reason);

}  // namespace plenta::gdal_driver
