/*
 * Checks the scans that turn DrawingML markup into placed shapes, text boxes, group members and
 * anchor wraps. Builders write anchored drawings as strings, and the scan returns lists that are
 * matched to drawings by position, which is why many tests check list lengths as well as values.
 * The first half deals with single shapes, theme colours, flips and wraps; the second with groups,
 * whose members are mapped from the group's coordinates to points. Lengths go in as EMU and come
 * out as points, at 12700 to one.
 */
#include "kestrevane/parser/docx/prescan/scan_shapes.h"

#include <cmath>

#include <gtest/gtest.h>

namespace kestrevane::parser::docx {
namespace scan_shapes_test {
namespace {

namespace geo = model::shape_geometry;

// The namespace addresses are placeholders, so matching can't rest on the official ones. Prefixes
// not declared here, such as mc or wpc, are declared by the tests that use them.
std::string document(const std::string& body) {
  return R"(<w:document xmlns:w="urn:w" xmlns:wp="urn:wp" xmlns:a="urn:a" xmlns:wps="urn:wps" xmlns:wpg="urn:wpg"><w:body>)" +
         body + "</w:body></w:document>";
}

// An anchored wps shape of `cx` × `cy` EMU.
std::string shape(const std::string& sp_pr, const std::string& extra = "", const char* cx = "914400",
                  const char* cy = "457200") {
  // The offsets test number reading: 12700 with spaces around it is accepted and gives 1 point,
  // while 25400.5 is no whole number and gives 0, not 2.
  return std::string(R"(<w:p><w:r><w:drawing><wp:anchor behindDoc="0">)"
                     R"(<wp:positionH relativeFrom="column"><wp:posOffset> 12700 </wp:posOffset></wp:positionH>)"
                     R"(<wp:positionV relativeFrom="paragraph"><wp:posOffset>25400.5</wp:posOffset></wp:positionV>)"
                     R"(<wp:extent cx=")") +
         cx + R"(" cy=")" + cy + R"("/><wp:wrapSquare/><a:graphic><a:graphicData><wps:wsp><wps:spPr>)" + sp_pr +
         "</wps:spPr>" + extra + "</wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing></w:r></w:p>";
}

// Has a fill but no a:ln, so a shape made from it has no outline unless a style supplies one.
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
  // These lists get an entry for a plain shape too, although it is neither group nor canvas, so
  // that one index fits the same drawing in each list.
  EXPECT_EQ(scan.groups.size(), 1u);
  EXPECT_EQ(scan.canvas_offsets.size(), 1u);
}

TEST(DrawingShapes, TheStyleFillsWhatTheShapesOwnPropertiesLeaveOpen) {
  const std::string theme =
      R"(<a:theme xmlns:a="urn:a"><a:themeElements><a:clrScheme name="x"><a:lt1><a:srgbClr val="FFFFFF"/></a:lt1>)"
      R"(<a:accent1><a:srgbClr val="4472C4"/></a:accent1></a:clrScheme></a:themeElements></a:theme>)";
  const std::string style =
      R"(<wps:style><a:lnRef idx="2"><a:schemeClr val="accent1"/></a:lnRef><a:fillRef idx="1"><a:schemeClr val="accent1"/>)"
      R"(</a:fillRef><a:effectRef idx="0"><a:schemeClr val="accent1"/></a:effectRef><a:fontRef idx="minor">)"
      R"(<a:schemeClr val="lt1"/></a:fontRef></wps:style>)";
  // Word's freshly inserted rectangle: geometry only, colours from the style.
  const std::string plain = document(shape(R"(<a:prstGeom prst="rect"/>)", style));
  // Nothing in the shape itself names a colour. Fill and outline both lead through the style's
  // accent1 to 4472C4 in the theme.
  auto scan = scan_drawing_shapes(&plain, &theme);
  ASSERT_EQ(scan.entries.size(), 1u);
  ASSERT_TRUE(scan.entries[0].shape);
  EXPECT_EQ(scan.entries[0].shape->shape.fill, (model::Rgb{0x44, 0x72, 0xC4}));
  ASSERT_TRUE(scan.entries[0].shape->shape.outline);
  EXPECT_EQ(scan.entries[0].shape->shape.outline->color, (model::Rgb{0x44, 0x72, 0xC4}));

  // Its own fill wins over the style's, a shadow colour is no fill, and a shape with a
  // text box keeps the font colour for its text.
  const std::string own = document(shape(
      R"(<a:prstGeom prst="rect"/><a:effectLst><a:outerShdw><a:srgbClr val="000000"/></a:outerShdw></a:effectLst>)"
      R"(<a:solidFill><a:srgbClr val="00FF00"/></a:solidFill>)",
      "<wps:txbx><w:txbxContent><w:p/></w:txbxContent></wps:txbx>" + style + R"(<wps:bodyPr lIns="0" anchor="b"/>)"));
  scan = scan_drawing_shapes(&own, &theme);
  ASSERT_EQ(scan.entries.size(), 1u);
  // A shape with a text box is reported as text_box and not as shape, so it can't be drawn twice.
  EXPECT_FALSE(scan.entries[0].shape);
  ASSERT_TRUE(scan.entries[0].text_box);
  const TextBoxShape& box = *scan.entries[0].text_box;
  // The shadow's black stands before the green fill in the markup, so taking the first colour
  // found would give the wrong one.
  EXPECT_EQ(box.fill, (model::Rgb{0, 255, 0}));
  EXPECT_EQ(box.text_color, (model::Rgb{255, 255, 255}));
  EXPECT_EQ(box.inset_left, 0.0);
  // Only the left inset is written. The missing right one takes DrawingML's default of 91440 EMU,
  // which is 7.2 points.
  EXPECT_EQ(box.inset_right, 7.2);
  EXPECT_EQ(box.text_anchor, 2);
}

TEST(DrawingShapes, OneEntryPerDrawingWithTheEndOfItsNestedOnes) {
  const std::string nested = shape(kRect, "<wps:txbx><w:txbxContent>" + shape(kRect) + "</w:txbxContent></wps:txbx>");
  const std::string xml = document(nested + "<w:del>" + shape(kRect) + "</w:del>" + shape(kRect));
  const auto scan = scan_drawing_shapes(&xml, nullptr);
  ASSERT_EQ(scan.entries.size(), 3u);
  // subtree_end is the index after the last nested drawing. The outer box is entry 0 and the shape
  // inside it entry 1, so a reader that skips the box goes on at 2. The deleted drawing took no
  // entry.
  EXPECT_EQ(scan.entries[0].subtree_end, 2u);
  EXPECT_TRUE(scan.entries[0].text_box);
  EXPECT_TRUE(scan.entries[1].shape);
  // A drawing with nothing nested ends right after itself: entry 2 gives 3.
  EXPECT_EQ(scan.entries[2].subtree_end, 3u);
  EXPECT_EQ(scan.groups.size(), 3u);
  EXPECT_EQ(scan.canvas_offsets.size(), 3u);
}

TEST(DrawingShapes, WhatDrawsNothingOrIsNoStandAloneShape) {
  // Without fill and without outline there is nothing to paint.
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
  // A group member is missing from shapes even when it has a fill, because it is reported through
  // groups.
  EXPECT_TRUE(scan_drawing_shapes(&group, nullptr).shapes.empty());
  EXPECT_TRUE(scan_drawing_shapes(nullptr, nullptr).shapes.empty());
}

TEST(DrawingShapes, PresetGeometriesAndFlips) {
  const std::string line = document(shape(R"(<a:xfrm flipH="1"/><a:prstGeom prst="line"/><a:ln/>)", "", "1270000", "635000"));
  const auto line_scan = scan_drawing_shapes(&line, nullptr);
  ASSERT_EQ(line_scan.shapes.size(), 1u);
  const auto& l = std::get<geo::Line>(line_scan.shapes[0].shape.geometry);
  // 1270000 by 635000 EMU is 100 by 50 points. Unflipped, the line runs from (0, 0) to (100, 50);
  // the horizontal flip mirrors x and leaves y alone.
  EXPECT_EQ((std::array<double, 4>{l.x1, l.y1, l.x2, l.y2}), (std::array<double, 4>{100, 0, 0, 50}));
  ASSERT_TRUE(line_scan.shapes[0].shape.outline);
  // The a:ln element has no width, so the default of 9525 EMU applies: 0.75 points.
  EXPECT_EQ(line_scan.shapes[0].shape.outline->width, 0.75);

  const std::string triangle = document(shape(R"(<a:xfrm flipV="true"/><a:prstGeom prst="triangle"/><a:solidFill><a:srgbClr val="00FF00"/></a:solidFill>)"));
  const auto tri = scan_drawing_shapes(&triangle, nullptr);
  ASSERT_EQ(tri.shapes.size(), 1u);
  // Points are fractions of the shape's box. Upright, the triangle is (0.5, 0), (1, 1), (0, 1),
  // and the vertical flip replaces each y by 1 - y.
  EXPECT_EQ(std::get<geo::Polygon>(tri.shapes[0].shape.geometry).points,
            (std::vector<model::Point>{{0.5, 1}, {1, 0}, {0, 0}}));
  const std::string not_flipped = document(shape(R"(<a:xfrm flipH="True"/><a:prstGeom prst="pentagon"/><a:solidFill><a:srgbClr val="00FF00"/></a:solidFill>)"));
  // A preset without an outline of its own here, such as the pentagon, is drawn as a rectangle.
  EXPECT_TRUE(std::holds_alternative<geo::Rectangle>(scan_drawing_shapes(&not_flipped, nullptr).shapes[0].shape.geometry));
}

// Calls build_shape directly, without markup. A horizontal flip turns angle a into 180 - a and a
// vertical one into 360 - a, so 30 becomes 150 and 90 becomes 270; with both flips 90 stays 90 and
// then becomes 270.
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
    // The solid fill is the gradient's first stop, something to paint with where gradients are not
    // drawn.
    EXPECT_EQ(placed->shape.fill, (model::Rgb{1, 1, 1}));
  }
}

