/*
 * Checks an optional that keeps its unset state inside the value's own bits instead of in a
 * separate flag. For doubles the unset state is one NaN pattern, so the first test stores many
 * kinds of NaN and requires each to stay set. The others hold the type to the behaviour of
 * std::optional and repeat the check for line spacing.
 */
#include "kestrevane/model/packed_optional.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "kestrevane/model/paragraph.h"

namespace kestrevane::model {
namespace packed_optional_test {
namespace {

// Every double a reader can store stays a value, NaN and negative zero among them; only
// unset reads as unset.
TEST(ModelPackedOptional, EveryStoredDoubleStaysSet) {
  const double kCases[] = {0.0, -0.0, 1.5, -1e300, std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::signaling_NaN(), std::nan("1"),
                           std::numeric_limits<double>::denorm_min()};
  for (const double value : kCases) {
    OptionalDouble packed = value;
    ASSERT_TRUE(packed.has_value()) << value;
    // The sign is compared on its own because -0.0 == 0.0 is true and would hide a lost sign.
    EXPECT_EQ(std::signbit(*packed), std::signbit(value));
    EXPECT_EQ(std::isnan(*packed), std::isnan(value));
    const std::optional<double> out = packed;
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(std::isnan(*out), std::isnan(value));
    if (!std::isnan(value)) {
      EXPECT_EQ(*out, value);
    }
  }
  // Arithmetic on a NaN, the unset pattern's own bits included, never yields unset.
  const double from_unset = *OptionalDouble() * 2.0;
  EXPECT_TRUE(OptionalDouble(from_unset).has_value());
}

TEST(ModelPackedOptional, ReadsAndWritesAsAStdOptional) {
  OptionalDouble value;
  EXPECT_FALSE(value);
  EXPECT_EQ(value, std::nullopt);
  EXPECT_EQ(value, OptionalDouble());
  EXPECT_EQ(value.value_or(11.0), 11.0);
  EXPECT_THROW((void)value.value(), std::bad_optional_access);
  EXPECT_EQ(std::optional<double>(value), std::nullopt);

  value = 3;
  EXPECT_EQ(value, 3.0);
  EXPECT_EQ(value, std::optional<double>(3.0));
  EXPECT_NE(value, OptionalDouble());
  *value += 1.0;
  EXPECT_EQ(value.value(), 4.0);
  value = std::optional<double>();
  EXPECT_FALSE(value.has_value());
  value = std::optional<double>(2.0);
  EXPECT_EQ(value.value_or(0.0), 2.0);
  value.reset();
  // An unset value differs from any number, and comparing it does not throw.
  EXPECT_NE(value, 2.0);
  EXPECT_EQ(value.emplace(5.0), 5.0);
  value = std::nullopt;
  EXPECT_FALSE(value);

  // NaN compares unequal to itself, as a std::optional holding it does.
  const OptionalDouble nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_NE(nan, nan);
}

TEST(ModelPackedOptional, LineSpacingIsUnsetOnlyWhenCleared) {
  PackedOptional<LineSpacing> spacing;
  EXPECT_FALSE(spacing);
  spacing = LineSpacing{};
  ASSERT_TRUE(spacing);
  EXPECT_EQ(spacing->rule, 0);
  EXPECT_EQ(spacing->value, 1.0);
  // A zero value with a rule is a real setting and must not read as unset.
  spacing = LineSpacing{1, 0.0};
  EXPECT_EQ(spacing, (LineSpacing{1, 0.0}));
  // Equal sizes prove that no flag is stored beside the value.
  EXPECT_EQ(sizeof(spacing), sizeof(LineSpacing));
  spacing.reset();
  EXPECT_EQ(spacing, std::nullopt);
}

}  // namespace
}  // namespace packed_optional_test
}  // namespace kestrevane::model
