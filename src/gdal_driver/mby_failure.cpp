// The converter's failures as GDAL errors.
#include "gdal_driver/mby_failure.h"

#include <cpl_error.h>

#include "host/code_text.h"
#include "host/message_catalogue.h"

namespace plenta::gdal_driver {

std::string failure_text(const std::string& path, std::int64_t line, int code) {
  // In the batch command's words, so that the two say the same of one file.
  return path + ": line " + std::to_string(line) + ": " +
         platform::fill(platform::translated("error %1: %2"),
                        {std::to_string(code), code_text(static_cast<std::uint16_t>(code))});
}

void report_read_failure(const std::string& path, std::int64_t line, int code) {
  CPLError(CE_Failure, CPLE_AppDefined, "%s", failure_text(path, line, code).c_str());
}

void report_read_failure(const std::string& path, std::int64_t line, const char* reason) {
  CPLError(CE_Failure, CPLE_FileIO, "%s: line %lld: %s", path.c_str(), static_cast<long long>(line), reason);
}

}  // namespace plenta::gdal_driver
