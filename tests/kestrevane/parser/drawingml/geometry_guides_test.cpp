/*
 * Checks how one operand of a guide formula becomes a number: from the guides already known, from
 * the built-in names derived from the box, or as a literal.
 */
#include <gtest/gtest.h>

#include "kestrevane/parser/drawingml/geometry_guides.h"

namespace kestrevane::parser {
namespace {

TEST(GuideOperands, Table) {
  const std::map<std::string, double, std::less<>> none;
  // The context only points at the map, so the map has to outlive it. The box is 200 wide and 100
  // high.
  const drawingml::GuideContext ctx{&none, 200, 100};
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
  for (const auto& c : cases) EXPECT_EQ(drawingml::resolve_guide_operand(ctx, c.token), c.value) << c.token;
}

TEST(GuideOperands, GuidesOverrideBuiltins) {
  const std::map<std::string, double, std::less<>> guides = {{"w", 7}, {"adj", 3}};
  const drawingml::GuideContext ctx{&guides, 200, 100};
  EXPECT_EQ(drawingml::resolve_guide_operand(ctx, "w"), 7);
}

}  // namespace
}  // namespace kestrevane::parser
