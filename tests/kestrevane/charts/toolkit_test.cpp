/*
 * Checks the small helpers that turn a chart model into Typst markup: colours and strokes, label
 * texts, markers, ticks, bars, user shapes and the room a legend takes. Most tests build a model
 * object, call one helper and compare the returned or appended text exactly; geometry that passes
 * through floating point is compared within a tolerance. The drawing helpers append to a string,
 * so it is cleared between calls whose output is looked at separately. Several tests change one
 * model step by step, which makes the order of their statements matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "kestrevane/charts/chart_drawing.h"
#include "kestrevane/charts/chart_paint.h"
#include "kestrevane/charts/label_text.h"
#include "kestrevane/charts/plot_area.h"
#include "tests/kestrevane/charts/chart_fixtures.h"

namespace kestrevane::charts {
namespace {

using model::KnownChartKind;
using testing::chart_of;
using testing::series;

TEST(ChartPaint, PalettesAndAlpha) {
  const model::ChartSeries plain;
  EXPECT_EQ(series_point_color(plain, 7, 0, {}), "rgb(237, 125, 49)");
  // With a palette of two colours, series index 2 wraps round to 2 mod 2 = 0, the first colour.
  const std::vector<model::Rgb> two = {{1, 2, 3}, {4, 5, 6}};
  EXPECT_EQ(series_point_color(plain, 2, 0, two), "rgb(1, 2, 3)");
  EXPECT_EQ(point_fill_color(plain, 3, {}), "rgb(15, 157, 88)");
  // Alpha is scaled to 0 to 255 and rounded, so 0.5 gives 127.5 and then 128. Values outside 0 to
  // 1 are clamped to the ends.
  EXPECT_EQ(color_text({1, 2, 3}, 0.5), "rgb(1, 2, 3, 128)");
  EXPECT_EQ(color_text({1, 2, 3}, 1.7), "rgb(1, 2, 3, 255)");
  EXPECT_EQ(color_text({1, 2, 3}, -1), "rgb(1, 2, 3, 0)");

  // Point 0 has no fill mode of its own and takes the series' NoFill; point 1 is Solid with its
  // own colour, which wins over the series.
  model::ChartSeries no_fill;
  no_fill.fill_mode = model::ChartFillMode::NoFill;
  no_fill.point_fill_modes = {model::ChartFillMode::Unspecified, model::ChartFillMode::Solid};
  no_fill.point_colors = {std::nullopt, model::Rgb{9, 9, 9}};
  EXPECT_EQ(point_fill_color(no_fill, 0, {}), "none");
  EXPECT_EQ(point_fill_color(no_fill, 1, {}), "rgb(9, 9, 9)");
}

TEST(ChartPaint, StrokesTakeTheDictionaryFormForAnyJoinCapOrMiter) {
  model::ChartSeries s;
  EXPECT_EQ(series_line_stroke(s, "red").text, "2pt + red");
  s.miter_limit = 4;
  EXPECT_EQ(series_line_stroke(s, "red").text, "(paint: red, thickness: 2pt, miter-limit: 4)");
  // The limit is cleared so that the next text shows just the keys that are set: no miter-limit
  // entry may remain beside cap and join.
  s.miter_limit.reset();
  s.line_join = 0;
  s.line_cap = 2;
  EXPECT_EQ(series_line_stroke(s, "red").text, "(paint: red, thickness: 2pt, cap: \"square\", join: \"round\")");
  // NoLine gives no text at all, which differs from a default Line: that one still draws, at
  // 0.75pt in grey.
  EXPECT_FALSE(line_stroke_text(model::chart_line::NoLine{}));
  EXPECT_EQ(*line_stroke_text(model::chart_line::Line{}), "0.75pt + rgb(134, 134, 134)");
  EXPECT_EQ(*line_stroke_text(model::chart_line::Line{1.5, 0.5, model::Rgb{1, 2, 3}}), "1.5pt + rgb(1, 2, 3, 128)");
}

TEST(LabelText, NumbersAsLabelsShowThem) {
  struct Case {
    double x;
    const char* want;
  };
  // Labels keep at most four decimals and drop trailing zeros, so 1/3 becomes 0.3333, 0.00001
  // becomes 0, and noise such as 2 + 1e-12 disappears. Large values are written out in full,
  // without an exponent.
  const Case cases[] = {
      {1.0 / 3, "0.3333"}, {0.1 + 0.2, "0.3"}, {0.00001, "0"},    {2 + 1e-12, "2"},
      {2.5, "2.5"},        {-0.5 + 1e-11, "-0.5"}, {1e20, "100000000000000000000"},
      {-1e20, "-100000000000000000000"}, {4 - 1e-12, "4"}, {-7, "-7"},
  };
  for (const Case& c : cases) EXPECT_EQ(label_number_text(c.x), c.want) << c.x;
  EXPECT_EQ(float_text(1e21), "1000000000000000000000");
  EXPECT_EQ(float_text(0.0001), "0.0001");
  // Negative zero loses its sign, so no "-0" reaches the markup.
  EXPECT_EQ(float_text(-0.0), "0");
}

TEST(LabelText, DataLabelsJoinTheirTexts) {
  model::ChartSeries s = series({25, std::nan("")}, "North");
  s.data_labels.show_value = true;
  s.data_labels.show_percent = true;
  const std::vector<std::string> cats = {"Q1", "Q2"};
  // The last argument is the total for the percentage: 25 of 80 is 31.25, shown as 31%. A total of
  // 0 gives 0% instead of a division by zero. The NaN point and the index past the end give no
  // label.
  EXPECT_EQ(data_label_text(cats, s, 0, 80), "25; 31%");
  EXPECT_EQ(data_label_text(cats, s, 0, 0), "25; 0%");
  EXPECT_FALSE(data_label_text(cats, s, 1, 80));
  EXPECT_FALSE(data_label_text(cats, s, 5, 80));
  // Assigning a fresh value also clears the flags set above. The series name comes before the
  // category.
  s.data_labels = {};
  s.data_labels.show_series_name = true;
  s.data_labels.show_category_name = true;
  s.data_labels.separator = ", ";
  EXPECT_EQ(data_label_text(cats, s, 0, 80), "North, Q1");
  // The series name is now the one part asked for, and it is absent, so there is no label rather
  // than an empty one.
  s.name.reset();
  s.data_labels.show_category_name = false;
  EXPECT_FALSE(data_label_text(cats, s, 0, 80));
}

TEST(LabelText, EdgeSpacesAndEscaping) {
  EXPECT_EQ(protect_edge_spaces(" "), "#\" \";");
  // Just the outermost space on each side becomes a string expression, since Typst can drop plain
  // spaces at an edge; the inner ones stay as they are.
  EXPECT_EQ(protect_edge_spaces("  a  "), "#\" \"; a #\" \";");
  EXPECT_EQ(protect_edge_spaces("a_b"), "a\\_b");
  model::Chart chart;
  EXPECT_EQ(text_style_suffix(chart, chart.legend_style), "");
  chart.text_style.bold = true;
  chart.text_style.color = model::Rgb{1, 2, 3};
  chart.text_style.alpha = 0.5;
  // The legend's own colour replaces the chart's and does not pick up the chart's alpha of 0.5,
  // while bold is still inherited. Spacing is in hundredths of a point: 150 gives 1.5pt.
  chart.legend_style.color = model::Rgb{4, 5, 6};
  chart.legend_style.spacing = 150;
  EXPECT_EQ(text_style_suffix(chart, chart.legend_style),
            ", weight: \"bold\", fill: rgb(4, 5, 6), tracking: 1.5pt, ligatures: false, kerning: false");
}

TEST(LabelText, BuiltinMetricsByNormalisedName) {
  EXPECT_TRUE(builtin_font_metrics("SEGOE-UI", true));
  // Case and hyphens are ignored, but a longer family name does not fall back to its prefix.
  EXPECT_FALSE(builtin_font_metrics("Segoe UI Semibold", false));
  EXPECT_FALSE(builtin_font_metrics("Calibri", true));
  const auto lh = label_line_height("Calibri", false, 10);
  ASSERT_TRUE(lh);
  EXPECT_NEAR(*lh, 9.28, 0.01);
}

TEST(ChartDrawing, MarkersTicksAndLegendPlaces) {
  model::ChartSeries s;
  s.marker_symbol = model::MarkerSymbol::Square;
  s.marker.size = 6;
  std::string out;
  write_point_marker(out, 0, s, 10, 20, "red", std::nullopt);
  // The marker is centred on its point: a 6pt square at (10, 20) starts at (7, 17).
  EXPECT_EQ(out.rfind("#place(top + left, dx: 7pt, dy: 17pt, rect(", 0), 0u) << out;
  EXPECT_NE(out.find("rect(width: 6pt, height: 6pt"), std::string::npos) << out;

  model::ChartSeries five;
  five.marker.size = 5;
  out.clear();
  // With the sheet offset added, the expected left and top edges fall on whole points: 10.2 - 2.5
  // + 0.3 = 8 and 20.2 - 2.5 + 0.3 = 18. The y of 20.6 therefore moves to 20.2, while x is already
  // in place.
  write_point_marker(out, 0, five, 10.2, 20.6, "red", SheetOffset{0.3, 0.3});
  double dx = 0, dy = 0;
  ASSERT_EQ(std::sscanf(out.c_str(), "#place(top + left, dx: %lfpt, dy: %lfpt", &dx, &dy), 2) << out;
  EXPECT_NEAR(dx, 10.2 - 2.5, 1e-9);
  EXPECT_NEAR(dy, 20.2 - 2.5, 1e-9);

  out.clear();
  // The tick reaches 3pt to the left of x = 10 and 0pt to the right, so it starts at 7 and is 3pt
  // long.
  write_htick(out, 10, 20, 3, 0, "s");
  EXPECT_EQ(out, "#place(top + left, dx: 7pt, dy: 20pt, line(end: (3pt, 0pt), stroke: s))\n");

  LegendMargins bottom;
  bottom.horizontal = true;
  LegendLayout layout;
  layout.entry_widths = {80, 90, 100};
  // The entries total 270 and are centred on the plot's middle, 50 + 400 / 2 = 250, so the row
  // starts at 115. Entry 2 follows the first two: 115 + 80 + 90 = 285. Its y is 6 below the plot's
  // bottom edge at 100.
  const XY at = legend_entry_position(bottom, model::LegendPosition::Bottom, 2, 3, {50, 0, 400, 100}, layout);
  EXPECT_DOUBLE_EQ(at.x, 285);
  EXPECT_DOUBLE_EQ(at.y, 106);
}

TEST(ChartDrawing, BarsJustPastThePlotStayUnclipped) {
  std::string out;
  // An overshoot of 1e-7 counts as rounding noise and one of 1e-5 as a real overflow, so the
  // tolerance must stay between them.
  write_plot_rect(out, std::nullopt, 0, 0, 100, 100, 0, 0, 100 + 1e-7, 10, "red");
  EXPECT_EQ(out.find("clip: true"), std::string::npos) << out;
  out.clear();
  write_plot_rect(out, std::nullopt, 0, 0, 100, 100, 0, 0, 100 + 1e-5, 10, "red");
  EXPECT_NE(out.find("clip: true"), std::string::npos) << out;
}

TEST(ChartDrawing, UserShapesWithNonFiniteNumbersAreLeftOut) {
  model::ChartUserShape far;
  // The inputs are finite, but 1e307 times the width of 1e10 exceeds the largest double and
  // becomes infinite. The check therefore has to look at the scaled numbers, and must drop this
  // shape without losing the one after it.
  far.from_x = 1e307;
  far.size_x = 1e308;
  model::ChartUserShape near = far;
  near.from_x = 0.25;
  near.size_x = 0.5;
  near.size_y = 0.5;
  std::string out;
  const std::vector<model::ChartUserShape> shapes = {far, near};
  write_chart_user_shapes(out, shapes, 1e10, 100, 0);
  EXPECT_EQ(testing::count_of(out, "#place("), 1u) << out;
  EXPECT_FALSE(testing::has_non_finite(out)) << out;
}

TEST(PlotArea, LegendWidthsHaveAFloor) {
  model::Chart chart = chart_of(KnownChartKind::Column, {"a"}, {series({1})});
  chart.font_family = "Calibri";
  const std::vector<std::string> names = {"x", "A rather long legend entry name"};
  const auto widths = legend_entry_widths(chart, 9, 0, names);
  ASSERT_EQ(widths.size(), 2u);
  // The short name is raised to the floor of 78, while the long one keeps its larger measured
  // width.
  EXPECT_DOUBLE_EQ(widths[0], 78);
  EXPECT_GT(widths[1], 78);
  chart.legend_visible = true;
  chart.legend_position = model::LegendPosition::TopRight;
  EXPECT_DOUBLE_EQ(legend_margins(chart).right, 84);
  // The position is still set, yet a hidden legend reserves no margin.
  chart.legend_visible = false;
  EXPECT_DOUBLE_EQ(legend_margins(chart).right, 0);
}

}  // namespace
}  // namespace kestrevane::charts
