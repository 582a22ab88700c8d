// The user's GDAL configuration options, set before the drivers are registered.
#include "geo/gdal_config.h"

#include <cpl_conv.h>

namespace plenta {

void set_gdal_configuration(const CreationOptions& settings) {
  for (const auto& [key, value] : settings) CPLSetConfigOption(key.c_str(), value.c_str());
}

}  // namespace plenta
