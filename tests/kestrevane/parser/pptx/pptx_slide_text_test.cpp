// Slide shapes read through the walker: inherited text styles, text bodies, outlines,
// fills, pictures and links.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "image/decode.h"
#include "image/encode.h"
#include "image/picture.h"
#include "kestrevane/parser/pptx/pptx_parser.h"
#include "kestrevane/parser/drawingml/picture_shapes.h"
#include "pptx_fixture.h"

namespace kestrevane::parser::pptx {
namespace {

using testing::deck;
using testing::slide_xml;

const std::string kNs =
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";

// Zips the parts, parses them and returns a copy of one page, counted from zero. EXPECT is used
// because a fatal assertion cannot stand in a function that returns a value, so a failed parse or
// an index past the end gives back an empty page. Callers therefore assert the element count
// before they index into it. A page of another kind than FixedPage makes std::get throw.
model::FixedPage parse_page(const testing::Parts& parts, std::size_t index = 0) {
  const auto bytes = testing::zip_parts(parts);
  auto parsed = PptxParser().parse(bytes, {});
  EXPECT_TRUE(parsed.ok());
  if (!parsed.ok() || parsed.value().document.pages.size() <= index) return {};
  return std::get<model::FixedPage>(parsed.value().document.pages.at(index).kind);
}

// Builds one p:sp around the given pieces. The nv text goes into nvPr, where a placeholder mark
// belongs; extra lands between the shape properties and the text body, where the tests put a
// p:style or p:txXfrm. An empty body leaves out p:txBody. The id and name are fixed, and
// ShapeAndRunClickTargets searches for exactly that text.
std::string shape(const std::string& nv, const std::string& sppr, const std::string& body, const std::string& extra = "") {
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"5\" name=\"S\"/><p:cNvSpPr/><p:nvPr>" + nv + "</p:nvPr></p:nvSpPr><p:spPr>" +
         sppr + "</p:spPr>" + extra + (body.empty() ? "" : "<p:txBody>" + body + "</p:txBody>") + "</p:sp>";
}

// Sizes in the file are EMU, 12700 to a point: this box starts at 10, 10 and measures 200 by 100
// points.
const std::string kBox = R"(<a:xfrm><a:off x="127000" y="127000"/><a:ext cx="2540000" cy="1270000"/></a:xfrm>)";

// The slide's placeholder gives no size, bold or bullets of its own. They come from the master's
// body style and from the layout placeholder with the same idx, although one is a subTitle and the
// other a body. The master's title, body and other styles use 44, 28 and 10 points, so the size
// found tells which style was used.
TEST(SlideText, PlaceholdersInheritMasterAndLayoutStyles) {
  auto parts = deck({slide_xml(shape(R"(<p:ph type="subTitle" idx="1"/>)", kBox,
                                     R"(<a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang="en-US"/><a:t>Top</a:t></a:r></a:p>)"
                                     R"(<a:p><a:pPr lvl="1"/><a:r><a:rPr lang="en-US" i="1"/><a:t>Nested</a:t></a:r></a:p>)"))});
  std::string& master = parts["ppt/slideMasters/slideMaster1.xml"];
  // The replaced length is zero, so this inserts before the closing tag. If the fixture lacked
  // that tag, find would return npos and replace would throw std::out_of_range.
  master.replace(master.find("</p:sldMaster>"), 0,
                 R"(<p:txStyles><p:titleStyle><a:lvl1pPr><a:defRPr sz="4400"/></a:lvl1pPr></p:titleStyle>)"
                 R"(<p:bodyStyle><a:lvl1pPr marL="228600" indent="-228600"><a:buChar char="&#8226;"/><a:defRPr sz="2800"/></a:lvl1pPr>)"
                 R"(<a:lvl2pPr marL="685800" indent="-228600"><a:buChar char="-"/><a:defRPr sz="2400"/></a:lvl2pPr></p:bodyStyle>)"
                 R"(<p:otherStyle><a:lvl1pPr><a:defRPr sz="1000"/></a:lvl1pPr></p:otherStyle></p:txStyles>)");
  std::string& layout = parts["ppt/slideLayouts/slideLayout1.xml"];
  layout.replace(layout.find("</p:spTree>"), 0,
                 shape(R"(<p:ph type="body" idx="1"/>)", kBox,
                       R"(<a:bodyPr anchor="ctr"/><a:lstStyle><a:lvl1pPr><a:defRPr b="1"/></a:lvl1pPr></a:lstStyle><a:p/>)"));
  const auto page = parse_page(parts);
  ASSERT_EQ(page.elements.size(), 1u);
  const auto& box = std::get<model::TextBoxShape>(page.elements[0].kind);
  EXPECT_EQ(box.vertical_anchor, 1);
  ASSERT_EQ(box.blocks.size(), 1u);
  const auto& list = std::get<model::List>(box.blocks[0].kind);
  ASSERT_EQ(list.items.size(), 2u);
  EXPECT_EQ(list.levels.at(0).marker_text, "\u2022");
  EXPECT_EQ(list.levels.at(1).marker_text, "-");
  const auto& top = list.items[0].paragraphs.at(0);
  // Size 2800 is in hundredths of a point, and bold comes from the layout's list style on top of
  // it. The margins are 228600 / 12700 = 18 points and, for the second level, 685800 / 12700 = 54.
  EXPECT_EQ(top.runs.at(0).style.size, 28.0);
  EXPECT_EQ(top.runs.at(0).style.bold, model::TriState::On);
  EXPECT_EQ(top.style.indent_left, 18.0);
  const auto& nested = list.items[1].paragraphs.at(0);
  EXPECT_EQ(list.items[1].level, 1u);
  EXPECT_EQ(nested.style.indent_left, 54.0);
  EXPECT_EQ(nested.runs.at(0).style.size, 24.0);
  EXPECT_EQ(nested.runs.at(0).style.italic, model::TriState::On);

  // Any other shape starts from the master's other style.
  auto plain = deck({slide_xml(shape("", kBox, R"(<a:bodyPr/><a:p><a:r><a:t>Plain</a:t></a:r></a:p>)"))});
  // The master edited above is reused, so its body style is present here too, and a result of 10
  // points shows that the shape did not take it.
  plain["ppt/slideMasters/slideMaster1.xml"] = master;
  const auto other = parse_page(plain);
  ASSERT_EQ(other.elements.size(), 1u);
  const auto& paragraph = std::get<model::Paragraph>(std::get<model::TextBoxShape>(other.elements[0].kind).blocks.at(0).kind);
  EXPECT_EQ(paragraph.runs.at(0).style.size, 10.0);
}

TEST(SlideText, PlaceholdersInheritFillAndGeometry) {
  // This goes into the master through the second argument of deck. The slide's placeholder has
  // empty shape properties, so the ellipse, the green and the 200 point width must be inherited.
  const std::string green = R"(<a:prstGeom prst="ellipse"><a:avLst/></a:prstGeom><a:solidFill><a:srgbClr val="00FF00"/></a:solidFill>)";
  auto parts = deck({slide_xml(shape(R"(<p:ph type="body" idx="1"/>)", "",
                                     R"(<a:bodyPr/><a:p><a:r><a:t>Filled</a:t></a:r></a:p>)"))},
                    shape(R"(<p:ph type="body" idx="1"/>)", kBox + green, R"(<a:bodyPr/><a:p/>)"));
  const auto page = parse_page(parts);
  ASSERT_EQ(page.elements.size(), 2u);
  const auto& drawn = std::get<model::Shape>(page.elements[0].kind);
  EXPECT_EQ(drawn.fill, (model::Rgb{0, 255, 0}));
  EXPECT_TRUE(std::holds_alternative<model::shape_geometry::Ellipse>(drawn.geometry));
  EXPECT_DOUBLE_EQ(page.elements[0].width, 200);

  // A layout placeholder without fill stops the master's.
  std::string& layout = parts["ppt/slideLayouts/slideLayout1.xml"];
  // An explicit noFill counts as an answer, so the search does not go on to the green of the
  // master. With nothing left to paint, the slide yields a single text box.
  layout.replace(layout.find("</p:spTree>"), 0,
                 shape(R"(<p:ph type="body" idx="1"/>)", kBox + "<a:noFill/>", R"(<a:bodyPr/><a:p/>)"));
  const auto plain = parse_page(parts);
  ASSERT_EQ(plain.elements.size(), 1u);
  EXPECT_FALSE(std::get<model::TextBoxShape>(plain.elements[0].kind).fill);
}

TEST(SlideText, SlideNumberFieldsShowTheSlideNumber) {
  const std::string numbered = shape(R"(<p:ph type="sldNum" idx="12"/>)", kBox,
                                     R"(<a:bodyPr/><a:p><a:r><a:t>Page </a:t></a:r><a:fld id="{1}" type="slidenum"><a:t>9</a:t></a:fld></a:p>)"
                                     R"(<a:p><a:fld id="{2}" type="slidenum"/></a:p>)");
  // The master's own number box shows the number of the slide it is drawn under.
  const std::string master_number =
      shape("", kBox, R"(<a:bodyPr/><a:p><a:r><a:t>No. </a:t></a:r><a:fld id="{3}" type="slidenum"/></a:p>)");
  // The stored 9 is ignored in favour of the slide's position: index 1 is slide 2. The field in
  // the second paragraph stores no text and still shows 2.
  auto page = parse_page(deck({slide_xml(""), slide_xml(numbered)}, master_number), 1);
  ASSERT_EQ(page.elements.size(), 2u);
  const auto& master_runs =
      std::get<model::Paragraph>(std::get<model::TextBoxShape>(page.elements[0].kind).blocks.at(0).kind).runs;
  ASSERT_EQ(master_runs.size(), 1u);
  EXPECT_EQ(master_runs[0].text, "No. 2");
  // Removing the master's box moves the slide's box to index 0. It also ends the life of what
  // master_runs refers to, so the checks on it have to stay above this line.
  page.elements.erase(page.elements.begin());
  const auto& blocks = std::get<model::TextBoxShape>(page.elements[0].kind).blocks;
  ASSERT_EQ(blocks.size(), 2u);
  const auto& first = std::get<model::Paragraph>(blocks[0].kind).runs;
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].text, "Page 2");
  EXPECT_EQ(std::get<model::Paragraph>(blocks[1].kind).runs.at(0).text, "2");
}

