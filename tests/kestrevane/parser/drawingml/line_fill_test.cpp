#include "kestrevane/parser/drawingml/line_fill.h"

#include <cmath>

#include <gtest/gtest.h>

#include "xml_fixture.h"

namespace kestrevane::parser::drawingml {
namespace {

using testing::FirstTag;

std::optional<GradientFill> gradient(const std::string& inner, const ThemeColorMap& theme = {}) {
  FirstTag t("<a:gradFill>" + inner + "</a:gradFill>");
  return read_gradient_fill(t.reader(), theme);
}

const std::string kRedBlueStops =
    R"(<a:gsLst><a:gs pos="0"><a:srgbClr val="FF0000"/></a:gs><a:gs pos="100000"><a:srgbClr val="0000FF"/></a:gs></a:gsLst>)";

TEST(ThemeLineStyles, EntriesOfTheListOnly) {
  const char* theme = R"(<a:theme><a:ln w="1"/><a:fmtScheme><a:lnStyleLst>
      <a:ln w="9525" cap="flat"><a:solidFill/><a:miter lim="800000"/><a:ln w="5"/></a:ln>
      <a:ln w="25400"><a:prstDash val="solid"/></a:ln>
      <a:ln w="38100"/>
    </a:lnStyleLst><a:ln w="2"/></a:fmtScheme></a:theme>)";
  const auto styles = read_line_properties(theme);
  ASSERT_EQ(styles.size(), 3u);
  EXPECT_EQ(styles[0], (ThemeLineStyle{9525, 2, 0}));
  EXPECT_EQ(styles[1], (ThemeLineStyle{25400, kNoCode, kNoCode}));
  EXPECT_EQ(styles[2], (ThemeLineStyle{38100, kNoCode, kNoCode}));
}

TEST(GradientFillRead, StopsAndAngle) {
  struct Case {
    std::string lin;
    double angle;
  };
  const Case cases[] = {
      {R"(<a:lin ang="5400000" scaled="0"/>)", 90},
      {R"(<a:lin ang="-5400000"/>)", 270},
      {"", 0},
      {R"(<a:lin ang="inf"/>)", 0},
      {R"(<a:lin ang="nan"/>)", 0},
      {R"(<a:lin ang="1e400"/>)", 0},
  };
  for (const Case& c : cases) {
    const auto fill = gradient(kRedBlueStops + c.lin);
    ASSERT_TRUE(fill) << c.lin;
    EXPECT_EQ(fill->angle, c.angle) << c.lin;
    ASSERT_EQ(fill->stops.size(), 2u);
    EXPECT_EQ(fill->stops[0], (model::GradientStop{0, {255, 0, 0}}));
    EXPECT_EQ(fill->stops[1], (model::GradientStop{1, {0, 0, 255}}));
  }
}

TEST(GradientFillRead, StopsNeedPositionAndColour) {
  const char* cases[] = {
      R"(<a:gs pos="0"><a:srgbClr val="FF0000"/></a:gs>)",
      R"(<a:gs pos="0"><a:srgbClr val="FF0000"/></a:gs><a:gs><a:srgbClr val="0000FF"/></a:gs>)",
      R"(<a:gs pos="0"><a:srgbClr val="FF0000"/></a:gs><a:gs pos="inf"><a:srgbClr val="0000FF"/></a:gs>)",
      R"(<a:gs pos="0"><a:srgbClr val="FF0000"/></a:gs><a:gs pos="nan"><a:srgbClr val="0000FF"/></a:gs>)",
      R"(<a:gs pos="0"><a:srgbClr val="FF0000"/></a:gs><a:gs pos="1e400"><a:srgbClr val="0000FF"/></a:gs>)",
  };
  for (const char* c : cases) EXPECT_EQ(gradient(c), std::nullopt) << c;
  // A colour that does not resolve leaves the position for the next one.
  const auto fill = gradient(
      R"(<a:gs pos="0"><a:schemeClr val="accent1"/><a:srgbClr val="00FF00"><a:lumMod val="50000"/></a:srgbClr></a:gs>)"
      R"(<a:gs pos="50000"><a:schemeClr val="accent2"/></a:gs>)",
      ThemeColorMap{{"accent2", {1, 2, 3}}});
  ASSERT_TRUE(fill);
  EXPECT_EQ(fill->stops[0], (model::GradientStop{0, {0, 128, 0}}));
  EXPECT_EQ(fill->stops[1], (model::GradientStop{0.5, {1, 2, 3}}));
}

// Feeds a shape's events through the handlers, as the drawing scanner does.
DrawingShapeProps scan(const std::string& xml) {
  DrawingShapeProps props;
  ShapePropsDepth depth;
  xml::Reader reader(xml);
  while (true) {
    auto e = reader.next();
    if (!e || e->is(xml::EventKind::Eof)) break;
    if (e->is(xml::EventKind::Start)) on_shape_props_start(depth, &props, *e);
    if (e->is(xml::EventKind::Empty)) on_shape_props_empty(depth, &props, *e);
    if (e->is(xml::EventKind::End)) on_shape_props_end(depth, e->local_name());
  }
  return props;
}

TEST(ShapeProps, FillLineAndBodyFromTheirOwnScopes) {
  const auto props = scan(R"(<wps:wsp><wps:spPr><a:xfrm rot="5400000" flipH="1"><a:off x="0" y="0"/></a:xfrm>
      <a:prstGeom prst="rect"/><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill><a:srgbClr val="00FF00"/>
      <a:ln w="25400" cap="rnd"><a:solidFill><a:srgbClr val="0000FF"/></a:solidFill><a:bevel/>
      <a:headEnd type="triangle"/><a:tailEnd type="none"/></a:ln></wps:spPr>
      <wps:style><a:lnRef idx="2"/><a:fillRef idx="1"><a:noFill/></a:fillRef></wps:style>
      <wps:bodyPr lIns="12700" tIns="bad"/></wps:wsp>)");
  EXPECT_TRUE(props.is_wsp);
  EXPECT_EQ(props.rotation, 90.0);
  EXPECT_TRUE(props.flip_h);
  EXPECT_FALSE(props.flip_v);
  EXPECT_EQ(props.preset, "rect");
  EXPECT_EQ(props.fill_color, (model::Rgb{255, 0, 0}));
  EXPECT_EQ(props.line_color, (model::Rgb{0, 0, 255}));
  EXPECT_EQ(props.line_width, 2.0);
  EXPECT_EQ(props.line_cap, 1);
  EXPECT_EQ(props.line_join, 1);
  EXPECT_TRUE(props.head_end);
  EXPECT_FALSE(props.tail_end);
  EXPECT_EQ(props.line_style_ref, 2u);
  EXPECT_FALSE(props.no_fill);
  EXPECT_EQ(props.inset_left, 1.0);
  EXPECT_EQ(props.inset_top, std::nullopt);
}

TEST(ShapeProps, LineStyleFallbacks) {
  const std::vector<ThemeLineStyle> theme = {{9525, 2, 0}, {25400, 1, 2}};
  struct Case {
    const char* xml;
    std::optional<model::LineStyle> expected;
  };
  const Case cases[] = {
      {R"(<wps:spPr><a:ln/></wps:spPr>)", model::LineStyle{0.75, {0, 0, 0}, model::DashStyle::Solid, 0, 0}},
      {R"(<wps:spPr><a:ln><a:noFill/></a:ln></wps:spPr>)", std::nullopt},
      {R"(<wps:spPr></wps:spPr>)", std::nullopt},
      {R"(<x><wps:spPr><a:ln w="12700"/></wps:spPr><a:lnRef idx="2"/></x>)",
       model::LineStyle{1, {0, 0, 0}, model::DashStyle::Solid, 1, 2}},
      {R"(<x><wps:spPr><a:ln w="0"><a:round/></a:ln></wps:spPr><a:lnRef idx="3"/></x>)",
       model::LineStyle{0.75, {0, 0, 0}, model::DashStyle::Solid, 0, 0}},
      {R"(<x><wps:spPr><a:ln/></wps:spPr><a:lnRef idx="1"/></x>)",
       model::LineStyle{0.75, {0, 0, 0}, model::DashStyle::Solid, 2, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(resolve_shape_line_style(scan(c.xml), theme), c.expected) << c.xml;
}

TEST(ShapeProps, ColoursAndNoFillOutsideSpPrChangeNothing) {
  const auto props = scan(R"(<wps:wsp><wps:style><a:noFill/><a:srgbClr val="FF0000"/></wps:style></wps:wsp>)");
  EXPECT_FALSE(props.no_fill);
  EXPECT_EQ(props.fill_color, std::nullopt);
  FirstTag head(R"(<a:headEnd/>)");
  EXPECT_TRUE(line_end_visible(head.tag()));
}

}  // namespace
}  // namespace kestrevane::parser::drawingml
