#include "kestrevane/parser/docx/scan_shapes.h"

#include <gtest/gtest.h>

namespace kestrevane::parser::docx {
namespace {

namespace geo = model::shape_geometry;

std::string document(const std::string& body) {
  return R"(<w:document xmlns:w="urn:w" xmlns:wp="urn:wp" xmlns:a="urn:a" xmlns:wps="urn:wps" xmlns:wpg="urn:wpg"><w:body>)" +
         body + "</w:body></w:document>";
}

// An anchored wps shape of `cx` × `cy` EMU.
std::string shape(const std::string& sp_pr, const std::string& extra = "", const char* cx = "914400",
                  const char* cy = "457200") {
  return std::string(R"(<w:p><w:r><w:drawing><wp:anchor behindDoc="0">)"
                     R"(<wp:positionH relativeFrom="column"><wp:posOffset> 12700 </wp:posOffset></wp:positionH>)"
                     R"(<wp:positionV relativeFrom="paragraph"><wp:posOffset>25400.5</wp:posOffset></wp:positionV>)"
                     R"(<wp:extent cx=")") +
         cx + R"(" cy=")" + cy + R"("/><wp:wrapSquare/><a:graphic><a:graphicData><wps:wsp><wps:spPr>)" + sp_pr +
         "</wps:spPr>" + extra + "</wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing></w:r></w:p>";
}

const char* kRect = R"(<a:prstGeom prst="rect"/><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill>)";

TEST(DrawingShapes, RedRectangleWithoutOutline) {
  const std::string xml = document(shape(kRect));
  const auto scan = scan_drawing_shapes(&xml, nullptr);
  ASSERT_EQ(scan.shapes.size(), 1u);
  const model::PlacedShape& placed = scan.shapes[0];
  EXPECT_EQ(placed.width, 72.0);
  EXPECT_EQ(placed.height, 36.0);
  EXPECT_EQ(placed.x, 1.0);
  EXPECT_EQ(placed.y, 0.0);
  EXPECT_TRUE(std::holds_alternative<geo::Rectangle>(placed.shape.geometry));
  EXPECT_EQ(placed.shape.fill, (model::Rgb{255, 0, 0}));
  EXPECT_EQ(placed.shape.outline, std::nullopt);
  EXPECT_EQ(scan.groups.size(), 1u);
  EXPECT_EQ(scan.canvas_offsets.size(), 1u);
}

TEST(DrawingShapes, WhatDrawsNothingOrIsNoStandAloneShape) {
  const char* cases[] = {
      R"(<a:prstGeom prst="rect"/><a:noFill/>)",
  };
  for (const char* c : cases) {
    const std::string xml = document(shape(c));
    EXPECT_TRUE(scan_drawing_shapes(&xml, nullptr).shapes.empty()) << c;
  }
  const std::string text_box = document(shape(kRect, "<wps:txbx><w:txbxContent><w:p/></w:txbxContent></wps:txbx>"));
  EXPECT_TRUE(scan_drawing_shapes(&text_box, nullptr).shapes.empty());
  const std::string group =
      document(R"(<w:p><w:r><w:drawing><wp:inline><a:graphic><a:graphicData><wpg:wgp><wps:wsp><wps:spPr>)" +
               std::string(kRect) + "</wps:spPr></wps:wsp></wpg:wgp></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>");
  EXPECT_TRUE(scan_drawing_shapes(&group, nullptr).shapes.empty());
  EXPECT_TRUE(scan_drawing_shapes(nullptr, nullptr).shapes.empty());
}

TEST(DrawingShapes, PresetGeometriesAndFlips) {
  const std::string line = document(shape(R"(<a:xfrm flipH="1"/><a:prstGeom prst="line"/><a:ln/>)", "", "1270000", "635000"));
  const auto line_scan = scan_drawing_shapes(&line, nullptr);
  ASSERT_EQ(line_scan.shapes.size(), 1u);
  const auto& l = std::get<geo::Line>(line_scan.shapes[0].shape.geometry);
  EXPECT_EQ((std::array<double, 4>{l.x1, l.y1, l.x2, l.y2}), (std::array<double, 4>{100, 0, 0, 50}));
  ASSERT_TRUE(line_scan.shapes[0].shape.outline);
  EXPECT_EQ(line_scan.shapes[0].shape.outline->width, 0.75);

  const std::string triangle = document(shape(R"(<a:xfrm flipV="true"/><a:prstGeom prst="triangle"/><a:solidFill><a:srgbClr val="00FF00"/></a:solidFill>)"));
  const auto tri = scan_drawing_shapes(&triangle, nullptr);
  ASSERT_EQ(tri.shapes.size(), 1u);
  EXPECT_EQ(std::get<geo::Polygon>(tri.shapes[0].shape.geometry).points,
            (std::vector<model::Point>{{0.5, 1}, {1, 0}, {0, 0}}));
  const std::string not_flipped = document(shape(R"(<a:xfrm flipH="True"/><a:prstGeom prst="pentagon"/><a:solidFill><a:srgbClr val="00FF00"/></a:solidFill>)"));
  EXPECT_TRUE(std::holds_alternative<geo::Rectangle>(scan_drawing_shapes(&not_flipped, nullptr).shapes[0].shape.geometry));
}

TEST(DrawingShapes, GradientAngleUnderFlips) {
  drawingml::DrawingShapeProps props;
  props.is_wsp = true;
  struct Case {
    double angle;
    bool flip_h;
    bool flip_v;
    double expected;
  };
  const Case cases[] = {{90, true, false, 90}, {90, false, true, 270}, {90, true, true, 270}, {30, true, false, 150}};
  for (const Case& c : cases) {
    props.gradient = drawingml::GradientFill{{{0, {1, 1, 1}}, {1, {2, 2, 2}}}, c.angle};
    props.flip_h = c.flip_h;
    props.flip_v = c.flip_v;
    const auto placed = build_shape(props, false, {});
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->shape.gradient_angle, c.expected) << c.angle;
    EXPECT_EQ(placed->shape.fill, (model::Rgb{1, 1, 1}));
  }
}

TEST(AnchorWraps, LastWrapWinsAndNestedAnchorsResetTheState) {
  const std::string xml = document(
      R"(<w:p><w:r><w:drawing><wp:anchor behindDoc="1"><wp:wrapSquare/><wp:wrapNone/></wp:anchor></w:drawing></w:r></w:p>)"
      R"(<w:p><w:r><w:drawing><wp:anchor behindDoc="true "><wp:wrapTopAndBottom/><w:txbxContent><w:p><w:r><w:drawing>)"
      R"(<wp:anchor><wp:wrapTight/></wp:anchor></w:drawing></w:r></w:p></w:txbxContent></wp:anchor></w:drawing></w:r></w:p>)"
      R"(<w:p><w:r><w:drawing><wp:anchor/></w:drawing></w:r></w:p>)");
  const auto wraps = scan_anchor_wraps(&xml);
  ASSERT_EQ(wraps.items.size(), 2u);
  EXPECT_EQ(wraps.items[0], (AnchorWrapInfo{true, kWrapNone}));
  EXPECT_EQ(wraps.items[1], (AnchorWrapInfo{false, kWrapTight}));
}

}  // namespace
}  // namespace kestrevane::parser::docx