TEST(SlideText, BodyPropertiesAndAutofit) {
  const auto page = parse_page(deck({slide_xml(shape(
      "", kBox,
      R"(<a:bodyPr vert="vert270" lIns="0" tIns="91440" anchor="b"><a:normAutofit fontScale="50000" lnSpcReduction="10000"/></a:bodyPr>)"
      R"(<a:p><a:r><a:rPr sz="3000" cap="all"/><a:t>Tall</a:t></a:r></a:p>)"))}));
  ASSERT_EQ(page.elements.size(), 1u);
  const auto& box = std::get<model::TextBoxShape>(page.elements[0].kind);
  EXPECT_EQ(box.text_rotation, 90.0);
  // The order is top, right, bottom, left. The file sets the top to 91440 / 12700 = 7.2 and the
  // left to 0; right and bottom are the format's defaults of 7.2 and 3.6 points.
  EXPECT_EQ(box.insets, (model::Insets{7.2, 7.2, 3.6, 0.0}));
  const auto& paragraph = std::get<model::Paragraph>(box.blocks.at(0).kind);
  // 30 points at a font scale of 50 percent give 15, and the 10 percent reduction takes the line
  // spacing from 1 to 0.9.
  EXPECT_EQ(paragraph.runs.at(0).style.size, 15.0);
  EXPECT_EQ(paragraph.runs.at(0).style.all_caps, model::TriState::On);
  EXPECT_DOUBLE_EQ(paragraph.style.line_spacing->value, 0.9);
  EXPECT_EQ(box.clamp_slack, 0);
  EXPECT_EQ(box.no_clip, 0);

  // Here normAutofit carries no scale and the text does not wrap. Both flags that stayed 0 above
  // are expected as 1.
  const auto shrink = parse_page(deck({slide_xml(
      shape("", kBox, R"(<a:bodyPr wrap="none"><a:normAutofit/></a:bodyPr><a:p><a:r><a:t>Wide</a:t></a:r></a:p>)"))}));
  ASSERT_EQ(shrink.elements.size(), 1u);
  const auto& fitted = std::get<model::TextBoxShape>(shrink.elements[0].kind);
  EXPECT_EQ(fitted.clamp_slack, 1);
  EXPECT_EQ(fitted.no_clip, 1);
}

