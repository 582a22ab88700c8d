# The geographic output: GDAL/OGR and PROJ for the batch command and the geo tests only.

file(GLOB geo_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/geo/*.cpp)
list(FILTER geo_sources EXCLUDE REGEX "_test\\.cpp$")
list(FILTER geo_sources EXCLUDE REGEX "_main\\.cpp$")
add_library(plenta_geo STATIC ${geo_sources})
target_link_libraries(plenta_geo PUBLIC plenta_core GDAL::GDAL)

# The batch command writes the GDAL formats through this library.
target_link_libraries(plenta_batch PUBLIC plenta_geo)
