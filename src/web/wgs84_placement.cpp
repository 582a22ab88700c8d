// The three datums' operations to WGS 84.
#include "web/wgs84_placement.h"

#include <cmath>

#include "web/exact_trig.h"

namespace plenta::web {

namespace {

constexpr double kDegree = 3.141592653589793 / 180.0;

struct Ellipsoid {
  double a;   // semi-major axis, metres
  double es;  // first eccentricity squared
};

constexpr Ellipsoid ellipsoid_of(double a, double inverse_flattening) {
  const double f = 1.0 / inverse_flattening;
  return Ellipsoid{a, f * (2.0 - f)};
}

constexpr Ellipsoid kBessel1841 = ellipsoid_of(6377397.155, 299.1528128);
constexpr Ellipsoid kWgs84 = ellipsoid_of(6378137.0, 298.257223563);

// Tokyo to WGS 84 (108), EPSG:15484: metres added to the geocentric X, Y and Z.
constexpr double kTokyoShift[3] = {-146.414, 507.337, 680.507};

struct Geocentric {
  double x, y, z;
};

// The point at height 0 on `e` (the height is neither given nor kept).
Geocentric geocentric(const Ellipsoid& e, double longitude, double latitude) {
  const double sin_phi = exact_sin(latitude);
  const double cos_phi = exact_cos(latitude);
  const double n = e.a / std::sqrt(1.0 - e.es * sin_phi * sin_phi);
  return {n * cos_phi * exact_cos(longitude), n * cos_phi * exact_sin(longitude), n * (1.0 - e.es) * sin_phi};
}

// Longitude and latitude (radians) of a geocentric point near `e`'s surface, by
// Bowring's formula of 1976 in one step: well below a millimetre for points within a
// few kilometres of the surface.
void geodetic(const Ellipsoid& e, const Geocentric& point, double& longitude, double& latitude) {
  const double b = e.a * std::sqrt(1.0 - e.es);
  const double second_es = e.es / (1.0 - e.es);
  const double p = std::sqrt(point.x * point.x + point.y * point.y);
  const double theta = exact_atan2(point.z * e.a, p * b);
  const double s = exact_sin(theta);
  const double c = exact_cos(theta);
  latitude = exact_atan2(point.z + second_es * b * s * s * s, p - e.es * e.a * c * c * c);
  longitude = exact_atan2(point.y, point.x);
}

}  // namespace

GridPosition to_wgs84(GeoDatum datum, GridPosition place) {
  if (datum != GeoDatum::kTokyo) return place;
  Geocentric point = geocentric(kBessel1841, place.longitude * kDegree, place.latitude * kDegree);
  point.x += kTokyoShift[0];
  point.y += kTokyoShift[1];
  point.z += kTokyoShift[2];
  double longitude = 0.0;
  double latitude = 0.0;
  geodetic(kWgs84, point, longitude, latitude);
  return GridPosition{longitude / kDegree, latitude / kDegree};
}

WgsOperation wgs84_operation(GeoDatum datum) {
  switch (datum) {
    case GeoDatum::kTokyo: return {"Tokyo to WGS 84 (108)", "EPSG:15484", 9.0};
    case GeoDatum::kJgd2000: return {"JGD2000 to WGS 84 (1)", "EPSG:1826", 1.0};
    case GeoDatum::kJgd2011: return {"JGD2011 to WGS 84 (1)", "EPSG:9936", 1.0};
  }
  return {"Tokyo to WGS 84 (108)", "EPSG:15484", 9.0};
}

}  // namespace plenta::web
