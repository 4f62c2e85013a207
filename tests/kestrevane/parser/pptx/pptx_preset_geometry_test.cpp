#include "kestrevane/parser/pptx/pptx_preset_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kestrevane/parser/pptx/pptx_deck_groups.h"
#include "kestrevane/parser/drawingml/preset_shapes.h"

namespace kestrevane::parser::pptx {
namespace {

namespace g = model::shape_geometry;

struct Extent {
  double min_x = 1e300, min_y = 1e300, max_x = -1e300, max_y = -1e300;
  std::size_t points = 0;
  bool finite = true;
  void add(double x, double y) {
    finite = finite && std::isfinite(x) && std::isfinite(y);
    min_x = std::min(min_x, x), max_x = std::max(max_x, x);
    min_y = std::min(min_y, y), max_y = std::max(max_y, y);
    ++points;
  }
};

// The outline's points as fractions of a box of w × h pt; none for the kinds drawn as
// their box or an ellipse in it.
Extent extent_of(const model::ShapeGeometry& geometry, double w, double h) {
  Extent e;
  if (const auto* line = std::get_if<g::Line>(&geometry)) {
    e.add(line->x1 / w, line->y1 / h);
    e.add(line->x2 / w, line->y2 / h);
  } else if (const auto* poly = std::get_if<g::Polyline>(&geometry)) {
    for (const auto& p : poly->points) e.add(p.x / w, p.y / h);
  } else if (const auto* polygon = std::get_if<g::Polygon>(&geometry)) {
    for (const auto& p : polygon->points) e.add(p.x, p.y);
  } else if (const auto* path = std::get_if<g::Custom>(&geometry)) {
    for (const auto& sub : path->sub_paths)
      for (const auto& p : sub.points) e.add(p.x, p.y);
  }
  return e;
}

// Callouts point past their box on purpose.
bool reaches_outside_by_design(std::string_view name) {
  return name.find("Callout") != std::string_view::npos || name == "callout1" || name == "callout2" ||
         name == "callout3";
}

TEST(PresetGeometry, EveryPresetDrawsItsOwnOutlineInsideItsBox) {
  const double w = 144, h = 96;
  // Arcs are flattened along their ellipse's own parameter, which on a box that is not
  // square carries a few outlines (a chord, a cloud) a little past their box.
  const double slack = 0.08;
  std::size_t presets = 0;
  for (const auto& [name, range] : parser::drawingml::preset_shape_index()) {
    ++presets;
    const PresetOutline outline = preset_outline(name, w, h, false, false, {}, {});
    if (name == "rect") {
      EXPECT_TRUE(std::holds_alternative<g::Rectangle>(outline.geometry));
      continue;
    }
    EXPECT_FALSE(std::holds_alternative<g::Rectangle>(outline.geometry)) << name << " is drawn as its box";
    if (std::holds_alternative<g::Ellipse>(outline.geometry) || std::holds_alternative<g::RoundedRectangle>(outline.geometry))
      continue;
    const Extent e = extent_of(outline.geometry, w, h);
    EXPECT_GE(e.points, 2u) << name;
    EXPECT_TRUE(e.finite) << name;
    if (reaches_outside_by_design(name)) continue;
    EXPECT_GE(e.min_x, -slack) << name;
    EXPECT_GE(e.min_y, -slack) << name;
    EXPECT_LE(e.max_x, 1 + slack) << name;
    EXPECT_LE(e.max_y, 1 + slack) << name;
  }
  EXPECT_GT(presets, 100u);  // the definitions were found at all
}

TEST(PresetGeometry, PaintedPathsKeepTheirOwnPainting) {
  // A cube's faces are shaded and unstroked; its last path is the outline alone.
  const PresetOutline cube = preset_outline("cube", 100, 100, false, false, {}, {});
  const auto* path = std::get_if<g::Custom>(&cube.geometry);
  ASSERT_NE(path, nullptr);
  ASSERT_GE(path->sub_paths.size(), 4u);
  EXPECT_EQ(path->sub_paths.front().fill, model::PathFill::Normal);
  EXPECT_FALSE(path->sub_paths.front().stroked);
  EXPECT_EQ(path->sub_paths[1].fill, model::PathFill::DarkenLess);
  EXPECT_EQ(path->sub_paths[2].fill, model::PathFill::LightenLess);
  EXPECT_EQ(path->sub_paths.back().fill, model::PathFill::None);
  EXPECT_TRUE(path->sub_paths.back().stroked);
  // A cloud keeps the text rectangle of its definition, inside the box.
  const PresetOutline cloud = preset_outline("cloud", 100, 100, false, false, {}, {});
  ASSERT_TRUE(cloud.text_rect.has_value());
  EXPECT_GT((*cloud.text_rect)[0], 0.1);
  EXPECT_LT((*cloud.text_rect)[2], 0.9);
}

TEST(PresetGeometry, AdjustValuesByNameReachTheDefinition) {
  // A hexagon's corner depth follows its own adj.
  const auto left_corner_x = [](const AdjustFormulas& formulas) {
    const PresetOutline outline = preset_outline("hexagon", 200, 100, false, false, {}, formulas);
    const auto* path = std::get_if<g::Custom>(&outline.geometry);
    if (!path) return -1.0;
    double least_top_x = 1;
    for (const auto& p : path->sub_paths.front().points)
      if (p.y < 1e-3) least_top_x = std::min(least_top_x, p.x);
    return least_top_x;
  };
  EXPECT_NEAR(left_corner_x({}), 0.125, 1e-6);  // 25,000 of the shorter side on a box twice as wide
  EXPECT_NEAR(left_corner_x({{"adj", "val 50000"}}), 0.25, 1e-6);
}

TEST(PresetGeometry, BuiltOutlinesFollowTheirAdjustValues) {
  struct Case {
    const char* name;
    double w, h;
    std::vector<double> adjust;
    std::vector<model::Point> expected;
  };
  const std::vector<Case> cases = {
      {"triangle", 100, 50, {}, {{0.5, 0}, {1, 1}, {0, 1}}},
      {"rtTriangle", 100, 50, {}, {{0, 0}, {1, 1}, {0, 1}}},
      {"diamond", 100, 50, {}, {{0.5, 0}, {1, 0.5}, {0.5, 1}, {0, 0.5}}},
      {"chevron", 100, 50, {}, {{0, 0}, {0.75, 0}, {1, 0.5}, {0.75, 1}, {0, 1}, {0.25, 0.5}}},
      // A box narrower than the point depth: the point takes the whole width.
      {"chevron", 20, 100, {300000}, {{0, 0}, {0, 0}, {1, 0.5}, {0, 1}, {0, 1}, {1, 0.5}}},
      {"homePlate", 100, 50, {40000}, {{0, 0}, {0.8, 0}, {1, 0.5}, {0.8, 1}, {0, 1}}},
  };
  for (const Case& c : cases) {
    const auto geometry = preset_geometry(c.name, c.w, c.h, false, false, c.adjust);
    const auto* polygon = std::get_if<g::Polygon>(&geometry);
    ASSERT_NE(polygon, nullptr) << c.name;
    ASSERT_EQ(polygon->points.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_NEAR(polygon->points[i].x, c.expected[i].x, 1e-9) << c.name << " " << i;
      EXPECT_NEAR(polygon->points[i].y, c.expected[i].y, 1e-9) << c.name << " " << i;
    }
  }
}

TEST(PresetGeometry, ConnectorsRunCornerToCornerAndMirrorWithTheirFlips) {
  auto bent = preset_geometry("bentConnector3", 100, 40, false, true, std::vector<double>{25000});
  mirror_geometry(bent, 100, 40, true, false);
  const auto* poly = std::get_if<g::Polyline>(&bent);
  ASSERT_NE(poly, nullptr);
  const std::vector<model::Point> expected = {{100, 0}, {75, 0}, {75, 40}, {0, 40}};
  ASSERT_EQ(poly->points.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(poly->points[i].x, expected[i].x, 1e-9) << i;
    EXPECT_NEAR(poly->points[i].y, expected[i].y, 1e-9) << i;
  }
  EXPECT_EQ(poly->flags[1], 1);

  // A line from the top right to the bottom left, as a flipped line is written.
  auto line = preset_geometry("straightConnector1", 100, 40, false, false, {});
  mirror_geometry(line, 100, 40, true, false);
  EXPECT_EQ(std::get<g::Line>(line), (g::Line{{0, 0}, 100, 0, 0, 40}));

  // Flipped outlines mirror in their own box.
  auto triangle = preset_geometry("rtTriangle", 100, 40, false, false, {});
  mirror_geometry(triangle, 100, 40, true, true);
  EXPECT_EQ(std::get<g::Polygon>(triangle).points, (std::vector<model::Point>{{1, 1}, {0, 0}, {1, 0}}));
}

TEST(PresetGeometry, PieAndRoundedCallout) {
  // Equal angles give the whole ellipse.
  const auto full = preset_geometry("pie", 100, 50, false, false, std::vector<double>{0, 0});
  const Extent e = extent_of(full, 100, 50);
  EXPECT_NEAR(e.min_x, 0, 1e-3);
  EXPECT_NEAR(e.max_x, 1, 1e-3);
  EXPECT_NEAR(e.min_y, 0, 1e-3);
  EXPECT_NEAR(e.max_y, 1, 1e-3);
  // The default pie leaves its top-right quarter out: no point there but the centre's edges.
  const model::ShapeGeometry default_pie = preset_geometry("pie", 100, 100, false, false, {});
  const auto* pie = std::get_if<g::Custom>(&default_pie);
  ASSERT_NE(pie, nullptr);
  for (const auto& p : pie->sub_paths.front().points)
    EXPECT_FALSE(p.x > 0.51 && p.y < 0.49) << p.x << ", " << p.y;
  EXPECT_TRUE(std::holds_alternative<g::Rectangle>(preset_geometry("pie", 0, 100, false, false, {})));

  // The default callout points down and to the left, below its box.
  const auto callout = preset_geometry("wedgeRoundRectCallout", 120, 60, false, false, {});
  const Extent c = extent_of(callout, 120, 60);
  EXPECT_NEAR(c.max_y, 0.5 + 0.625, 1e-9);
  EXPECT_NEAR(c.min_x, 0, 1e-9);
  EXPECT_NEAR(c.max_x, 1, 1e-9);
}

}  // namespace
}  // namespace kestrevane::parser::pptx
