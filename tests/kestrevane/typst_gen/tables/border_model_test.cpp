// Painted borders: how shared edges are resolved, gridlines, the headings frame, and
// the painters that draw the result inside the cells.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kestrevane/typst_gen/tables/border_painters.h"
#include "kestrevane/typst_gen/tables/table_writer.h"
#include "tests/kestrevane/typst_gen/fixtures.h"

namespace kestrevane::typst_gen {
namespace {

// The default colour is black, which the expected rgb(0, 0, 0) strings further down rely on.
model::LineStyle line(double width, model::DashStyle dash = model::DashStyle::Solid, model::Rgb color = {}) {
  model::LineStyle style;
  style.width = width;
  style.dash = dash;
  style.color = color;
  return style;
}

// Two rows of one column, each cell with the given bottom / top sides.
model::Table stacked(std::optional<model::LineStyle> upper_bottom, std::optional<model::LineStyle> lower_top) {
  model::Table table;
  table.column_widths = {50};
  table.tri_state = model::TriState::On;
  for (int i = 0; i < 2; ++i) {
    model::TableRow row;
    row.cells.emplace_back();
    table.rows.push_back(row);
  }
  // CellBorders takes its sides in the order top, bottom, left, right. Only the two sides that
  // meet between the rows are set, so whatever the resolver returns for that edge comes from them
  // alone.
  table.rows[0].cells[0].borders = model::CellBorders{std::nullopt, upper_bottom, std::nullopt, std::nullopt};
  table.rows[1].cells[0].borders = model::CellBorders{lower_top, std::nullopt, std::nullopt, std::nullopt};
  return table;
}

// Two cells may each give a line for the edge they share, and drawing both would double it. The
// stronger side keeps the line and the other is dropped: a double line beats a wider single one,
// then width decides, then solid beats dashed. Equal lines go to the lower cell.
TEST(BorderModel, SharedEdgeGoesToTheStrongerSide) {
  struct Case {
    const char* name;
    model::LineStyle upper, lower;
    // A boundary is the index of the row that starts a new part, so {1} puts the edge between
    // title and body. There a weaker title bottom is not dropped but takes over the body's style,
    // 0.5 becoming 1.
    std::vector<std::size_t> boundaries;
    bool headings;
    std::optional<double> upper_bottom;  // width of the resolved side, none: dropped
    std::optional<double> lower_top;
  };
  // Comparisons with NaN are false, so neither side gives way and both lines survive; the resolver
  // must not crash or drop the edge altogether.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"equal: the lower cell draws it", line(1), line(1), {}, false, std::nullopt, 1},
      {"equal with headings: both stay", line(1), line(1), {}, true, 1, 1},
      {"double beats wider single", line(0.5, model::DashStyle::Double), line(2), {}, false, 0.5, std::nullopt},
      {"wider wins", line(2), line(1), {}, false, 2, std::nullopt},
      {"solid beats dashed of equal width", line(1), line(1, model::DashStyle::Dash), {}, false, 1, std::nullopt},
      {"boundary: stronger title bottom stays", line(1), line(0.5), {1}, false, 1, std::nullopt},
      {"boundary: weaker title bottom takes the body's style", line(0.5), line(1), {1}, false, 1, 1},
      {"NaN on either side: each counts the other as weaker", line(1), line(nan), {}, false, 1, nan},
  };
  for (const Case& c : cases) {
    model::Table table = stacked(c.upper, c.lower);
    // Flag 3 switches the headings on, in which case equal lines both stay.
    table.flags[3] = c.headings ? 1 : 0;
    const auto bands = resolve_border_bands(table, 1, c.boundaries);
    const auto& upper = bands[0][0].bottom;
    const auto& lower = bands[1][0].top;
    EXPECT_EQ(upper.has_value(), c.upper_bottom.has_value()) << c.name;
    EXPECT_EQ(lower.has_value(), c.lower_top.has_value()) << c.name;
    if (upper && c.upper_bottom && !c.headings) {
      EXPECT_EQ(upper->width, *c.upper_bottom) << c.name;
    }
    // NaN is not equal to itself, so for that case only the presence of the side can be checked.
    // With headings on, widths are left out as well.
    if (lower && c.lower_top && !c.headings && !std::isnan(*c.lower_top)) {
      EXPECT_EQ(lower->width, *c.lower_top) << c.name;
    }
  }
}

// Flag 2 switches the gridlines on. They only fill sides that nothing else claims, so in this two
// by two table one filled cell and one explicit border each keep them away from the edges they
// touch, on both sides of the edge.
TEST(BorderModel, GridlinesSkipFilledEdgesAndExplicitBorders) {
  model::Table table;
  table.column_widths = {50, 50};
  table.tri_state = model::TriState::On;
  table.flags[2] = 1;
  model::TableRow row;
  row.cells.resize(2);
  // The row is copied twice, so the fill and the border set next affect one cell each.
  table.rows = {row, row};
  table.rows[0].cells[0].fill = model::Rgb{255, 0, 0};
  table.rows[1].cells[1].borders = model::CellBorders{line(2), std::nullopt, std::nullopt, std::nullopt};
  const auto bands = resolve_border_bands(table, 2, {});
  // Around the filled cell no gridline is added.
  const BorderBand& filled = bands[0][0];
  EXPECT_FALSE(filled.top || filled.bottom || filled.left || filled.right);
  EXPECT_TRUE(filled.nothing_to_paint);
  // Its right-hand neighbour shares its left edge; its bottom meets the explicit top below.
  const BorderBand& right = bands[0][1];
  EXPECT_TRUE(right.top && right.right);
  EXPECT_FALSE(right.left);
  // The gridline is 1 wide and the explicit line below it 2, so the shared edge goes to the lower
  // cell.
  EXPECT_FALSE(right.bottom);
  EXPECT_EQ(right.top->width, 1.0);
  EXPECT_EQ(bands[1][1].top->width, 2.0);
}

// The headings draw a black frame 1 wide around the table even though tri_state is Off. An outer
// side yields to it only when thinner: the red 0.75 top is replaced, the red 1.5 bottom keeps its
// width and colour, and the two unset sides are filled in.
TEST(BorderModel, HeadingsFrameReplacesThinOuterSides) {
  model::Table table;
  table.column_widths = {50};
  table.tri_state = model::TriState::Off;
  table.flags[3] = 1;
  model::TableRow row;
  row.cells.resize(1);
  row.cells[0].borders =
      model::CellBorders{line(0.75, model::DashStyle::Solid, {255, 0, 0}), line(1.5, model::DashStyle::Solid, {255, 0, 0}),
                         std::nullopt, std::nullopt};
  table.rows = {row};
  const auto bands = resolve_border_bands(table, 1, {});
  const BorderBand& band = bands[0][0];
  ASSERT_TRUE(band.top && band.bottom && band.left && band.right);
  EXPECT_EQ(band.top->width, 1.0);
  EXPECT_EQ(band.top->color, (model::Rgb{0, 0, 0}));
  EXPECT_EQ(band.bottom->width, 1.5);
  EXPECT_EQ(band.bottom->color, (model::Rgb{255, 0, 0}));
}

// The first row's cell spans into the second row and covers column 0 there, so the second row's
// first cell moves to column 1. That fills both columns, and its other two cells, one with a
// colspan of 0, are left out of the placements.
TEST(BorderModel, PlacementSkipsCoveredColumnsAndDropsOverflow) {
  model::Table table;
  model::TableRow first, second;
  first.cells.resize(2);
  first.cells[0].rowspan = 2;
  second.cells.resize(3);
  second.cells[1].colspan = 0;
  table.rows = {first, second};
  const auto placements = place_table_cells(table, 2);
  ASSERT_EQ(placements.size(), 3u);
  EXPECT_EQ(placements[2].row, 1u);
  EXPECT_EQ(placements[2].cell, 0u);
  EXPECT_EQ(placements[2].column, 1u);
}

// Widths go to the nearest step of 0.24 and never below one step: 0.5 is 2.08 steps and becomes 2,
// or 0.48, while 0.6 is 2.5 steps and becomes 3, or 0.72. NaN falls back to the smallest band.
TEST(BorderPainters, BandWidthsSnapToQuarterPixels) {
  const std::pair<double, double> cases[] = {{0.1, 0.24}, {0.5, 0.48}, {0.6, 0.72}, {1, 0.96},
                                             {std::numeric_limits<double>::quiet_NaN(), 0.24}};
  for (const auto& [width, snapped] : cases) EXPECT_NEAR(band_width(width), snapped, 1e-12) << width;
}

TEST(BorderPainters, AnchorsOffsetsAndDoubleBands) {
  EXPECT_EQ(to_bottom_anchor("top + left"), "bottom + left");
  EXPECT_EQ(to_bottom_anchor("left"), "left");
  // Only the first "top" is replaced; an anchor without one comes back unchanged.
  EXPECT_EQ(to_bottom_anchor("top + top"), "bottom + top");

  std::string out;
  // The tiny negative offset must print as 0pt and not as -0pt, so that rounding noise does not
  // change the output.
  paint_cell_line(out, "top + left", -0.0004, 1, "0deg", "1pt", line(1));
  EXPECT_EQ(out, "#place(top + left, dx: 0pt, dy: 1pt, line(length: 1pt, angle: 0deg, stroke: 1pt + rgb(0, 0, 0)))");

  out.clear();
  // A double band is two rects with a gap as wide as either: the second starts at 2 * 0.48 =
  // 0.96pt.
  paint_cell_band(out, line(0.48, model::DashStyle::Double), model::Insets{0, 0, 0, 0}, true);
  EXPECT_EQ(out,
            "#place(top + left, dx: 0pt, dy: 0pt, rect(width: 100% + 0pt, height: 0.48pt, fill: rgb(0, 0, 0), stroke: "
            "none))#place(top + left, dx: 0pt, dy: 0.96pt, rect(width: 100% + 0pt, height: 0.48pt, fill: rgb(0, 0, "
            "0), stroke: none))");

  out.clear();
  // A dashed side is drawn as two lines, one from the top down and one from the bottom up, each
  // 1.2em plus both 2pt insets long. The offset is the 2pt inset less half the snapped band: 0.5
  // snaps to 0.48, so dx is -2 + 0.24 = -1.76pt.
  paint_cell_side_bands(out, line(0.5, model::DashStyle::Dash), model::Insets{2, 2, 2, 2}, BandKind::None, 0, true);
  EXPECT_NE(out.find("#place(top + left, dx: -1.76pt, dy: -2pt, line(length: 1.2em + 4pt, angle: 90deg"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("#place(bottom + left, dx: -1.76pt, dy: 2pt, line(length: 1.2em + 4pt, angle: -90deg"),
            std::string::npos)
      << out;
}

}  // namespace
}  // namespace kestrevane::typst_gen
