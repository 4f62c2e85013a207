/*
 * Checks a conversion between number types that clamps to the target's range where a plain cast
 * would be undefined or wrap. Fractions are cut toward zero, and NaN becomes 0. The cases sit at
 * the ends of each range, where the limit of an integer type often has no exact floating-point
 * equal.
 */
#include "base/numeric_cast.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace qv::base {
namespace numeric_cast_test {
namespace {

constexpr std::int64_t i64_max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t i64_min = std::numeric_limits<std::int64_t>::min();

TEST(SaturatingCast, DoubleToInt64AtTheEdges) {
  const double inf = std::numeric_limits<double>::infinity();
  // i64_max is 2^63 - 1, which rounds to 2^63 as a double. A test of value > max in doubles would
  // therefore let 2^63 itself through to the cast; 2^63 - 1024 is the largest double that still
  // fits.
  const double two63 = std::ldexp(1.0, 63);
  struct Case {
    double value;
    std::int64_t expected;
  };
  const Case cases[] = {
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {-std::numeric_limits<double>::quiet_NaN(), 0},
      {inf, i64_max},
      {-inf, i64_min},
      {two63, i64_max},
      {-two63, i64_min},
      {std::nextafter(-two63, -inf), i64_min},
      {two63 - 1024.0, 9223372036854774784},
      {-(two63 - 1024.0), -9223372036854774784},
      {1e300, i64_max},
      {-1e300, i64_min},
      {2.9, 2},
      {-2.9, -2},
      {-0.0, 0},
      {5e-324, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(saturating_cast<std::int64_t>(c.value), c.expected) << "value " << c.value;
  }
}

TEST(SaturatingCast, DoubleToUnsignedAndNarrowTypes) {
  EXPECT_EQ(saturating_cast<std::uint64_t>(-1.0), 0u);
  EXPECT_EQ(saturating_cast<std::uint64_t>(-0.9), 0u);
  EXPECT_EQ(saturating_cast<std::uint64_t>(std::ldexp(1.0, 64)), std::numeric_limits<std::uint64_t>::max());
  // Doubles just below 2^64 are 2048 apart, so this is the largest one that fits and must come
  // through unchanged.
  EXPECT_EQ(saturating_cast<std::uint64_t>(std::ldexp(1.0, 64) - 2048.0), 18446744073709549568u);
  EXPECT_EQ(saturating_cast<std::uint8_t>(255.99), 255);
  EXPECT_EQ(saturating_cast<std::uint8_t>(256.0), 255);
  EXPECT_EQ(saturating_cast<std::int32_t>(2147483647.5), 2147483647);
  EXPECT_EQ(saturating_cast<std::int32_t>(-2147483648.9), std::numeric_limits<std::int32_t>::min());
  // Cut toward zero, not rounded down: -2147483647.9 gives -2147483647, while -2147483648.9 above
  // ends on the minimum.
  EXPECT_EQ(saturating_cast<std::int32_t>(-2147483647.9), -2147483647);
  EXPECT_EQ(saturating_cast<std::int32_t>(std::numeric_limits<float>::infinity()),
            std::numeric_limits<std::int32_t>::max());
  // A float just above the int32 range: max() itself is not a float.
  EXPECT_EQ(saturating_cast<std::int32_t>(2147483648.0f), std::numeric_limits<std::int32_t>::max());
  // 2^31 - 128, the largest float below 2^31, is in range and must not be clamped.
  EXPECT_EQ(saturating_cast<std::int32_t>(2147483520.0f), 2147483520);
}

TEST(SaturatingCast, BetweenIntegerTypes) {
  // The sign has to be looked at before any conversion to unsigned: -5 wrapped to 32 bits would be
  // 4294967291 instead of 0.
  EXPECT_EQ(saturating_cast<std::uint32_t>(std::int64_t{-5}), 0u);
  EXPECT_EQ(saturating_cast<std::uint32_t>(std::int64_t{1} << 40), 4294967295u);
  EXPECT_EQ(saturating_cast<std::int32_t>(std::uint64_t{3000000000}), 2147483647);
  EXPECT_EQ(saturating_cast<std::int64_t>(std::numeric_limits<std::uint64_t>::max()), i64_max);
  EXPECT_EQ(saturating_cast<std::uint64_t>(i64_min), 0u);
  EXPECT_EQ(saturating_cast<std::int8_t>(-129), -128);
  EXPECT_EQ(saturating_cast<std::int16_t>(-129), -129);
}

TEST(SaturatingCast, UsableInConstantExpressions) {
  // An out-of-range floating-point cast is not allowed in a constant expression, so this compiles
  // only if the range is checked before the cast.
  static_assert(saturating_cast<std::int64_t>(1e30) == i64_max);
  static_assert(saturating_cast<std::uint8_t>(-3) == 0);
}

}  // namespace
}  // namespace numeric_cast_test
}  // namespace qv::base