// The number 1e999 is beyond the range of a double. The drawn star must then equal, point for
// point, the one made without an adjust value, and the fill must survive too.
TEST(SlideShapes, PresetOutlinesSurviveHostileAdjustValues) {
  const std::string star = R"(<a:prstGeom prst="star5"><a:avLst><a:gd name="adj" fmla="val 1e999"/></a:avLst></a:prstGeom>)"
                           R"(<a:solidFill><a:srgbClr val="FF0000"/></a:solidFill>)";
  const auto page = parse_page(deck({slide_xml(shape("", kBox + star, ""))}));
  ASSERT_EQ(page.elements.size(), 1u);
  const auto& drawn = std::get<model::Shape>(page.elements[0].kind);
  EXPECT_EQ(drawn.fill, (model::Rgb{255, 0, 0}));
  const auto* polygon = std::get_if<model::shape_geometry::Polygon>(&drawn.geometry);
  ASSERT_TRUE(polygon);
  EXPECT_EQ(polygon->points, parser::drawingml::star5_outline({}));
}

// The box is 100 points square. A pentagon's text rectangle is inset by 19.10 at the left and
// right and 23.61 at the top, which leaves a width of 61.8. The loop runs the case upright and
// with rot 10800000, which is 180 degrees in units of 1/60000.
TEST(SlideShapes, TextSitsInThePresetTextRectangle) {
  const std::string square = R"(<a:xfrm><a:off x="0" y="0"/><a:ext cx="1270000" cy="1270000"/></a:xfrm>)";
  const std::string fill = R"(<a:solidFill><a:srgbClr val="FF0000"/></a:solidFill>)";
  for (const char* rot : {"", " rot=\"10800000\""}) {
    std::string box = square;
    // The 7 is the length of the searched text, so the attribute lands right after the tag name
    // and brings its own leading space.
    box.replace(box.find("<a:xfrm") + 7, 0, rot);
    const auto page = parse_page(deck({slide_xml(shape(
        "", box + R"(<a:prstGeom prst="pentagon"><a:avLst/></a:prstGeom>)" + fill,
        R"(<a:bodyPr/><a:p><a:r><a:t>Inside</a:t></a:r></a:p>)"))}));
    ASSERT_EQ(page.elements.size(), 2u) << rot;
    const auto& text = page.elements[1];
    EXPECT_NEAR(text.width, 100 - 2 * 19.10, 0.01) << rot;
    // Equal insets left and right keep x the same in both rounds, so y is where the turn shows.
    EXPECT_NEAR(text.x, 19.10, 0.01) << rot;
    // Turned half way round, the text rectangle turns about the shape's centre.
    EXPECT_NEAR(text.y, *rot ? 100 - 23.61 - text.height : 23.61, 0.01) << rot;
  }
}

