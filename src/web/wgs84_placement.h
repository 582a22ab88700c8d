// A vertex's place in degrees of its datum, carried to WGS 84 by the operation the batch
// command states for that datum:
//   Tokyo    "Tokyo to WGS 84 (108)" (EPSG:15484): a geocentric translation from the
//            Bessel 1841 ellipsoid to WGS 84's by (-146.414, 507.337, 680.507) m, stated
//            accurate to 9 m
//   JGD2000  "JGD2000 to WGS 84 (1)" (EPSG:1826), a null transformation, 1 m
//   JGD2011  "JGD2011 to WGS 84 (1)" (EPSG:9936), a null transformation, 1 m
// worked with exact_trig.h, so that the page's and the host's results are the same doubles.
//
//   to_wgs84(GeoDatum::kTokyo, {135.0, 35.0})  // about {134.99729, 35.00324}
#pragma once

#include "geo/geo_datum.h"
#include "geo/grid_position.h"

namespace plenta::web {

GridPosition to_wgs84(GeoDatum datum, GridPosition place);

// What the page says of the operation: its name, EPSG code and stated accuracy in metres.
struct WgsOperation {
  const char* name;
  const char* code;
  double accuracy;
};
WgsOperation wgs84_operation(GeoDatum datum);

}  // namespace plenta::web
