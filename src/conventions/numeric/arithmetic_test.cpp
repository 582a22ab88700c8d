/*
 * Pins down the numeric rules at their boundaries: ties, the smallest normal, the overflow edge,
 * far-apart operands and integer range ends. Arithmetic results are mostly compared as bit
 * patterns, because floating-point equality would accept -0 where +0 is required. Failures are
 * provoked inside a lambda given to code_of, whose answer is compared with the expected error
 * number. Overloads that must not exist are checked while compiling, through a concept and static
 * assertions. The tests share no mutable state, so they can run in any order.
 */
#include "conventions/numeric/arithmetic.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>

#include "conventions/errors/raised_code.h"
#include "conventions/errors/raised_error.h"
#include "conventions/numeric/ieee.h"

namespace plenta {
namespace {

// Builds operands from raw patterns, so that subnormals and the immediate neighbours of a power of
// two are given exactly.
float single(std::uint32_t bits) { return Single::from_bits(bits).value(); }
std::uint32_t bits(float value) { return Single(value).bits(); }
std::uint64_t bits(double value) { return Double(value).bits(); }

TEST(SingleArithmetic, RoundsToNearestWithTiesToEven) {
  EXPECT_EQ(bits(add(1.0f, 0x1p-24f)), bits(1.0f));                 // tie: 1 is even
  EXPECT_EQ(bits(add(1.0f, 0x3p-24f)), bits(1.0f + 0x1p-22f));      // tie: up to even
  EXPECT_EQ(bits(add(0x1.000002p0f, 0x1p-24f)), bits(0x1.000004p0f));  // odd: up
  EXPECT_EQ(bits(divide(1.0f, 3.0f)), 0x3EAAAAABu);
  EXPECT_EQ(bits(divide(2.0f, 3.0f)), 0x3F2AAAABu);
  // 3 x 33.333332061767578125 = 100 - 2^-18 exactly: a tie, 100 is the even neighbour.
  EXPECT_EQ(bits(multiply(3.0f, divide(800.0f, 24.0f))), bits(100.0f));
  EXPECT_EQ(bits(store_single(1.0 + 0x1p-24)), bits(1.0f));
  // The extra 2^-50 lifts the value just past the tie, so it goes up to the next single where the
  // line above stays at 1.
  EXPECT_EQ(bits(store_single(1.0 + 0x1p-24 + 0x1p-50)), bits(1.0f + 0x1p-23f));
}

TEST(SingleArithmetic, ResultOfADoubleOperandIsADouble) {
  // 0.1f widened exactly, then 10 x in double: not the single 1.
  const double product = multiply(0.1f, 10.0);
  EXPECT_EQ(bits(product), bits(static_cast<double>(0.1f) * 10.0));
  EXPECT_NE(product, 1.0);
  // The exponent fields are 30 apart: past the single limit of 24 but within the double limit of
  // 53, so the small term survives only if the sum is done in double.
  EXPECT_EQ(bits(add(1.0f, 0x1p-30)), bits(1.0 + 0x1p-30));
  EXPECT_EQ(bits(widen(-0.0f)), 0u);
  EXPECT_EQ(bits(widen(single(0x00000001))), 0u);  // a subnormal pattern reads as +0
}

TEST(SingleArithmetic, EveryZeroResultIsPlusZero) {
  EXPECT_EQ(bits(subtract(1.0f, 1.0f)), 0u);
  EXPECT_EQ(bits(add(-0.0f, -0.0f)), 0u);
  EXPECT_EQ(bits(multiply(-1.0f, 0.0f)), 0u);
  EXPECT_EQ(bits(divide(0.0f, -1.0f)), 0u);
  EXPECT_EQ(bits(subtract(-2.0, -2.0)), 0u);
  EXPECT_EQ(bits(multiply(-0.0, 5.0)), 0u);
  EXPECT_EQ(bits(store_single(-0.0)), 0u);
  EXPECT_EQ(bits(add(single(0x80000001), 0.0f)), 0u);
}

// Below the smallest normal the result is +0, even where rounding would reach 2^-126.
TEST(SingleArithmetic, TinyResultsBecomePlusZero) {
  EXPECT_EQ(bits(multiply(1e-30f, 1e-30f)), 0u);
  EXPECT_EQ(bits(subtract(0x1.000002p-126f, 0x1p-126f)), 0u);  // exactly 2^-149
  // (1 - 2^-24) x 2^-126 would round up to 2^-126.
  EXPECT_EQ(bits(multiply(single(0x3F7FFFFF), 0x1p-126f)), 0u);
  // The quotient is 2^-126 - 2^-150, which the single division rounds up to 2^-126. Only the
  // second division, in double, shows that it lies below.
  EXPECT_EQ(bits(divide(single(0x3F7FFFFF), 0x1p126f)), 0u);
  EXPECT_EQ(bits(multiply(0x1p-63f, 0x1p-63f)), bits(0x1p-126f));  // exactly 2^-126 stays
  EXPECT_EQ(bits(store_single(1e-39)), 0u);
  EXPECT_EQ(bits(store_single(0x1.fffffffp-127)), 0u);  // would round to 2^-126
  EXPECT_EQ(bits(store_single(0x1p-126)), bits(0x1p-126f));
  // Doubles: the same at 2^-1022.
  EXPECT_EQ(bits(multiply(0x1.fffffffffffffp-1, 0x1p-1022)), 0u);
  // The rounded quotient is exactly 2^-1022, so the scaled check decides: (1 - 2^-53) x 2^-510 is
  // representable and below 2^-510, giving +0.
  EXPECT_EQ(bits(divide(0x1.fffffffffffffp-1, 0x1p1022)), 0u);
  // The counterpart that must survive: the scaled product is exactly 2^-510 with a rounding error
  // of 0, so the result is not flushed.
  EXPECT_EQ(bits(multiply(0x1p-1021, 0.5)), bits(0x1p-1022));
  EXPECT_EQ(bits(multiply(0x1.0000000000001p0, 0x1p-1022)), bits(0x1.0000000000001p-1022));
  EXPECT_EQ(bits(divide(0x1p-1021, 2.0)), bits(0x1p-1022));
  EXPECT_EQ(bits(subtract(0x1.0000000000001p-1022, 0x1p-1022)), 0u);
  EXPECT_EQ(bits(multiply(1e-200, 1e-200)), 0u);
}

TEST(SingleArithmetic, OverflowRaises6) {
  EXPECT_EQ(code_of([] { multiply(3e38f, 10.0f); }), 6);
  EXPECT_EQ(code_of([] { add(single(0x7F7FFFFF), single(0x7F7FFFFF)); }), 6);
  EXPECT_EQ(code_of([] { divide(1e38f, 1e-37f); }), 6);
  EXPECT_EQ(code_of([] { store_single(3.5e38); }), 6);
  EXPECT_EQ(code_of([] { store_single(0x1.ffffffp127); }), 6);  // the tie rounds to 2^128
  // One double step below the tie of the line above, so it rounds down to the largest finite
  // single.
  EXPECT_EQ(bits(store_single(0x1.fffffefffffffp127)), 0x7F7FFFFFu);
  EXPECT_EQ(code_of([] { multiply(1e308, 10.0); }), 6);
  EXPECT_EQ(code_of([] { add(std::numeric_limits<double>::max(), 1e300); }), 6);
  // The infinity's exponent field is 128 above that of 1, so the sum returns it as the larger
  // operand; the result check must still raise 6 on that path.
  EXPECT_EQ(code_of([] { add(std::numeric_limits<float>::infinity(), 1.0f); }), 6);
}

TEST(SingleArithmetic, ZeroDivisorRaises11BeforeAnythingElse) {
  EXPECT_EQ(code_of([] { divide(1.0f, 0.0f); }), 11);
  EXPECT_EQ(code_of([] { divide(0.0f, 0.0f); }), 11);
  EXPECT_EQ(code_of([] { divide(1.0f, -0.0f); }), 11);
  EXPECT_EQ(code_of([] { divide(1.0f, single(0x00000001)); }), 11);  // subnormal: zero
  EXPECT_EQ(code_of([] { divide(1e38f, 1e-38f); }), 11);               // 1e-38 is subnormal
  EXPECT_EQ(code_of([] { divide(std::numeric_limits<float>::infinity(), 0.0f); }), 11);
  EXPECT_EQ(code_of([] { divide(0.0, 0.0); }), 11);
  EXPECT_EQ(code_of([] { divide(1e300, 0.0f); }), 11);
}

// Exponent fields more than 24 (53) apart: the larger operand as it stands. This differs
// from correct rounding only for a power of two, in effect subtracted, 25 (54) apart.
TEST(SingleArithmetic, FarApartOperandsLeaveTheLargerUnchanged) {
  EXPECT_EQ(bits(subtract(1.0f, 0x1.8p-25f)), bits(1.0f));          // correctly: 0x3F7FFFFF
  EXPECT_EQ(bits(add(-1.0f, 0x1.8p-25f)), bits(-1.0f));
  EXPECT_EQ(bits(subtract(0x1.8p-25f, 1.0f)), bits(-1.0f));         // the subtrahend, negated
  EXPECT_EQ(bits(subtract(1.0f, 0x1p-24f)), 0x3F7FFFFFu);           // 24 apart: exact
  // 0x1.8p-54 is 54 exponent steps below 1, one past the double limit; the next line, at 53, takes
  // the processor's sum.
  EXPECT_EQ(bits(subtract(1.0, 0x1.8p-54)), bits(1.0));
  EXPECT_EQ(bits(subtract(1.0, 0x1p-53)), bits(0x1.fffffffffffffp-1));
  EXPECT_EQ(bits(add(1.0f, 0.0f)), bits(1.0f));
}

TEST(Comparison, NumericPlusZeroEqualsMinusZero) {
  EXPECT_TRUE(single_equal(-0.0f, 0.0f));
  // A subnormal fails the inline test for plain operands, so this goes through the checked
  // comparison, while the line above stays on the fast path.
  EXPECT_TRUE(single_equal(single(0x00000001), 0.0f));  // subnormal pattern is zero
  EXPECT_FALSE(single_less(-0.0f, 0.0f));
  EXPECT_TRUE(single_less(-1.0f, 0.0f));
  EXPECT_TRUE(single_greater(8.0f, 7.0f));
  EXPECT_FALSE(single_greater(7.0f, 7.0f));
  EXPECT_TRUE(equal(widen(0.5f), 0.5));           // a single and a double, same value
  EXPECT_FALSE(equal(widen(0.1f), 0.1));          // nothing is rounded
  EXPECT_TRUE(less(widen(0.1f), 0.1000000015));
  EXPECT_TRUE(greater(0.1, -0.0));
}

// A single reaches the double comparisons only through widen, which reads a subnormal as
// zero; passing one bare does not compile.
template <class A, class B>
concept DoubleComparable = requires(A a, B b) {
  // The concept holds only if all three calls compile; one deleted overload is enough to make it
  // false.
  equal(a, b);
  less(a, b);
  greater(a, b);
};
// Guards the negative assertions below: without it, a concept that is false for every pair would
// pass unnoticed.
static_assert(DoubleComparable<double, double>);
static_assert(!DoubleComparable<float, double>);
static_assert(!DoubleComparable<double, float>);
static_assert(!DoubleComparable<float, float>);

TEST(Comparison, SubnormalSingleWidenedIsZero) {
  EXPECT_TRUE(equal(widen(single(0x00000001)), 0.0));
  EXPECT_FALSE(less(0.0, widen(single(0x007FFFFF))));
  EXPECT_FALSE(greater(widen(single(0x807FFFFF)), -0.0));
}

TEST(Comparison, AllOnesExponentRaises5) {
  const float infinity = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(code_of([&] { single_equal(infinity, 1.0f); }), 5);
  EXPECT_EQ(code_of([&] { single_less(1.0f, nan); }), 5);
  EXPECT_EQ(code_of([&] { single_greater(-infinity, 0.0f); }), 5);
  EXPECT_EQ(code_of([] { equal(std::numeric_limits<double>::infinity(), 0.0); }), 5);
}

TEST(IntegerRounding, NearestWithTiesToEvenSymmetric) {
  struct Case {
    double value;
    int rounded;
  };
  // 0.49999999999999994 catches rounding done by adding 0.5 and taking the floor, since that sum
  // rounds to 1. -32768.5 is a tie whose even neighbour is the lowest 16-bit value.
  const Case cases[] = {
      {0.5, 0},     {1.5, 2},      {2.5, 2},       {3.5, 4},      {-0.5, 0},
      {-1.5, -2},   {-2.5, -2},    {123.5, 124},   {124.5, 124},  {0.75, 1},
      {0.49999999999999994, 0},    {-0.49999999999999994, 0},     {-32768.5, -32768},
      {32767.4, 32767},            {199.0, 199},   {-0.0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(to_int_rounded(c.value), c.rounded);
    EXPECT_EQ(to_long_rounded(c.value), c.rounded);
    // Narrowing can change the answer: 0.49999999999999994 becomes 0.5f. The single overload is
    // therefore compared with the double overload on the narrowed value, not with the table.
    const float as_single = static_cast<float>(c.value);
    EXPECT_EQ(to_int_rounded(as_single), to_int_rounded(static_cast<double>(as_single)));
  }
}

TEST(IntegerRounding, OutOfRangeRaises6) {
  EXPECT_EQ(code_of([] { to_int_rounded(32767.5); }), 6);  // rounds to 32768
  EXPECT_EQ(code_of([] { to_int_rounded(-32769.0f); }), 6);
  EXPECT_EQ(code_of([] { to_int_rounded(-32769.5); }), 6);
  EXPECT_EQ(to_long_rounded(32767.5f), 32768);
  EXPECT_EQ(code_of([] { to_long_rounded(2147483648.0f); }), 6);
  EXPECT_EQ(to_long_rounded(-2147483648.0f), -2147483647 - 1);
  // The tie goes to the even 2147483648, one past the limit, whereas 2147483646.5 below falls to
  // an even number that fits.
  EXPECT_EQ(code_of([] { to_long_rounded(2147483647.5); }), 6);
  EXPECT_EQ(to_long_rounded(2147483646.5), 2147483646);
  EXPECT_EQ(to_long_rounded(-2147483648.5), -2147483647 - 1);
  EXPECT_EQ(code_of([] { to_long_rounded(std::numeric_limits<float>::infinity()); }), 6);
}

TEST(LongRemainder, SignOfTheDividend) {
  struct Case {
    std::int32_t n;
    std::int32_t d;
    std::int32_t remainder;
  };
  // -201 by 200 has the truncated quotient -1 and so leaves -1, not 199; 7 by -200 has quotient 0
  // and keeps 7, whatever the divisor's sign.
  const Case cases[] = {
      {399, 200, 199}, {200, 200, 0},  {-1, 200, -1},   {-201, 200, -1}, {7, -200, 7},
      {99, 50, 49},    {16777216, 200, 16}, {16777216, 50, 16}, {-2147483647 - 1, -1, 0},
      {0, 50, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << " mod " << c.d);
    EXPECT_EQ(long_remainder(c.n, c.d), c.remainder);
  }
  EXPECT_EQ(code_of([] { long_remainder(5, 0); }), 11);
}

}  // namespace
}  // namespace plenta
