// The formulas' fast paths against the exact routines, step by step: the same bits or the
// same numbered code, near every limit and on the values the passes meet.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "conventions/errors/raised_code.h"
#include "conventions/numeric/arithmetic.h"
#include "conventions/numeric/formulas.h"
#include "conventions/numeric/ieee.h"

namespace plenta {
namespace {

// What an operation gave: its result's bits, or the code it raised (bits then 0).
struct Outcome {
  int code = 0;
  std::uint32_t bits = 0;
  bool operator==(const Outcome&) const = default;
};

Outcome outcome_of(auto&& operation) {
  Outcome result;
  result.code = code_of([&] { result.bits = operation(); });
  return result;
}

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << "code " << o.code << " bits 0x" << std::hex << o.bits << std::dec;
}

// The vertex formula written out with one checked routine for each step.
std::uint32_t exact_vertex_bits(double field, float scale, float square) {
  return Single(store_single(add(divide(multiply(field, scale), 10000.0), multiply(square, scale))))
      .bits();
}

void expect_vertex_paths_agree(double field, float scale, float square) {
  SCOPED_TRACE(testing::Message() << std::hexfloat << "field " << field << " scale " << scale
                                  << " square " << square);
  const Outcome fast = outcome_of([&] { return Single(vertex_coordinate(field, scale, square)).bits(); });
  const Outcome exact = outcome_of([&] { return exact_vertex_bits(field, scale, square); });
  EXPECT_EQ(fast, exact);
}

// The edges of the fast path's operand range (2^-60 .. 2^60 and just outside), the limits
// of both types, subnormal patterns, signed zeros, and terms whose exponent fields differ
// by 53, 54 or 55 in the sum (corner 1 and an inside term of 2^-53 .. 2^-55, either sign).
TEST(VertexCoordinateFastPath, AgreesWithExactRoutinesNearLimits) {
  const double fields[] = {0.0,
                           -0.0,
                           1.0,
                           99999.0,
                           -12345.0,
                           0x1p-60,
                           std::nextafter(0x1p-60, 0.0),
                           0x1p60,
                           std::nextafter(0x1p60, 1e300),
                           -0x1p60,
                           0x1p-126 * 10000.0,
                           0x1.0000001p-126 * 10000.0,
                           0x1p-1022,
                           0x1p-1070,  // subnormal: read as 0
                           1e300,
                           -1e300,
                           static_cast<double>(FLT_MAX) * 10000.0,
                           -1.0e4 * 0x1p-53,
                           -1.5e4 * 0x1p-54,
                           -1.0e4 * 0x1p-54,
                           -1.0e4 * 0x1p-55,
                           1.0e4 * 0x1p-54,
                           1.0e4 * 0x1p54,
                           1.0e4 * 0x1p55};
  const float floats[] = {0.0f,
                          -0.0f,
                          1.0f,
                          33.333332f,
                          800.0f,
                          -392.0f,
                          0x1p-60f,
                          std::nextafter(0x1p-60f, 0.0f),
                          0x1p60f,
                          std::nextafter(0x1p60f, FLT_MAX),
                          -0x1p60f,
                          0x1p-63f,
                          0x1p63f,
                          0x1p-126f,
                          0x1p-140f,  // subnormal: read as 0
                          FLT_MAX,
                          -FLT_MAX};
  for (const double field : fields) {
    for (const float scale : floats) {
      for (const float square : floats) expect_vertex_paths_agree(field, scale, square);
    }
  }
}

// What the conversion pass computes: fields 0-99999, the scales of ranges 0-99, squares
// 0-800.
TEST(VertexCoordinateFastPath, AgreesWithExactRoutinesOnPassValues) {
  std::mt19937 random(20261221);
  std::uniform_int_distribution<int> field(0, 99999);
  std::uniform_int_distribution<int> range(0, 99);
  std::uniform_int_distribution<int> square(0, 800);
  for (int i = 0; i < 200000; ++i) {
    const float scale = scale_for_range(static_cast<float>(range(random)));
    expect_vertex_paths_agree(field(random), scale, static_cast<float>(square(random)));
  }
}

// Counters around 2^-20 and 2^25 (the fast range), the exponent-field differences 24 and
// 25 from 1 (1 - 2^-25 and 1 - 1.5 x 2^-25 keep 1 under that rule), 2^24 where the count
// stops, and the limits.
TEST(CountUpFastPath, AgreesWithExactAddNearLimits) {
  const float counters[] = {0.0f,
                            -0.0f,
                            1.0f,
                            -1.0f,
                            -0.5f,
                            16777215.0f,
                            0x1p24f,
                            -0x1p24f,
                            std::nextafter(0x1p25f, 0.0f),
                            0x1p25f,
                            -0x1p25f,
                            0x1p-20f,
                            std::nextafter(0x1p-20f, 0.0f),
                            -0x1p-20f,
                            0x1p-24f,
                            -0x1p-24f,
                            -0x1.8p-24f,
                            -0x1p-25f,
                            -0x1.8p-25f,
                            -0x1p-26f,
                            0x1p-126f,
                            0x1p-140f,
                            FLT_MAX,
                            -FLT_MAX};
  for (const float counter : counters) {
    SCOPED_TRACE(testing::Message() << std::hexfloat << counter);
    EXPECT_EQ(outcome_of([&] { return Single(count_up(counter)).bits(); }),
              outcome_of([&] { return Single(add(counter, 1.0f)).bits(); }));
  }
}

// Whole and fractional counters, both signs, up to and past 2^24 and 2^31, and the periods
// of the passes with a zero one (error 11) and a negative one.
TEST(ProgressMarkDueFastPath, AgreesWithExactRoutines) {
  const float counters[] = {0.0f,      -0.0f,      1.0f,          199.0f,     399.0f,
                            -1.0f,     -199.0f,    0.5f,          1.5f,       2.5f,
                            -2.5f,     199.5f,     0x1p24f,       -0x1p24f,   0x1p25f,
                            2147483520.0f, 0x1p31f, -0x1p31f,     0x1p-140f,  FLT_MAX};
  const std::int32_t periods[] = {200, 50, 1, 7, -200, 0};
  for (const float counter : counters) {
    for (const std::int32_t period : periods) {
      SCOPED_TRACE(testing::Message() << std::hexfloat << counter << " period " << period);
      EXPECT_EQ(outcome_of([&] { return std::uint32_t{progress_mark_due(counter, period)}; }),
                outcome_of([&] {
                  return std::uint32_t{long_remainder(to_long_rounded(counter), period) ==
                                       period - 1};
                }));
    }
  }
}

}  // namespace
}  // namespace plenta
