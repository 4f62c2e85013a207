/*
 * Drives the handler for empty shape elements with one tag at a time and checks which part of the
 * read state changes. The tests set the flags for the open parents by hand, because those flags
 * decide where a value goes. State carries over between calls in a test, so the order of the calls
 * matters. The last two tests check the attribute readers directly, without any state.
 */
#include "kestrevane/parser/drawingml/shape_elements.h"

#include <gtest/gtest.h>

#include "xml_fixture.h"

namespace kestrevane::parser::drawingml {
namespace {

using testing::FirstTag;

// Parses the text down to its first tag and hands that tag to the handler; results pile up in the
// caller's state.
void empty(ShapeReadState& state, const std::string& xml) {
  FirstTag t(xml);
  handle_shape_empty_element(state, t.tag());
}

TEST(ShapeEmptyElements, BoxesGoToTheFirstOpenContext) {
  ShapeReadState s;
  s.in_picture = s.in_picture_xfrm = true;
  empty(s, R"(<a:ext cx="914400" cy="457200"/>)");
  EXPECT_EQ(s.picture_xfrm, (XfrmBox{0, 0, 914400, 457200}));
  EXPECT_EQ(s.shape_xfrm, XfrmBox{});
  // The picture flags are still set here, so this also shows that an open shape box takes
  // precedence over an open picture box.
  s.in_shape_xfrm = true;
  // An unreadable y counts as 0. The extents are still 0 because the earlier ext went to the
  // picture.
  empty(s, R"(<a:off x="12" y="nope"/>)");
  EXPECT_EQ(s.shape_xfrm, (XfrmBox{12, 0, 0, 0}));
  empty(s, "<a:ext/>");
  EXPECT_EQ(s.shape_xfrm, (XfrmBox{12, 0, 0, 0}));
}

TEST(ShapeEmptyElements, GuidesOfPicturesAndShapes) {
  ShapeReadState s;
  s.in_picture = s.in_picture_geometry = true;
  empty(s, R"(<a:gd name="adj" fmla="val 16667"/>)");
  // A picture keeps its first adjust value as a fraction, 16667 / 100000 = 0.16667, and the second
  // guide does not replace it.
  empty(s, R"(<a:gd name="adj" fmla="val 50000"/>)");
  EXPECT_EQ(s.picture_adjust, 0.16667);

  ShapeReadState shape;
  shape.in_shape = shape.in_shape_props = true;
  // A shape collects the raw numbers in a list instead. Only the first formula is taken: the
  // others have an extra space, another operator, a NaN or a number that overflows a double.
  empty(shape, R"(<a:gd name="adj" fmla="val 16667"/>)");
  empty(shape, R"(<a:gd name="adj" fmla="val  5"/>)");  // not trimmed
  empty(shape, R"(<a:gd name="adj" fmla="*/ 1 2 3"/>)");
  empty(shape, R"(<a:gd name="adj" fmla="val nan"/>)");
  empty(shape, R"(<a:gd name="adj" fmla="val 1e999"/>)");
  EXPECT_EQ(shape.shape_adjust_values, (std::vector<double>{16667.0}));
}

TEST(ShapeEmptyElements, OutlineGeometryAndFills) {
  ShapeReadState s;
  s.in_shape = s.in_shape_props = true;
  empty(s, R"(<a:ln w="25400" cap="rnd"/>)");
  EXPECT_EQ(s.line_width, 25400);
  EXPECT_EQ(s.line_cap, 1);
  // A missing width does not keep the earlier 25400 but writes 12700, which is one point in EMU.
  empty(s, "<a:ln/>");
  EXPECT_EQ(s.line_width, 12700);
  empty(s, R"(<a:prstGeom prst="ellipse"/>)");
  // A custom geometry leaves a preset that was already read alone; with none read, as in the fresh
  // state below, it gives rect.
  empty(s, "<a:custGeom/>");
  EXPECT_EQ(s.shape_preset, "ellipse");
  empty(s, "<a:noFill/>");
  EXPECT_TRUE(s.no_fill);
  EXPECT_FALSE(s.no_line);
  // From here on the same noFill element means the outline, not the interior.
  s.in_shape_line = true;
  empty(s, R"(<a:prstDash val="sysDashDotDot"/>)");
  EXPECT_EQ(s.line_dash, 12);
  // A dash without a value resets the 12 set before to 0, although parse_preset_dash itself
  // answers 255 for a missing value.
  empty(s, "<a:prstDash/>");
  EXPECT_EQ(s.line_dash, 0);
  empty(s, R"(<a:tailEnd type="stealth"/>)");
  empty(s, R"(<a:headEnd type="none"/>)");
  EXPECT_TRUE(s.tail_arrow);
  EXPECT_FALSE(s.head_arrow);
  empty(s, "<a:noFill/>");
  EXPECT_TRUE(s.no_line);

  ShapeReadState fresh;
  fresh.in_shape = fresh.in_shape_props = true;
  empty(fresh, "<a:custGeom/>");
  EXPECT_EQ(fresh.shape_preset, "rect");
}

TEST(ShapeEmptyElements, ColoursByReferenceAndTarget) {
  ShapeReadState s;
  s.in_shape = true;
  s.in_line_ref = true;
  // This alpha belongs to an earlier colour and must be dropped when the new colour brings none.
  s.line_ref_alpha = 0.5;
  empty(s, R"(<a:srgbClr val="00FF00"/>)");
  EXPECT_EQ(s.line_ref_color, (model::Rgb{0, 255, 0}));
  EXPECT_FALSE(s.line_ref_alpha);
  s.in_line_ref = false;

  s.in_run_props = s.in_run = true;
  // Run text differs from the line reference above: a colour without alpha keeps the opacity the
  // run already had.
  s.run_style.color_opacity = 0.25;
  s.color_target = ColorTarget::Run;
  empty(s, R"(<a:srgbClr val="FF0000"/>)");
  EXPECT_EQ(s.run_style.color, (model::Rgb{255, 0, 0}));
  EXPECT_EQ(s.run_style.color_opacity, 0.25);

  // A colour that could not be resolved has an opacity but no RGB value, and must not mark the
  // bullet colour as set.
  route_color_to_target(s, ColorTarget::Bullet, DrawingColor{std::nullopt, 0.5});
  EXPECT_EQ(s.bullet.color.kind, BulletColor::Kind::NotSet);
  route_color_to_target(s, ColorTarget::ShapeFill, DrawingColor{model::Rgb{1, 2, 3}, 0.4});
  EXPECT_EQ(s.fill_color, (model::Rgb{1, 2, 3}));
  EXPECT_EQ(s.fill_opacity, 0.4);
}

TEST(ShapeEmptyElements, FontReferenceTakesTheThemeFace) {
  ShapeReadState s;
  s.in_shape = true;
  s.theme.fonts.minor = "Calibri";
  empty(s, R"(<a:fontRef idx="minor"/>)");
  EXPECT_EQ(s.style_font_family, "Calibri");
  // The index none clears the face taken by the previous call.
  empty(s, R"(<a:fontRef idx="none"/>)");
  EXPECT_FALSE(s.style_font_family);
}

TEST(ShapeEmptyElements, TextElementsOfAParagraph) {
  ShapeReadState s;
  s.in_shape = s.in_text_body = s.in_paragraph = true;
  s.paragraph_run_defaults.size = 20.0;
  empty(s, "<a:br/>");
  ASSERT_EQ(s.paragraph_runs.size(), 1u);
  EXPECT_EQ(s.paragraph_runs[0].text, "\u000B");
  EXPECT_EQ(s.paragraph_runs[0].style.size, 20.0);

  s.level_styles.levels[2].paragraph.indent_left = 54.0;
  // The level is read first: level 2 supplies the left indent of 54, then marR adds 12700 / 12700
  // = 1 point on the right.
  empty(s, R"(<a:pPr lvl="2" marR="12700"/>)");
  EXPECT_EQ(s.level, 2u);
  EXPECT_EQ(s.paragraph_style.indent_left, 54.0);
  EXPECT_EQ(s.paragraph_style.indent_right, 1.0);
  // The paragraph is at level 2 by now, where a bullet element without a character sets nothing.
  empty(s, "<a:buChar/>");
  EXPECT_EQ(s.bullet.kind.kind, BulletKind::Kind::NotSet);
  empty(s, R"(<a:endParaRPr sz="900"/>)");
  EXPECT_TRUE(s.end_props_seen);
  EXPECT_EQ(s.end_paragraph_style.size, 9.0);
}

TEST(PictureAttributes, CropsFillRectsAndOpacity) {
  // Crops are clamped to 0..1: -10000 becomes 0, and 150000 / 100000 = 1.5 becomes 1.
  FirstTag crop(R"(<a:srcRect l="-10000" r="150000"/>)");
  EXPECT_EQ(read_source_rect(crop.tag()), (RectFractions{0.0, 0.0, 1.0, 0.0}));
  FirstTag no_crop("<a:srcRect/>");
  EXPECT_FALSE(read_source_rect(no_crop.tag()));
  // Fill rectangles keep negative edges, accept a percent sign or hundred-thousandths, and read
  // unusable numbers as 0.
  FirstTag fill(R"(<a:fillRect l="-5%" t="10000" r="bad" b="nan"/>)");
  EXPECT_EQ(read_fill_rect(fill.tag()), (RectFractions{-0.05, 0.1, 0.0, 0.0}));
  FirstTag no_fill("<a:fillRect/>");
  EXPECT_FALSE(read_fill_rect(no_fill.tag()));

  struct Case {
    const char* xml;
    std::optional<double> opacity;
  };
  // The amount is divided by 100000 and clamped, so 1.2 gives 1.0 and a negative gives 0.0. Text
  // that is no number gives no opacity.
  const Case cases[] = {{R"(<a:alphaModFix amt="120000"/>)", 1.0},
                        {R"(<a:alphaModFix amt="50000"/>)", 0.5},
                        {R"(<a:alphaModFix amt="-5"/>)", 0.0},
                        {R"(<a:alphaModFix amt="half"/>)", std::nullopt}};
  for (const auto& c : cases) {
    FirstTag t(c.xml);
    EXPECT_EQ(read_alpha_mod_fix(t.tag()), c.opacity) << c.xml;
  }
}

TEST(ShapeAttributes, DashesArrowsNumbers) {
  EXPECT_EQ(parse_preset_dash("sysDashDotDot"), 12);
  EXPECT_EQ(parse_preset_dash("lgDash"), 9);
  EXPECT_EQ(parse_preset_dash("solid"), 0);
  // Names are case sensitive, and an unknown one counts as solid; only a missing attribute gives
  // 255.
  EXPECT_EQ(parse_preset_dash("Dash"), 0);
  EXPECT_EQ(parse_preset_dash(std::nullopt), 255);
  EXPECT_TRUE(is_arrow_line_end("oval"));
  EXPECT_FALSE(is_arrow_line_end("none"));
  EXPECT_FALSE(is_arrow_line_end(std::nullopt));
  EXPECT_EQ(parse_decimal_text("-2.5"), -2.5);
  EXPECT_FALSE(parse_decimal_text("nan"));
  EXPECT_FALSE(parse_decimal_text("1e999"));
}

}  // namespace
}  // namespace kestrevane::parser::drawingml
