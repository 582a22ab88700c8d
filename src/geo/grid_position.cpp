// The grid squares of the map boundary file as latitude and longitude.
#include "geo/grid_position.h"

#include <cmath>

namespace plenta {

namespace {

constexpr double kLongitudeOrigin = 100.0;  // primary column 0 starts at 100 degrees east
constexpr double kRowsPerDegree = 1.5;      // a primary row is 40' of latitude
constexpr double kSecondaryPerPrimary = 8.0;
constexpr double kSlotUnitsPerSide = 10000.0;

// A count of ten-thousandths from the grid's origin and the exact rest: the square's
// index times 10000 plus the slot's whole part, each part exact in a 64-bit integer
// within +-2^62 (far beyond any grid), clamped outside it.
void to_units(double square, double slot, std::int64_t& units, double& fraction) {
  constexpr double kLimit = 4611686018427387904.0;  // 2^62
  const double whole = std::floor(slot);
  fraction = std::isfinite(slot) ? slot - whole : 0.0;  // exact: a whole number less
  if (fraction == 0.0) fraction = 0.0;                  // -0.0 is 0.0
  const double scaled = std::floor(square) * kSlotUnitsPerSide;
  const auto clamp = [&](double value) {
    if (!(value > -kLimit)) return -kLimit;
    return value < kLimit ? value : kLimit;
  };
  units = static_cast<std::int64_t>(clamp(scaled)) + static_cast<std::int64_t>(clamp(whole));
}

}  // namespace

GridPoint grid_point(double p, double u, double q, double v, double x, double y) {
  GridPoint point;
  to_units(u * kSecondaryPerPrimary + v, x, point.column_units, point.column_fraction);
  to_units(p * kSecondaryPerPrimary + q, y, point.row_units, point.row_fraction);
  return point;
}

GridPosition grid_position(double p, double u, double q, double v, double x, double y) {
  GridPosition position;
  position.longitude = kLongitudeOrigin + u + (v + x / kSlotUnitsPerSide) / kSecondaryPerPrimary;
  position.latitude = (p + (q + y / kSlotUnitsPerSide) / kSecondaryPerPrimary) / kRowsPerDegree;
  return position;
}

}  // namespace plenta