// A p:txXfrm gives the text a box of its own: 254000 and 381000 EMU are 20 and 30 points, the
// width 635000 is 50, and rot 5400000 is 90 degrees. The shape is split in two for that: a filled
// frame without blocks at the old place and, after it, an unfilled box with the text.
TEST(SlideShapes, TextTransformMovesTheTextOnly) {
  const std::string fill = R"(<a:prstGeom prst="rect"><a:avLst/></a:prstGeom><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill>)";
  const std::string text_xfrm = R"(<p:txXfrm rot="5400000"><a:off x="254000" y="381000"/><a:ext cx="635000" cy="127000"/></p:txXfrm>)";
  const auto page = parse_page(deck({slide_xml(
      shape("", kBox + fill, R"(<a:bodyPr/><a:p><a:r><a:t>Moved</a:t></a:r></a:p>)", text_xfrm))}));
  ASSERT_EQ(page.elements.size(), 2u);
  const auto& frame = std::get<model::TextBoxShape>(page.elements[0].kind);
  EXPECT_EQ(frame.fill, (model::Rgb{255, 0, 0}));
  EXPECT_TRUE(frame.blocks.empty());
  EXPECT_DOUBLE_EQ(page.elements[0].width, 200);
  const auto& text = std::get<model::TextBoxShape>(page.elements[1].kind);
  EXPECT_FALSE(text.fill);
  EXPECT_EQ(text.rotation, 90.0);
  EXPECT_EQ(text.blocks.size(), 1u);
  EXPECT_DOUBLE_EQ(page.elements[1].x, 20);
  EXPECT_DOUBLE_EQ(page.elements[1].y, 30);
  EXPECT_DOUBLE_EQ(page.elements[1].width, 50);
}

