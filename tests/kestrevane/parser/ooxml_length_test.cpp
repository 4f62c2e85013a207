// Length attributes written as numbers in the attribute's unit or with a unit.
#include "kestrevane/parser/ooxml_length.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace kestrevane::parser {
namespace {

struct LengthCase {
  const char* text;
  double units_per_point;
  std::optional<double> expected;
};

TEST(OoxmlLength, NumbersAndUnits) {
  const LengthCase cases[] = {
      {"720", kTwipsPerPoint, 720.0},
      {"-360", kTwipsPerPoint, -360.0},
      {"612pt", kTwipsPerPoint, 12240.0},
      {"2in", kTwipsPerPoint, 2880.0},
      {"1.5cm", kTwipsPerPoint, 1.5 * 28.346456692913385 * 20.0},
      {"10mm", kTwipsPerPoint, 10 * 2.834645669291339 * 20.0},
      {"16px", kTwipsPerPoint, 240.0},
      {"1pc", kTwipsPerPoint, 240.0},
      {"1pi", kTwipsPerPoint, 240.0},
      {"27pt", kHalfPointsPerPoint, 54.0},
      {"1pt", kEmuPerPointUnit, 12700.0},
      {" 12pt ", kTwipsPerPoint, 240.0},
      {"-0.5in", kTwipsPerPoint, -720.0},
      // Bare numbers lose their fraction, as Word reads what online editors write.
      {"1133.8582677165355", kTwipsPerPoint, 1133.0},
      {"167.99999999999997", kTwipsPerPoint, 167.0},
      {"21.5", kHalfPointsPerPoint, 21.0},
      {"-0.9", kTwipsPerPoint, 0.0},
      {"+720.0", kTwipsPerPoint, 720.0},
      // Not lengths: unknown or mis-cased units, a space before the unit, no number.
      {"12em", kTwipsPerPoint, std::nullopt},
      {"12PT", kTwipsPerPoint, std::nullopt},
      {"12 pt", kTwipsPerPoint, std::nullopt},
      {"pt", kTwipsPerPoint, std::nullopt},
      {"", kTwipsPerPoint, std::nullopt},
      {"auto", kTwipsPerPoint, std::nullopt},
      {"12.5.3", kTwipsPerPoint, std::nullopt},
      {"1133,86", kTwipsPerPoint, std::nullopt},
      // Not finite, written or reached by the unit.
      {"inf", kTwipsPerPoint, std::nullopt},
      {"nan", kTwipsPerPoint, std::nullopt},
      {"1e999", kTwipsPerPoint, std::nullopt},
      {"1e307in", kTwipsPerPoint, std::nullopt},
  };
  for (const LengthCase& c : cases) {
    const auto value = parse_ooxml_length(c.text, c.units_per_point);
    ASSERT_EQ(value.has_value(), c.expected.has_value()) << c.text;
    if (value) {
      EXPECT_NEAR(*value, *c.expected, 1e-9) << c.text;
    }
  }
}

TEST(OoxmlLength, WholeUnitsRoundAndStayInRange) {
  EXPECT_EQ(parse_ooxml_length_int<std::int32_t>("1440", kTwipsPerPoint), 1440);
  EXPECT_EQ(parse_ooxml_length_int<std::int32_t>("1in", kTwipsPerPoint), 1440);
  EXPECT_EQ(parse_ooxml_length_int<std::int32_t>("1.5cm", kTwipsPerPoint), 850);
  // A bare number drops its fraction rather than being lost, so a margin never falls to 0.
  EXPECT_EQ(parse_ooxml_length_int<std::int32_t>("720.9", kTwipsPerPoint), 720);
  EXPECT_EQ(parse_ooxml_length_int<std::uint32_t>("425.1968503937008", kTwipsPerPoint), 425u);
  EXPECT_EQ(parse_ooxml_length_int<std::int32_t>("3e9", kTwipsPerPoint), std::nullopt);
  EXPECT_EQ(parse_ooxml_length_int<std::int32_t>("wide", kTwipsPerPoint), std::nullopt);
  EXPECT_EQ(parse_ooxml_length_int<std::uint32_t>("-1in", kTwipsPerPoint), std::nullopt);
  EXPECT_EQ(parse_ooxml_length_int<std::int32_t>("2000000in", kTwipsPerPoint), std::nullopt);
}

TEST(OoxmlLength, TableWidthsTakePercentages) {
  EXPECT_EQ(parse_ooxml_width("50%"), 2500.0);
  EXPECT_EQ(parse_ooxml_width("5000"), 5000.0);
  EXPECT_EQ(parse_ooxml_width("3in"), 4320.0);
  EXPECT_EQ(parse_ooxml_width("%"), std::nullopt);
}

}  // namespace
}  // namespace kestrevane::parser
