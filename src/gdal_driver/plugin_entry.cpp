// The plugin ogr_MBY.so's entry points, the two names GDAL looks for in it: RegisterOGRMBY
// (from the file's name) and GDALRegisterMe. Nothing else of the plugin is visible.
#include "gdal_driver/mby_dataset.h"

#define PLENTA_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

PLENTA_PLUGIN_EXPORT void RegisterOGRMBY();
PLENTA_PLUGIN_EXPORT void GDALRegisterMe();

void RegisterOGRMBY() { plenta::gdal_driver::register_mby_driver(); }

void GDALRegisterMe() { plenta::gdal_driver::register_mby_driver(); }
