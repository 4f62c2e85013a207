// Slides laid out as PowerPoint lays them out: table rows, line fitting, long words,
// underlines, placeholder pictures and soft edges, converted through the built qv.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "../../render/test_support.h"
#include "deck_render.h"
#include "tests/kestrevane/charts/scatter_chart_fixture.h"
#include "powerpoint_deck.h"

namespace kestrevane::parser::pptx {
namespace slide_rules_e2e_test {
namespace {

using namespace looks;
using testing::emu_of;

std::vector<rt::Word> words_of(const Converted& done) {
  auto words = rt::pdf_words(rt::read_bytes(done.pdf));
  EXPECT_TRUE(words.has_value());
  return words.value_or(std::vector<rt::Word>{});
}

const rt::Word* find_word(const std::vector<rt::Word>& words, const std::string& text, std::size_t nth = 0) {
  for (const rt::Word& word : words)
    if (word.text == text && nth-- == 0) return &word;
  return nullptr;
}

std::string table_frame(double x, double y, const std::vector<double>& columns, const std::string& rows) {
  double width = 0;
  std::string grid;
  for (const double w : columns) {
    width += w;
    grid += "<a:gridCol w=\"" + emu_of(w) + "\"/>";
  }
  return "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"4\" name=\"Table 3\"/><p:cNvGraphicFramePr>"
         "<a:graphicFrameLocks noGrp=\"1\"/></p:cNvGraphicFramePr><p:nvPr/></p:nvGraphicFramePr><p:xfrm><a:off x=\"" +
         emu_of(x) + "\" y=\"" + emu_of(y) + "\"/><a:ext cx=\"" + emu_of(width) +
         "\" cy=\"1270000\"/></p:xfrm><a:graphic><a:graphicData "
         "uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\"><a:tbl><a:tblPr firstRow=\"1\" bandRow=\"1\"/>"
         "<a:tblGrid>" + grid + "</a:tblGrid>" + rows + "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
}

// A cell as a table pasted from Word carries it: no top or bottom margin, and the
// paragraph's own 107 % lines and 8 pt after.
std::string word_cell(const std::string& text, bool word_spacing = true, const std::string& anchor = "") {
  const std::string spacing =
      word_spacing ? "<a:pPr><a:lnSpc><a:spcPct val=\"107000\"/></a:lnSpc><a:spcAft><a:spcPts val=\"800\"/>"
                     "</a:spcAft></a:pPr>"
                   : "";
  return "<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p>" + spacing + "<a:r><a:rPr lang=\"en-US\" sz=\"1600\" "
         "dirty=\"0\"/><a:t>" + text + "</a:t></a:r></a:p></a:txBody><a:tcPr marL=\"68580\" marR=\"68580\" "
         "marT=\"0\" marB=\"0\"" + anchor + "/></a:tc>";
}

// The space after a cell's last paragraph stays out of the row, and its line multiple
// sets the pitch of the cell's lines: 20 pt rows hold one 16 pt line at 107 % (20.5 pt).
TEST(SlideRules, CellsLastParagraphKeepsTheRowAndItsLineMultiple) {
  if (!tools_present()) GTEST_SKIP() << "poppler-utils missing";
  std::string rows;
  for (int k = 0; k < 4; ++k)
    rows += "<a:tr h=\"254000\">" + word_cell("Row" + std::to_string(k)) + word_cell("Value") + "</a:tr>";
  rows += "<a:tr h=\"254000\">" + word_cell("alpha beta gamma delta epsilon zeta") +
          word_cell("Foot", false, " anchor=\"b\"") + "</a:tr>";
  testing::PowerPointSlide slide;
  slide.tree = table_frame(72, 72, {110, 200}, rows);
  const rt::TempDir dir;
  const Converted done = convert(dir, testing::powerpoint_deck(slide));
  ASSERT_EQ(done.exit_code, 0) << done.output;
  const auto words = words_of(done);
  for (int k = 0; k + 1 < 4; ++k) {
    const rt::Word* row = find_word(words, "Row" + std::to_string(k));
    const rt::Word* next = find_word(words, "Row" + std::to_string(k + 1));
    ASSERT_TRUE(row && next) << k;
    EXPECT_NEAR(next->y_min - row->y_min, 20.54, 0.4) << k;
  }
  const rt::Word* first = find_word(words, "alpha");
  const rt::Word* last = find_word(words, "epsilon");
  ASSERT_TRUE(first && last);
  ASSERT_GT(last->y_min, first->y_min + 1);
  const double lines = std::round((last->y_min - first->y_min) / 20.54);
  EXPECT_NEAR((last->y_min - first->y_min) / lines, 20.54, 0.3);
  // Anchored at the row's foot, which the left cell's last line reaches without its space after.
  const rt::Word* foot = find_word(words, "Foot");
  ASSERT_TRUE(foot);
  const rt::Word* zeta = find_word(words, "zeta");
  ASSERT_TRUE(zeta);
  EXPECT_NEAR(foot->y_max, zeta->y_max, 2.0);
}

std::string run(const std::string& text, const std::string& attributes = "sz=\"2400\"") {
  return "<a:r><a:rPr lang=\"en-US\" " + attributes + " dirty=\"0\"/><a:t xml:space=\"preserve\">" + text +
         "</a:t></a:r>";
}

// A line fits as PowerPoint fits it: the space that ends it hangs past the text area, in
// whichever alignment, and no line is set wider than the area, where a hanging indent
// leaves the later lines less room than the first.
TEST(SlideRules, LinesFitWithoutTheirLastSpaceAndNeverPastTheArea) {
  if (!tools_present()) GTEST_SKIP() << "poppler-utils missing";
  struct Case {
    const char* name;
    std::string paragraph;
  };
  const std::string name = "Dr. Alexandra Johnson, Graduate Student ";
  const std::vector<Case> cases = {
      {"left", "<a:p>" + run(name) + "</a:p>"},
      {"space run", "<a:p>" + run("Dr. Alexandra Johnson, Graduate Student") + run(" ") + "</a:p>"},
      {"centred", "<a:p><a:pPr algn=\"ctr\"/>" + run(name) + "</a:p>"},
      {"right", "<a:p><a:pPr algn=\"r\"/>" + run(name) + "</a:p>"},
      {"before a break", "<a:p>" + run(name) + "<a:br><a:rPr lang=\"en-US\" sz=\"2400\"/></a:br>" + run("Next") +
                             "</a:p>"},
  };
  for (const Case& c : cases) {
    testing::PowerPointSlide slide;
    // 414.5 pt wide: 400.1 pt of text area, the name 398.9 pt without its last space.
    slide.tree = testing::text_sp(2, 40, 40, 414.5, 40, c.paragraph);
    const rt::TempDir dir;
    const Converted done = convert(dir, testing::powerpoint_deck(slide));
    ASSERT_EQ(done.exit_code, 0) << done.output;
    const auto words = words_of(done);
    const rt::Word* first = find_word(words, "Dr.");
    const rt::Word* last = find_word(words, "Student");
    ASSERT_TRUE(first && last) << c.name;
    EXPECT_NEAR(last->y_min, first->y_min, 0.5) << c.name;
    EXPECT_LE(last->x_max, 447.3 + 0.5) << c.name;
  }
  // Later lines start 30 pt in: a word that fits the first line but not theirs breaks.
  testing::PowerPointSlide slide;
  slide.tree = testing::text_sp(2, 40, 40, 135, 100,
                                "<a:p><a:pPr marL=\"381000\" indent=\"-381000\"/>" +
                                    run("Short Implementation", "sz=\"1800\"") + "</a:p>");
  const rt::TempDir dir;
  const Converted done = convert(dir, testing::powerpoint_deck(slide));
  ASSERT_EQ(done.exit_code, 0) << done.output;
  const auto words = words_of(done);
  ASSERT_FALSE(words.empty());
  for (const rt::Word& word : words) EXPECT_LE(word.x_max, 40 + 135 - 7.2 + 0.5) << word.text;
}

// A web address wider than its line starts on the bullet's line and breaks at the last
// letter that fits, inside the placeholder.
TEST(SlideRules, WordWiderThanTheLineBreaksAfterTheBullet) {
  if (!tools_present()) GTEST_SKIP() << "poppler-utils missing";
  testing::PowerPointSlide slide;
  slide.layout_tree = testing::text_sp(3, 66, 144, 828, 342, "<a:p><a:r><a:rPr lang=\"en-US\"/><a:t>Click to edit "
                                       "Master text styles</a:t></a:r></a:p>", "<p:ph idx=\"1\"/>", "<a:bodyPr/>");
  slide.tree = testing::text_sp(
      3, 40, 40, 300, 200,
      "<a:p>" + run("https://www.example.org/projects/longer-paths/index.html", "sz=\"2000\"") + "</a:p>",
      "<p:ph idx=\"1\"/>", "<a:bodyPr><a:normAutofit/></a:bodyPr>");
  const rt::TempDir dir;
  const Converted done = convert(dir, testing::powerpoint_deck(slide));
  ASSERT_EQ(done.exit_code, 0) << done.output;
  const auto words = words_of(done);
  const rt::Word* bullet = find_word(words, "\u2022");
  ASSERT_TRUE(bullet);
  ASSERT_GE(words.size(), 3u);
  const rt::Word& first = words[1];
  EXPECT_EQ(first.text.rfind("https://", 0), 0u) << first.text;
  EXPECT_NEAR(first.y_max, bullet->y_max, 3.0);
  std::string address;
  for (const rt::Word& word : words) {
    if (&word == bullet) continue;
    address += word.text;
    EXPECT_LE(word.x_max, 40 + 300 - 7.2 + 0.5) << word.text;
  }
  EXPECT_EQ(address, "https://www.example.org/projects/longer-paths/index.html");
}

// How many pixels of a word's box match, at one pixel per point.
int pixels_in(const Raster& page, const rt::Word& word, bool (*match)(const std::array<int, 3>&)) {
  int count = 0;
  for (double y = word.y_min; y < word.y_max; y += 1)
    for (double x = word.x_min; x < word.x_max; x += 1) count += match(page.at(x, y)) ? 1 : 0;
  return count;
}

// The underline's own fill, empty as PowerPoint for Mac writes it on every run, or an
// underline line of its own colour, leaves the text its colour.
TEST(SlideRules, UnderlineFillLeavesTheTextItsColour) {
  if (!tools_present()) GTEST_SKIP() << "poppler-utils missing";
  const std::string red = "<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>";
  const std::string blue = "<a:solidFill><a:srgbClr val=\"0000FF\"/></a:solidFill>";
  const std::string bold = "lang=\"en-US\" sz=\"4000\" b=\"1\" dirty=\"0\"";
  const std::string paragraphs =
      "<a:p><a:r><a:rPr " + bold + ">" + red + "<a:uFill><a:solidFill/></a:uFill><a:latin typeface=\"Arial\"/>"
      "</a:rPr><a:t>HEMMED</a:t></a:r></a:p><a:p><a:r><a:rPr " + bold + " u=\"sng\">" + blue +
      "<a:uLn w=\"9525\"><a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill></a:uLn><a:uFill><a:solidFill/>"
      "</a:uFill></a:rPr><a:t>WHOLE</a:t></a:r></a:p>";
  testing::PowerPointSlide slide;
  slide.tree = testing::text_sp(2, 40, 40, 500, 150, paragraphs);
  const rt::TempDir dir;
  const Converted done = convert(dir, testing::powerpoint_deck(slide));
  ASSERT_EQ(done.exit_code, 0) << done.output;
  const auto words = words_of(done);
  const rt::Word* hemmed = find_word(words, "HEMMED");
  const rt::Word* whole = find_word(words, "WHOLE");
  ASSERT_TRUE(hemmed && whole);
  const Raster page = render_page(done.pdf, 1, dir.path());
  EXPECT_GT(pixels_in(page, *hemmed, is_red), 50);
  EXPECT_EQ(pixels_in(page, *hemmed, is_dark), 0);
  EXPECT_GT(pixels_in(page, *whole, is_blue), 50);
  EXPECT_EQ(pixels_in(page, *whole, is_dark), 0);
}

// The leftmost and rightmost pixel of a colour in a region, as (x, y).
struct Extremes {
  std::array<double, 2> left{1e9, 0}, right{-1e9, 0};
  int count = 0;
};
Extremes find_colour(const Raster& page, double x0, double y0, double x1, double y1,
                     bool (*match)(const std::array<int, 3>&)) {
  Extremes e;
  for (double y = y0; y < y1; ++y)
    for (double x = x0; x < x1; ++x) {
      if (!match(page.at(x, y))) continue;
      ++e.count;
      if (x < e.left[0]) e.left = {x, y};
      if (x > e.right[0]) e.right = {x, y};
    }
  return e;
}

// A scatter chart is drawn, not listed: value axes on both sides, points where x and y
// put them, lines only for the series that has them, its trendline and the legend.
TEST(SlideRules, ScatterChartIsDrawnWithItsTrendline) {
  if (!tools_present()) GTEST_SKIP() << "poppler-utils missing";
  testing::PowerPointSlide slide;
  slide.tree =
      "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"4\" name=\"Chart 3\"/><p:cNvGraphicFramePr/><p:nvPr/>"
      "</p:nvGraphicFramePr><p:xfrm><a:off x=\"" + emu_of(60) + "\" y=\"" + emu_of(40) + "\"/><a:ext cx=\"" + emu_of(480) +
      "\" cy=\"" + emu_of(320) + "\"/></p:xfrm><a:graphic><a:graphicData "
      "uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart "
      "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" r:id=\"rId2\"/></a:graphicData></a:graphic>"
      "</p:graphicFrame>";
  slide.relations = {{"rId2", "chart", "../charts/chart1.xml"}};
  slide.extra_parts["ppt/charts/chart1.xml"] = charts::testing::scatter_chart_part();
  const rt::TempDir dir;
  const Converted done = convert(dir, testing::powerpoint_deck(slide));
  ASSERT_EQ(done.exit_code, 0) << done.output;
  const std::string text = page_text(done.pdf, 1);
  for (const char* expected : {"Measured", "Model", "Linear (Measured)", "12", "6"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  EXPECT_EQ(text.find("Scatter Chart"), std::string::npos) << text;
  const Raster page = render_page(done.pdf, 1, dir.path());
  const Extremes points = find_colour(page, 60, 40, 540, 330, is_blue);
  const Extremes trend = find_colour(page, 60, 40, 540, 330, is_green);
  const Extremes line = find_colour(page, 60, 40, 540, 330, is_red);
  ASSERT_GT(points.count, 20);
  ASSERT_GT(trend.count, 20);
  ASSERT_GT(line.count, 20);
  // The points rise left to right, the fit with them; the red series falls.
  EXPECT_LT(points.right[1], points.left[1]);
  EXPECT_LT(trend.right[1], trend.left[1] - 30);
  EXPECT_GT(line.right[1], line.left[1] + 100);
  // The points stand alone: the blue runs no line across the plot between them.
  const double mid_x = (points.left[0] + points.right[0]) / 2;
  EXPECT_EQ(find_colour(page, mid_x - 20, 40, mid_x - 10, 330, is_blue).count, 0);
}

// A picture dropped into a picture placeholder takes the layout placeholder's snipped
// corners and outline; its own spPr gives only where it stands.
TEST(SlideRules, PlaceholderPictureTakesTheLayoutsGeometryAndOutline) {
  if (!tools_present()) GTEST_SKIP() << "poppler-utils missing";
  testing::PowerPointSlide slide;
  slide.layout_tree =
      "<p:sp><p:nvSpPr><p:cNvPr id=\"7\" name=\"Picture Placeholder 6\"/><p:cNvSpPr><a:spLocks noGrp=\"1\"/>"
      "</p:cNvSpPr><p:nvPr><p:ph type=\"pic\" sz=\"quarter\" idx=\"13\"/></p:nvPr></p:nvSpPr><p:spPr>" +
      xfrm(100, 100, 300, 200) +
      "<a:prstGeom prst=\"snip2DiagRect\"><a:avLst/></a:prstGeom><a:ln w=\"88900\"><a:solidFill><a:srgbClr "
      "val=\"00FF00\"/></a:solidFill></a:ln><a:effectLst><a:innerShdw blurRad=\"63500\" dist=\"50800\" "
      "dir=\"13500000\"><a:prstClr val=\"black\"><a:alpha val=\"50000\"/></a:prstClr></a:innerShdw></a:effectLst>"
      "</p:spPr><p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang=\"en-US\"/><a:t>Picture</a:t></a:r></a:p>"
      "</p:txBody></p:sp>";
  slide.tree =
      "<p:pic><p:nvPicPr><p:cNvPr id=\"5\" name=\"Picture Placeholder 4\"/><p:cNvPicPr><a:picLocks noGrp=\"1\" "
      "noChangeAspect=\"1\"/></p:cNvPicPr><p:nvPr><p:ph type=\"pic\" sz=\"quarter\" idx=\"13\"/></p:nvPr></p:nvPicPr>"
      "<p:blipFill><a:blip r:embed=\"rId2\"/><a:srcRect/><a:stretch><a:fillRect/></a:stretch></p:blipFill>"
      "<p:spPr/></p:pic>";
  slide.relations = {{"rId2", "image", "../media/image1.png"}};
  const auto png = red_blue_png(64);
  slide.extra_parts["ppt/media/image1.png"] = std::string(png.begin(), png.end());
  const rt::TempDir dir;
  const Converted done = convert(dir, testing::powerpoint_deck(slide));
  ASSERT_EQ(done.exit_code, 0) << done.output;
  const Raster page = render_page(done.pdf, 1, dir.path());
  // The top right and bottom left corners are cut off; the others stand square.
  EXPECT_TRUE(is_white(page.at(396, 104))) << page.at(396, 104)[0];
  EXPECT_TRUE(is_white(page.at(104, 296))) << page.at(104, 296)[0];
  EXPECT_FALSE(is_white(page.at(103, 103)));
  EXPECT_FALSE(is_white(page.at(397, 297)));
  // The 7 pt outline runs along the edges, over the picture's red and blue halves.
  EXPECT_TRUE(is_green(page.at(101, 200))) << page.at(101, 200)[1];
  EXPECT_TRUE(is_green(page.at(250, 101))) << page.at(250, 101)[1];
  EXPECT_TRUE(is_red(page.at(150, 200)));
  EXPECT_TRUE(is_blue(page.at(350, 200)));
}

// A picture's soft edge fades it to the slide over the radius; inside it the picture is whole.
TEST(SlideRules, SoftEdgeFadesThePictureAtItsEdges) {
  if (!tools_present()) GTEST_SKIP() << "poppler-utils missing";
  testing::PowerPointSlide slide;
  slide.tree =
      "<p:pic><p:nvPicPr><p:cNvPr id=\"5\" name=\"Picture 4\"/><p:cNvPicPr><a:picLocks noChangeAspect=\"1\"/>"
      "</p:cNvPicPr><p:nvPr/></p:nvPicPr><p:blipFill><a:blip r:embed=\"rId2\"/><a:stretch><a:fillRect/></a:stretch>"
      "</p:blipFill><p:spPr>" + xfrm(100, 100, 200, 200) +
      "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:effectLst><a:softEdge rad=\"317500\"/></a:effectLst>"
      "</p:spPr></p:pic>";
  slide.relations = {{"rId2", "image", "../media/image1.png"}};
  const auto png = red_blue_png(100);
  slide.extra_parts["ppt/media/image1.png"] = std::string(png.begin(), png.end());
  const rt::TempDir dir;
  const Converted done = convert(dir, testing::powerpoint_deck(slide));
  ASSERT_EQ(done.exit_code, 0) << done.output;
  const Raster page = render_page(done.pdf, 1, dir.path());
  // 25 pt of fade: nearly the slide's white at the edge, a blend halfway, whole past it.
  const auto edge = page.at(101.5, 200), half = page.at(112.5, 200), inside = page.at(140, 200);
  EXPECT_GT(edge[1], 200) << edge[0] << "," << edge[1] << "," << edge[2];
  EXPECT_GT(half[1], 60);
  EXPECT_LT(half[1], 200);
  EXPECT_TRUE(is_red(inside));
  EXPECT_TRUE(is_blue(page.at(260, 200)));
  EXPECT_GT(page.at(298.5, 200)[1], 200);
}

// Tw Cen MT prints at its own widths, not at its stand-in's: "Minimum" is 3.42 em wide, and
// a line that fits in PowerPoint stays one line.
TEST(SlideRules, TwCenMtKeepsItsOwnWidths) {
  if (!tools_present()) GTEST_SKIP() << "poppler-utils missing";
  testing::PowerPointSlide slide;
  slide.tree = testing::text_sp(2, 40, 40, 200, 40,
                                "<a:p><a:r><a:rPr lang=\"en-US\" sz=\"2000\" dirty=\"0\"><a:latin typeface=\"Tw Cen "
                                "MT\"/></a:rPr><a:t>Minimum Quality Zone</a:t></a:r></a:p>");
  const rt::TempDir dir;
  const Converted done = convert(dir, testing::powerpoint_deck(slide));
  ASSERT_EQ(done.exit_code, 0) << done.output;
  const auto words = words_of(done);
  const rt::Word* first = find_word(words, "Minimum");
  const rt::Word* last = find_word(words, "Zone");
  ASSERT_TRUE(first && last);
  EXPECT_NEAR(first->x_max - first->x_min, 68.4, 1.0);
  EXPECT_NEAR(last->y_min, first->y_min, 0.5);
}

}  // namespace
}  // namespace slide_rules_e2e_test
}  // namespace kestrevane::parser::pptx
