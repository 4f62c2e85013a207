/*
 * Pins how raw section properties become layout values in points, and what comes back when the
 * input is unusable. Each test calls free functions directly and shares no state, so the order of
 * the tests is irrelevant. Bad page dimensions yield a default page, while bad column or grid
 * input yields an empty optional.
 */
#include "kestrevane/parser/docx_sections.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kestrevane::parser {
namespace {

TEST(DocxSections, PageSize) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Twips are divided by 20, so 12240 becomes 612. "landscape" swaps the sides only when width is
  // below height, and "portrait" never turns a wide page. One missing, zero, negative or NaN side
  // discards both, giving the default.
  const struct {
    std::optional<double> w, h;
    std::optional<std::string_view> orient;
    PageSize expected;
  } cases[] = {
      {12240, 15840, std::nullopt, {612, 792}},
      {12240, 15840, "landscape", {792, 612}},
      {15840, 12240, "landscape", {792, 612}},
      {15840, 12240, "portrait", {792, 612}},
      {0, 15840, "landscape", {}},
      {12240, std::nullopt, std::nullopt, {}},
      {-12240, 15840, std::nullopt, {}},
      {nan, 15840, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(section_page_size(c.w, c.h, c.orient), c.expected) << c.w.value_or(-1) << "x" << c.h.value_or(-1);
  }
  EXPECT_EQ(PageSize{}, (PageSize{595.28, 841.89}));
}

TEST(DocxSections, MarginsColumnsAndGrid) {
  EXPECT_EQ(twips_to_points(1440), 72.0);
  EXPECT_EQ(twips_to_points(-1800), -90.0);
  EXPECT_EQ(section_equal_columns(3, 720), (EqualColumns{3, 36.0}));
  EXPECT_EQ(section_equal_columns(1, 720), std::nullopt);
  EXPECT_EQ(section_equal_columns(0, 0), std::nullopt);

  EXPECT_EQ(grid_line_pitch(360), 18.0);
  EXPECT_EQ(grid_line_pitch(0), std::nullopt);
  EXPECT_EQ(grid_line_pitch(-5), std::nullopt);
  EXPECT_EQ(grid_line_pitch(std::nullopt), std::nullopt);
  EXPECT_EQ(grid_line_pitch(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
  // Infinity saturates at the 32-bit maximum before the division by 20.
  EXPECT_EQ(grid_line_pitch(std::numeric_limits<double>::infinity()), 2147483647.0 / 20.0);
  // The fraction is dropped first: 360.9 becomes 360, then 18.0, not 18.045.
  EXPECT_EQ(grid_line_pitch(360.9), 18.0);
  EXPECT_TRUE(grid_snaps_to_lines("lines"));
  EXPECT_TRUE(grid_snaps_to_lines("linesAndChars"));
  EXPECT_TRUE(grid_snaps_to_lines("snapToChars"));
  EXPECT_FALSE(grid_snaps_to_lines("default"));
  EXPECT_FALSE(grid_snaps_to_lines(std::nullopt));
}

TEST(DocxSections, FallbackWarnings) {
  using Texts = std::vector<FallbackTexts>;
  EXPECT_EQ(section_fallbacks(1, false), (Texts{{"next-column section break", "page-level section split"}}));
  EXPECT_EQ(section_fallbacks(0, true),
            (Texts{{"even-page header/footer", "the section's default header/footer"}}));
  // Both conditions report independently, so neither warning hides the other.
  EXPECT_EQ(section_fallbacks(1, true).size(), 2u);
  EXPECT_TRUE(section_fallbacks(std::nullopt, false).empty());
}

}  // namespace
}  // namespace kestrevane::parser
