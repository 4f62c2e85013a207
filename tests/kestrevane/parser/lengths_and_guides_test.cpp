/*
 * Pins two small parsers with tables of inputs: operands of shape guide formulas, looked up in a
 * context of guide values and a box, and CSS-style lengths turned into points. Each is tried on
 * single tokens and then on a space-separated list. Text that does not parse must come back as
 * nullopt rather than as 0, and one bad item voids its whole list.
 */
#include <gtest/gtest.h>

#include "kestrevane/parser/css_length.h"
#include "kestrevane/parser/pptx_geometry_guides.h"

namespace kestrevane::parser {
namespace {

TEST(GuideOperands, Table) {
  const std::map<std::string, double, std::less<>> none;
  // The box is 200 wide and 100 high, so ssd8 is the short side 100 / 8 = 12.5. Angles count
  // 60000ths of a degree: 3cd4 is 3/4 of 21,600,000 = 16,200,000.
  const GuideContext ctx{&none, 200, 100};
  const struct {
    const char* token;
    std::optional<double> value;
  } cases[] = {
      {"w", 200},     {"r", 200},          {"b", 100},           {"t", 0},       {"l", 0},
      {"hc", 100},    {"vc", 50},          {"ss", 100},          {"ls", 200},    {"wd4", 50},
      {"hd2", 50},    {"ssd8", 12.5},      {"cd4", 5'400'000},   {"3cd4", 16'200'000},
      {"7cd8", 18'900'000}, {"cd2", 10'800'000}, {"  42 ", 42}, {"-5.5", -5.5},
      {"wd0", std::nullopt}, {"cd", std::nullopt}, {"xcd4", std::nullopt}, {"inf", std::nullopt},
      {"nan", std::nullopt}, {"2cd", std::nullopt}, {"cd0", std::nullopt}, {"foo", std::nullopt},
      {"W", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_guide_operand(ctx, c.token), c.value) << c.token;
}

TEST(GuideOperands, GuidesOverrideBuiltinsAndOperandsAreAllOrNothing) {
  const std::map<std::string, double, std::less<>> guides = {{"w", 7}, {"adj", 3}};
  const GuideContext ctx{&guides, 200, 100};
  EXPECT_EQ(resolve_guide_operand(ctx, "w"), 7);
  const std::map<std::string, double, std::less<>> none;
  const GuideContext plain{&none, 200, 100};
  EXPECT_EQ(collect_guide_operands(plain, "w 1 2"), (std::vector<double>{200, 1, 2}));
  EXPECT_EQ(collect_guide_operands(plain, "w 1 foo"), std::nullopt);
  EXPECT_EQ(collect_guide_operands(ctx, "adj  hc"), (std::vector<double>{3, 100}));
}

TEST(CssLength, Table) {
  const struct {
    const char* text;
    std::optional<double> points;
  } cases[] = {
      {"12pt", 12}, {"16px", 12}, {"1in", 72}, {"2.54cm", 72}, {"10mm", 28.34645669291339},
      {"12", 12}, {" 3pt ", 3}, {"-2pt", -2}, {"12em", std::nullopt}, {"12 pt", std::nullopt},
      {"pt", std::nullopt}, {"infpt", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = parse_length_points(c.text);
    // Presence is compared first, so *c.points below is read only when the table holds a value.
    ASSERT_EQ(got.has_value(), c.points.has_value()) << c.text;
    if (got) {
      EXPECT_NEAR(*got, *c.points, 1e-9) << c.text;
    }
  }
  EXPECT_EQ(collect_lengths("1pt 2pt  3pt"), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(collect_lengths("1pt\tauto"), std::nullopt);
}

}  // namespace
}  // namespace kestrevane::parser