// The shape has no fill or line of its own and names entries of the theme instead. Indexes count
// from 1, so lnRef 2 means the second line of the list, and the reference's colour is used because
// the theme's line sets none.
TEST(SlideShapes, StyleReferencesTakeTheThemeLine) {
  const std::string style =
      R"(<p:style><a:lnRef idx="2"><a:schemeClr val="accent1"><a:lumMod val="50000"/></a:schemeClr></a:lnRef>)"
      R"(<a:fillRef idx="1"><a:schemeClr val="accent1"/></a:fillRef><a:effectRef idx="0"><a:schemeClr val="accent1"/></a:effectRef>)"
      R"(<a:fontRef idx="minor"><a:schemeClr val="lt1"/></a:fontRef></p:style>)";
  auto parts = deck({slide_xml(shape("", kBox + R"(<a:prstGeom prst="octagon"><a:avLst/></a:prstGeom>)",
                                     R"(<a:bodyPr/><a:p><a:r><a:t>Styled</a:t></a:r></a:p>)", style))});
  std::string& theme = parts["ppt/theme/theme1.xml"];
  const std::string one_line = R"(<a:lnStyleLst><a:ln w="6350"/></a:lnStyleLst>)";
  // Widths of 0.5, 2 and 3 points make the chosen entry visible in the result. The text being
  // replaced must match the fixture's theme exactly, or replace throws.
  theme.replace(theme.find(one_line), one_line.size(),
                R"(<a:lnStyleLst><a:ln w="6350"/><a:ln w="25400" cap="rnd"><a:round/></a:ln><a:ln w="38100"/></a:lnStyleLst>)");
  const auto page = parse_page(parts);
  ASSERT_EQ(page.elements.size(), 2u);
  const auto& drawn = std::get<model::Shape>(page.elements[0].kind);
  EXPECT_EQ(drawn.fill, (model::Rgb{0x44, 0x72, 0xC4}));
  ASSERT_TRUE(drawn.outline);
  EXPECT_EQ(drawn.outline->width, 2.0);
  EXPECT_EQ(drawn.outline->cap, 1);
  EXPECT_EQ(drawn.outline->join, 0);
  // The lumMod darkens accent1 for the line, so it must differ from the fill, which takes the same
  // colour unchanged.
  EXPECT_NE(drawn.outline->color, (model::Rgb{0x44, 0x72, 0xC4}));
  EXPECT_FALSE(std::holds_alternative<model::shape_geometry::Rectangle>(drawn.geometry));
  const auto& text = std::get<model::TextBoxShape>(page.elements[1].kind);
  EXPECT_EQ(std::get<model::Paragraph>(text.blocks.at(0).kind).runs.at(0).style.color, (model::Rgb{255, 255, 255}));
}

TEST(SlideShapes, PatternGradientShadowAndDashedOutline) {
  const std::string sppr =
      kBox + R"(<a:prstGeom prst="rect"><a:avLst/></a:prstGeom><a:pattFill prst="dkHorz"><a:fgClr><a:srgbClr val="0000FF"/></a:fgClr></a:pattFill>)"
             R"(<a:ln w="25400"><a:solidFill><a:srgbClr val="00FF00"><a:alpha val="50000"/></a:srgbClr></a:solidFill><a:prstDash val="dash"/><a:round/></a:ln>)"
             R"(<a:effectLst><a:outerShdw blurRad="50800" dist="38100" dir="2700000"><a:srgbClr val="000000"/></a:outerShdw></a:effectLst>)";
  const auto page = parse_page(deck({slide_xml(shape("", sppr, R"(<a:bodyPr/><a:p><a:r><a:t>Text</a:t></a:r></a:p>)"))}));
  ASSERT_EQ(page.elements.size(), 2u);
  const auto& drawn = std::get<model::Shape>(page.elements[0].kind);
  ASSERT_TRUE(drawn.pattern);
  // The model's number for dkHorz is 16. The pattern gives no bgClr, and white is used for it.
  EXPECT_EQ(drawn.pattern->preset, 16);
  EXPECT_EQ(drawn.pattern->foreground, (model::Rgb{0, 0, 255}));
  EXPECT_EQ(drawn.pattern->background, (model::Rgb{255, 255, 255}));
  ASSERT_TRUE(drawn.outline);
  EXPECT_EQ(drawn.outline->width, 2.0);
  EXPECT_EQ(drawn.outline->dash, model::DashStyle::Dash);
  // The alpha sits inside the line's colour, so it turns into the stroke's opacity, 50000 of
  // 100000.
  EXPECT_EQ(drawn.stroke_opacity, 0.5);
  ASSERT_TRUE(drawn.shadow);
  EXPECT_EQ(drawn.shadow->distance, 3.0);
  const auto& text = std::get<model::TextBoxShape>(page.elements[1].kind);
  // The shape element already carries the paint and the line. The text box over it must bring
  // neither, or they would be drawn twice.
  EXPECT_FALSE(text.fill);
  EXPECT_FALSE(text.outline);

  const std::string gradient =
      kBox + R"(<a:prstGeom prst="ellipse"><a:avLst/></a:prstGeom><a:gradFill><a:gsLst><a:gs pos="0"><a:srgbClr val="FF0000"/></a:gs>)"
             R"(<a:gs pos="100000"><a:srgbClr val="0000FF"/></a:gs></a:gsLst><a:lin ang="5400000"/></a:gradFill>)";
  const auto round = parse_page(deck({slide_xml(shape("", gradient, ""))}));
  ASSERT_EQ(round.elements.size(), 1u);
  const auto& ellipse = std::get<model::Shape>(round.elements[0].kind);
  EXPECT_TRUE(std::holds_alternative<model::shape_geometry::Ellipse>(ellipse.geometry));
  ASSERT_TRUE(ellipse.gradient);
  EXPECT_EQ(ellipse.gradient->size(), 2u);
  EXPECT_EQ(ellipse.gradient_angle, 90.0);
}