TEST(AnchorWraps, OneEntryPerAnchorInTheOrderTheConvertersMeetThem) {
  // The nested anchor follows its outer one; anchors of deleted text, of alternate-content
  // fallbacks and of VML are not read by the object model and take no entry.
  const std::string xml = document(
      R"(<w:p><w:r><w:drawing><wp:anchor behindDoc="1"><wp:wrapSquare/><wp:wrapNone/></wp:anchor></w:drawing></w:r></w:p>)"
      R"(<w:p><w:r><w:drawing><wp:anchor behindDoc="true"><wp:wrapTopAndBottom/><w:txbxContent><w:p><w:r><w:drawing>)"
      R"(<wp:anchor><wp:wrapTight/></wp:anchor></w:drawing></w:r></w:p></w:txbxContent></wp:anchor></w:drawing></w:r></w:p>)"
      R"(<w:p><w:del><w:r><w:drawing><wp:anchor><wp:wrapSquare/></wp:anchor></w:drawing></w:r></w:del>)"
      R"(<w:moveFrom><w:r><w:drawing><wp:anchor><wp:wrapSquare/></wp:anchor></w:drawing></w:r></w:moveFrom>)"
      R"(<w:r><mc:AlternateContent xmlns:mc="urn:mc"><mc:Choice><w:drawing><wp:anchor><wp:wrapTight/></wp:anchor></w:drawing></mc:Choice>)"
      R"(<mc:Fallback><w:drawing><wp:anchor><wp:wrapSquare/></wp:anchor></w:drawing></mc:Fallback></mc:AlternateContent></w:r></w:p>)"
      R"(<w:p><w:r><w:drawing><wp:anchor/></w:drawing></w:r></w:p>)");
  const auto wraps = scan_anchor_wraps(&xml);
  // The first anchor holds two wrap elements and the later one counts. The fourth entry is from
  // the choice, not its fallback, and an anchor without a wrap element gives kWrapNone.
  const std::vector<AnchorWrapInfo> expected = {
      {true, kWrapNone}, {true, kWrapTopAndBottom}, {false, kWrapTight}, {false, kWrapTight}, {false, kWrapNone}};
  EXPECT_EQ(wraps.items, expected);
}

}  // namespace
}  // namespace scan_shapes_test
}  // namespace kestrevane::parser::docx

