// The series behind exact_trig.h.
#include "web/exact_trig.h"

#include <cmath>

namespace plenta::web {

namespace {

constexpr double kPi = 3.141592653589793;
// pi/2 in two parts (Cody and Waite): the high part has so few bits that k times it is
// exact for the k of any angle here.
constexpr double kHalfPiHigh = 1.5707963267341256;   // 33 bits of pi/2
constexpr double kHalfPiLow = 6.077100506506192e-11;  // pi/2 - kHalfPiHigh

// sin r and cos r for |r| <= pi/4 by their Taylor series, Horner's rule from the
// smallest term: the first omitted term is below 1e-19 of the result.
double sin_series(double r) {
  const double r2 = r * r;
  double sum = 0.0;
  for (int n = 19; n >= 3; n -= 2) sum = (1.0 - sum) * r2 / (n * (n - 1));
  return r - r * sum;
}

double cos_series(double r) {
  const double r2 = r * r;
  double sum = 0.0;
  for (int n = 20; n >= 2; n -= 2) sum = (1.0 - sum) * r2 / (n * (n - 1));
  return 1.0 - sum;
}

// x = k pi/2 + r with |r| <= pi/4 (about); the quarter k modulo 4.
int reduce(double x, double& r) {
  const double k = std::nearbyint(x / (kPi / 2.0));
  r = (x - k * kHalfPiHigh) - k * kHalfPiLow;
  const long quarter = static_cast<long>(k) % 4;
  return static_cast<int>(quarter < 0 ? quarter + 4 : quarter);
}

// atan x for |x| <= 1: the angle halved twice, atan x = 2 atan(x / (1 + sqrt(1 + x^2))),
// brings it below tan(pi/16) < 0.2, where the series' first omitted term is below 1e-22.
double atan_small(double x) {
  double t = x;
  for (int halving = 0; halving < 2; ++halving) t = t / (1.0 + std::sqrt(1.0 + t * t));
  const double t2 = t * t;
  double sum = 0.0;
  for (int n = 29; n >= 3; n -= 2) sum = 1.0 / n - t2 * sum;
  return 4.0 * (t - t * t2 * sum);
}

double exact_atan(double x) {
  if (x > 1.0) return kPi / 2.0 - atan_small(1.0 / x);
  if (x < -1.0) return -kPi / 2.0 - atan_small(1.0 / x);
  return atan_small(x);
}

}  // namespace

double exact_sin(double x) {
  double r = 0.0;
  switch (reduce(x, r)) {
    case 0: return sin_series(r);
    case 1: return cos_series(r);
    case 2: return -sin_series(r);
    default: return -cos_series(r);
  }
}

double exact_cos(double x) {
  double r = 0.0;
  switch (reduce(x, r)) {
    case 0: return cos_series(r);
    case 1: return -sin_series(r);
    case 2: return -cos_series(r);
    default: return sin_series(r);
  }
}

double exact_atan2(double y, double x) {
  if (x > 0.0) return exact_atan(y / x);
  if (x < 0.0) return y >= 0.0 ? exact_atan(y / x) + kPi : exact_atan(y / x) - kPi;
  if (y > 0.0) return kPi / 2.0;
  if (y < 0.0) return -kPi / 2.0;
  return 0.0;
}

}  // namespace plenta::web
