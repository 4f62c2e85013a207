// Decks drawn as PowerPoint draws them: whole conversions through the built qv, looked at
// as pixels and text of the pages.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "../../render/test_support.h"
#include "image/encode.h"
#include "image/picture.h"
#include "deck_render.h"
#include "pptx_fixture.h"

namespace kestrevane::parser::pptx {
namespace deck_looks_e2e_test {
namespace {

using namespace looks;

constexpr const char* kNs =
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";

// PowerPoint writes a gradient's stops in the order they were made, not by position.
TEST(PptxLooks, BackgroundGradientWithStopsOutOfOrder) {
  if (!tools_present()) GTEST_SKIP() << "poppler-utils missing";
  const std::string background =
      "<p:bg><p:bgPr><a:gradFill flip=\"none\" rotWithShape=\"1\"><a:gsLst><a:gs pos=\"100000\"><a:srgbClr "
      "val=\"0000FF\"/></a:gs><a:gs pos=\"0\"><a:srgbClr val=\"00FF00\"/></a:gs><a:gs pos=\"50000\"><a:srgbClr "
      "val=\"00FFFF\"/></a:gs></a:gsLst><a:lin ang=\"5400000\" scaled=\"1\"/><a:tileRect/></a:gradFill><a:effectLst/>"
      "</p:bgPr></p:bg>";
  const rt::TempDir dir;
  const Converted done = convert(dir, testing::deck({testing::slide_xml(testing::text_shape("Over a gradient"), "",
                                                                          background)}));
  ASSERT_EQ(done.exit_code, 0) << done.output;
  const Raster page = render_page(done.pdf, 1, dir.path());
  EXPECT_TRUE(is_green(page.at(360, 1))) << page.at(360, 1)[0];
  EXPECT_TRUE(is_blue(page.at(360, 538))) << page.at(360, 538)[2];
  EXPECT_NE(page_text(done.pdf, 1).find("Over a gradient"), std::string::npos);
}

// Each stop keeps its own alpha: a blue that fades out to the right over the white slide,
// and a circle of stops at 7% and 0% as decks lay a faint glow, which barely tints it.
TEST(PptxLooks, GradientStopsKeepTheirAlpha) {
  if (!tools_present()) GTEST_SKIP() << "poppler-utils missing";
  const auto gradient = [](const std::string& stops, const std::string& shade) {
    return "<a:gradFill flip=\"none\" rotWithShape=\"1\"><a:gsLst>" + stops + "</a:gsLst>" + shade +
           "<a:tileRect/></a:gradFill>";
  };
  const auto stop = [](int pos, int alpha) {
    return "<a:gs pos=\"" + std::to_string(pos) + "\"><a:srgbClr val=\"0000FF\">" +
           (alpha < 100000 ? "<a:alpha val=\"" + std::to_string(alpha) + "\"/>" : std::string()) + "</a:srgbClr></a:gs>";
  };
  std::string fading = preset_shape("rect", 40, 40, 400, 100);
  replace_first(fading, "<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>",
                gradient(stop(0, 100000) + stop(100000, 0), "<a:lin ang=\"0\" scaled=\"1\"/>"));
  std::string glow = preset_shape("ellipse", 100, 200, 200, 200);
  replace_first(glow, "<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>",
                gradient(stop(0, 7000) + stop(69000, 0) + stop(36000, 6000),
                         "<a:path path=\"circle\"><a:fillToRect l=\"50000\" t=\"50000\" r=\"50000\" "
                         "b=\"50000\"/></a:path>"));
  const rt::TempDir dir;
  const Converted done = convert(dir, testing::deck({testing::slide_xml(fading + glow)}));
  ASSERT_EQ(done.exit_code, 0) << done.output;
  const Raster page = render_page(done.pdf, 1, dir.path());
  EXPECT_TRUE(is_blue(page.at(42, 90))) << page.at(42, 90)[0];
  EXPECT_TRUE(is_white(page.at(437, 90))) << page.at(437, 90)[0];
  EXPECT_TRUE(is_white(page.at(200, 300))) << page.at(200, 300)[0];
}

// Past a gradient's last stop its colour holds: a red to blue gradient whose blue stop is
// at half the width is blue over the whole right half, not still blending there.
TEST(PptxLooks, GradientHoldsItsLastStopsColourPastIt) {
  if (!tools_present()) GTEST_SKIP() << "poppler-utils missing";
  std::string shape = preset_shape("rect", 40, 40, 400, 100);
  replace_first(shape, "<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>",
                "<a:gradFill rotWithShape=\"1\"><a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"FF0000\"/></a:gs>"
                "<a:gs pos=\"50000\"><a:srgbClr val=\"0000FF\"/></a:gs></a:gsLst><a:lin ang=\"0\" scaled=\"1\"/>"
                "<a:tileRect/></a:gradFill>");
  const rt::TempDir dir;
  const Converted done = convert(dir, testing::deck({testing::slide_xml(shape)}));
  ASSERT_EQ(done.exit_code, 0) << done.output;
  const Raster page = render_page(done.pdf, 1, dir.path());
  EXPECT_TRUE(is_red(page.at(42, 90))) << page.at(42, 90)[2];
  EXPECT_TRUE(is_blue(page.at(340, 90))) << page.at(340, 90)[0];
}

// A 2 × 1 RGBA picture as rIdP of the first slide.
void add_slide_picture(testing::Parts& parts, std::vector<std::uint8_t> pixels) {
  parts["ppt/slides/_rels/slide1.xml.rels"] =
      "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rIdL\" Type=\"x\" Target=\"../slideLayouts/slideLayout1.xml\"/><Relationship Id=\"rIdP\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
      "Target=\"../media/image1.png\"/></Relationships>";
  auto picture = qv::image::blank_picture(2, 1, qv::image::Layout::Rgba);
  picture.pixels = std::move(pixels);
  const auto png = qv::image::encode_png(picture).value();
  parts["ppt/media/image1.png"] = std::string(png.begin(), png.end());
}

std::string picture_xml(const std::string& blip_children, const std::string& xfrm_attributes) {
  return "<p:pic><p:nvPicPr><p:cNvPr id=\"6\" name=\"Picture 5\"/><p:cNvPicPr><a:picLocks noChangeAspect=\"1\"/>"
         "</p:cNvPicPr><p:nvPr/></p:nvPicPr><p:blipFill><a:blip r:embed=\"rIdP\">" + blip_children +
         "</a:blip><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr>" + xfrm(400, 300, 200, 100, xfrm_attributes) +
         "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr></p:pic>";
}

// A greyscale picture shows each pixel's luma.
TEST(PptxLooks, GreyscalePicturesShowTheirLuma) {
  if (!tools_present()) GTEST_SKIP() << "poppler-utils missing";
  auto parts = testing::deck({testing::slide_xml(picture_xml("<a:grayscl/>", ""))});
  add_slide_picture(parts, {255, 0, 0, 255, 0, 0, 255, 255});
  const rt::TempDir dir;
  const Converted done = convert(dir, parts);
  ASSERT_EQ(done.exit_code, 0) << done.output;
  const Raster page = render_page(done.pdf, 1, dir.path());
  for (const auto& [x, expected] : std::vector<std::pair<double, int>>{{450, 76}, {550, 29}}) {
    const auto pixel = page.at(x, 350);
    for (int channel = 0; channel < 3; ++channel) EXPECT_NEAR(pixel[channel], expected, 3) << x;
  }
}

// Flipped lines run the other diagonal; a flipped outline and picture are mirrored.
TEST(PptxLooks, FlippedLinesShapesAndPictures) {
  if (!tools_present()) GTEST_SKIP() << "poppler-utils missing";
  const std::string line =
      "<p:cxnSp><p:nvCxnSpPr><p:cNvPr id=\"5\" name=\"Straight Connector 4\"/><p:cNvCxnSpPr/><p:nvPr/></p:nvCxnSpPr>"
      "<p:spPr>" + xfrm(100, 100, 200, 100, " flipH=\"1\"") +
      "<a:prstGeom prst=\"line\"><a:avLst/></a:prstGeom><a:ln w=\"50800\"><a:solidFill><a:srgbClr val=\"000000\"/>"
      "</a:solidFill></a:ln></p:spPr><p:style><a:lnRef idx=\"1\"><a:schemeClr val=\"accent1\"/></a:lnRef>"
      "<a:fillRef idx=\"0\"><a:schemeClr val=\"accent1\"/></a:fillRef><a:effectRef idx=\"0\"><a:schemeClr "
      "val=\"accent1\"/></a:effectRef><a:fontRef idx=\"minor\"><a:schemeClr val=\"tx1\"/></a:fontRef></p:style>"
      "</p:cxnSp>";
  const std::string picture = picture_xml("", " flipH=\"1\"");
  auto parts = testing::deck({testing::slide_xml(line + preset_shape("rtTriangle", 400, 60, 200, 100, " flipH=\"1\"") +
                                                 picture)});
  // Red on the left half, blue on the right.
  add_slide_picture(parts, {255, 0, 0, 255, 0, 0, 255, 255});
  const rt::TempDir dir;
  const Converted done = convert(dir, parts);
  ASSERT_EQ(done.exit_code, 0) << done.output;
  const Raster page = render_page(done.pdf, 1, dir.path());
  // The line runs from the top right to the bottom left.
  EXPECT_TRUE(is_dark(page.at(296, 103)));
  EXPECT_TRUE(is_dark(page.at(104, 197)));
  EXPECT_TRUE(is_white(page.at(104, 103)));
  EXPECT_TRUE(is_white(page.at(296, 197)));
  // The right angle of the flipped triangle stands at the top right.
  EXPECT_TRUE(is_red(page.at(590, 70)));
  EXPECT_TRUE(is_white(page.at(410, 70)));
  EXPECT_TRUE(is_red(page.at(590, 150)));
  // The picture shows its right half on the left.
  EXPECT_TRUE(is_blue(page.at(450, 350)));
  EXPECT_TRUE(is_red(page.at(550, 350)));
}

// Presets the shape builder does not draw itself keep the outline of their definition.
TEST(PptxLooks, PresetsDrawTheirOwnOutline) {
  if (!tools_present()) GTEST_SKIP() << "poppler-utils missing";
  const rt::TempDir dir;
  const Converted done = convert(dir, testing::deck({testing::slide_xml(
                                          preset_shape("cloud", 100, 100, 200, 150) +
                                          preset_shape("flowChartManualOperation", 400, 100, 200, 150, "", "0000FF"))}));
  ASSERT_EQ(done.exit_code, 0) << done.output;
  const Raster page = render_page(done.pdf, 1, dir.path());
  EXPECT_TRUE(is_red(page.at(200, 175)));
  for (const auto& [x, y] : std::vector<std::pair<double, double>>{{103, 103}, {297, 103}, {103, 247}, {297, 247}})
    EXPECT_TRUE(is_white(page.at(x, y))) << x << ", " << y;
  // A manual operation narrows downwards.
  EXPECT_TRUE(is_blue(page.at(403, 103)));
  EXPECT_TRUE(is_white(page.at(403, 247)));
  EXPECT_TRUE(is_blue(page.at(500, 247)));
}

std::string rels(const std::vector<std::pair<std::string, std::string>>& targets) {
  std::string out =
      "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (const auto& [id, target] : targets)
    out += "<Relationship Id=\"" + id + "\" Type=\"http://x/" + id + "\" Target=\"" + target + "\"/>";
  return out + "</Relationships>";
}

// Each master has its theme; a slide on the second master takes that one's colours.
TEST(PptxLooks, SlidesOnALaterMasterTakeItsThemeColours) {
  if (!tools_present()) GTEST_SKIP() << "poppler-utils missing";
  const std::string filled =
      "<p:sp><p:nvSpPr><p:cNvPr id=\"4\" name=\"Rectangle 3\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>" +
      xfrm(100, 100, 200, 100) +
      "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:solidFill><a:schemeClr val=\"accent1\"/></a:solidFill>"
      "</p:spPr><p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang=\"en-US\"/><a:t>Themed</a:t></a:r></a:p>"
      "</p:txBody></p:sp>";
  auto parts = testing::deck({testing::slide_xml(filled), testing::slide_xml(filled)});
  std::string& presentation = parts["ppt/presentation.xml"];
  presentation.insert(presentation.find("</p:sldMasterIdLst>"), "<p:sldMasterId id=\"2147483660\" r:id=\"rIdM2\"/>");
  std::string& deck_rels = parts["ppt/_rels/presentation.xml.rels"];
  deck_rels.insert(deck_rels.find("</Relationships>"),
                   "<Relationship Id=\"rIdM2\" Type=\"x\" Target=\"slideMasters/slideMaster2.xml\"/>");
  parts["ppt/slideMasters/slideMaster2.xml"] = parts["ppt/slideMasters/slideMaster1.xml"];
  parts["ppt/slideMasters/_rels/slideMaster2.xml.rels"] =
      rels({{"rIdL", "../slideLayouts/slideLayout2.xml"}, {"rIdT", "../theme/theme2.xml"}});
  parts["ppt/slideLayouts/slideLayout2.xml"] = parts["ppt/slideLayouts/slideLayout1.xml"];
  parts["ppt/slideLayouts/_rels/slideLayout2.xml.rels"] = rels({{"rIdM", "../slideMasters/slideMaster2.xml"}});
  parts["ppt/slides/_rels/slide2.xml.rels"] = rels({{"rIdL", "../slideLayouts/slideLayout2.xml"}});
  std::string theme = parts["ppt/theme/theme1.xml"];
  replace_first(theme, "4472C4", "00FF00");
  parts["ppt/theme/theme2.xml"] = theme;
  const rt::TempDir dir;
  const Converted done = convert(dir, parts);
  ASSERT_EQ(done.exit_code, 0) << done.output;
  const auto first = render_page(done.pdf, 1, dir.path()).at(200, 190);
  EXPECT_EQ(first, (std::array<int, 3>{0x44, 0x72, 0xC4}));
  EXPECT_TRUE(is_green(render_page(done.pdf, 2, dir.path()).at(200, 190)));
}

std::string body_shape(const std::string& paragraphs) {
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"Content Placeholder 2\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/>"
         "</p:nvSpPr><p:spPr>" + xfrm(72, 72, 500, 400) +
         "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr><p:txBody><a:bodyPr/><a:lstStyle/>" + paragraphs +
         "</p:txBody></p:sp>";
}

// PowerPoint writes the start number on every paragraph of a numbered list.
TEST(PptxLooks, NumberingFromAStartNumberRunsOn) {
  if (!tools_present()) GTEST_SKIP() << "poppler-utils missing";
  std::string paragraphs;
  for (const char* item : {"Alpha", "Beta", "Gamma", "Delta"})
    paragraphs += std::string("<a:p><a:pPr marL=\"457200\" indent=\"-457200\"><a:buFont typeface=\"+mj-lt\"/>"
                              "<a:buAutoNum type=\"arabicPeriod\" startAt=\"5\"/></a:pPr><a:r><a:rPr lang=\"en-US\" "
                              "sz=\"2000\" dirty=\"0\"/><a:t>") + item + "</a:t></a:r></a:p>";
  const rt::TempDir dir;
  const Converted done = convert(dir, testing::deck({testing::slide_xml(body_shape(paragraphs))}));
  ASSERT_EQ(done.exit_code, 0) << done.output;
  const auto words = rt::pdf_words(rt::read_bytes(done.pdf));
  ASSERT_TRUE(words.has_value());
  std::vector<std::string> markers;
  for (const rt::Word& word : *words)
    if (!word.text.empty() && word.text.back() == '.') markers.push_back(word.text);
  EXPECT_EQ(markers, (std::vector<std::string>{"5.", "6.", "7.", "8."}));
}

// useBgFill paints a shape with the slide's background, whatever its style's fill says.
TEST(PptxLooks, BackgroundFilledShapeCoversWhatLiesUnder) {
  if (!tools_present()) GTEST_SKIP() << "poppler-utils missing";
  const std::string red = "<p:bg><p:bgPr><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill><a:effectLst/></p:bgPr></p:bg>";
  std::string cover = preset_shape("ellipse", 100, 100, 200, 200);
  replace_first(cover, "<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>", "");
  replace_first(cover, "<p:sp>", "<p:sp useBgFill=\"1\">");
  const rt::TempDir dir;
  const Converted done = convert(
      dir, testing::deck({testing::slide_xml(preset_shape("rect", 80, 80, 240, 240, "", "0000FF") + cover, "", red)}));
  ASSERT_EQ(done.exit_code, 0) << done.output;
  const Raster page = render_page(done.pdf, 1, dir.path());
  EXPECT_TRUE(is_red(page.at(200, 200)));
  EXPECT_TRUE(is_blue(page.at(85, 85)));
  EXPECT_TRUE(is_red(page.at(40, 40)));
}

// A shape without an effect list of its own draws its style's theme shadow.
TEST(PptxLooks, EffectReferenceDrawsTheThemeShadow) {
  if (!tools_present()) GTEST_SKIP() << "poppler-utils missing";
  auto parts = testing::deck({testing::slide_xml([] {
    std::string shape = preset_shape("rect", 100, 100, 200, 100, "", "0000FF");
    replace_first(shape, "<a:effectRef idx=\"0\">", "<a:effectRef idx=\"1\">");
    return shape;
  }())});
  std::string& theme = parts["ppt/theme/theme1.xml"];
  replace_first(theme, "<a:effectStyle><a:effectLst/></a:effectStyle>",
                "<a:effectStyle><a:effectLst><a:outerShdw blurRad=\"0\" dist=\"254000\" dir=\"2700000\" "
                "algn=\"tl\" rotWithShape=\"0\"><a:srgbClr val=\"000000\"/></a:outerShdw></a:effectLst>"
                "</a:effectStyle>");
  const rt::TempDir dir;
  const Converted done = convert(dir, parts);
  ASSERT_EQ(done.exit_code, 0) << done.output;
  const Raster page = render_page(done.pdf, 1, dir.path());
  EXPECT_TRUE(is_blue(page.at(150, 150)));
  // 20 pt down and to the right, beyond the shape's corner.
  EXPECT_TRUE(is_dark(page.at(310, 210)));
  EXPECT_TRUE(is_white(page.at(310, 90)));
}

// A shadow whose colour is named (prstClr), as PowerPoint writes its outer shadows, is drawn.
TEST(PptxLooks, ShadowInAPresetColourIsDrawn) {
  if (!tools_present()) GTEST_SKIP() << "poppler-utils missing";
  std::string shape = preset_shape("rect", 100, 100, 200, 100, "", "0000FF");
  replace_first(shape, "<a:ln><a:noFill/></a:ln></p:spPr>",
                "<a:ln><a:noFill/></a:ln><a:effectLst><a:outerShdw blurRad=\"0\" dist=\"254000\" dir=\"2700000\" "
                "algn=\"tl\" rotWithShape=\"0\"><a:prstClr val=\"black\"><a:alpha val=\"80000\"/></a:prstClr>"
                "</a:outerShdw></a:effectLst></p:spPr>");
  const rt::TempDir dir;
  const Converted done = convert(dir, testing::deck({testing::slide_xml(shape)}));
  ASSERT_EQ(done.exit_code, 0) << done.output;
  const Raster page = render_page(done.pdf, 1, dir.path());
  EXPECT_TRUE(is_blue(page.at(150, 150)));
  EXPECT_TRUE(is_dark(page.at(310, 210)));
  EXPECT_TRUE(is_white(page.at(310, 90)));
}

// wrap="none" keeps each paragraph on one line, running past a box too narrow for it.
TEST(PptxLooks, UnwrappedTextStaysOnOneLine) {
  if (!tools_present()) GTEST_SKIP() << "poppler-utils missing";
  std::string box = testing::text_shape("Every word of this sentence stands on one line", 72, 72, 100, 40, "",
                                        "sz=\"1800\"");
  replace_first(box, "<a:bodyPr/>", "<a:bodyPr wrap=\"none\" rtlCol=\"0\"><a:spAutoFit/></a:bodyPr>");
  const rt::TempDir dir;
  const Converted done = convert(dir, testing::deck({testing::slide_xml(box)}));
  ASSERT_EQ(done.exit_code, 0) << done.output;
  const auto words = rt::pdf_words(rt::read_bytes(done.pdf));
  ASSERT_TRUE(words.has_value());
  ASSERT_EQ(words->size(), 9u);
  for (const rt::Word& word : *words) EXPECT_NEAR(word.y_min, words->front().y_min, 1.0) << word.text;
  EXPECT_GT(words->back().x_max, 172.0);
}

// Pictures of the first slide, each (relationship id, file name, bytes).
std::string tiled_fill(const std::string& id) {
  return "<a:blipFill dpi=\"0\" rotWithShape=\"1\"><a:blip r:embed=\"" + id + "\"/><a:srcRect/><a:tile tx=\"0\" "
         "ty=\"0\" sx=\"100000\" sy=\"100000\" flip=\"none\" algn=\"tl\"/></a:blipFill>";
}

// A picture of 24 pixels without a resolution of its own is 18 pt: tiled, it repeats
// every 18 pt instead of being stretched over the shape or the slide.
TEST(PptxLooks, TiledPictureFillsRepeatInShapesAndBackgrounds) {
  if (!tools_present()) GTEST_SKIP() << "poppler-utils missing";
  const auto with_tiles = [](std::string shape) {
    replace_first(shape, "<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>", tiled_fill("rIdT"));
    return shape;
  };
  const std::string background = "<p:bg><p:bgPr>" + tiled_fill("rIdT") + "<a:effectLst/></p:bgPr></p:bg>";
  // Every other tile mirrored, the first one 5 pt left of the frame.
  std::string mirrored = with_tiles(preset_shape("rect", 117, 300, 180, 90));
  replace_first(mirrored, "<a:tile tx=\"0\" ty=\"0\" sx=\"100000\" sy=\"100000\" flip=\"none\"",
                "<a:tile tx=\"-63500\" ty=\"0\" sx=\"100000\" sy=\"100000\" flip=\"x\"");
  // Each shape starts half a tile off the slide's tiles, so that neither can pass for the other.
  auto parts = testing::deck({testing::slide_xml(with_tiles(preset_shape("rect", 117, 108, 180, 90)) +
                                                 with_tiles(preset_shape("ellipse", 405, 108, 180, 90)) +
                                                 mirrored, "", background)});
  add_slide_media(parts, {{"rIdT", "image1.png", red_blue_png(24)}});
  const rt::TempDir dir;
  const Converted done = convert(dir, parts);
  ASSERT_EQ(done.exit_code, 0) << done.output;
  const Raster page = render_page(done.pdf, 1, dir.path());
  for (const double x0 : {0.0, 117.0, 405.0 + 72.0}) {
    SCOPED_TRACE(x0);
    for (const double period : {0.0, 18.0, 36.0}) {
      EXPECT_TRUE(is_red(page.at(x0 + period + 4, 150))) << page.at(x0 + period + 4, 150)[0];
      EXPECT_TRUE(is_blue(page.at(x0 + period + 13, 150))) << page.at(x0 + period + 13, 150)[2];
    }
  }
  // Red and blue, then mirrored blue and red, from 5 pt before the frame.
  const std::vector<std::pair<double, bool>> mirrored_tiles = {{1, true}, {8, false}, {17, false},
                                                               {26, true}, {35, true}, {44, false}};
  for (const auto& [x, red] : mirrored_tiles) {
    const auto pixel = page.at(117 + x, 345);
    EXPECT_TRUE(red ? is_red(pixel) : is_blue(pixel)) << x << ": " << pixel[0] << " " << pixel[2];
  }
  // The ellipse leaves the corners of its box to the slide's tiles.
  EXPECT_TRUE(is_blue(page.at(405 + 4, 110)));
  EXPECT_TRUE(is_red(page.at(405 + 13, 110)));
}

// A background picture without tiles is stretched over the whole slide.
TEST(PptxLooks, StretchedBackgroundPictureCoversTheSlide) {
  if (!tools_present()) GTEST_SKIP() << "poppler-utils missing";
  const std::string background = "<p:bg><p:bgPr><a:blipFill dpi=\"0\" rotWithShape=\"1\"><a:blip r:embed=\"rIdT\"/>"
                                 "<a:srcRect/><a:stretch><a:fillRect/></a:stretch></a:blipFill><a:effectLst/></p:bgPr>"
                                 "</p:bg>";
  auto parts = testing::deck({testing::slide_xml("", "", background)});
  add_slide_media(parts, {{"rIdT", "image1.png", red_blue_png(24)}});
  const rt::TempDir dir;
  const Converted done = convert(dir, parts);
  ASSERT_EQ(done.exit_code, 0) << done.output;
  const Raster page = render_page(done.pdf, 1, dir.path());
  EXPECT_TRUE(is_red(page.at(300, 500)));
  EXPECT_TRUE(is_blue(page.at(420, 500)));
  EXPECT_TRUE(is_blue(page.at(715, 535)));
}

// A picture is clipped to its own outline, and shows its SVG variant over its raster.
TEST(PptxLooks, PicturesTakeTheirOutlineAndTheirSvgVariant) {
  if (!tools_present()) GTEST_SKIP() << "poppler-utils missing";
  const std::string triangle =
      "<a:custGeom><a:avLst/><a:gdLst/><a:ahLst/><a:cxnLst/><a:rect l=\"0\" t=\"0\" r=\"r\" b=\"b\"/><a:pathLst>"
      "<a:path w=\"1000\" h=\"1000\"><a:moveTo><a:pt x=\"500\" y=\"0\"/></a:moveTo><a:lnTo><a:pt x=\"1000\" "
      "y=\"1000\"/></a:lnTo><a:lnTo><a:pt x=\"0\" y=\"1000\"/></a:lnTo><a:close/></a:path></a:pathLst></a:custGeom>";
  std::string clipped = picture_xml("", "");
  replace_first(clipped, "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>", triangle);
  std::string vector = picture_xml("<a:extLst><a:ext uri=\"{96DAC541-7B7A-43D3-8B79-37D633B846F1}\"><asvg:svgBlip "
                                   "xmlns:asvg=\"http://schemas.microsoft.com/office/drawing/2016/SVG/main\" "
                                   "r:embed=\"rIdS\"/></a:ext></a:extLst>", "");
  replace_first(vector, xfrm(400, 300, 200, 100), xfrm(100, 100, 200, 100));
  auto parts = testing::deck({testing::slide_xml(clipped + vector)});
  const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\" viewBox=\"0 0 20 10\">"
                          "<rect width=\"20\" height=\"10\" fill=\"#00ff00\"/></svg>";
  add_slide_media(parts, {{"rIdP", "image1.png", red_blue_png(24)},
                          {"rIdS", "image2.svg", std::vector<std::uint8_t>(svg.begin(), svg.end())}});
  const rt::TempDir dir;
  const Converted done = convert(dir, parts);
  ASSERT_EQ(done.exit_code, 0) << done.output;
  const Raster page = render_page(done.pdf, 1, dir.path());
  // The triangle's apex is at the middle of the frame's top edge (400, 300)-(600, 400).
  EXPECT_TRUE(is_white(page.at(410, 310)));
  EXPECT_TRUE(is_white(page.at(590, 310)));
  EXPECT_TRUE(is_red(page.at(450, 390)));
  EXPECT_TRUE(is_blue(page.at(550, 390)));
  EXPECT_TRUE(is_green(page.at(200, 150))) << page.at(200, 150)[1];
}

// A heavy face the machine lacks is drawn by its base family's substitute at its
// heaviest, never by a serif.
TEST(PptxLooks, HeavyFacesFallBackToABoldSans) {
  if (!tools_present() || !rt::tool_available("pdffonts")) GTEST_SKIP() << "poppler-utils missing";
  std::string box = testing::text_shape("Heavy", 72, 72, 400, 60, "", "sz=\"2400\"");
  replace_first(box, "<a:rPr lang=\"en-US\" sz=\"2400\"/>",
                "<a:rPr lang=\"en-US\" sz=\"2400\"><a:latin typeface=\"Arial Black\" panose=\"020B0A04020102020204\" "
                "pitchFamily=\"34\" charset=\"0\"/></a:rPr>");
  const rt::TempDir dir;
  const Converted done = convert(dir, testing::deck({testing::slide_xml(box)}));
  ASSERT_EQ(done.exit_code, 0) << done.output;
  const std::string fonts = rt::run_command("pdffonts '" + done.pdf.string() + "' 2>&1").out;
  std::string used;
  for (std::size_t at = fonts.find('+'); at != std::string::npos; at = fonts.find('+', at + 1))
    used += fonts.substr(at + 1, fonts.find(' ', at) - at - 1) + "\n";
  EXPECT_NE(used.find("Bold"), std::string::npos) << used;
  EXPECT_EQ(used.find("Serif"), std::string::npos) << used;
}

}  // namespace
}  // namespace deck_looks_e2e_test
}  // namespace kestrevane::parser::pptx