namespace kestrevane::parser::docx {
namespace scan_shapes_test {
namespace {

// The group is 2000000 by 1000000 EMU and sits at 10 and 20 points. With the default child extent
// of twice that size, members shrink to half. ch_ext is pasted into the chExt element as it
// stands, so it must hold attributes.
std::string group_drawing(const std::string& children, const char* ch_ext = R"(cx="4000000" cy="2000000")") {
  return std::string(R"(<w:p><w:r><w:drawing><wp:anchor><wp:positionH relativeFrom="column"><wp:posOffset>127000</wp:posOffset></wp:positionH>)"
                     R"(<wp:positionV relativeFrom="paragraph"><wp:posOffset>254000</wp:posOffset></wp:positionV><wp:wrapSquare/>)"
                     R"(<a:graphic><a:graphicData><wpg:wgp><wpg:grpSpPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="2000000" cy="1000000"/>)"
                     R"(<a:chOff x="0" y="0"/><a:chExt )") +
         ch_ext + "/></a:xfrm></wpg:grpSpPr>" + children +
         "</wpg:wgp></a:graphicData></a:graphic></wp:anchor></w:drawing></w:r></w:p>";
}

// ext serves as both width and height, and y stays 0, so only the horizontal offset varies between
// members.
std::string child(const char* off_x, const char* ext, const std::string& sp_pr, const std::string& rest = "") {
  return std::string(R"(<wps:wsp><wps:spPr><a:xfrm><a:off x=")") + off_x + R"(" y="0"/><a:ext cx=")" + ext + R"(" cy=")" +
         ext + R"("/></a:xfrm>)" + sp_pr + "</wps:spPr>" + rest + "</wps:wsp>";
}

const char* kFill = R"(<a:solidFill><a:srgbClr val="00FF00"/></a:solidFill>)";

TEST(DrawingGroups, ChildMappedThroughTheGroupTransform) {
  const std::string xml = document(group_drawing(child("2000000", "2000000", kFill)));
  const auto scan = scan_drawing_shapes(&xml, nullptr);
  EXPECT_TRUE(scan.shapes.empty());
  ASSERT_EQ(scan.groups.size(), 1u);
  ASSERT_TRUE(scan.groups[0]);
  ASSERT_EQ(scan.groups[0]->size(), 1u);
  const DrawingGroupItem& item = scan.groups[0]->front();
  // 2000000 EMU halved by the group is 1000000, or 78.74 points. The offset shrinks alike and then
  // gains the group's own 10 points: 88.74.
  EXPECT_NEAR(item.width, 78.74, 0.01);
  EXPECT_NEAR(item.height, 78.74, 0.01);
  EXPECT_NEAR(item.x, 88.74, 0.01);
  EXPECT_NEAR(item.y, 20.0, 1e-9);
  EXPECT_EQ(item.wrap, kWrapSquare);
  ASSERT_TRUE(item.shape);
  EXPECT_EQ(item.shape->shape.fill, (model::Rgb{0, 255, 0}));
  // A child extent of 0 keeps the scale at 1.
  const std::string unscaled = document(group_drawing(child("0", "1270000", kFill), R"(cx="0" cy="0")"));
  // A zero extent can't be divided by, so 1270000 EMU stays 100 points.
  EXPECT_NEAR(scan_drawing_shapes(&unscaled, nullptr).groups[0]->front().width, 100.0, 1e-9);
}

TEST(DrawingGroups, TextBoxesStyleColoursAndInsets) {
  const std::string box = R"(<wps:txbx><w:txbxContent><w:p><w:r><w:t>Group beta</w:t></w:r></w:p>)"
                          R"(</w:txbxContent></wps:txbx><wps:bodyPr/>)";
  const std::string style = R"(<wps:style><a:lnRef idx="1"><a:schemeClr val="accent2"/></a:lnRef>)"
                            R"(<a:fillRef idx="1"><a:schemeClr val="accent2"/></a:fillRef><a:fontRef idx="minor"><a:schemeClr val="dk1"/></a:fontRef></wps:style>)";
  const std::string children =
      child("0", "1270000", R"(<a:noFill/>)", box) +
      child("0", "1270000", R"(<a:prstGeom prst="ellipse"/><a:solidFill><a:schemeClr val="accent1"/></a:solidFill>)", style + "<wps:bodyPr/>");
  const std::string theme = R"(<a:theme xmlns:a="urn:a"><a:themeElements><a:clrScheme name="x"><a:dk1><a:srgbClr val="111111"/></a:dk1>)"
                            R"(<a:accent1><a:srgbClr val="0000FF"/></a:accent1><a:accent2><a:srgbClr val="FF0000"/></a:accent2></a:clrScheme></a:themeElements></a:theme>)";
  const std::string xml = document(group_drawing(children, R"(cx="2000000" cy="1000000")"));
  const auto scan = scan_drawing_shapes(&xml, &theme);
  ASSERT_TRUE(scan.groups[0]);
  ASSERT_EQ(scan.groups[0]->size(), 2u);
  const DrawingGroupItem& text = (*scan.groups[0])[0];
  // This member has no fill and no line, so it carries only its text: one paragraph in content.
  EXPECT_FALSE(text.shape);
  ASSERT_EQ(text.content.size(), 1u);
  const DrawingGroupItem& ellipse = (*scan.groups[0])[1];
  ASSERT_TRUE(ellipse.shape);
  // Its own accent1 fill wins over the style's accent2, while the outline, which it doesn't set,
  // comes from the style.
  EXPECT_EQ(ellipse.shape->shape.fill, (model::Rgb{0, 0, 255}));
  ASSERT_TRUE(ellipse.shape->shape.outline);
  EXPECT_EQ(ellipse.shape->shape.outline->color, (model::Rgb{255, 0, 0}));
  EXPECT_EQ(ellipse.text_color, (model::Rgb{17, 17, 17}));
  // 0.1464 is (1 - 1/√2) / 2, the margin between a circle's box and the square that fits inside
  // it. On a 100 point ellipse that keeps the text 14.64 points from each edge.
  EXPECT_NEAR(ellipse.inset_left, 0.1464466094067262 * 100, 1e-9);
  EXPECT_NEAR(ellipse.inset_top, 0.1464466094067262 * 100, 1e-9);
}

TEST(DrawingGroups, CanvasOffsetsAndOneEntryPerDrawing) {
  const std::string xml = document(
      R"(<w:p><w:r><w:drawing><wp:inline/></w:drawing></w:r><w:r><w:drawing><wp:inline><a:graphic>)"
      R"(<a:graphicData uri="http://schemas.microsoft.com/office/word/2010/wordprocessingCanvas"><wpc:wpc xmlns:wpc="urn:wpc">)"
      R"(<pic:pic xmlns:pic="urn:pic"><pic:spPr><a:xfrm><a:off x="254000" y="127000"/></a:xfrm></pic:spPr></pic:pic>)"
      R"(</wpc:wpc></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>)");
  const auto scan = scan_drawing_shapes(&xml, nullptr);
  ASSERT_EQ(scan.canvas_offsets.size(), 2u);
  // The empty first drawing still takes a place, so the canvas keeps index 1. Its picture offset
  // of 254000 and 127000 EMU is 20 and 10 points.
  EXPECT_EQ(scan.canvas_offsets[0], std::nullopt);
  EXPECT_EQ(scan.canvas_offsets[1], (std::pair<double, double>{20.0, 10.0}));
  ASSERT_EQ(scan.groups.size(), 2u);
  EXPECT_FALSE(scan.groups[0]);
  EXPECT_FALSE(scan.groups[1]);
}

TEST(DrawingGroups, HostileTransformsAndDeepNesting) {
  for (const char* v : {"inf", "nan", "1e400"}) {
    // 1e400 is too large for a double, and the second member's 1e308 is a valid number that
    // overflows once it is scaled.
    const std::string children = std::string(R"(<wps:wsp><wps:spPr><a:xfrm><a:off x=")") + v + R"(" y="0"/><a:ext cx=")" + v +
                                 R"(" cy="100"/></a:xfrm>)" + kFill + "</wps:spPr></wps:wsp>" + child("1e308", "1e308", kFill);
    // The extra text closes chExt early and opens another chOff, which the builder's own ending
    // then closes. A child extent of 1e-300 makes the scale enormous.
    const std::string xml = document(group_drawing(children, R"(cx="1e-300" cy="1"/><a:chOff x="0" y="0" )"));
    const auto scan = scan_drawing_shapes(&xml, nullptr);
    ASSERT_TRUE(scan.groups[0]) << v;
    for (const auto& item : *scan.groups[0]) {
      // Members may be dropped, but those that are kept must have finite numbers, since layout
      // can't work with infinities or NaN.
      EXPECT_TRUE(std::isfinite(item.x) && std::isfinite(item.y) && std::isfinite(item.width) && std::isfinite(item.height)) << v;
    }
  }
  std::string nested = child("0", "1270000", kFill);
  // Forty levels go past the limit of 32. The plain member beside them shows that skipping the
  // deep group leaves its siblings in place.
  for (int i = 0; i < 40; ++i) nested = "<wpg:grpSp>" + nested + "</wpg:grpSp>";
  const std::string deep = document(group_drawing(child("0", "1270000", kFill) + nested));
  const auto scan = scan_drawing_shapes(&deep, nullptr);
  ASSERT_TRUE(scan.groups[0]);
  EXPECT_EQ(scan.groups[0]->size(), 1u);  // the group past 32 levels is skipped whole
  // The skip is reported, so a caller can tell a shortened group from a complete one.
  EXPECT_TRUE(scan.deep_group_skipped);
}

}  // namespace
}  // namespace scan_shapes_test
}  // namespace kestrevane::parser::docx
