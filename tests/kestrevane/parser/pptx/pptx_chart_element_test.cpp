/*
 * Checks that a chart reference on a slide becomes an element placed in points with its font,
 * palette and source profile filled in, and that an unknown relationship id gives no element.
 */
#include <gtest/gtest.h>

#include "kestrevane/parser/pptx/pptx_chart_element.h"

namespace kestrevane::parser {
namespace {

TEST(PptxChartElement, PlacesTheChartInPoints) {
  model::Chart chart;
  chart.font_family = "+mj-lt";
  const pptx::SlideChartMap charts = {{"rId4", chart}};
  const std::vector<model::Rgb> accents = {{1, 2, 3}};
  const ThemeFonts fonts{.major = "Calibri Light", .minor = "Calibri"};
  // The frame is in EMU, 12700 to the point: 914400 gives x 72.
  const auto element = pptx::pptx_chart_element(charts, accents, fonts, {"rId4", 914400, 457200, 5486400, 3200400});
  ASSERT_TRUE(element);
  EXPECT_EQ(element->x, 72);
  EXPECT_EQ(element->y, 36);
  EXPECT_EQ(element->width, 432);
  EXPECT_EQ(element->height, 252);
  const auto& placed = *std::get<model::Box<model::Chart>>(element->kind);
  EXPECT_EQ(placed.font_family, "Calibri Light");
  EXPECT_EQ(placed.palette, accents);
  EXPECT_EQ(placed.source_profile, pptx::kChartSourcePresentation);
  EXPECT_FALSE(pptx::pptx_chart_element(charts, accents, fonts, {"rId5", 0, 0, 1, 1}));
}

}  // namespace
}  // namespace kestrevane::parser
