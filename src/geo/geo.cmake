# The geographic output: GDAL/OGR and PROJ for the batch command and the geo tests only.
find_package(GDAL CONFIG REQUIRED)

file(GLOB geo_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/geo/*.cpp)
list(FILTER geo_sources EXCLUDE REGEX "_test\\.cpp$")
list(FILTER geo_sources EXCLUDE REGEX "_main\\.cpp$")
add_library(plenta_geo STATIC ${geo_sources})
target_link_libraries(plenta_geo PUBLIC plenta_core GDAL::GDAL)

file(GLOB geo_test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/geo/*_test.cpp)
add_executable(plenta_geo_tests ${geo_test_sources})
target_link_libraries(plenta_geo_tests PRIVATE plenta_geo GTest::gtest_main GTest::gmock)
gtest_discover_tests(plenta_geo_tests DISCOVERY_TIMEOUT 120
                     PROPERTIES ENVIRONMENT "PLENTA_SOURCE_DIR=${CMAKE_SOURCE_DIR}")

# The batch command writes the GDAL formats through this library.
target_link_libraries(plenta_batch PUBLIC plenta_geo)
