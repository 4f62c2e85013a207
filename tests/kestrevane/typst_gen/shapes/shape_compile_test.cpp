// Shapes through the engine: every form the writers produce must compile, and a drawn
// shadow lands where the shape's box says.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "kestrevane/render/typst_engine.h"
#include "kestrevane/typst_gen/shapes/shape_writer.h"
#include "tests/kestrevane/render/test_support.h"

namespace kestrevane::typst_gen::shapes {
namespace shape_compile_test {
namespace {

namespace g = model::shape_geometry;
using model::DashStyle;
using model::LineStyle;
using model::Rgb;
using render::testing::Files;

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kRed{255, 0, 0};
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Page {
  // One context serves every shape added to the page, so the pictures drawn for soft shadows pile
  // up in it under different names and the markup can refer to all of them in one compile.
  TypstGenContext context;
  std::string markup = "#set page(width: 300pt, height: 300pt, margin: 0pt)\n";
  // Each shape gets its own content block at an absolute position. A writer that left a bracket
  // open would swallow the shapes after it, which the compile then reports.
  void add(const model::Shape& shape, double x, double y, double width, double height) {
    markup += "#place(top + left, dx: " + std::to_string(x) + "pt, dy: " + std::to_string(y) + "pt)[";
    write_shape(markup, shape, width, height, context);
    markup += "]\n";
  }
  // Hands the engine the bytes behind the image names in the markup. It has to be called after the
  // last add, since it copies what the context holds at that moment.
  Files files() const {
    Files out;
    for (const auto& file : context.image_files) out.emplace_back(file.name, file.bytes);
    return out;
  }
};

void expect_compiles(const Page& page, const char* what) {
  auto document = render::testing::compile_markup(page.markup, page.files());
  EXPECT_TRUE(document) << what << ": " << (document ? std::string() : document.error()) << "\n" << page.markup;
}

// The 1 marks the sub-path as closed. Open ones are spelled out with 0 where they are needed.
model::SubPath ring(std::vector<model::Point> points) { return {std::move(points), 1}; }

TEST(ShapeCompile, EveryPatternAndDash) {
  Page page;
  for (std::uint8_t kind = 0; kind < 54; ++kind) {
    model::Shape shape;
    shape.pattern = model::PatternFill{kind, kBlack, Rgb{200, 220, 255}};
    // Nine swatches to a row at a 30 pt pitch, with 5 pt between them: kind 10 lands at (30, 30),
    // and kind 53 ends the sixth row at (240, 150).
    page.add(shape, (kind % 9) * 30.0, (kind / 9) * 30.0, 25, 25);
  }
  for (int code = 0; code < 14; ++code) {
    model::Shape shape;
    shape.geometry = g::Line{{1, 1}, 0, 0, 200, 0};
    // Codes 0, 3, 6, 9 and 12 get a zero width, so dash patterns are also tried on a line without
    // thickness. The two last fields cycle through 0, 1 and 2 along with it.
    shape.outline = LineStyle{code % 3 == 0 ? 0.0 : 1.5, kBlack, static_cast<DashStyle>(code),
                              static_cast<std::uint8_t>(code % 3), static_cast<std::uint8_t>(code % 3)};
    page.add(shape, 20, 190 + code * 7.0, 200, 5);
  }
  expect_compiles(page, "patterns and dashes");
}

TEST(ShapeCompile, GeometriesShadowsAndOddValues) {
  Page page;
  model::Shape base;
  base.fill = kRed;
  base.outline = LineStyle{2, kBlack, DashStyle::Dash, 0, 1};

  model::Shape rotated = base;
  rotated.geometry = g::Ellipse{};
  rotated.rotation = 30;
  // The stops are out of order and include NaN, one above 1 and one below 0. The engine takes
  // gradient offsets in ascending order from 0% to 100%, so the writer has to clean the list
  // before it prints it.
  rotated.gradient = std::vector<model::GradientStop>{{kNaN, kRed}, {0.5, kBlack}, {1.7, Rgb{0, 0, 255}},
                                                      {-0.4, kBlack}};
  rotated.gradient_angle = 45;
  rotated.shadow = model::Shadow{4, 5, 45, 0.6, kBlack};
  page.add(rotated, 10, 10, 60, 40);

  model::Shape path = base;
  // A closed square, a closed triangle inside it and an open diagonal: filled ring, hole and bare
  // stroke in one geometry.
  path.geometry = g::Custom{{ring({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), ring({{0.3, 0.3}, {0.7, 0.3}, {0.5, 0.7}}),
                             model::SubPath{{{0, 1}, {1, 0}}, 0}}};
  path.outline->join = 0;
  path.shadow = model::Shadow{0, 4, 45, 1, Rgb{90, 90, 90}};
  page.add(path, 100, 10, 60, 60);

  model::Shape polygon = base;
  // The last point lies 0.02 × 50 = 1 pt under the first, which gives a tiny edge between two
  // nearly parallel long ones. That is a hard case for growing the silhouette by half the outline.
  polygon.geometry = g::Polygon{{{0.5, 0}, {1, 1}, {0, 1}, {0.5, 0.02}}};
  polygon.shadow = model::Shadow{0, 3, 0, 1, kBlack};
  polygon.outline->join = 2;
  page.add(polygon, 180, 10, 60, 50);

  model::Shape rounded = base;
  rounded.geometry = g::RoundedRectangle{-0.3};
  rounded.fill_opacity = 0.5;
  rounded.shadow = model::Shadow{0, 3, 90, 1, kBlack};
  page.add(rounded, 10, 90, 60, 40);

  model::Shape line;
  // Polyline points are in points, not fractions of the box as they are for polygons. The leading
  // pair asks for an arrowhead at both ends.
  line.geometry = g::Polyline{{1, 1}, {{0, 0}, {30, 20}, {60, 0}}};
  line.outline = LineStyle{1, kBlack, DashStyle::Solid, 0, 0};
  line.rotation = 15;
  page.add(line, 100, 90, 60, 30);

  model::Shape broken = base;
  broken.geometry = g::Custom{{ring({{0, 0}, {kInf, 0}, {kNaN, 1}})}};
  broken.shadow = model::Shadow{kNaN, kInf, kNaN, kNaN, kBlack};
  broken.rotation = kInf;
  // Finite, but doubling it overflows to infinity, so a check of the input alone does not keep
  // infinities out of the markup.
  broken.outline->width = 1e308;
  page.add(broken, 180, 90, 40, 40);

  model::Shape hollow;
  hollow.outline = LineStyle{1, kBlack, DashStyle::Solid, 0, 0};
  hollow.stroke_opacity = 0.7;
  hollow.shadow = model::Shadow{0, 3, 0, 1, kBlack};
  hollow.geometry = g::Custom{{ring({{0, 0}, {1, 0}, {0, 1}})}};
  page.add(hollow, 10, 160, 40, 40);

  model::Shape outside = base;
  // Two stops lie below 0 and one inside the range; the second list mirrors this above 1. Clipping
  // to the range leaves a single inner stop, while a gradient needs at least two.
  outside.gradient = std::vector<model::GradientStop>{{-0.5, kRed}, {-0.2, kBlack}, {0.3, kRed}};
  page.add(outside, 10, 220, 30, 30);
  outside.gradient = std::vector<model::GradientStop>{{0.2, kRed}, {1.5, kBlack}, {2, kRed}};
  page.add(outside, 50, 220, 30, 30);

  // Sizes the readers should never give still compile.
  for (const model::ShapeGeometry& geometry :
       {model::ShapeGeometry{g::Rectangle{}}, model::ShapeGeometry{g::Ellipse{}},
        model::ShapeGeometry{g::RoundedRectangle{0.2}}, model::ShapeGeometry{g::Polygon{{{0, 0}, {1, 0}, {0, 1}}}}}) {
    model::Shape odd = base;
    odd.geometry = geometry;
    odd.shadow = model::Shadow{0, 2, 0, 1, kBlack};
    page.add(odd, 150, 220, -20, 10);
    page.add(odd, 150, 250, 0, 0);
  }

  model::Shape nothing = base;
  // A NaN width makes the writer add nothing, so the page gets an empty placed block here, which
  // must compile as well.
  page.add(nothing, 100, 160, kNaN, 20);
  expect_compiles(page, "geometries");
  // An exact count: a shadow that moves from markup to a picture, or back, fails here even though
  // the page still compiles.
  EXPECT_EQ(page.context.image_files.size(), 2U);
}

// The pixel at (x, y) pt of a page rendered at 72 dpi.
struct Raster {
  int width = 0, height = 0;
  std::string pixels;
  std::array<int, 3> at(int x, int y) const {
    // Rows run from the top, three bytes to a pixel: on a 300-wide page (144, 108) starts at byte
    // (108 × 300 + 144) × 3 = 97,632. There is no bounds check, so the test compares the buffer
    // size with the header first.
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {static_cast<unsigned char>(pixels[i]), static_cast<unsigned char>(pixels[i + 1]),
            static_cast<unsigned char>(pixels[i + 2])};
  }
};

TEST(ShapeCompile, ShadowsLandBesideTheShape) {
  if (!render::testing::tool_available("pdftoppm")) GTEST_SKIP() << "pdftoppm missing";
  Page page;
  model::Shape hard;
  hard.fill = kRed;
  // 6 pt at 45° moves the shadow about 4.24 pt right and down. The box ends at (216, 144) and its
  // shadow near (220.2, 148.2), so (218, 146) is in the shadow alone and (223, 150) is outside
  // both.
  hard.shadow = model::Shadow{0, 6, 45, 0.5, kBlack};
  page.add(hard, 72, 72, 144, 72);
  model::Shape soft = hard;
  soft.geometry = g::Ellipse{};
  // The ellipse ends at x = 140 and its shadow, moved 10 pt right, at 150 before blurring. Pixel
  // 145 therefore shows shadow without shape, and 170 is 20 pt past the tip.
  soft.shadow = model::Shadow{6, 10, 0, 1, Rgb{0, 0, 255}};
  page.add(soft, 40, 200, 100, 50);

  auto document = render::testing::compile_markup(page.markup, page.files());
  ASSERT_TRUE(document) << document.error();
  auto pdf = render::export_pdf(*document, {});
  ASSERT_TRUE(pdf) << pdf.error();
  render::testing::TempDir dir;
  render::testing::write_bytes(dir.path() / "s.pdf", *pdf);
  // At 72 dpi one pixel is one point, so page coordinates index the raster directly. With
  // -singlefile the output is s.ppm, without a page number in its name.
  const auto run = render::testing::run_command("pdftoppm -r 72 -singlefile '" + (dir.path() / "s.pdf").string() +
                                                "' '" + (dir.path() / "s").string() + "'");
  ASSERT_EQ(run.exit_code, 0) << run.out;
  const auto bytes = render::testing::read_bytes(dir.path() / "s.ppm");
  std::istringstream header(std::string(bytes.begin(), bytes.begin() + std::min<std::size_t>(bytes.size(), 32)));
  std::string magic;
  Raster raster;
  int depth = 0;
  header >> magic >> raster.width >> raster.height >> depth;
  ASSERT_EQ(magic, "P6");
  // One whitespace byte separates the depth from the pixels. Without the + 1 every channel would
  // be read one byte off.
  const auto offset = static_cast<std::size_t>(header.tellg()) + 1;
  raster.pixels.assign(bytes.begin() + static_cast<std::ptrdiff_t>(offset), bytes.end());
  ASSERT_EQ(raster.pixels.size(), static_cast<std::size_t>(raster.width) * raster.height * 3);

  EXPECT_EQ(raster.at(144, 108), (std::array<int, 3>{255, 0, 0}));  // inside the box
  const auto shade = raster.at(218, 146);                            // beyond its corner, in the shadow
  for (const int channel : shade) {
    // Black at half opacity over white gives about 128; the wide range allows for rounding and
    // edge smoothing.
    EXPECT_GT(channel, 90);
    EXPECT_LT(channel, 170);
  }
  EXPECT_EQ(raster.at(223, 150), (std::array<int, 3>{255, 255, 255}));  // beyond the shadow
  // The blurred shadow shows blue to the right of the ellipse, and fades out.
  const auto blue = raster.at(145, 225);
  // White and blue both have a full blue channel, so it is the drop in red that shows the shadow
  // is there.
  EXPECT_LT(blue[0], 200);
  EXPECT_GT(blue[2], 200);
  EXPECT_EQ(raster.at(170, 225), (std::array<int, 3>{255, 255, 255}));
}

}  // namespace
}  // namespace shape_compile_test
}  // namespace kestrevane::typst_gen::shapes
