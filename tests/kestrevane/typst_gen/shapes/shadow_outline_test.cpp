/*
 * Checks how closed outlines are grown or shrunk, and how the results are written as shadow
 * markup. offset_closed_path returns one corner per remaining vertex, either a sharp point or an
 * arc, or no value if the outline can't be used. The tests assert that a value exists before
 * reading it. write_shadow_outline turns such corners into one filled curve, while
 * write_path_stroke_shadow draws stroked sub-paths without growing them. Coordinates have y
 * pointing down, so "above" means a smaller y.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "kestrevane/typst_gen/shapes/shadow_outline.h"

namespace kestrevane::typst_gen::shapes {
namespace {

using model::Point;
constexpr double kPi = std::numbers::pi;
constexpr double kSqrt2 = std::numbers::sqrt2;
// Its opacity of 1 doesn't decide the alpha in the outline tests, since write_shadow_outline is
// handed the alpha as a separate argument.
const model::Shadow kShadow{0, 0, 0, 1, model::Rgb{0, 0, 0}};

const std::vector<Point> kSquare{{0, 0}, {100, 0}, {100, 100}, {0, 100}};

// A sharp corner is stored with its start and end at the same point and no arc, so both ends are
// compared exactly with each other.
void expect_point(const OutlineCorner& c, double x, double y, const char* what) {
  EXPECT_FALSE(c.arc) << what;
  EXPECT_NEAR(c.start_x, x, 1e-9) << what;
  EXPECT_NEAR(c.start_y, y, 1e-9) << what;
  EXPECT_EQ(c.start_x, c.end_x) << what;
  EXPECT_EQ(c.start_y, c.end_y) << what;
}

TEST(OffsetClosedPath, MiteredSquareGrowsAndHoleShrinks) {
  const auto grown = offset_closed_path(kSquare, false, 1, false);
  ASSERT_TRUE(grown);
  ASSERT_EQ(grown->size(), 4U);
  expect_point((*grown)[0], -1, -1, "grown 0");
  expect_point((*grown)[1], 101, -1, "grown 1");
  expect_point((*grown)[2], 101, 101, "grown 2");
  expect_point((*grown)[3], -1, 101, "grown 3");

  // The same ring listed the other way round grows the same way.
  const std::vector<Point> reversed(kSquare.rbegin(), kSquare.rend());
  const auto other_way = offset_closed_path(reversed, false, 1, false);
  ASSERT_TRUE(other_way);
  expect_point((*other_way)[0], -1, 101, "reversed 0");
  expect_point((*other_way)[1], 101, 101, "reversed 1");

  // Marked as a hole, the same ring moves inwards, so a filled shape grows while its openings
  // close up.
  const auto hole = offset_closed_path(kSquare, true, 1, false);
  ASSERT_TRUE(hole);
  expect_point((*hole)[0], 1, 1, "hole 0");
  expect_point((*hole)[2], 99, 99, "hole 2");

  // Rounding is requested, but without a distance there is no arc to draw and the vertex stays a
  // point.
  const auto same = offset_closed_path(kSquare, false, 0, true);
  ASSERT_TRUE(same);
  expect_point((*same)[1], 100, 0, "f = 0");
}

TEST(OffsetClosedPath, RoundedCornersAreQuarterArcsAboutTheVertices) {
  const auto corners = offset_closed_path(kSquare, false, 1, true);
  ASSERT_TRUE(corners);
  ASSERT_EQ(corners->size(), 4U);
  const Point centres[] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
  for (std::size_t i = 0; i < 4; ++i) {
    const OutlineCorner& c = (*corners)[i];
    EXPECT_TRUE(c.arc) << i;
    EXPECT_NEAR(c.center_x, centres[i].x, 1e-9) << i;
    EXPECT_NEAR(c.center_y, centres[i].y, 1e-9) << i;
    EXPECT_NEAR(c.radius, 1, 1e-9) << i;
    EXPECT_NEAR(c.sweep, kPi / 2, 1e-9) << i;
  }
  // The first arc runs from the left of (0, 0) to above it.
  EXPECT_NEAR((*corners)[0].start_x, -1, 1e-9);
  EXPECT_NEAR((*corners)[0].start_y, 0, 1e-9);
  EXPECT_NEAR((*corners)[0].end_x, 0, 1e-9);
  EXPECT_NEAR((*corners)[0].end_y, -1, 1e-9);
}

TEST(OffsetClosedPath, SharpMiterIsCutBackAtHalfAnEdgeAndRounded) {
  // A right isosceles triangle: the 45° miter at (4, 0) would reach x = 4 + √2 + 1, past
  // the middle of the 4 pt edge; its centre stops 2 pt along that edge beyond the vertex.
  const std::vector<Point> triangle{{0, 0}, {4, 0}, {0, 4}};
  const auto corners = offset_closed_path(triangle, false, 1, false);
  ASSERT_TRUE(corners);
  ASSERT_EQ(corners->size(), 3U);
  expect_point((*corners)[0], -1, -1, "right angle");

  const OutlineCorner& cut = (*corners)[1];
  // The arc touches both grown edges, y = -1 and x + y = 4 + √2. With its centre at (6, r - 1),
  // the distance to the second is (√2 - 1 - r) / √2, and setting that equal to r gives r = (√2 -
  // 1)² = 3 - 2√2, about 0.17.
  const double radius = 3 - 2 * kSqrt2;
  EXPECT_TRUE(cut.arc);
  EXPECT_NEAR(cut.center_x, 6, 1e-9);
  EXPECT_NEAR(cut.center_y, 2 - 2 * kSqrt2, 1e-9);
  EXPECT_NEAR(cut.radius, radius, 1e-9);
  EXPECT_NEAR(cut.start_x, 6, 1e-9);
  EXPECT_NEAR(cut.start_y, -1, 1e-9);  // on the grown bottom edge
  EXPECT_NEAR(cut.end_x, 6 + radius / kSqrt2, 1e-9);
  EXPECT_NEAR(cut.end_x + cut.end_y, 4 + kSqrt2, 1e-9);  // on the grown hypotenuse
  EXPECT_NEAR(cut.start_angle, -kPi / 2, 1e-9);
  // From straight up at -90 degrees to the hypotenuse's normal at 45 degrees is a turn of 135
  // degrees.
  EXPECT_NEAR(cut.sweep, 3 * kPi / 4, 1e-9);
}

TEST(OffsetClosedPath, ReversalBecomesHalfCircle) {
  // At (10, 0) the path doubles back on itself. The two shifted edges are parallel and never meet
  // in a miter, so a half circle joins them even though rounding is off.
  const std::vector<Point> spike{{0, 0}, {10, 0}, {5, 0}, {5, 5}};
  const auto corners = offset_closed_path(spike, false, 1, false);
  ASSERT_TRUE(corners);
  const OutlineCorner& tip = (*corners)[1];
  EXPECT_TRUE(tip.arc);
  EXPECT_NEAR(tip.center_x, 10, 1e-9);
  EXPECT_NEAR(tip.center_y, 0, 1e-9);
  EXPECT_NEAR(tip.radius, 1, 1e-9);
  EXPECT_NEAR(tip.start_y, -1, 1e-9);
  EXPECT_NEAR(tip.end_y, 1, 1e-9);
  EXPECT_NEAR(tip.sweep, kPi, 1e-9);

  const auto flat = offset_closed_path(spike, false, 0, false);
  ASSERT_TRUE(flat);
  expect_point((*flat)[1], 10, 0, "reversal without distance");
}

TEST(OffsetClosedPath, CleanUpAndDegenerateOutlines) {
  // Three of the seven points go: the repeated start, the near-duplicate 0.0000001 away, and the
  // closing copy of the first point.
  const std::vector<Point> repeats{{0, 0}, {0, 0}, {10, 0}, {10, 0.0000001}, {10, 10}, {0, 10}, {0, 0}};
  const auto cleaned = offset_closed_path(repeats, false, 0, false);
  ASSERT_TRUE(cleaned);
  EXPECT_EQ(cleaned->size(), 4U);

  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // In turn: no points, two distinct points once the closing copy goes, a NaN, an infinity, and
  // finite coordinates whose differences overflow, since 1e308 to -1e308 spans 2e308.
  const std::vector<std::vector<Point>> degenerate{
      {},
      {{0, 0}, {5, 5}, {0, 0}},
      {{0, 0}, {10, 0}, {nan, 10}},
      {{0, 0}, {inf, 0}, {0, 10}},
      {{0, 0}, {1e308, 0}, {1e308, 1e308}, {-1e308, 1e308}},
  };
  for (std::size_t i = 0; i < degenerate.size(); ++i) {
    EXPECT_FALSE(offset_closed_path(degenerate[i], false, 1, true)) << i;
  }
  EXPECT_FALSE(offset_closed_path(kSquare, false, nan, true));
}

TEST(WriteShadowOutline, CurveAtTheOffsetOfItsCorner) {
  std::string out;
  const std::vector<ShadowOutline> outlines{{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, false}};
  write_shadow_outline(out, outlines, 0, false, kShadow, 128, 2, 3);
  EXPECT_EQ(out,
            "#place(top + left, dx: 2pt, dy: 3pt)[#curve(fill-rule: \"even-odd\", fill: rgb(0, 0, 0, 128), "
            "curve.move((0pt, 0pt)), curve.line((10pt, 0pt)), curve.line((10pt, 10pt)), curve.line((0pt, 10pt)), "
            "curve.close())]\n");

  out.clear();
  // Growing by 1 moves the placement from (10, 20) to (9, 19), and the curve's points shift by 1
  // to match. The first arc starts at (-1, 0), which is written as (0, 1).
  write_shadow_outline(out, std::vector<ShadowOutline>{{kSquare, false}}, 1, true, kShadow, 255, 10, 20);
  EXPECT_EQ(out.rfind("#place(top + left, dx: 9pt, dy: 19pt)[#curve(fill-rule: \"even-odd\", fill: rgb(0, 0, 0, "
                      "255), curve.move((0pt, 1pt)), curve.cubic(",
                      0),
            0U)
      << out;
  std::size_t cubics = 0;
  for (auto at = out.find("curve.cubic("); at != std::string::npos; at = out.find("curve.cubic(", at + 1)) ++cubics;
  // One cubic for each quarter-circle corner.
  EXPECT_EQ(cubics, 4U);
  EXPECT_NE(out.find("curve.line((101pt, 0pt))"), std::string::npos) << out;
  // The arc's far side reaches 102 pt from the placement.
  EXPECT_NE(out.find("(102pt, 1pt))"), std::string::npos) << out;

  out.clear();
  // Two points enclose no area, so the outline is skipped and not even an empty placement is
  // written.
  write_shadow_outline(out, std::vector<ShadowOutline>{{{{0, 0}, {1, 1}}, false}}, 1, true, kShadow, 255, 0, 0);
  EXPECT_EQ(out, "");
}

TEST(WritePathStrokeShadow, QualifyingSubPaths) {
  const model::LineStyle line{1, model::Rgb{9, 9, 9}, model::DashStyle::Solid, 0, 0};
  const model::Shadow shadow{0, 0, 0, 0.5, model::Rgb{1, 2, 3}};
  // Points are fractions of the 10 by 10 size, followed by the closed flag: a closed triangle, a
  // lone point and an open line.
  const std::vector<model::SubPath> paths{{{{0, 0}, {1, 0}, {1, 1}}, 1}, {{{0, 1}}, 0}, {{{0, 0}, {0, 1}}, 0}};
  std::string out;
  // With the flag off, only the open line qualifies. The stroke keeps the line's width but takes
  // the shadow's colour, with alpha 0.5 x 1 x 255 rounded to 128.
  write_path_stroke_shadow(out, paths, 10, 10, line, shadow, false, 1, 1, 2);
  EXPECT_EQ(out,
            "#place(top + left, dx: 1pt, dy: 2pt)[#curve(stroke: (paint: rgb(1, 2, 3, 128), thickness: 1pt, join: "
            "\"round\"), curve.move((0pt, 0pt)), curve.line((0pt, 10pt)))]\n");
  out.clear();
  // The flag now admits the closed triangle too, and an opacity of 0.5 halves the alpha to 64. The
  // lone point leaves nothing between the two drawn sub-paths.
  write_path_stroke_shadow(out, paths, 10, 10, line, shadow, true, 0.5, 0, 0);
  EXPECT_NE(out.find("rgb(1, 2, 3, 64)"), std::string::npos) << out;
  EXPECT_NE(out.find("curve.close(), curve.move((0pt, 0pt)), curve.line((0pt, 10pt))"), std::string::npos) << out;

  out.clear();
  // No qualifying sub-path, no line and a line of zero width each write nothing, so all three can
  // share one string and one check.
  write_path_stroke_shadow(out, std::vector<model::SubPath>{paths[0], paths[1]}, 10, 10, line, shadow, false, 1, 0, 0);
  write_path_stroke_shadow(out, paths, 10, 10, std::nullopt, shadow, true, 1, 0, 0);
  write_path_stroke_shadow(out, paths, 10, 10, model::LineStyle{0, {}, model::DashStyle::Solid, 0, 0}, shadow, true,
                           1, 0, 0);
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace kestrevane::typst_gen::shapes
