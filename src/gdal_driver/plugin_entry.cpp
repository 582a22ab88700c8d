// The plugin ogr_MBY.so's entry points, the two names GDAL looks for in it: RegisterOGRMBY
// (from the file's name) and GDALRegisterMe. Nothing else of the plugin is visible.
#include "gdal_driver/mby_dataset.h"

#define PLENTA_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

// GDAL's names, spelt as GDAL looks them up.
PLENTA_PLUGIN_EXPORT void RegisterOGRMBY();  // NOLINT(readability-identifier-naming)
PLENTA_PLUGIN_EXPORT void GDALRegisterMe();  // NOLINT(readability-identifier-naming)

void RegisterOGRMBY() { plenta::gdal_driver::register_mby_driver(); }  // NOLINT(readability-identifier-naming)

void GDALRegisterMe() { plenta::gdal_driver::register_mby_driver(); }  // NOLINT(readability-identifier-naming)
