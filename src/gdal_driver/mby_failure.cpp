// The converter's failures as GDAL errors.
#include "gdal_driver/mby_failure.h"

#include <cpl_error.h>

#include <optional>

#include "conventions/console/fatal_report.h"
#include "platform/encoding.h"

namespace plenta::gdal_driver {

std::string failure_text(const std::string& path, std::int64_t line, int code) {
  // The message table holds Shift_JIS texts; GDAL's messages are UTF-8.
  const std::optional<std::string> message =
      platform::sjis_to_utf8(fatal_error_text(static_cast<std::uint16_t>(code)));
  return path + ": line " + std::to_string(line) + ": error " + std::to_string(code) + ": " +
         message.value_or("(ERR=" + std::to_string(code) + ")");
}

void report_read_failure(const std::string& path, std::int64_t line, int code) {
  CPLError(CE_Failure, CPLE_AppDefined, "%s", failure_text(path, line, code).c_str());
}

}  // namespace plenta::gdal_driver
