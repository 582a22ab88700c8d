// The grid squares of the map boundary file as latitude and longitude.
#include "geo/grid_position.h"

namespace plenta {

namespace {

constexpr double kLongitudeOrigin = 100.0;  // primary column 0 starts at 100 degrees east
constexpr double kRowsPerDegree = 1.5;      // a primary row is 40' of latitude
constexpr double kSecondaryPerPrimary = 8.0;
constexpr double kSlotUnitsPerSide = 10000.0;

}  // namespace

GridPosition grid_position(double p, double u, double q, double v, double x, double y) {
  GridPosition position;
  position.longitude = kLongitudeOrigin + u + (v + x / kSlotUnitsPerSide) / kSecondaryPerPrimary;
  position.latitude = (p + (q + y / kSlotUnitsPerSide) / kSecondaryPerPrimary) / kRowsPerDegree;
  return position;
}

}  // namespace plenta