TEST(SlidePictures, CropsClipsAndOpacity) {
  namespace image = qv::image;
  image::Picture picture = image::blank_picture(4, 4, image::Layout::Rgba);
  for (std::size_t i = 3; i < picture.pixels.size(); i += 4) picture.pixels[i] = 255;
  const auto png = image::encode_png(picture).value();
  const std::string pic =
      R"(<p:pic><p:nvPicPr><p:cNvPr id="4" name="P"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill>)"
      R"(<a:blip r:embed="rIdI"><a:alphaModFix amt="50000"/></a:blip><a:srcRect l="25000"/><a:stretch><a:fillRect/></a:stretch></p:blipFill>)"
      R"(<p:spPr><a:xfrm><a:off x="127000" y="254000"/><a:ext cx="1270000" cy="635000"/></a:xfrm><a:prstGeom prst="roundRect"><a:avLst/></a:prstGeom>)"
      R"(<a:ln w="12700"><a:solidFill><a:srgbClr val="112233"/></a:solidFill></a:ln></p:spPr></p:pic>)";
  auto parts = deck({slide_xml(pic)});
  // This replaces the slide's relationships as a whole, so the link to the layout has to be
  // written again beside the picture's.
  parts["ppt/slides/_rels/slide1.xml.rels"] =
      "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rIdL\" Type=\"x\" Target=\"../slideLayouts/slideLayout1.xml\"/>"
      "<Relationship Id=\"rIdI\" Type=\"x/image\" Target=\"../media/image1.png\"/></Relationships>";
  parts["ppt/media/image1.png"] = std::string(png.begin(), png.end());
  const auto page = parse_page(parts);
  ASSERT_EQ(page.elements.size(), 1u);
  const auto& drawn = std::get<model::Image>(page.elements[0].kind);
  EXPECT_EQ(drawn.crop, (model::CropRect{0.25, 0, 0, 0}));
  EXPECT_EQ(drawn.corner_shape, model::CornerShape::RoundedRectangle);
  EXPECT_EQ(drawn.corner_radius, 0.16667);
  ASSERT_TRUE(drawn.outline);
  EXPECT_EQ(drawn.outline->color, (model::Rgb{0x11, 0x22, 0x33}));
  // The outline follows the rounded frame, not the picture's rectangle.
  EXPECT_EQ(drawn.clip_path, (model::ClipPath{model::clip_path::Preset{1, 0.16667}}));
  const auto decoded = image::to_rgba(image::decode_image(drawn.data, image::ImageFormat::Png).value());
  // 255 at 50000 of 100000 is 127.5, rounded to 128: the opacity is written into the picture's own
  // pixels.
  EXPECT_EQ(decoded.pixels[3], 128);

  // A shape filled with the picture draws the picture in its place.
  parts["ppt/slides/slide1.xml"] = slide_xml(shape(
      "", kBox + R"(<a:prstGeom prst="ellipse"><a:avLst/></a:prstGeom><a:blipFill><a:blip r:embed="rIdI"/><a:srcRect b="10000"/></a:blipFill>)",
      ""));
  const auto filled = parse_page(parts);
  ASSERT_EQ(filled.elements.size(), 1u);
  const auto& fill = std::get<model::Image>(filled.elements[0].kind);
  // An elliptical frame is baked into the picture: its corners turn transparent, its
  // middle stays, and no clip is left for the generator.
  EXPECT_EQ(fill.corner_shape, model::CornerShape::None);
  EXPECT_EQ(fill.crop, (model::CropRect{0, 0, 0, 0.1}));
  const auto masked = image::to_rgba(image::decode_image(fill.data, image::ImageFormat::Png).value());
  // 64 bytes are 4 by 4 pixels of 4 bytes, so the 10 percent cut at the bottom stays a crop value
  // and has not shortened the picture.
  ASSERT_EQ(masked.pixels.size(), 64u);
  EXPECT_EQ(masked.pixels[3], 0);
  EXPECT_EQ(masked.pixels[(1 * 4 + 1) * 4 + 3], 255);
  EXPECT_FALSE(fill.clip_path) << "no outline, no outline shape";

  // Outlined, the same ellipse draws its outline as an ellipse.
  std::string outlined = pic;
  outlined.replace(outlined.find("roundRect"), 9, "ellipse");
  parts["ppt/slides/slide1.xml"] = slide_xml(outlined);
  const auto ringed = parse_page(parts);
  ASSERT_EQ(ringed.elements.size(), 1u);
  const auto& ring = std::get<model::Image>(ringed.elements[0].kind);
  // Preset 2 is the ellipse, where 1 was the rounded rectangle. The line needs this path even
  // though no corner shape is left on the picture.
  EXPECT_EQ(ring.clip_path, (model::ClipPath{model::clip_path::Preset{2, 0}}));
  EXPECT_EQ(ring.corner_shape, model::CornerShape::None);
}

