// Decks drawn as PowerPoint draws them: whole conversions through the built qv, looked at
// as pixels and text of the pages.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "../../render/test_support.h"
#include "image/encode.h"
#include "image/picture.h"
#include "pptx_fixture.h"

namespace kestrevane::parser::pptx {
namespace {

namespace fs = std::filesystem;
namespace rt = kestrevane::render::testing;

constexpr const char* kNs =
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";

void replace_first(std::string& text, std::string_view from, std::string_view to) {
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

std::string emu(double pt) { return std::to_string(static_cast<long long>(pt * 12700)); }

std::string xfrm(double x, double y, double w, double h, const std::string& attributes = "") {
  return "<a:xfrm" + attributes + "><a:off x=\"" + emu(x) + "\" y=\"" + emu(y) + "\"/><a:ext cx=\"" + emu(w) +
         "\" cy=\"" + emu(h) + "\"/></a:xfrm>";
}

// A shape as PowerPoint writes one: its properties, a style block and an empty text body.
std::string preset_shape(const std::string& preset, double x, double y, double w, double h,
                         const std::string& xfrm_attributes = "", const std::string& fill = "FF0000") {
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"4\" name=\"Shape 3\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>" +
         xfrm(x, y, w, h, xfrm_attributes) + "<a:prstGeom prst=\"" + preset +
         "\"><a:avLst/></a:prstGeom><a:solidFill><a:srgbClr val=\"" + fill +
         "\"/></a:solidFill><a:ln><a:noFill/></a:ln></p:spPr><p:style><a:lnRef idx=\"2\"><a:schemeClr "
         "val=\"accent1\"><a:shade val=\"50000\"/></a:schemeClr></a:lnRef><a:fillRef idx=\"1\"><a:schemeClr "
         "val=\"accent1\"/></a:fillRef><a:effectRef idx=\"0\"><a:schemeClr val=\"accent1\"/></a:effectRef>"
         "<a:fontRef idx=\"minor\"><a:schemeClr val=\"lt1\"/></a:fontRef></p:style><p:txBody><a:bodyPr rtlCol=\"0\" "
         "anchor=\"ctr\"/><a:lstStyle/><a:p><a:pPr algn=\"ctr\"/><a:endParaRPr lang=\"en-US\"/></a:p></p:txBody></p:sp>";
}

struct Converted {
  int exit_code = -1;
  std::string output;
  fs::path pdf;
};

Converted convert(const rt::TempDir& dir, const testing::Parts& parts) {
  rt::write_bytes(dir.path() / "deck.pptx", testing::zip_parts(parts));
  const auto result =
      rt::run_command(std::string(QV_BIN) + "/qv convert '" + (dir.path() / "deck.pptx").string() + "' pdf 2>&1");
  return {result.exit_code, result.out, dir.path() / "deck.pdf"};
}

// A page rendered at one pixel per point.
struct Raster {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  std::array<int, 3> at(double x, double y) const {
    const int column = static_cast<int>(x), row = static_cast<int>(y);
    if (column < 0 || row < 0 || column >= width || row >= height) return {-1, -1, -1};
    const std::size_t i = (static_cast<std::size_t>(row) * width + column) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

Raster render_page(const fs::path& pdf, int page, const fs::path& dir) {
  const std::string p = std::to_string(page);
  const fs::path prefix = dir / ("page" + p);
  rt::run_command("pdftoppm -f " + p + " -l " + p + " -r 72 -singlefile '" + pdf.string() + "' '" + prefix.string() +
                  "' 2>&1");
  const auto bytes = rt::read_bytes(prefix.string() + ".ppm");
  Raster raster;
  // P6 header: magic, width, height, maxval, each ended by one white-space byte.
  std::array<int, 3> fields{};
  std::size_t pos = 2;
  for (int& field : fields) {
    while (pos < bytes.size() && (bytes[pos] == ' ' || bytes[pos] == '\n')) ++pos;
    while (pos < bytes.size() && bytes[pos] >= '0' && bytes[pos] <= '9') field = field * 10 + (bytes[pos++] - '0');
  }
  ++pos;
  raster.width = fields[0];
  raster.height = fields[1];
  if (pos <= bytes.size()) raster.rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos), bytes.end());
  if (raster.rgb.size() < static_cast<std::size_t>(raster.width) * raster.height * 3) raster = {};
  return raster;
}

bool is_white(const std::array<int, 3>& c) { return c[0] > 235 && c[1] > 235 && c[2] > 235; }
bool is_red(const std::array<int, 3>& c) { return c[0] > 200 && c[1] < 60 && c[2] < 60; }
bool is_blue(const std::array<int, 3>& c) { return c[0] < 60 && c[1] < 60 && c[2] > 200; }
bool is_green(const std::array<int, 3>& c) { return c[0] < 60 && c[1] > 200 && c[2] < 60; }
bool is_dark(const std::array<int, 3>& c) { return c[0] < 80 && c[1] < 80 && c[2] < 80; }

std::string page_text(const fs::path& pdf, int page) {
  const std::string p = std::to_string(page);
  return rt::run_command("pdftotext -f " + p + " -l " + p + " '" + pdf.string() + "' - 2>&1").out;
}

bool tools_present() { return rt::tool_available("pdftoppm") && rt::tool_available("pdftotext"); }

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

}  // namespace
}  // namespace kestrevane::parser::pptx
