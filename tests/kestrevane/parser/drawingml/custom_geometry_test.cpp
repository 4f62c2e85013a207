/*
 * Checks how the inside of a custGeom element turns into sub-paths and a text rectangle, both in
 * fractions of the shape's box. read() wraps the markup, steps past the start tag and passes the
 * box size, and the small string builders below supply path commands. Guides are evaluated first
 * and may then stand in for coordinates; points are divided by the path's own size, or by the box
 * when it has none. The hostile cases cover input that must be cut short or dropped: too many
 * points, coordinates far outside the box and numbers that are not finite.
 */
#include "kestrevane/parser/drawingml/custom_geometry.h"

#include <cmath>

#include <gtest/gtest.h>

#include "xml_fixture.h"

namespace kestrevane::parser::drawingml {
namespace custom_geometry_test {
namespace {

using testing::FirstTag;

// The box defaults to 100 by 200 so that a mix-up of width and height shows in the results. The
// trailing sibling lies outside the geometry and must not be read as part of it.
CustomGeometry read(const std::string& inner, double w = 100, double h = 200) {
  FirstTag t("<a:custGeom>" + inner + "</a:custGeom><after/>");
  return read_custom_geometry(t.reader(), w, h);
}

std::string pt(const char* x, const char* y) {
  return std::string(R"(<a:pt x=")") + x + R"(" y=")" + y + R"("/>)";
}

std::string move_to(const char* x, const char* y) { return "<a:moveTo>" + pt(x, y) + "</a:moveTo>"; }
std::string line_to(const char* x, const char* y) { return "<a:lnTo>" + pt(x, y) + "</a:lnTo>"; }

TEST(CustomGeometryRead, ClosedTriangleInPathUnits) {
  const std::string body = move_to("0", "0") + line_to("100", "0") + line_to("100", "200");
  // The 1 by 1 box proves that the path's own w and h do the scaling: 100/100 and 200/200 give the
  // corner (1, 1). Mode 1 marks a closed sub-path, mode 0 an open one.
  const auto g = read(R"(<a:pathLst><a:path w="100" h="200">)" + body + "<a:close/></a:path></a:pathLst>", 1, 1);
  ASSERT_EQ(g.sub_paths.size(), 1u);
  EXPECT_EQ(g.sub_paths[0], (model::SubPath{{{0, 0}, {1, 0}, {1, 1}}, 1}));
  // Returning to the start before close loses the repeated point.
  const auto again = read(R"(<a:pathLst><a:path w="100" h="200">)" + body + line_to("0", "0") +
                          "<a:close/></a:path></a:pathLst>", 1, 1);
  EXPECT_EQ(again.sub_paths, g.sub_paths);
}

TEST(CustomGeometryRead, PathWithoutSizeUsesTheBox) {
  const std::string path = "<a:pathLst><a:path>" + move_to("0", "0") + line_to("50", "100") + "</a:path></a:pathLst>";
  const auto g = read(path, 100, 200);
  ASSERT_EQ(g.sub_paths.size(), 1u);
  // With no w or h on the path, the box divides: 50/100 and 100/200 both give 0.5.
  EXPECT_EQ(g.sub_paths[0].points.back(), (model::Point{0.5, 0.5}));
  EXPECT_EQ(g.sub_paths[0].mode, 0u);
  // A box of zero size gives nothing to divide by, so no sub-path is produced.
  EXPECT_TRUE(read(path, 0, 0).sub_paths.empty());
}

// The arc starts at the current point, so its centre is derived: from (100, 50), start angle 0 and
// radius 50 put it at (50, 50). A sweep of 90 degrees then ends at (50, 100), or (0.5, 1) in
// fractions, as y grows downwards. The 17 points are the moveTo plus 16 segments.
TEST(CustomGeometryRead, QuarterArcIsSixteenPoints) {
  const auto g = read("<a:pathLst><a:path w=\"100\" h=\"100\">" + move_to("100", "50") +
                      R"(<a:arcTo wR="50" hR="50" stAng="0" swAng="5400000"/></a:path></a:pathLst>)");
  ASSERT_EQ(g.sub_paths.size(), 1u);
  const auto& points = g.sub_paths[0].points;
  ASSERT_EQ(points.size(), 17u);
  EXPECT_NEAR(points.back().x, 0.5, 1e-12);
  EXPECT_NEAR(points.back().y, 1.0, 1e-12);
  const auto zero = read("<a:pathLst><a:path w=\"100\" h=\"100\">" + move_to("100", "50") +
                         R"(<a:arcTo wR="50" hR="50" stAng="0" swAng="0"/></a:path></a:pathLst>)");
  ASSERT_EQ(zero.sub_paths.size(), 1u);
  // A sweep of zero still adds one point, at the place where the arc starts, so the sub-path has
  // two points and survives.
  EXPECT_EQ(zero.sub_paths[0].points.size(), 2u);
}

// A command with the wrong number of points does not spoil the rest of the path. A quadBezTo with
// one point adds nothing, and a lnTo with two adds a single point. A point written with separate
// start and end tags is not counted, so that lnTo adds nothing either.
TEST(CustomGeometryRead, CurvesAndWrongPointCounts) {
  const std::string quad_one = "<a:quadBezTo>" + pt("10", "10") + "</a:quadBezTo>";
  const std::string quad_two = "<a:quadBezTo>" + pt("10", "10") + pt("20", "0") + "</a:quadBezTo>";
  const std::string cubic = "<a:cubicBezTo>" + pt("0", "10") + pt("20", "10") + pt("20", "0") + "</a:cubicBezTo>";
  const std::string line_two = "<a:lnTo>" + pt("5", "0") + pt("9", "9") + "</a:lnTo>";
  const std::string separate_pt = R"(<a:lnTo><a:pt x="7" y="7"></a:pt></a:lnTo>)";
  struct Case {
    std::string commands;
    std::size_t points;
  };
  // Each count covers the moveTo point plus what the command adds, so 17 means 1 + 16 curve
  // points; the closing lineTo is the + 1 in the check.
  const Case cases[] = {
      {quad_one, 1}, {quad_two, 17}, {cubic, 17}, {line_two, 2}, {separate_pt, 1},
  };
  for (const Case& c : cases) {
    const auto g = read("<a:pathLst><a:path w=\"20\" h=\"20\">" + move_to("0", "0") + c.commands +
                        line_to("20", "20") + "</a:path></a:pathLst>");
    ASSERT_EQ(g.sub_paths.size(), 1u) << c.commands;
    EXPECT_EQ(g.sub_paths[0].points.size(), c.points + 1) << c.commands;
  }
  const auto g = read("<a:pathLst><a:path w=\"20\" h=\"20\">" + move_to("0", "0") + cubic + "</a:path></a:pathLst>");
  // Exact equality: the last curve point must be the given end point (20, 0) over 20, without
  // drift from the curve's arithmetic.
  EXPECT_EQ(g.sub_paths[0].points.back(), (model::Point{1, 0}));
}

TEST(CustomGeometryRead, GuideFormulas) {
  struct Case {
    const char* formula;
    std::optional<double> x;
  };
  const Case cases[] = {
      {"*/ w 1 2", 150},   {"+- 0 h 10", 30},     {"?: -1 5 7", 7},     {"pin 0 150 100", 100},
      {"val cd4", 5400000}, {"+/ 1 2 3", 1},      {"abs -4", 4},         {"sqrt 16", 4},
      {"min 3 2", 2},      {"max 3 2", 3},         {"mod 3 4 0", 5},      {"sin 10 5400000", 10},
      {"at2 1 0", 0},      {"cat2 10 1 0", 10},    {"*/ 1 1 0", std::nullopt},
      {"val undefined", std::nullopt},            {"*/ 1 2", std::nullopt}, {"frob 1", std::nullopt},
  };
  for (const Case& c : cases) {
    // The value of the guide is read back through the x of a line's end. The huge path width keeps
    // even 5400000 at 0.0054 of the box, so the path is not dropped for lying too far outside.
    const auto g = read(std::string(R"(<a:gdLst><a:gd name="g" fmla=")") + c.formula +
                            R"("/></a:gdLst><a:pathLst><a:path w="1000000000" h="1">)" + move_to("0", "0") +
                            line_to("g", "0") + "</a:path></a:pathLst>",
                        300, 40);
    if (c.x) {
      ASSERT_EQ(g.sub_paths.size(), 1u) << c.formula;
      EXPECT_NEAR(g.sub_paths[0].points[1].x * 1e9, *c.x, 1e-6) << c.formula;
    } else {
      // A failed formula, such as a division by zero or a missing operand, leaves g undefined. The
      // lineTo that uses it is then lost, and a lone moveTo makes no sub-path.
      EXPECT_TRUE(g.sub_paths.empty()) << c.formula;
    }
  }
}

TEST(CustomGeometryRead, TextRectangle) {
  // Edges may be guide names: w and h become 1 once divided by the box. An inverted rectangle or a
  // box without width gives none.
  EXPECT_EQ(read(R"(<a:rect l="0" t="0" r="w" b="h"/>)").text_rect, (TextRect{0, 0, 1, 1}));
  EXPECT_EQ(read(R"(<a:rect l="60" t="0" r="50" b="h"/>)").text_rect, std::nullopt);
  EXPECT_EQ(read(R"(<a:rect l="0" t="0" r="w" b="h"/>)", 0, 10).text_rect, std::nullopt);
  // Wholly outside the box, it would leave the text no room: the box holds the text.
  EXPECT_EQ(read(R"(<a:rect l="150" t="0" r="300" b="h"/>)").text_rect, std::nullopt);
  EXPECT_EQ(read(R"(<a:rect l="0" t="-90" r="w" b="-10"/>)").text_rect, std::nullopt);
  // A rectangle that only partly leaves the box is clipped to it: x from -50 to 50 becomes 0 to
  // 0.5, and y from 0 to 400 becomes 0 to 1.
  EXPECT_EQ(read(R"(<a:rect l="-50" t="0" r="50" b="400"/>)").text_rect, (TextRect{0, 0, 0.5, 1}));
}

// The single point makes no sub-path, and its close must not carry over: if it did, the line after
// the second moveTo would come out with mode 1.
TEST(CustomGeometryRead, CloseOnOnePointLeavesTheNextPathOpen) {
  const auto g = read("<a:pathLst><a:path w=\"10\" h=\"10\">" + move_to("1", "1") + "<a:close/>" + move_to("0", "0") +
                      line_to("10", "10") + "</a:path></a:pathLst>");
  ASSERT_EQ(g.sub_paths.size(), 1u);
  EXPECT_EQ(g.sub_paths[0].mode, 0u);
  EXPECT_EQ(g.sub_paths[0].points.size(), 2u);
}

TEST(CustomGeometryRead, ConsumesThroughItsEndTag) {
  // Both an empty path and the list around it have to be passed before the end tag counts, or the
  // next event would still lie inside the geometry.
  FirstTag t(R"(<a:custGeom><a:pathLst><a:path/></a:pathLst></a:custGeom><after/>)");
  (void)read_custom_geometry(t.reader(), 10, 10);
  auto next = t.reader().next();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->local_name(), "after");
}

TEST(CustomGeometryHostile, ArcsStopAtThePointBudget) {
  std::string arcs;
  // The sweep is 36000 degrees, a hundred turns, so each arc returns to its start and the path
  // stays near its box; only the point budget can stop it.
  const std::string arc = R"(<a:arcTo wR="5" hR="5" stAng="0" swAng="2160000000"/>)";
  // Each asks for 512 points: twenty thousand of them ask for ten million.
  arcs.reserve(arc.size() * 20'000);
  for (int i = 0; i < 20'000; ++i) arcs += arc;
  const auto g = read("<a:pathLst><a:path w=\"10\" h=\"10\">" + move_to("0", "0") + arcs + "</a:path></a:pathLst>");
  std::size_t total = 0;
  for (const auto& path : g.sub_paths) total += path.points.size();
  EXPECT_LE(total, kMaxGeometryPoints);
  // The budget has to be nearly used up: less than one full arc's worth of room may remain. This
  // tells a path cut at the limit from one that was thrown away.
  EXPECT_GT(total, kMaxGeometryPoints - kMaxArcSegments);
}

// A path thousands of boxes across comes from broken guides: it is dropped, the sound path
// beside it kept.
TEST(CustomGeometryHostile, PathsFarOutsideTheirBoxAreDropped) {
  // The second path reaches about 200 million boxes to the right. The third uses extreme integers,
  // one radius negative, to drive the arc's derived centre far out.
  const auto g = read("<a:pathLst><a:path w=\"10\" h=\"10\">" + move_to("0", "0") + line_to("10", "10") +
                      "</a:path><a:path w=\"10\" h=\"10\">" + move_to("0", "0") + line_to("2147483647", "5") +
                      "</a:path><a:path w=\"2147483647\" h=\"1\">" + move_to("0", "0") +
                      R"(<a:arcTo wR="-2147483648" hR="2147483647" stAng="2147483647" swAng="-2147483648"/>)" +
                      "</a:path></a:pathLst>");
  ASSERT_EQ(g.sub_paths.size(), 1u);
  EXPECT_EQ(g.sub_paths[0].points, (std::vector<model::Point>{{0, 0}, {1, 1}}));
}

// 1e308 is itself finite, but combined with the start at -1e308 it can pass the largest double,
// about 1.8e308. Checking the input text alone would therefore not be enough. A path may be
// dropped or kept, but whatever is kept has finite points.
TEST(CustomGeometryHostile, NoCoordinateIsNonFinite) {
  const char* values[] = {"inf", "nan", "1e400", "1e308"};
  for (const char* v : values) {
    const std::string big = std::string(R"(<a:arcTo wR=")") + v + R"(" hR=")" + v + R"(" stAng="0" swAng="5400000"/>)";
    const auto g = read("<a:pathLst><a:path w=\"1\" h=\"1\">" + move_to("-1e308", "0") + big +
                        "<a:lnTo>" + pt(v, v) + "</a:lnTo>" + line_to("1e308", "1e308") + "</a:path></a:pathLst>");
    for (const auto& path : g.sub_paths) {
      for (const auto& p : path.points) {
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << v;
      }
    }
  }
}

}  // namespace
}  // namespace custom_geometry_test
}  // namespace kestrevane::parser::drawingml