TEST(SlideLinks, ShapeAndRunClickTargets) {
  // Two kinds of link are mixed here. The run links to a web address through rIdW, and next adds a
  // click on the whole shape that jumps to the following slide. That jump has an empty r:id, so
  // its action alone says where it leads.
  const std::string jump = shape(R"()", kBox, R"(<a:bodyPr/><a:p><a:r><a:rPr><a:hlinkClick r:id="rIdW"/></a:rPr><a:t>Web</a:t></a:r></a:p>)",
                                 "");
  std::string next = jump;
  next.replace(next.find("<p:cNvPr id=\"5\" name=\"S\"/>"), std::string("<p:cNvPr id=\"5\" name=\"S\"/>").size(),
               R"(<p:cNvPr id="5" name="S"><a:hlinkClick r:id="" action="ppaction://hlinkshowjump?jump=nextslide"/></p:cNvPr>)");
  auto parts = deck({slide_xml(next), slide_xml(jump)});
  parts["ppt/slides/_rels/slide1.xml.rels"] =
      "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rIdL\" Type=\"x/slideLayout\" Target=\"../slideLayouts/slideLayout1.xml\"/>"
      "<Relationship Id=\"rIdW\" Type=\"x/hyperlink\" Target=\"https://example.com\" TargetMode=\"External\"/>"
      "</Relationships>";
  const auto first = parse_page(parts, 0);
  ASSERT_EQ(first.links.size(), 1u);
  // Internal holds a page index from zero, so 1 is the second slide. The run's link is kept on the
  // run and does not count among the page's links.
  EXPECT_EQ(first.links[0].target, (model::LinkTarget{model::link_target::Internal{1}}));
  ASSERT_EQ(first.elements.size(), 1u);
  const auto& run = std::get<model::Paragraph>(std::get<model::TextBoxShape>(first.elements[0].kind).blocks.at(0).kind).runs.at(0);
  EXPECT_EQ(run.link, (model::LinkTarget{model::link_target::Url{"https://example.com"}}));
  EXPECT_EQ(run.style.underline, model::TriState::On);
  // The same jump on the last slide goes nowhere.
  parts["ppt/slides/slide2.xml"] = slide_xml(next);
  EXPECT_TRUE(parse_page(parts, 1).links.empty());
}

}  // namespace
}  // namespace kestrevane::parser::pptx
