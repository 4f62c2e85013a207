/*
 * Pins down the exact Typst markup and SVG text that the shape writers produce for small model
 * shapes. Most tests build a shape, run it through a local helper with a fresh context and compare
 * the returned string; the SVG tests call the picture writer directly and also look into the
 * context, where generated files and the image counter collect. The expected strings fix the
 * drawing order too: a shadow comes before its shape so that it lies beneath, and arrowheads come
 * after their line. Other cases feed non-finite, empty or oversized input and check that it is
 * replaced, dropped or kept within a bound.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "kestrevane/typst_gen/shapes/custom_geometry.h"
#include "kestrevane/typst_gen/shapes/placed_elements.h"
#include "kestrevane/typst_gen/shapes/shape_svg.h"
#include "kestrevane/typst_gen/shapes/shape_writer.h"
#include "kestrevane/typst_gen/text/text_boxes.h"

namespace kestrevane::typst_gen::shapes {
namespace shape_writer_test {
namespace {

namespace g = model::shape_geometry;
using model::DashStyle;
using model::LineStyle;
using model::Rgb;

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kRed{255, 0, 0};
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The context dies with the call, so picture numbers and the blur budget start anew each time.
// Tests that look at generated files keep a context of their own instead.
std::string draw(const model::Shape& shape, double width, double height) {
  TypstGenContext context;
  std::string out;
  write_shape(out, shape, width, height, context);
  return out;
}

model::Shape red_rect() {
  model::Shape shape;
  shape.fill = kRed;
  return shape;
}

model::SubPath sub_path(std::vector<model::Point> points, bool closed) { return {std::move(points), closed ? 1U : 0U}; }

TEST(WriteShape, RectangleAndRotationWrapper) {
  model::Shape shape = red_rect();
  EXPECT_EQ(draw(shape, 100, 50), "#rect(width: 100pt, height: 50pt, fill: rgb(255, 0, 0))\n");
  // A rotation that is set to 0 still gets the wrapper; only a shape with no rotation value is
  // written bare.
  shape.rotation = 0;
  EXPECT_EQ(draw(shape, 100, 50),
            "#move(dx: 0pt, dy: 0pt)[#rotate(0deg, origin: top + left, reflow: false)["
            "#rect(width: 100pt, height: 50pt, fill: rgb(255, 0, 0))\n]]\n");
  // The shape turns about its centre but Typst is told to rotate about the top left, so the move
  // makes up the difference. For 100 × 50 the centre is (50, 25); the corner, at (-50, -25) from
  // it, turns to (25, -50), which puts it at (75, -25).
  shape.rotation = 90;
  EXPECT_EQ(draw(shape, 100, 50).rfind("#move(dx: 75pt, dy: -25pt)[#rotate(90deg, origin: top + left, reflow: false)[", 0),
            0U);
  // A NaN angle is treated as 0 and does not reach the markup.
  shape.rotation = kNaN;
  EXPECT_EQ(draw(shape, 100, 50).rfind("#move(dx: 0pt, dy: 0pt)[#rotate(0deg,", 0), 0U);
}

TEST(WritePlacedShape, PlacesTheShapeAtItsPosition) {
  TypstGenContext context;
  std::string out;
  // The numbers after the shape are width and height, then x and y, the other way round from
  // FixedElement, where the position comes first.
  write_placed_shape(out, model::PlacedShape{red_rect(), 100, 50, 72, 36, 0}, context);
  EXPECT_EQ(out, "#place(top + left, dx: 72pt, dy: 36pt)[#rect(width: 100pt, height: 50pt, fill: rgb(255, 0, 0))\n]\n");
}

TEST(WriteFixedElement, DrawsItsShapeAtTheElementSize) {
  TypstGenContext context;
  std::string out;
  model::FixedElement element;
  element.kind = red_rect();
  element.x = 10;
  element.y = 20;
  element.width = 30;
  element.height = 40;
  // This path opens its content block with a newline, which the placed shape above does not have,
  // so the two expected strings differ by more than their numbers.
  ASSERT_TRUE(write_fixed_element(out, element, 500, context));
  EXPECT_EQ(out, "#place(top + left, dx: 10pt, dy: 20pt)[\n#rect(width: 30pt, height: 40pt, fill: rgb(255, 0, 0))\n]\n");
}

TEST(WriteShape, GeometryKinds) {
  const LineStyle thin{1, kBlack, DashStyle::Solid, 0, 0};
  const std::string stroke = ", stroke: (paint: rgb(0, 0, 0), thickness: 1pt, join: \"round\")";
  struct Case {
    const char* name;
    model::ShapeGeometry geometry;
    double width, height;
    std::string markup;
  };
  // Polygon and path points are fractions of the box, while line and polyline points are already
  // in points: (0.5, 1) in 40 × 20 becomes (20, 20), but a line to (3, 4) stays there. The rounded
  // radius is a fraction of the shorter side, 0.8 × 10 = 8, and is written without the cut to half
  // that side that the SVG writer makes. Polylines become one line element per segment, so a
  // single point gives nothing.
  const Case cases[] = {
      {"ellipse", g::Ellipse{}, 30, 20, "#ellipse(width: 30pt, height: 20pt" + stroke + ")\n"},
      {"rounded radius unclamped", g::RoundedRectangle{0.8}, 10, 20,
       "#rect(width: 10pt, height: 20pt" + stroke + ", radius: 8pt)\n"},
      {"polygon scaled", g::Polygon{{{0, 0}, {1, 0}, {0.5, 1}}}, 40, 20,
       "#polygon((0pt, 0pt), (40pt, 0pt), (20pt, 20pt)" + stroke + ")\n"},
      {"path of closed and open sub-paths",
       g::Custom{{sub_path({{0, 0}, {1, 0}, {1, 1}}, true), sub_path({{0, 1}, {0.5, 0.5}}, false)}}, 10, 10,
       "#curve(fill-rule: \"even-odd\"" + stroke +
           ", curve.move((0pt, 0pt)), curve.line((10pt, 0pt)), curve.line((10pt, 10pt)), curve.close()"
           ", curve.move((0pt, 10pt)), curve.line((5pt, 5pt)))\n"},
      {"path without sub-paths", g::Custom{}, 10, 10, "#curve(fill-rule: \"even-odd\"" + stroke + ")\n"},
      {"line", g::Line{{0, 0}, 1, 2, 3, 4}, 10, 10, "#line(start: (1pt, 2pt), end: (3pt, 4pt)" + stroke + ")\n"},
      {"polyline of one point", g::Polyline{{1, 1}, {{1, 1}}}, 10, 10, ""},
      {"polygon without points", g::Polygon{}, 10, 10, ""},
      {"polyline", g::Polyline{{0, 0}, {{0, 0}, {5, 0}, {5, 5}}}, 10, 10,
       "#place(top + left)[#line(start: (0pt, 0pt), end: (5pt, 0pt)" + stroke +
           ")]\n#place(top + left)[#line(start: (5pt, 0pt), end: (5pt, 5pt)" + stroke + ")]\n"},
  };
  for (const Case& c : cases) {
    model::Shape shape;
    shape.geometry = c.geometry;
    shape.outline = thin;
    EXPECT_EQ(draw(shape, c.width, c.height), c.markup) << c.name;
  }
}

TEST(WriteShape, LinesMarkedNotDrawnAreLeftOut) {
  model::Shape shape;
  // With this dash style lines and polylines vanish, arrowheads included, while a rectangle stays
  // and is given an explicit empty stroke.
  shape.outline = LineStyle{2, kBlack, DashStyle::SolidAlt, 0, 0};
  shape.geometry = g::Line{{1, 1}, 0, 0, 10, 10};
  EXPECT_EQ(draw(shape, 10, 10), "");
  shape.geometry = g::Polyline{{1, 1}, {{0, 0}, {10, 10}}};
  EXPECT_EQ(draw(shape, 10, 10), "");
  shape.geometry = g::Rectangle{};
  EXPECT_EQ(draw(shape, 10, 10), "#rect(width: 10pt, height: 10pt, stroke: none)\n");
}

TEST(WriteShape, LinesRotateTheirPointsWithoutWrapper) {
  model::Shape shape;
  shape.geometry = g::Line{{0, 0}, 0, 5, 10, 5};
  shape.outline = LineStyle{1, kBlack, DashStyle::Solid, 0, 0};
  // Lines turn their endpoints about the centre of the box instead of using the wrapper: about (5,
  // 5), (0, 5) goes to (5, 0) and (10, 5) to (5, 10). The output starting with the line also shows
  // that its shadow is not drawn beneath it.
  shape.rotation = 90;
  shape.shadow = model::Shadow{0, 4, 0, 1, kBlack};
  EXPECT_EQ(draw(shape, 10, 10).rfind("#line(start: (5pt, 0pt), end: (5pt, 10pt)", 0), 0U) << draw(shape, 10, 10);
  // A turn this small leaves the endpoints printed as they were given.
  shape.rotation = 0.0009;
  EXPECT_EQ(draw(shape, 10, 10).rfind("#line(start: (0pt, 5pt), end: (10pt, 5pt)", 0), 0U);
}

TEST(WriteShape, Arrowheads) {
  model::Shape shape;
  shape.geometry = g::Line{{1, 1}, 0, 0, 20, 0};
  shape.outline = LineStyle{0.5, kBlack, DashStyle::Solid, 0, 0};
  shape.stroke_opacity = 0.5;
  // With arrowheads the line itself is wrapped in a place, so that line and heads share one origin
  // instead of being stacked. The heads take the stroke's colour and opacity: 0.5 × 255 rounds to
  // 128.
  EXPECT_EQ(draw(shape, 20, 10),
            "#place(top + left)[#line(start: (0pt, 0pt), end: (20pt, 0pt), stroke: (paint: rgb(0, 0, 0, 128), "
            "thickness: 0.5pt, join: \"round\"))\n]\n"
            "#place(top + left)[#polygon((20pt, 0pt), (17pt, 1.35pt), (17pt, -1.35pt), fill: rgb(0, 0, 0, 128))]\n"
            "#place(top + left)[#polygon((0pt, 0pt), (3pt, -1.35pt), (3pt, 1.35pt), fill: rgb(0, 0, 0, 128))]\n");

  std::string out;
  const LineStyle wide{5, kRed, DashStyle::Solid, 0, 0};
  // The head belongs to the second point of the pair. For a segment running down to (0, 30) the
  // tip is there, the base lies 12 pt back at y = 18, and each half is 5.4 pt wide.
  write_arrowhead(out, wide, std::nullopt, 0, 0, 0, 30);
  EXPECT_EQ(out, "#place(top + left)[#polygon((0pt, 30pt), (-5.4pt, 18pt), (5.4pt, 18pt), fill: rgb(255, 0, 0))]\n");
  out.clear();
  // Four ways to have no head: a segment of 0.0005 pt, too short to give a direction, a line style
  // that is not drawn, no line style, and an infinite coordinate. They append to one string, so a
  // single check covers them.
  write_arrowhead(out, wide, std::nullopt, 1, 1, 1.0005, 1);
  write_arrowhead(out, LineStyle{5, kRed, DashStyle::SolidAlt, 0, 0}, std::nullopt, 0, 0, 0, 30);
  write_arrowhead(out, std::nullopt, std::nullopt, 0, 0, 0, 30);
  write_arrowhead(out, wide, std::nullopt, 0, 0, kInf, 30);
  EXPECT_EQ(out, "");

  // The end arrow of a polyline points along its last segment, the start arrow back along its first.
  model::Shape polyline;
  // Both segments are 10 pt long and the head for this width is 12 pt, so the bases overshoot: the
  // end arrow's to y = -2 and the start arrow's to x = 12. A head is not shortened to fit its
  // segment.
  polyline.geometry = g::Polyline{{1, 1}, {{0, 0}, {10, 0}, {10, 10}}};
  polyline.outline = wide;
  const std::string markup = draw(polyline, 20, 20);
  EXPECT_NE(markup.find("#polygon((10pt, 10pt), (4.6pt, -2pt), (15.4pt, -2pt)"), std::string::npos) << markup;
  EXPECT_NE(markup.find("#polygon((0pt, 0pt), (12pt, -5.4pt), (12pt, 5.4pt)"), std::string::npos) << markup;
}

TEST(WriteShape, NonFiniteSizesAndPoints) {
  model::Shape shape = red_rect();
  EXPECT_EQ(draw(shape, kNaN, 10), "");
  EXPECT_EQ(draw(shape, 10, kInf), "");
  // A bad size drops the shape, but a bad coordinate does not: the infinite x is written as 0, so
  // the point (inf, 0) turns into (0pt, 0pt) and the remaining points stay.
  shape.geometry = g::Custom{{sub_path({{0, 0}, {kInf, 0}, {1, 1}}, true)}};
  shape.shadow = model::Shadow{0, 3, 45, 1, kBlack};
  const std::string markup = draw(shape, 10, 10);
  EXPECT_EQ(markup.find("inf"), std::string::npos) << markup;
  EXPECT_EQ(markup.find("NaN"), std::string::npos) << markup;
  EXPECT_NE(markup.find("curve.line((0pt, 0pt))"), std::string::npos) << markup;
}

TEST(ClampCornerRadius, Bounds) {
  // The limit is half the shorter side, 5 for 10 × 20. A NaN side is left out of the comparison,
  // so the other one still limits; a negative or NaN radius and a negative side give 0.
  EXPECT_EQ(clamp_corner_radius(8, 10, 20), 5);
  EXPECT_EQ(clamp_corner_radius(2, 10, 20), 2);
  EXPECT_EQ(clamp_corner_radius(8, 10, kNaN), 5);
  EXPECT_EQ(clamp_corner_radius(-1, 10, 20), 0);
  EXPECT_EQ(clamp_corner_radius(kNaN, 10, 20), 0);
  EXPECT_EQ(clamp_corner_radius(3, -4, 20), 0);
}

TEST(WriteShapeShadow, OutlineCopyForUnfilledShapes) {
  model::Shape shape;
  shape.outline = LineStyle{2, kRed, DashStyle::Solid, 2, 0};
  shape.stroke_opacity = 0.5;
  // Without a fill the shadow is the outline drawn again in the shadow's colour. Stroke and shadow
  // opacity multiply: 0.5 × 0.5 × 255 = 63.75, written as 64.
  shape.shadow = model::Shadow{0, 4, 0, 0.5, Rgb{0, 0, 255}};
  EXPECT_EQ(draw(shape, 10, 10),
            "#place(top + left, dx: 4pt, dy: 0pt)[#rect(width: 10pt, height: 10pt, stroke: (paint: rgb(0, 0, 255, "
            "64), thickness: 2pt, join: \"miter\"))\n]\n"
            "#rect(width: 10pt, height: 10pt, stroke: (paint: rgb(255, 0, 0, 128), thickness: 2pt, join: "
            "\"miter\"))\n");
  // No visible outline: no shadow at all.
  shape.outline->width = 0;
  EXPECT_EQ(draw(shape, 10, 10).rfind("#rect(", 0), 0U);
}

TEST(WriteShapeShadow, SolidSilhouettes) {
  model::Shape shape = red_rect();
  shape.outline = LineStyle{2, kBlack, DashStyle::Solid, 2, 0};
  // A filled shape casts one silhouette that includes the outline, so it grows by half the 2 pt
  // line on each side: 100 × 50 becomes 102 × 52, and the offset (3, 0) becomes (2, -1). Drawing
  // fill and stroke separately would darken the band where they overlap.
  shape.shadow = model::Shadow{0, 3, 0, 0.5, kBlack};
  EXPECT_EQ(draw(shape, 100, 50).rfind(
                "#place(top + left, dx: 2pt, dy: -1pt)[#rect(width: 102pt, height: 52pt, radius: 0pt, fill: rgb(0, 0, "
                "0, 128))]\n#rect(width: 100pt",
                0),
            0U);
  // A round join rounds the silhouette's corners by half the line width, 1 pt, where the miter
  // join above keeps them square.
  shape.outline->join = 0;
  EXPECT_NE(draw(shape, 100, 50).find("radius: 1pt, fill: rgb(0, 0, 0, 128))]\n"), std::string::npos);
  // Half of the shorter side is 25 pt, and growing by 1 pt makes the radius 26, so the shadow's
  // corners stay parallel to the outline's.
  shape.geometry = g::RoundedRectangle{0.5};
  EXPECT_NE(draw(shape, 100, 50).find("#rect(width: 102pt, height: 52pt, radius: 26pt,"), std::string::npos);
  shape.geometry = g::Ellipse{};
  EXPECT_EQ(draw(shape, 100, 50).rfind(
                "#place(top + left, dx: 2pt, dy: -1pt)[#ellipse(width: 102pt, height: 52pt, fill: rgb(0, 0, 0, "
                "128))]\n",
                0),
            0U);
}

TEST(WriteShapeShadow, PolygonSilhouetteWithHole) {
  model::Shape shape = red_rect();
  shape.shadow = model::Shadow{0, 2, 0, 1, kBlack};
  // The grown outer ring would start at (-1, -1), so the points are shifted to start at 0 and the
  // placement takes up the difference: 2 - 1 = 1 across and -1 down. The hole's corner goes from
  // 25 to 26 by shrinking and to 27 by that shift. The open sub-path has no area and is left out
  // of the silhouette.
  shape.geometry = g::Custom{{sub_path({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true),
                              sub_path({{0.25, 0.25}, {0.75, 0.25}, {0.75, 0.75}, {0.25, 0.75}}, true),
                              sub_path({{0, 0}, {1, 1}}, false)}};
  shape.outline = LineStyle{2, kBlack, DashStyle::Solid, 2, 0};
  const std::string markup = draw(shape, 100, 100);
  // Outer ring grown by 1, hole shrunk by 1, in one even-odd curve; then the open
  // sub-path's stroked shadow.
  EXPECT_EQ(markup.rfind("#place(top + left, dx: 1pt, dy: -1pt)[#curve(fill-rule: \"even-odd\", fill: rgb(0, 0, 0, "
                         "255), curve.move((0pt, 0pt)), curve.line((102pt, 0pt)), curve.line((102pt, 102pt)), "
                         "curve.line((0pt, 102pt)), curve.close(), curve.move((27pt, 27pt)), curve.line((75pt, "
                         "27pt)), curve.line((75pt, 75pt)), curve.line((27pt, 75pt)), curve.close())]\n"
                         "#place(top + left, dx: 2pt, dy: 0pt)[#curve(stroke: (paint: rgb(0, 0, 0, 255), "
                         "thickness: 2pt, join: \"miter\"), curve.move((0pt, 0pt)), curve.line((100pt, 100pt)))]\n",
                         0),
            0U)
      << markup;
}

TEST(WriteShapeShadow, ManyOverlappingRingsStayQuick) {
  // Every ring's box holds every other ring's first point: without a budget the hole
  // search alone takes minutes here.
  model::Shape shape = red_rect();
  shape.shadow = model::Shadow{0, 2, 0, 1, kBlack};
  g::Custom path;
  // 33,333 triangles make 99,999 points, just inside the bound of 100,000 past which sub-paths are
  // dropped. The same ring repeated is the worst case for deciding which ring lies in which.
  for (int i = 0; i < 33'333; ++i) path.sub_paths.push_back(sub_path({{0, 0.1}, {1, 0}, {0.5, 1}}, true));
  shape.geometry = std::move(path);
  const std::string markup = draw(shape, 100, 100);
  std::size_t closes = 0;
  for (auto at = markup.find("curve.close()"); at != std::string::npos; at = markup.find("curve.close()", at + 1)) {
    ++closes;
  }
  // Each ring closes once in the shape and once in the shadow, so running out of budget must not
  // lose rings.
  EXPECT_EQ(closes, 2U * 33'333U);
}

TEST(WriteShapeShadow, SoftShadowGoesToPicture) {
  model::Shape shape = red_rect();
  shape.shadow = model::Shadow{6, 2, 0, 1, kBlack};
  TypstGenContext context;
  // Starting at 7 shows that the file name comes from the counter before it is raised, not from
  // the number of files in the context.
  context.image_counter = 7;
  std::string out;
  write_shape(out, shape, 10, 10, context);
  EXPECT_EQ(out.rfind("#place(top + left, dx: ", 0), 0U) << out;
  EXPECT_NE(out.find("#pdf.artifact(image(\"img-7.svg\""), std::string::npos) << out;
  EXPECT_NE(out.find("]\n#rect(width: 10pt"), std::string::npos) << out;
  ASSERT_EQ(context.image_files.size(), 1U);
  EXPECT_EQ(context.image_counter, 8U);
}

std::string svg_text(const markup::GeneratedImageFile& file) { return {file.bytes.begin(), file.bytes.end()}; }

// The engine rasterises each placement of a blur again: copies share one picture, and past
// the blurred-area budget the shadows are drawn sharp.
TEST(WriteShapeSvg, BlurredShadowsShareTheirPictureWithinABudget) {
  TypstGenContext context;
  // A blur of 30 becomes a standard deviation of 10, and the picture gets 2.6 deviations, 26 pt,
  // of margin on each side.
  const model::Shadow soft{30, 0, 0, 0.4, kBlack};
  std::vector<std::string> outs;
  for (int i = 0; i < 200; ++i) {
    std::string out;
    write_shape_svg(out, context, g::Rectangle{}, 200, 100, std::nullopt, soft, 1, 1, 0, 0);
    outs.push_back(out);
  }
  // Each picture is (200 + 2 × 26) × (100 + 2 × 26) pt: 38,304 pt², 52 of them in 2,000,000.
  ASSERT_EQ(context.image_files.size(), 2U);
  EXPECT_NE(svg_text(context.image_files[0]).find("feGaussianBlur"), std::string::npos);
  EXPECT_EQ(svg_text(context.image_files[1]).find("feGaussianBlur"), std::string::npos);
  // Calls 0 to 51 use 52 × 38,304 = 1,991,808 pt² of the budget. Call 52 would pass two million,
  // so it gets the sharp picture, which later calls share as well. The budget counts placements,
  // not files, because reusing a picture saves no rasterising.
  EXPECT_EQ(outs[0], outs[51]);
  EXPECT_NE(outs[51], outs[52]);
  EXPECT_EQ(outs[52], outs[199]);
  EXPECT_NE(outs[199].find("img-1.svg"), std::string::npos) << outs[199];
}

TEST(WriteShapeSvg, BlurredRectangle) {
  TypstGenContext context;
  std::string out;
  // The deviation is 6 / 3 = 2 and the margin 2.6 × 2 = 5.2 on each side, which makes the picture
  // 110.4 × 60.4. The position (3, 3) less the margin gives -2.2, so the rectangle inside the
  // picture still lands where it was asked for.
  write_shape_svg(out, context, g::Rectangle{}, 100, 50, std::nullopt, model::Shadow{6, 0, 0, 0.4, kBlack}, 1, 1, 3,
                  3);
  EXPECT_EQ(out,
            "#place(top + left, dx: -2.2pt, dy: -2.2pt)[#pdf.artifact(image(\"img-0.svg\", width: 110.4pt, height: "
            "60.4pt))]\n");
  ASSERT_EQ(context.image_files.size(), 1U);
  EXPECT_EQ(context.image_files[0].name, "img-0.svg");
  EXPECT_EQ(svg_text(context.image_files[0]),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"110.4\" height=\"60.4\" viewBox=\"0 0 110.4 60.4\">"
            "<defs><filter id=\"blur\" filterUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" width=\"110.4\" "
            "height=\"60.4\" color-interpolation-filters=\"sRGB\"><feGaussianBlur stdDeviation=\"2\"/></filter>"
            "</defs><g filter=\"url(#blur)\" opacity=\"0.4\" fill=\"rgb(0, 0, 0)\" stroke=\"none\"><rect x=\"5.2\" "
            "y=\"5.2\" width=\"100\" height=\"50\"/></g></svg>");
}

TEST(WriteShapeSvg, ElementsAndMargins) {
  const LineStyle miter{2, kRed, DashStyle::Solid, 2, 0};
  const LineStyle round{2, kRed, DashStyle::Solid, 0, 0};
  const model::Shadow hard{0, 0, 0, 1, kBlack};
  struct Case {
    const char* name;
    model::ShapeGeometry geometry;
    std::optional<LineStyle> line;
    double fill_alpha, line_alpha;
    std::string body;  // the document after its root element
  };
  // The margin follows the outline: 1 pt, half the width, for round joins, and 8 pt for miter
  // joins, whose spikes reach further. Here the rounded radius is cut: 0.9 × 10 = 9 becomes 5,
  // half the shorter side. Closed sub-paths share one even-odd path so that holes work; open ones
  // follow in a path without fill, even when the model lists them first.
  const Case cases[] = {
      {"translucent fill, no filter", g::Ellipse{}, std::nullopt, 0.5, 1,
       "<g opacity=\"1\" fill=\"rgb(0, 0, 0)\" fill-opacity=\"0.5\" stroke=\"none\"><ellipse cx=\"5\" cy=\"10\" "
       "rx=\"5\" ry=\"10\"/></g></svg>"},
      {"miter outline pads 8", g::RoundedRectangle{0.9}, miter, 0, 0.5,
       "<g opacity=\"1\" fill=\"none\" stroke=\"rgb(0, 0, 0)\" stroke-width=\"2\" stroke-linejoin=\"miter\" "
       "stroke-opacity=\"0.5\"><rect x=\"8\" y=\"8\" width=\"10\" height=\"20\" rx=\"5\" ry=\"5\"/></g></svg>"},
      {"round outline pads 1", g::Polygon{{{0, 0}, {1, 0}, {0, 1}}}, round, 1, 1,
       "<g opacity=\"1\" fill=\"rgb(0, 0, 0)\" stroke=\"rgb(0, 0, 0)\" stroke-width=\"2\" "
       "stroke-linejoin=\"round\"><polygon points=\"1,1 11,1 1,21\"/></g></svg>"},
      {"path texts", g::Custom{{sub_path({{0, 0}, {1, 1}}, false), sub_path({{0, 0}, {1, 0}, {1, 1}}, true)}}, round,
       1, 1,
       "<g opacity=\"1\" fill=\"rgb(0, 0, 0)\" stroke=\"rgb(0, 0, 0)\" stroke-width=\"2\" "
       "stroke-linejoin=\"round\"><path d=\"M 1 1 L 11 1 L 11 21 Z \" fill-rule=\"evenodd\"/><path d=\"M 1 1 L 11 "
       "21\" fill=\"none\"/></g></svg>"},
  };
  for (const Case& c : cases) {
    TypstGenContext context;
    std::string out;
    write_shape_svg(out, context, c.geometry, 10, 20, c.line, hard, c.fill_alpha, c.line_alpha, 0, 0);
    ASSERT_EQ(context.image_files.size(), 1U) << c.name;
    const std::string svg = svg_text(context.image_files[0]);
    // The root tag, which holds the size, is cut off at its closing bracket; the blurred rectangle
    // test checks it.
    EXPECT_EQ(svg.substr(svg.find('>') + 1), c.body) << c.name;
  }
}

TEST(WriteShapeSvg, NothingDrawnTakesNoNumber) {
  const model::Shadow soft{6, 0, 0, 1, kBlack};
  const LineStyle line{1, kBlack, DashStyle::Solid, 0, 0};
  struct Case {
    const char* name;
    model::ShapeGeometry geometry;
    double width;
    std::optional<LineStyle> line;
    double fill_alpha, line_alpha;
    model::Shadow shadow;
  };
  const Case cases[] = {
      {"no fill, transparent line", g::Rectangle{}, 10, line, 0, 0, soft},
      {"two-point polygon", g::Polygon{{{0, 0}, {1, 1}}}, 10, std::nullopt, 1, 1, soft},
      {"open sub-paths without outline", g::Custom{{sub_path({{0, 0}, {1, 1}}, false)}}, 10, std::nullopt, 1, 1,
       soft},
      {"infinite blur", g::Rectangle{}, 10, std::nullopt, 1, 1, model::Shadow{kInf, 0, 0, 1, kBlack}},
      {"NaN point", g::Polygon{{{0, 0}, {kNaN, 1}, {1, 0}}}, 10, std::nullopt, 1, 1, soft},
      {"zero-size picture", g::Rectangle{}, 0, std::nullopt, 1, 1, model::Shadow{0, 0, 0, 1, kBlack}},
  };
  for (const Case& c : cases) {
    TypstGenContext context;
    std::string out;
    // The height is 0 throughout. A blur of 6 still adds 5.2 pt around the shape, so it is the
    // last case, with neither blur nor outline, whose picture has no size.
    write_shape_svg(out, context, c.geometry, c.width, 0, c.line, c.shadow, c.fill_alpha, c.line_alpha, 0, 0);
    EXPECT_EQ(out, "") << c.name;
    // The number is taken only once there is something to draw, so a skipped shadow leaves neither
    // a gap in the names nor a name without a file.
    EXPECT_EQ(context.image_counter, 0U) << c.name;
    EXPECT_TRUE(context.image_files.empty()) << c.name;
  }
}

TEST(CustomGeometry, SubPathsPastThePointBoundAddNothing) {
  const std::vector<model::Point> many(60'000, model::Point{0.5, 0.5});
  model::Shape shape = red_rect();
  // The bound is 100,000 points for the geometry. The second sub-path would bring the total to
  // 120,000 and is dropped whole, while the third has two points and still fits, so dropping one
  // does not end the loop.
  shape.geometry = g::Custom{{sub_path(many, true), sub_path(many, true), sub_path({{0, 0}, {1, 1}}, false)}};
  const std::string markup = draw(shape, 10, 10);
  std::size_t moves = 0;
  for (auto at = markup.find("curve.move("); at != std::string::npos; at = markup.find("curve.move(", at + 1)) ++moves;
  EXPECT_EQ(moves, 2U);
  EXPECT_NE(markup.find("curve.move((0pt, 0pt)), curve.line((10pt, 10pt)))"), std::string::npos);

  // A polygon has no sub-paths to give up, so one point too many drops the whole shape; exactly
  // 100,000 are still drawn.
  shape.geometry = g::Polygon{std::vector<model::Point>(100'001, model::Point{0, 0})};
  EXPECT_EQ(draw(shape, 10, 10), "");
  shape.geometry = g::Polygon{std::vector<model::Point>(100'000, model::Point{0, 0})};
  EXPECT_GT(draw(shape, 10, 10).size(), 100'000U);
}

TEST(CustomGeometry, PointListsAndCurves) {
  std::string out;
  // An empty closed sub-path still writes its close, while an empty open one writes nothing.
  write_curve_polyline(out, 10, 10, sub_path({}, true));
  EXPECT_EQ(out, ", curve.close()");
  out.clear();
  write_curve_polyline(out, 10, 10, sub_path({}, false));
  write_point_list(out, 10, 10, {});
  EXPECT_EQ(out, "");
  const g::Custom open{{sub_path({{0, 0}, {1, 1}}, false)}};
  EXPECT_TRUE(closed_subpaths_scaled(open, 10, 10).empty());
  const g::Custom mixed{{sub_path({{0, 0}, {1, 1}}, false), sub_path({{0.5, 0.25}}, true)}};
  // The open sub-path is skipped and the fractions are scaled by each side: 0.5 × 10 and 0.25 × 20
  // both give 5. A closed sub-path with a single point is kept, so callers have to cope with rings
  // that have no area.
  EXPECT_EQ(closed_subpaths_scaled(mixed, 10, 20), (std::vector<std::vector<model::Point>>{{{5, 5}}}));
}

}  // namespace
}  // namespace shape_writer_test
}  // namespace kestrevane::typst_gen::shapes
