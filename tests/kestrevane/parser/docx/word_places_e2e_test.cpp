// Word documents through the built qv: where header and footer text, cell lists,
// pictures and charts land on the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../../render/test_support.h"
#include "converted_docx.h"
#include "header_drawings_fixture.h"
#include "word_places_fixture.h"

namespace kestrevane::parser::docx {
namespace word_places_e2e_test {
namespace {

namespace fs = std::filesystem;
namespace rt = kestrevane::render::testing;
using testing::inline_picture;
using testing::list_item;
using testing::PlacedDocument;
using testing::section;
using testing::text_run;
using testing::Converted;
using testing::Word;
using testing::tools_available;

std::string tab_run(const std::string& text) { return "<w:r><w:tab/><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>"; }

std::string page_break() { return "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>"; }

constexpr long kEmuPerPoint = 12700;

TEST(WordPlaces, HeaderAndFooterTabsStopWhereTheStylesAndTheParagraphSay) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  PlacedDocument document;
  // Word writes a tab and the text after it into one run.
  document.footers.push_back(
      {"footer1.xml",
       "<w:p><w:pPr><w:pStyle w:val=\"Footer\"/></w:pPr>" + text_run("Left") + tab_run("Centre") + tab_run("Right") +
           "</w:p>",
       {}});
  document.headers.push_back(
      {"header1.xml",
       "<w:p><w:pPr><w:pStyle w:val=\"Header\"/><w:tabs><w:tab w:val=\"left\" w:pos=\"2880\"/></w:tabs></w:pPr>" +
           text_run("Alpha") + tab_run("Beta") + "</w:p>" + "<w:p><w:pPr><w:pStyle w:val=\"Header\"/></w:pPr>" +
           text_run("Gamma") +
           "<w:r><w:ptab w:relativeTo=\"margin\" w:alignment=\"center\" w:leader=\"none\"/><w:t>Delta</w:t></w:r>"
           "</w:p>",
       {}});
  document.body = testing::para("Body text") + page_break() + testing::para("Second page") +
                  section("<w:headerReference w:type=\"default\" r:id=\"rIdheader1\"/><w:footerReference "
                          "w:type=\"default\" r:id=\"rIdfooter1\"/>");
  const Converted converted(testing::placed_package(document));
  ASSERT_EQ(converted.pages(), 2);
  for (int page = 1; page <= 2; ++page) {
    const auto left = converted.find("Left", page);
    const auto centre = converted.find("Centre", page);
    const auto right = converted.find("Right", page);
    ASSERT_TRUE(left && centre && right) << converted.page_text(page);
    // The style's stops: centre at 3.25 in from the margin, right at 6.5 in.
    EXPECT_NEAR(left->x, 72, 2);
    EXPECT_NEAR((centre->x + centre->right) / 2, 72 + 234, 2);
    EXPECT_NEAR(right->right, 72 + 468, 2);
    EXPECT_NEAR(centre->y, right->y, 1);
    // The paragraph's own left stop at 2 in.
    const auto beta = converted.find("Beta", page);
    ASSERT_TRUE(beta) << converted.page_text(page);
    EXPECT_NEAR(beta->x, 72 + 144, 2);
    // A positional tab centred on the margins.
    const auto delta = converted.find("Delta", page);
    ASSERT_TRUE(delta) << converted.page_text(page);
    EXPECT_NEAR((delta->x + delta->right) / 2, 72 + 234, 2);
  }
}


std::string cell(const std::string& content) {
  return "<w:tc><w:tcPr><w:tcW w:w=\"4680\" w:type=\"dxa\"/></w:tcPr>" + content + "</w:tc>";
}

std::string grid_table(const std::string& rows) {
  return "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"0\" w:type=\"auto\"/><w:tblLook "
         "w:val=\"04A0\" w:firstRow=\"1\" w:lastRow=\"0\" w:firstColumn=\"1\" w:lastColumn=\"0\" w:noHBand=\"0\" "
         "w:noVBand=\"1\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"4680\"/><w:gridCol w:w=\"4680\"/></w:tblGrid>" +
         rows + "</w:tbl>";
}

// The column is 9360 twips (468 pt) wide. Word keeps text that ends at a right stop set a
// twip or two past it on its line.
TEST(WordPlaces, RightStopJustPastTheMarginKeepsTheTextOnItsLine) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  const struct {
    int position;
    const char* tag;
  } cases[] = {{9360, "Exact"}, {9361, "Onetwip"}, {9380, "Onepoint"}};
  PlacedDocument document;
  for (const auto& c : cases) {
    document.body += "<w:p><w:pPr><w:tabs><w:tab w:val=\"right\" w:pos=\"" + std::to_string(c.position) +
                     "\"/></w:tabs></w:pPr>" + text_run(c.tag) + tab_run(std::string("Last") + c.tag) + "</w:p>";
  }
  // The header's tab code is its own: the same holds there.
  document.headers.push_back({"header1.xml",
                              "<w:p><w:pPr><w:tabs><w:tab w:val=\"right\" w:pos=\"9361\"/></w:tabs></w:pPr>" +
                                  text_run("Headtag") + tab_run("LastHeadtag") + "</w:p>",
                              {}});
  document.body += section("<w:headerReference w:type=\"default\" r:id=\"rIdheader1\"/>");
  const Converted converted(testing::placed_package(document));
  for (const auto& c : {cases[0], cases[1], cases[2], {0, "Headtag"}}) {
    const auto tag = converted.find(c.tag);
    const auto last = converted.find(std::string("Last") + c.tag);
    ASSERT_TRUE(tag && last) << converted.page_text(1);
    EXPECT_NEAR(last->y, tag->y, 1) << c.tag;
    EXPECT_NEAR(last->right, 540, 1) << c.tag;
  }
}

TEST(WordPlaces, ListsInTableCellsKeepTheirMarkersAndIndents) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  PlacedDocument document;
  const std::string rows =
      "<w:tr>" + cell(testing::para("Fruit")) +
      cell(list_item("Apple", 2, 0) + list_item("Banana", 2, 0) + list_item("Cherry", 2, 1) +
           list_item("Damson", 2, 0)) +
      "</w:tr><w:tr>" + cell(testing::para("More")) + cell(list_item("Elder", 2, 0) + list_item("Fig", 1, 0)) +
      "</w:tr>";
  document.body = testing::para("Before the table") + grid_table(rows) + testing::para("After the table") + section();
  const Converted converted(testing::placed_package(document));
  const auto marker = [&](const std::string& text) { return converted.find(text); };
  const auto apple = converted.find("Apple");
  const auto cherry = converted.find("Cherry");
  const auto damson = converted.find("Damson");
  ASSERT_TRUE(apple && cherry && damson) << converted.page_text(1);
  // Numbers counted as Word counts them, on through the next cell.
  for (const char* number : {"1.", "2.", "a.", "3.", "4."}) EXPECT_TRUE(marker(number)) << number;
  const auto one = marker("1.");
  const auto a = marker("a.");
  ASSERT_TRUE(one && a);
  EXPECT_LT(one->x, apple->x);
  EXPECT_NEAR(one->y, apple->y, 1);
  // Each item at its level's indent: the second level half an inch deeper.
  EXPECT_NEAR(cherry->x - apple->x, 36, 1.5);
  EXPECT_NEAR(a->x - one->x, 36, 1.5);
  EXPECT_NEAR(damson->x, apple->x, 0.5);
  // The bullet item stands at the same indent as the numbered ones.
  const auto fig = converted.find("Fig");
  ASSERT_TRUE(fig);
  EXPECT_NEAR(fig->x, apple->x, 1.5);
  EXPECT_GT(fig->x, 72 + 234 + 36);
}

// A list item that holds only a picture keeps its number, on the picture's line, and the
// numbering runs on through it.
TEST(WordPlaces, PictureOnlyListItemKeepsItsMarker) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  PlacedDocument document;
  document.pictures["rIdRed"] = testing::flat_png(8, 8, 255, 0, 0);
  const std::string pictured = "<w:p><w:pPr><w:pStyle w:val=\"ListParagraph\"/><w:numPr><w:ilvl w:val=\"0\"/>"
                               "<w:numId w:val=\"2\"/></w:numPr></w:pPr>" +
                               inline_picture("rIdRed", 36 * kEmuPerPoint, 36 * kEmuPerPoint, 1) + "</w:p>";
  document.body = testing::para("Steps") + list_item("Apple", 2, 0) + pictured + list_item("Cherry", 2, 0) + section();
  const Converted converted(testing::placed_package(document));
  const auto apple = converted.find("Apple");
  const auto cherry = converted.find("Cherry");
  const auto two = converted.find("2.");
  const auto three = converted.find("3.");
  ASSERT_TRUE(apple && cherry && two && three) << converted.page_text(1);
  EXPECT_GT(two->y, apple->y + 10);
  EXPECT_LT(two->y, cherry->y - 10);
  EXPECT_NEAR(three->y, cherry->y, 1);
}

// A bullet on a line that an inline picture raises stands on that line's baseline, beside
// its text, as on the lines of the other items.
TEST(WordPlaces, BulletOnALineAPictureRaisesSitsOnItsBaseline) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  PlacedDocument document;
  document.pictures["rIdRed"] = testing::flat_png(8, 8, 255, 0, 0);
  const std::string raised = "<w:p><w:pPr><w:pStyle w:val=\"ListParagraph\"/><w:numPr><w:ilvl w:val=\"0\"/>"
                             "<w:numId w:val=\"1\"/></w:numPr></w:pPr>" + testing::text_run("Icon here: ") +
                             inline_picture("rIdRed", 30 * kEmuPerPoint, 36 * kEmuPerPoint, 1) + "</w:p>";
  document.body = testing::para("Choices") + list_item("Plain", 1, 0) + raised + list_item("After", 1, 0) + section();
  const Converted converted(testing::placed_package(document));
  for (const char* first : {"Plain", "Icon", "After"}) {
    const auto text = converted.find(first);
    ASSERT_TRUE(text) << converted.page_text(1);
    int beside = 0;
    for (const auto& word : converted.words()) {
      if (word.page != 1 || word.right > text->x - 5 || word.x < 72) continue;
      if (std::abs(word.y - text->y) < 1) ++beside;
      // Nothing at the top of the raised line, where the engine would stand the marker.
      if (std::string(first) == "Icon") {
        EXPECT_FALSE(word.y < text->y - 5 && word.y > text->y - 30) << word.y;
      }
    }
    EXPECT_EQ(beside, 1) << first;
  }
}

TEST(WordPlaces, PicturesStandWhereTheirParagraphsPlaceThem) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  PlacedDocument document;
  document.pictures["rIdRed"] = testing::flat_png(8, 4, 255, 0, 0);
  document.pictures["rIdBlue"] = testing::flat_png(8, 4, 0, 0, 255);
  document.pictures["rIdGreen"] = testing::flat_png(4, 4, 0, 160, 0);
  const long wide = 144 * kEmuPerPoint;
  const long high = 72 * kEmuPerPoint;
  document.body =
      testing::para("A centred picture") + "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr>" +
      inline_picture("rIdRed", wide, high, 1) + "</w:p>" + testing::para("A picture in an indented paragraph") +
      "<w:p><w:pPr><w:ind w:left=\"2880\"/></w:pPr>" + inline_picture("rIdBlue", wide, high, 2) + "</w:p>" +
      "<w:p><w:pPr><w:ind w:left=\"1440\" w:firstLine=\"720\"/></w:pPr>" +
      inline_picture("rIdGreen", 36 * kEmuPerPoint, 36 * kEmuPerPoint, 3) +
      inline_picture("rIdGreen", 36 * kEmuPerPoint, 36 * kEmuPerPoint, 4) + "</w:p>" + section();
  const Converted converted(testing::placed_package(document));
  const auto red = converted.colour_box(1, {255, 0, 0});
  const auto blue = converted.colour_box(1, {0, 0, 255});
  const auto green = converted.colour_box(1, {0, 160, 0});
  ASSERT_TRUE(red && blue && green);
  // Centred between the margins: 72 + (468 - 144) / 2.
  EXPECT_NEAR((*red)[0], 234, 2);
  EXPECT_NEAR((*red)[2], 234 + 144, 2);
  // At the paragraph's 2 in indent.
  EXPECT_NEAR((*blue)[0], 72 + 144, 2);
  // A row of pictures starts at the indent plus the first-line indent.
  EXPECT_NEAR((*green)[0], 72 + 72 + 36, 2);
  EXPECT_GT((*green)[2] - (*green)[0], 70);
}

// Word stretches a floating picture to its frame, as it does an inline one: a picture
// narrower than its frame shows its top band, which filling the frame by cropping cuts off.
TEST(WordPlaces, FloatingPictureStretchesToItsFrame) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  PlacedDocument document;
  // 10 × 40 px with a red top quarter, in a frame 144 × 72 pt.
  document.pictures["rIdBand"] = testing::top_band_png(10, 40, 10, {255, 0, 0}, {0, 0, 255});
  std::string picture = inline_picture("rIdBand", 144 * kEmuPerPoint, 72 * kEmuPerPoint, 1);
  const std::string inline_open = "<wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\">";
  picture.replace(picture.find(inline_open), inline_open.size(),
                  "<wp:anchor distT=\"0\" distB=\"0\" distL=\"114300\" distR=\"114300\" simplePos=\"0\" "
                  "relativeHeight=\"251659264\" behindDoc=\"0\" locked=\"0\" layoutInCell=\"1\" allowOverlap=\"1\">"
                  "<wp:simplePos x=\"0\" y=\"0\"/><wp:positionH relativeFrom=\"margin\"><wp:posOffset>914400"
                  "</wp:posOffset></wp:positionH><wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>0"
                  "</wp:posOffset></wp:positionV>");
  const std::string extent_end = "<wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/>";
  picture.replace(picture.find(extent_end), extent_end.size(), extent_end + "<wp:wrapNone/>");
  picture.replace(picture.find("</wp:inline>"), 12, "</wp:anchor>");
  document.body = "<w:p>" + picture + text_run("Anchor") + "</w:p>" + section();
  const Converted converted(testing::placed_package(document));
  const auto red = converted.colour_box(1, {255, 0, 0});
  const auto blue = converted.colour_box(1, {0, 0, 255});
  ASSERT_TRUE(red && blue);
  // The red quarter across the frame's whole width, the blue three quarters below it.
  EXPECT_NEAR((*red)[0], 72 + 72, 2);
  EXPECT_NEAR((*red)[2], 72 + 72 + 144, 2);
  EXPECT_NEAR((*red)[3] - (*red)[1], 18, 2);
  EXPECT_NEAR((*blue)[3] - (*red)[1], 72, 2);
}

TEST(WordPlaces, PictureLineGrowsByWhatTheLineSpacingAddsToItsMark) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  // Word sets a line holding only a picture as tall as the picture plus what the
  // paragraph's multiple adds to a single line of its mark (Calibri 11 pt: 13.43 pt).
  struct Case {
    const char* line;
    double excess;
  };
  const Case cases[] = {{"240", 0.0}, {"276", 0.15 * 13.43}, {"360", 0.5 * 13.43}};
  std::optional<double> single_gap;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string spacing =
        std::string("<w:spacing w:after=\"200\" w:line=\"") + c.line + "\" w:lineRule=\"auto\"/>";
    PlacedDocument document;
    document.pictures["rIdRed"] = testing::flat_png(8, 4, 255, 0, 0);
    document.body = testing::para("Above", spacing) + "<w:p><w:pPr>" + spacing + "</w:pPr>" +
                    inline_picture("rIdRed", 200 * kEmuPerPoint, 100 * kEmuPerPoint, 1) + "</w:p>" +
                    testing::para("Below", spacing) + section();
    const Converted converted(testing::placed_package(document));
    const auto red = converted.colour_box(1, {255, 0, 0});
    const auto below = converted.find("Below");
    ASSERT_TRUE(red && below);
    EXPECT_NEAR((*red)[3] - (*red)[1], 100, 2);
    const double gap = below->y - (*red)[3];
    if (!single_gap) single_gap = gap;
    EXPECT_NEAR(gap - *single_gap, c.excess, 1.1);  // the box is in whole points
  }
}

TEST(WordPlaces, HeaderTallerThanTheTopMarginPushesTheBodyBelowIt) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  // The header stands at the page's top edge with a top margin of 0.5 in: an empty
  // paragraph 709 twips (35.45 pt) below the edge, then a 66 pt logo in a table and an
  // empty paragraph. Word keeps the leading space and starts the body under the header.
  PlacedDocument document;
  document.headers.push_back(
      {"header1.xml",
       "<w:p><w:pPr><w:pStyle w:val=\"Header\"/><w:spacing w:before=\"709\"/></w:pPr></w:p>"
       "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/><w:tblLook w:val=\"04A0\"/></w:tblPr><w:tblGrid>"
       "<w:gridCol w:w=\"4000\"/></w:tblGrid><w:tr><w:tc><w:tcPr><w:tcW w:w=\"4000\" w:type=\"dxa\"/></w:tcPr>"
       "<w:p><w:pPr><w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/></w:pPr>" +
           inline_picture("rIdLogo", 120 * kEmuPerPoint, 66 * kEmuPerPoint, 5) +
           "</w:p></w:tc></w:tr></w:tbl><w:p><w:pPr><w:pStyle w:val=\"Header\"/></w:pPr></w:p>",
       {{"rIdLogo", testing::flat_png(8, 4, 255, 0, 0)}}});
  document.body = testing::para("Body text") +
                  "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdheader1\"/><w:pgSz w:w=\"12240\" "
                  "w:h=\"15840\"/><w:pgMar w:top=\"720\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" "
                  "w:header=\"0\" w:footer=\"720\" w:gutter=\"0\"/></w:sectPr>";
  const Converted converted(testing::placed_package(document));
  const auto logo = converted.colour_box(1, {255, 0, 0});
  const auto body = converted.find("Body");
  ASSERT_TRUE(logo && body);
  // Under the space and the empty paragraph's line (Calibri 11: 13.43 pt).
  EXPECT_NEAR((*logo)[1], 35.45 + 13.43, 1.5);
  EXPECT_NEAR((*logo)[3] - (*logo)[1], 66, 1.5);
  // Under the logo and the last empty line.
  EXPECT_GT(body->y, (*logo)[3] + 13.0);
  EXPECT_LT(body->y, (*logo)[3] + 13.43 + 5.0);
}

TEST(WordPlaces, PictureOutlineKeepsItsDash) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  PlacedDocument document;
  document.pictures["rIdWhite"] = testing::flat_png(8, 4, 255, 255, 255);
  const auto picture = [&](const char* dash, int id) {
    return "<w:p>" +
           inline_picture("rIdWhite", 288 * kEmuPerPoint, 72 * kEmuPerPoint, id,
                          std::string("<a:ln w=\"38100\"><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>"
                                      "<a:prstDash val=\"") +
                              dash + "\"/></a:ln>") +
           "</w:p>";
  };
  document.body = picture("solid", 1) + picture("dash", 2) + section();
  const Converted converted(testing::placed_package(document));
  const auto outlines = converted.colour_box(1, {255, 0, 0});
  ASSERT_TRUE(outlines);
  // Count red along the middle of each picture's top edge: the solid line all red, the dashed one broken.
  std::vector<int> tops;
  for (int y = (*outlines)[1]; y <= (*outlines)[3] && tops.size() < 2; ++y) {
    const auto colour = converted.pixel(1, 200, y);
    const bool red = colour && (*colour)[0] > 200 && (*colour)[1] < 80;
    if (red && (tops.empty() || y > tops.back() + 76)) tops.push_back(y);
  }
  ASSERT_EQ(tops.size(), 2u);
  for (std::size_t i = 0; i < tops.size(); ++i) {
    int red = 0;
    for (int x = 120; x < 320; ++x) {
      const auto colour = converted.pixel(1, x, tops[i]);
      if (colour && (*colour)[0] > 200 && (*colour)[1] < 80) ++red;
    }
    if (i == 0) {
      EXPECT_GT(red, 195) << "solid";
    } else {
      EXPECT_LT(red, 160) << "dashed";
      EXPECT_GT(red, 40) << "dashed";
    }
  }
}

// A picture's outline takes a named colour, and a theme colour with its modifiers.
TEST(WordPlaces, PictureOutlineTakesEveryColourKind) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  PlacedDocument document;
  document.pictures["rIdWhite"] = testing::flat_png(8, 4, 255, 255, 255);
  const auto picture = [&](const char* colour, int id) {
    return "<w:p>" +
           inline_picture("rIdWhite", 288 * kEmuPerPoint, 72 * kEmuPerPoint, id,
                          std::string("<a:ln w=\"38100\"><a:solidFill>") + colour + "</a:solidFill></a:ln>") +
           "</w:p>";
  };
  document.body = picture("<a:prstClr val=\"red\"/>", 1) +
                  picture("<a:schemeClr val=\"accent2\"><a:lumMod val=\"50000\"/></a:schemeClr>", 2) + section();
  const Converted converted(testing::placed_package(document));
  EXPECT_TRUE(converted.colour_box(1, {255, 0, 0})) << "the named red";
  // ED7D31 at half its lightness.
  EXPECT_TRUE(converted.colour_box(1, {132, 60, 11})) << "the theme's second accent, darkened";
}

// A package whose body holds `drawing` (a w:p) between two paragraphs, the drawing's
// chart (rIdChart) a column chart of three values, as Word inserts one.
testing::Parts chart_package(const std::string& drawing) {
  PlacedDocument document;
  document.body = testing::para("Before the chart") + drawing + testing::para("After the chart") + section();
  testing::Parts parts = testing::placed_package(document);
  std::string& rels = parts["word/_rels/document.xml.rels"];
  rels.insert(rels.rfind("</Relationships>"),
              "<Relationship Id=\"rIdChart\" "
              "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart\" "
              "Target=\"charts/chart1.xml\"/>");
  std::string series;
  const char* const regions[] = {"North", "South", "East"};
  const char* const values[] = {"4", "7", "5"};
  series += "<c:ser><c:idx val=\"0\"/><c:order val=\"0\"/><c:tx><c:v>Sales</c:v></c:tx><c:cat><c:strLit>"
            "<c:ptCount val=\"3\"/>";
  for (int i = 0; i < 3; ++i) {
    series += "<c:pt idx=\"" + std::to_string(i) + "\"><c:v>" + regions[i] + "</c:v></c:pt>";
  }
  series += "</c:strLit></c:cat><c:val><c:numLit><c:ptCount val=\"3\"/>";
  for (int i = 0; i < 3; ++i) series += "<c:pt idx=\"" + std::to_string(i) + "\"><c:v>" + values[i] + "</c:v></c:pt>";
  series += "</c:numLit></c:val></c:ser>";
  parts["word/charts/chart1.xml"] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<c:chartSpace "
      "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><c:chart><c:autoTitleDeleted val=\"1\"/>"
      "<c:plotArea><c:barChart><c:barDir val=\"col\"/><c:grouping val=\"clustered\"/>" +
      series +
      "<c:axId val=\"1\"/><c:axId val=\"2\"/></c:barChart><c:catAx><c:axId val=\"1\"/><c:axPos val=\"b\"/>"
      "<c:crossAx val=\"2\"/></c:catAx><c:valAx><c:axId val=\"2\"/><c:axPos val=\"l\"/><c:crossAx val=\"1\"/>"
      "</c:valAx></c:plotArea><c:plotVisOnly val=\"1\"/></c:chart></c:chartSpace>";
  std::string& types = parts["[Content_Types].xml"];
  types.insert(types.rfind("</Types>"),
               "<Override PartName=\"/word/charts/chart1.xml\" "
               "ContentType=\"application/vnd.openxmlformats-officedocument.drawingml.chart+xml\"/>");
  return parts;
}

std::string chart_graphic() {
  return "<a:graphic " + std::string(testing::kDrawingMainNamespace) +
         "><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart "
         "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" r:id=\"rIdChart\"/></a:graphicData>"
         "</a:graphic>";
}

// A run holding the chart in the line, `cx` by `cy` EMUs.
std::string inline_chart_run(long cx, long cy) {
  return "<w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent cx=\"" +
         std::to_string(cx) + "\" cy=\"" + std::to_string(cy) +
         "\"/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/><wp:docPr id=\"1\" name=\"Chart 1\"/>"
         "<wp:cNvGraphicFramePr/>" +
         chart_graphic() + "</wp:inline></w:drawing></w:r>";
}

TEST(WordPlaces, ChartTakesItsDrawingsSize) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  // A column chart 5 in wide and 1.4 in high.
  const Converted converted(chart_package("<w:p>" + inline_chart_run(4572000, 1280160) + "</w:p>"));
  ASSERT_EQ(converted.pages(), 1);
  const auto before = converted.find("Before");
  const auto after = converted.find("After");
  ASSERT_TRUE(before && after) << converted.page_text(1);
  // One line, the chart's 100.8 pt and the paragraph gaps between them.
  const double gap = after->y - before->y;
  EXPECT_GT(gap, 100.8);
  EXPECT_LT(gap, 100.8 + 45);
}

// A chart in the line stands in its paragraph's line: centred with the paragraph, and the
// next paragraph follows under it, not under an empty line of its own besides.
TEST(WordPlaces, ChartInTheLineStandsInItsParagraphsLine) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  // 3 in wide and 1.4 in high, in a centred paragraph of a 6.5 in wide column.
  const Converted converted(chart_package("<w:p><w:pPr><w:spacing w:after=\"0\"/><w:jc w:val=\"center\"/></w:pPr>" +
                                          inline_chart_run(2743200, 1280160) + "</w:p>"));
  ASSERT_EQ(converted.pages(), 1);
  const auto before = converted.find("Before");
  const auto after = converted.find("After");
  const auto bars = converted.colour_box(1, {68, 114, 196});
  ASSERT_TRUE(before && after && bars) << converted.page_text(1);
  EXPECT_GT((*bars)[0], 72 + 126 - 1);
  EXPECT_LT((*bars)[2], 72 + 126 + 216 + 1);
  // The line before (about 14 pt), its 8 pt after and the chart's 100.8 pt on its own
  // line: no empty line of the paragraph besides.
  EXPECT_GT(after->y - before->y, 100.8 + 14);
  EXPECT_LT(after->y - before->y, 100.8 + 28);
}

TEST(WordPlaces, AnchoredChartStandsAtItsOffsetsAndTakesNoRoom) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  // Behind the text, 2 in below its paragraph's top and 10 in tall: more than the page's
  // text area, which a chart in the flow would leave for the next page.
  const Converted converted(chart_package(
      "<w:p><w:r><w:drawing><wp:anchor distT=\"0\" distB=\"0\" distL=\"114300\" distR=\"114300\" simplePos=\"0\" "
      "relativeHeight=\"251662336\" behindDoc=\"1\" locked=\"0\" layoutInCell=\"1\" allowOverlap=\"1\">"
      "<wp:simplePos x=\"0\" y=\"0\"/><wp:positionH relativeFrom=\"column\"><wp:posOffset>914400</wp:posOffset>"
      "</wp:positionH><wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>1828800</wp:posOffset></wp:positionV>"
      "<wp:extent cx=\"4572000\" cy=\"9144000\"/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/><wp:wrapNone/>"
      "<wp:docPr id=\"3\" name=\"Chart 3\"/><wp:cNvGraphicFramePr/>" +
      chart_graphic() + "</wp:anchor></w:drawing></w:r><w:r><w:t>Anchor</w:t></w:r></w:p>"));
  ASSERT_EQ(converted.pages(), 1);
  const auto anchor = converted.find("Anchor");
  const auto after = converted.find("After");
  ASSERT_TRUE(anchor && after) << converted.page_text(1);
  EXPECT_LT(after->y - anchor->y, 40);
  // The bars, in the theme's first accent, within the chart's box.
  const auto bars = converted.colour_box(1, {68, 114, 196});
  ASSERT_TRUE(bars);
  EXPECT_GT((*bars)[0], 72 + 72);
  EXPECT_LT((*bars)[2], 72 + 72 + 360);
  EXPECT_GT((*bars)[1], anchor->y + 144 - 14);
}

std::string field(const char* instruction, const char* cached) {
  return "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> " +
         std::string(instruction) + " </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" +
         text_run(cached) + "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
}

std::string logo_header(const std::string& rid, const std::string& label) {
  return "<w:p><w:pPr><w:pStyle w:val=\"Header\"/></w:pPr>" + text_run(label) + "<w:r><w:tab/></w:r>" +
         inline_picture(rid, 72 * kEmuPerPoint, 24 * kEmuPerPoint, 1) + "</w:p>";
}

TEST(WordPlaces, HeaderPicturesShowOnEveryPageTheirHeaderServes) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  PlacedDocument document;
  document.headers.push_back({"header1.xml", logo_header("rIdLogo", "Running"), {{"rIdLogo", testing::flat_png(6, 2, 0, 0, 255)}}});
  document.headers.push_back({"header2.xml", logo_header("rIdLogo", "Title"), {{"rIdLogo", testing::flat_png(6, 2, 255, 0, 0)}}});
  const std::string references =
      "<w:headerReference w:type=\"default\" r:id=\"rIdheader1\"/><w:headerReference w:type=\"first\" "
      "r:id=\"rIdheader2\"/>";
  // A title page, two more pages, then a section that links to the headers before it.
  document.body = testing::para("One") + page_break() + testing::para("Two") + page_break() +
                  testing::para("Three") + "<w:p><w:pPr>" + section(references, "<w:titlePg/>") + "</w:pPr></w:p>" +
                  testing::para("Four") + page_break() + testing::para("Five") + section();
  const Converted converted(testing::placed_package(document));
  ASSERT_EQ(converted.pages(), 5);
  for (int page = 1; page <= 5; ++page) {
    const bool title = page == 1;
    const auto red = converted.colour_box(page, {255, 0, 0});
    const auto blue = converted.colour_box(page, {0, 0, 255});
    EXPECT_EQ(red.has_value(), title) << page;
    EXPECT_EQ(blue.has_value(), !title) << page;
    const auto& logo = title ? red : blue;
    if (!logo) continue;
    // Centred on the header's centre stop, the header's distance from the page's top.
    EXPECT_NEAR(((*logo)[0] + (*logo)[2]) / 2.0, 306, 2) << page;
    EXPECT_NEAR((*logo)[1], 36, 4) << page;
    EXPECT_TRUE(converted.find(title ? "Title" : "Running", page)) << converted.page_text(page);
  }
}

TEST(WordPlaces, EvenPagesShowTheEvenHeaderAndFooter) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  PlacedDocument document;
  const auto story = [](const char* name, const char* text) {
    return testing::StoryPart{name, "<w:p><w:pPr><w:pStyle w:val=\"Header\"/></w:pPr>" + text_run(text) + "</w:p>", {}};
  };
  document.headers = {story("header1.xml", "Oddhead"), story("header2.xml", "Evenhead"),
                      story("header3.xml", "Titlehead")};
  document.footers = {story("footer1.xml", "Oddfoot"), story("footer2.xml", "Evenfoot")};
  const std::string references =
      "<w:headerReference w:type=\"even\" r:id=\"rIdheader2\"/><w:headerReference w:type=\"default\" "
      "r:id=\"rIdheader1\"/><w:footerReference w:type=\"even\" r:id=\"rIdfooter2\"/><w:footerReference "
      "w:type=\"default\" r:id=\"rIdfooter1\"/><w:headerReference w:type=\"first\" r:id=\"rIdheader3\"/>";
  // The second section names no headers: it links to the first one's, even ones too.
  document.body = testing::para("One") + page_break() + testing::para("Two") + page_break() +
                  testing::para("Three") + "<w:p><w:pPr>" + section(references, "<w:titlePg/>") + "</w:pPr></w:p>" +
                  testing::para("Four") + page_break() + testing::para("Five") + section();
  testing::Parts parts = testing::placed_package(document);
  std::string& settings = parts["word/settings.xml"];
  settings.insert(settings.find("<w:defaultTabStop"), "<w:evenAndOddHeaders/>");
  const Converted converted(parts);
  ASSERT_EQ(converted.pages(), 5);
  const char* heads[] = {"Titlehead", "Evenhead", "Oddhead", "Evenhead", "Oddhead"};
  for (int page = 1; page <= 5; ++page) {
    const bool even = page % 2 == 0;
    const std::string text = converted.page_text(page);
    for (const char* head : {"Titlehead", "Evenhead", "Oddhead"}) {
      EXPECT_EQ(converted.find(head, page).has_value(), std::string(head) == heads[page - 1]) << page << ": " << text;
    }
    EXPECT_EQ(converted.find("Evenfoot", page).has_value(), even) << page << ": " << text;
    // The title page has no first-page footer of its own: blank.
    EXPECT_EQ(converted.find("Oddfoot", page).has_value(), !even && page != 1) << page << ": " << text;
  }
}

TEST(WordPlaces, AFirstPageOrEvenFooterNeverStandsInForTheDefaultOne) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  struct Case {
    const char* type;
    const char* more;  // of the first section
    bool even_and_odd;
    std::vector<bool> shown;  // per page
  };
  // The first section holds pages 1 and 2; the second, which names no footers, pages 3
  // and 4: a conference paper's title page with its footer, then columns without one.
  const Case cases[] = {
      {"first", "<w:titlePg/>", false, {true, false, false, false}},
      {"first", "", false, {false, false, false, false}},
      {"even", "", false, {false, false, false, false}},
      {"even", "", true, {false, true, false, true}},
  };
  for (const Case& c : cases) {
    PlacedDocument document;
    document.footers.push_back(
        {"footer1.xml", "<w:p><w:pPr><w:pStyle w:val=\"Footer\"/></w:pPr>" + text_run("Onlyfoot") + "</w:p>", {}});
    const std::string references = std::string("<w:footerReference w:type=\"") + c.type + "\" r:id=\"rIdfooter1\"/>";
    document.body = testing::para("One") + page_break() + testing::para("Two") + "<w:p><w:pPr>" +
                    section(references, c.more) + "</w:pPr></w:p>" + testing::para("Three") + page_break() +
                    testing::para("Four") + section();
    testing::Parts parts = testing::placed_package(document);
    if (c.even_and_odd) {
      std::string& settings = parts["word/settings.xml"];
      settings.insert(settings.find("<w:defaultTabStop"), "<w:evenAndOddHeaders/>");
    }
    const Converted converted(parts);
    ASSERT_EQ(converted.pages(), 4) << c.type << c.more;
    for (int page = 1; page <= 4; ++page) {
      EXPECT_EQ(converted.find("Onlyfoot", page).has_value(), c.shown[page - 1])
          << c.type << c.more << " even/odd " << c.even_and_odd << " page " << page << ": "
          << converted.page_text(page);
    }
  }
}

TEST(WordPlaces, PageCountCountsPagesWhateverTheNumberingStartsAt) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  PlacedDocument document;
  document.footers.push_back({"footer1.xml",
                              "<w:p><w:pPr><w:pStyle w:val=\"Footer\"/><w:jc w:val=\"center\"/></w:pPr>" +
                                  text_run("Page ") + field("PAGE", "3") + text_run(" of ") + field("NUMPAGES", "2") +
                                  "</w:p>",
                              {}});
  document.body = testing::para("One") + page_break() + testing::para("Two") +
                  section("<w:footerReference w:type=\"default\" r:id=\"rIdfooter1\"/>",
                          "<w:pgNumType w:fmt=\"lowerRoman\" w:start=\"3\"/>");
  const Converted converted(testing::placed_package(document));
  ASSERT_EQ(converted.pages(), 2);
  EXPECT_NE(converted.page_text(1).find("Page iii of 2"), std::string::npos) << converted.page_text(1);
  EXPECT_NE(converted.page_text(2).find("Page iv of 2"), std::string::npos) << converted.page_text(2);
}

std::string small_table(const std::string& position, const char* first, const char* second) {
  return "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/>" + position +
         "<w:tblW w:w=\"0\" w:type=\"auto\"/><w:tblLook w:val=\"04A0\"/></w:tblPr><w:tblGrid><w:gridCol "
         "w:w=\"1440\"/><w:gridCol w:w=\"1440\"/></w:tblGrid><w:tr><w:tc><w:tcPr><w:tcW w:w=\"1440\" "
         "w:type=\"dxa\"/></w:tcPr>" +
         testing::para(first) + "</w:tc><w:tc><w:tcPr><w:tcW w:w=\"1440\" w:type=\"dxa\"/></w:tcPr>" +
         testing::para(second) + "</w:tc></w:tr></w:tbl>";
}

std::string grid_table(const std::string& indent, const std::string& tag) {
  std::string rows;
  for (const char* row : {"One", "Two", "Three"}) {
    rows += "<w:tr><w:tc><w:tcPr><w:tcW w:w=\"2880\" w:type=\"dxa\"/></w:tcPr>" + testing::para(tag + row) +
            "</w:tc></w:tr>";
  }
  return "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"0\" w:type=\"auto\"/>" + indent +
         "<w:tblLook w:val=\"04A0\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"2880\"/></w:tblGrid>" + rows +
         "</w:tbl>" + testing::para("");
}

// Before compatibility mode 15 Word sets Table Grid cells at the style's single spacing
// and measures the indent to the cell's text, the border standing out by the cell margin;
// from mode 15 on the indent reaches the border.
TEST(WordPlaces, TableGridInOlderCompatibilityModes) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  PlacedDocument document;
  document.body = grid_table("", "Bare") + grid_table("<w:tblInd w:w=\"720\" w:type=\"dxa\"/>", "Ind") +
                  "<w:p><w:pPr><w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/></w:pPr>" +
                  text_run("Single") + "<w:r><w:br/></w:r>" + text_run("Spaced") + "</w:p>" + section();
  testing::Parts legacy_parts = testing::placed_package(document);
  std::string& settings = legacy_parts["word/settings.xml"];
  settings.erase(settings.find("<w:compat>"), settings.find("</w:compat>") + 11 - settings.find("<w:compat>"));
  const Converted legacy(legacy_parts);
  const Converted current(testing::placed_package(document));
  const auto y = [](const Converted& c, const std::string& word) { return c.find(word).value_or(Word{}).y; };
  const auto x = [](const Converted& c, const std::string& word) { return c.find(word).value_or(Word{}).x; };
  const double single = y(legacy, "Spaced") - y(legacy, "Single");
  ASSERT_GT(single, 10) << legacy.page_text(1);
  // A row is one single-spaced line and the half-point border under it.
  EXPECT_NEAR(y(legacy, "BareTwo") - y(legacy, "BareOne"), single + 0.5, 0.2);
  EXPECT_NEAR(y(legacy, "IndThree") - y(legacy, "IndTwo"), single + 0.5, 0.2);
  EXPECT_NEAR(x(legacy, "BareOne"), 72, 0.5);
  EXPECT_NEAR(x(legacy, "IndOne"), 72 + 36, 0.5);
  EXPECT_NEAR(x(current, "BareOne"), 72 + 5.4, 0.5);
  EXPECT_NEAR(x(current, "IndOne"), 72 + 36 + 5.4, 0.5);
}

// In every compatibility mode a Table Grid cell's paragraph takes the style's single
// spacing over the document defaults' 1.08 lines; a paragraph or style stating its own
// spacing keeps it, and outside the table the defaults hold.
TEST(WordPlaces, TableStyleLineSpacingOutranksDocumentDefaults) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  const auto two_lines = [](const std::string& tag, const std::string& ppr) {
    return "<w:p><w:pPr>" + ppr + "</w:pPr>" + text_run(tag + "One") + "<w:r><w:br/></w:r>" + text_run(tag + "Two") +
           "</w:p>";
  };
  const auto cell = [](const std::string& content) {
    return "<w:tc><w:tcPr><w:tcW w:w=\"2300\" w:type=\"dxa\"/></w:tcPr>" + content + "</w:tc>";
  };
  PlacedDocument document;
  document.body = two_lines("Single", "<w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/>") +
                  "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"0\" w:type=\"auto\"/>"
                  "<w:tblLook w:val=\"04A0\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"2300\"/><w:gridCol "
                  "w:w=\"2300\"/><w:gridCol w:w=\"2300\"/><w:gridCol w:w=\"2300\"/></w:tblGrid><w:tr>" +
                  cell(two_lines("Plain", "")) + cell(two_lines("Listed", "<w:pStyle w:val=\"ListParagraph\"/>")) +
                  cell(two_lines("Roomy", "<w:pStyle w:val=\"Roomy\"/>")) +
                  cell(two_lines("Direct", "<w:spacing w:line=\"480\" w:lineRule=\"auto\"/>")) + "</w:tr></w:tbl>" +
                  two_lines("Body", "") + section();
  testing::Parts parts = testing::placed_package(document);
  std::string& styles = parts["word/styles.xml"];
  styles.insert(styles.rfind("</w:styles>"),
                "<w:style w:type=\"paragraph\" w:styleId=\"Roomy\"><w:name w:val=\"Roomy\"/><w:basedOn "
                "w:val=\"Normal\"/><w:pPr><w:spacing w:line=\"360\" w:lineRule=\"auto\"/></w:pPr></w:style>");
  const Converted converted(parts);
  const auto pitch = [&](const std::string& tag) {
    const auto one = converted.find(tag + "One");
    const auto two = converted.find(tag + "Two");
    EXPECT_TRUE(one && two) << tag << ": " << converted.page_text(1);
    return one && two ? two->y - one->y : 0.0;
  };
  const double single = pitch("Single");
  ASSERT_GT(single, 10) << converted.page_text(1);
  const struct {
    const char* tag;
    double lines;
  } cases[] = {{"Plain", 1.0}, {"Listed", 1.0}, {"Roomy", 1.5}, {"Direct", 2.0}, {"Body", 259.0 / 240.0}};
  for (const auto& c : cases) {
    EXPECT_NEAR(pitch(c.tag), single * c.lines, 0.3) << c.tag;
  }
}

// Spaces that close a paragraph hang past its end in Word: a form's cell typed full of them
// keeps its last word on the line. Those before a field in a footer are no paragraph's end.
TEST(WordPlaces, ClosingSpacesTakeNoRoomOnTheLine) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  const std::string spaces(120, ' ');
  const auto cell = [](const std::string& content) {
    return "<w:tc><w:tcPr><w:tcW w:w=\"2880\" w:type=\"dxa\"/></w:tcPr>" + content + "</w:tc>";
  };
  PlacedDocument document;
  document.footers.push_back({"footer1.xml",
                              "<w:p><w:pPr><w:pStyle w:val=\"Footer\"/></w:pPr>" + text_run("Folio ") +
                                  "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText "
                                  "xml:space=\"preserve\"> PAGE </w:instrText></w:r><w:r><w:fldChar "
                                  "w:fldCharType=\"separate\"/></w:r><w:r><w:t>1</w:t></w:r><w:r><w:fldChar "
                                  "w:fldCharType=\"end\"/></w:r></w:p>",
                              {}});
  document.body = "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"0\" w:type=\"auto\"/>"
                  "<w:tblLook w:val=\"04A0\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"2880\"/></w:tblGrid><w:tr>" +
                  cell("<w:p>" + text_run("Name:") + text_run(" Ivan Rehder") + text_run(spaces) + "</w:p>") +
                  "</w:tr><w:tr>" + cell("<w:p>" + text_run("Town: Lima" + spaces) + "</w:p>") + "</w:tr></w:tbl>" +
                  testing::para("Below") +
                  section("<w:footerReference w:type=\"default\" r:id=\"rIdfooter1\"/>");
  const Converted converted(testing::placed_package(document));
  const auto name = converted.find("Name:");
  const auto rehder = converted.find("Rehder");
  const auto town = converted.find("Town:");
  const auto lima = converted.find("Lima");
  ASSERT_TRUE(name && rehder && town && lima) << converted.page_text(1);
  EXPECT_NEAR(rehder->y, name->y, 1);
  EXPECT_NEAR(lima->y, town->y, 1);
  // One line a row: the next row and the paragraph after the table follow at a line's pitch.
  const auto below = converted.find("Below");
  ASSERT_TRUE(below) << converted.page_text(1);
  EXPECT_NEAR(below->y - town->y, town->y - name->y, 1);
  const auto folio = converted.find("Folio");
  const auto number = converted.find("1");
  ASSERT_TRUE(folio && number) << converted.page_text(1);
  EXPECT_GT(number->x - folio->right, 1.5);
}

// An empty paragraph closing a cell is as tall as its own mark, not as the text above it.
TEST(WordPlaces, EmptyCellParagraphTakesItsMarksHeight) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  const auto table = [](const std::string& tag, int mark_half_points) {
    const std::string size = std::to_string(mark_half_points);
    const auto row = [](const std::string& content) {
      return "<w:tr><w:tc><w:tcPr><w:tcW w:w=\"4320\" w:type=\"dxa\"/></w:tcPr>" + content + "</w:tc></w:tr>";
    };
    return "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"0\" w:type=\"auto\"/><w:tblLook "
           "w:val=\"04A0\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"4320\"/></w:tblGrid>" +
           row(testing::para(tag + "Text") + "<w:p><w:pPr><w:rPr><w:sz w:val=\"" + size + "\"/><w:szCs w:val=\"" +
               size + "\"/></w:rPr></w:pPr></w:p>") +
           row(testing::para(tag + "Next")) + "</w:tbl>" + testing::para("");
  };
  PlacedDocument document;
  document.body = table("Small", 12) + table("Large", 40) + section();
  const Converted converted(testing::placed_package(document));
  const auto gap = [&](const std::string& tag) {
    const auto text = converted.find(tag + "Text");
    const auto next = converted.find(tag + "Next");
    EXPECT_TRUE(text && next) << tag << ": " << converted.page_text(1);
    return text && next ? next->y - text->y : 0.0;
  };
  // Calibri's single line is 1.22 of its size: 6 pt against 20 pt.
  EXPECT_NEAR(gap("Large") - gap("Small"), (20 - 6) * 1.2207, 0.6);
}

// A heading numbered by a list of its own that follows another list's items is no item of
// that list: its number stands at the margin and it keeps with the text after it.
TEST(WordPlaces, NumberedHeadingAfterAnotherListStandsOnItsOwn) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  PlacedDocument document;
  document.body = list_item("Alpha", 2, 0) + list_item("Beta", 2, 0) +
                  "<w:p><w:pPr><w:pStyle w:val=\"Heading2\"/><w:numPr><w:ilvl w:val=\"1\"/><w:numId "
                  "w:val=\"7\"/></w:numPr></w:pPr>" +
                  text_run("Results") + "</w:p>" + testing::para("After") + section();
  testing::Parts parts = testing::placed_package(document);
  std::string& styles = parts["word/styles.xml"];
  styles.insert(styles.rfind("</w:styles>"),
                "<w:style w:type=\"paragraph\" w:styleId=\"Heading2\"><w:name w:val=\"heading 2\"/><w:basedOn "
                "w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:uiPriority w:val=\"9\"/><w:qFormat/><w:pPr>"
                "<w:keepNext/><w:keepLines/><w:spacing w:before=\"40\" w:after=\"0\"/><w:outlineLvl w:val=\"1\"/>"
                "</w:pPr><w:rPr><w:sz w:val=\"26\"/><w:szCs w:val=\"26\"/></w:rPr></w:style>");
  std::string& numbering = parts["word/numbering.xml"];
  const std::size_t first_num = numbering.find("<w:num ");
  ASSERT_NE(first_num, std::string::npos);
  numbering.insert(first_num,
                   "<w:abstractNum w:abstractNumId=\"9\"><w:multiLevelType w:val=\"multilevel\"/><w:lvl "
                   "w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"upperRoman\"/><w:lvlText w:val=\"%1.\"/>"
                   "<w:lvlJc w:val=\"left\"/><w:pPr><w:ind w:left=\"432\" w:hanging=\"432\"/></w:pPr></w:lvl><w:lvl "
                   "w:ilvl=\"1\"><w:start w:val=\"1\"/><w:numFmt w:val=\"upperLetter\"/><w:lvlText w:val=\"%2.\"/>"
                   "<w:lvlJc w:val=\"left\"/><w:pPr><w:ind w:left=\"576\" w:hanging=\"576\"/></w:pPr></w:lvl>"
                   "</w:abstractNum>");
  numbering.insert(numbering.rfind("</w:numbering>"), "<w:num w:numId=\"7\"><w:abstractNumId w:val=\"9\"/></w:num>");
  const Converted converted(parts);
  const auto beta = converted.find("Beta");
  const auto marker = converted.find("A.");
  const auto heading = converted.find("Results");
  const auto after = converted.find("After");
  ASSERT_TRUE(beta && marker && heading && after) << converted.page_text(1);
  EXPECT_NEAR(marker->x, 72, 1);
  EXPECT_NEAR(heading->x, 72 + 28.8, 1);
  EXPECT_GT(heading->y, beta->y);
  EXPECT_GT(after->y, heading->y);
}

// Word stands a Symbol bullet's ascent over Calibri's Windows ascent, so a bulleted line is
// taller than the text's own by the difference; a number in the text's face adds nothing.
TEST(WordPlaces, SymbolBulletLinesStandTallerByTheBulletsAscent) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  PlacedDocument document;
  document.body = "<w:p><w:pPr><w:pStyle w:val=\"ListParagraph\"/></w:pPr>" + text_run("PlainOne") +
                  "<w:r><w:br/></w:r>" + text_run("PlainTwo") + "</w:p>" + list_item("BulletOne", 1, 0) +
                  list_item("BulletTwo", 1, 0) + testing::para("Gap") + list_item("NumberOne", 2, 0) +
                  list_item("NumberTwo", 2, 0) + section();
  const Converted converted(testing::placed_package(document));
  const auto pitch = [&](const std::string& tag) {
    const auto one = converted.find(tag + "One");
    const auto two = converted.find(tag + "Two");
    EXPECT_TRUE(one && two) << tag << ": " << converted.page_text(1);
    return one && two ? two->y - one->y : 0.0;
  };
  const double plain = pitch("Plain");
  ASSERT_GT(plain, 10) << converted.page_text(1);
  // Symbol's ascent 1.0049 em against Calibri's Windows ascent 0.952 em, at 11 pt.
  EXPECT_NEAR(pitch("Bullet") - plain, (1.0049 - 0.9521) * 11, 0.12);
  EXPECT_NEAR(pitch("Number") - plain, 0, 0.12);
}

// A paragraph of small spaces alone is as tall as its large mark, as the empty paragraph is:
// in the body, and at the foot of a cell that sets its text at the bottom, where it lifts
// the text above it.
TEST(WordPlaces, AParagraphOfSpacesAloneIsAsTallAsItsMark) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  const auto blank = [](bool spaces) {
    return std::string("<w:p><w:pPr><w:spacing w:after=\"0\"/><w:rPr><w:sz w:val=\"56\"/></w:rPr></w:pPr>") +
           (spaces ? "<w:r><w:rPr><w:sz w:val=\"16\"/></w:rPr><w:t xml:space=\"preserve\">  </w:t></w:r>" : "") +
           "</w:p>";
  };
  const auto document = [&](bool spaces) {
    PlacedDocument placed;
    placed.body = testing::para("Above", "<w:spacing w:after=\"0\"/>") + blank(spaces) + testing::para("Below") +
                  "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"4000\" w:type=\"dxa\"/>"
                  "<w:tblLook w:val=\"04A0\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"4000\"/></w:tblGrid><w:tr>"
                  "<w:trPr><w:trHeight w:val=\"2400\"/></w:trPr><w:tc><w:tcPr><w:tcW w:w=\"4000\" w:type=\"dxa\"/>"
                  "<w:vAlign w:val=\"bottom\"/></w:tcPr>" +
                  testing::para("Inside") + blank(spaces) + "</w:tc></w:tr></w:tbl>" + testing::para("After") +
                  section();
    return testing::placed_package(placed);
  };
  const Converted empty(document(false));
  const Converted spaced(document(true));
  const auto above = spaced.find("Above");
  const auto below = spaced.find("Below");
  const auto inside = spaced.find("Inside");
  const auto empty_below = empty.find("Below");
  const auto empty_inside = empty.find("Inside");
  ASSERT_TRUE(above && below && inside) << spaced.page_text(1);
  ASSERT_TRUE(empty_below && empty_inside) << empty.page_text(1);
  EXPECT_GT(below->y - above->y, 40);  // a line for "Above" and one of the 28 pt mark
  EXPECT_NEAR(below->y, empty_below->y, 0.5);
  EXPECT_NEAR(inside->y, empty_inside->y, 0.5);
}

TEST(WordPlaces, FloatingTablesStandWhereTheirPositionSays) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  PlacedDocument document;
  document.body =
      testing::para("Opening") +
      small_table("<w:tblpPr w:leftFromText=\"180\" w:rightFromText=\"180\" w:vertAnchor=\"text\" "
                  "w:horzAnchor=\"page\" w:tblpXSpec=\"center\" w:tblpY=\"1\"/>",
                  "Centred", "Table") +
      testing::para("Between") + small_table("<w:tblpPr/>", "Unplaced", "Grid") + testing::para("Closing") +
      section();
  const Converted converted(testing::placed_package(document));
  const auto centred = converted.find("Centred");
  const auto unplaced = converted.find("Unplaced");
  const auto closing = converted.find("Closing");
  ASSERT_TRUE(centred && unplaced && closing) << converted.page_text(1);
  // Two 72 pt columns centred on the page, the text in by the cell's 5.4 pt margin.
  EXPECT_NEAR(centred->x, (612 - 144) / 2.0 + 5.4, 2);
  // A table whose position says nothing stays in the text: what follows comes below it.
  EXPECT_NEAR(unplaced->x, 72 + 5.4, 2);
  EXPECT_GT(closing->y, unplaced->y + 10);
  EXPECT_NEAR(closing->x, 72, 1);
}

// A rule as Word's Horizontal Line button inserts it.
std::string rule_paragraph(const char* style = "") {
  return std::string("<w:p>") + style +
         "<w:r><w:pict><v:rect id=\"_x0000_i1025\" style=\"width:0;height:1.5pt\" o:hralign=\"center\" "
         "o:hrstd=\"t\" o:hr=\"t\" fillcolor=\"#a0a0a0\" stroked=\"f\"/></w:pict></w:r></w:p>";
}

// Whether a dark pixel lies in the column at `x` strictly between `top` and `bottom`.
bool dark_between(const Converted& converted, int page, int x, double top, double bottom) {
  for (int y = static_cast<int>(top) + 1; y < static_cast<int>(bottom); ++y) {
    const auto colour = converted.pixel(page, x, y);
    if (colour && (*colour)[0] < 140 && (*colour)[1] < 140 && (*colour)[2] < 140) return true;
  }
  return false;
}

TEST(WordPlaces, HorizontalRulesAreDrawnInBodyAndHeader) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  PlacedDocument document;
  document.headers.push_back(
      {"header1.xml", "<w:p><w:pPr><w:pStyle w:val=\"Header\"/></w:pPr>" + text_run("Masthead") + "</w:p>" +
                          rule_paragraph("<w:pPr><w:pStyle w:val=\"Header\"/></w:pPr>"),
       {}});
  document.body = testing::para("Above") + rule_paragraph() + testing::para("Below") +
                  section("<w:headerReference w:type=\"default\" r:id=\"rIdheader1\"/>");
  const Converted converted(testing::placed_package(document));
  const auto masthead = converted.find("Masthead");
  const auto above = converted.find("Above");
  const auto below = converted.find("Below");
  ASSERT_TRUE(masthead && above && below) << converted.page_text(1);
  // Across the column, between the lines around it; not beside the text.
  for (const int x : {80, 306, 530}) {
    EXPECT_TRUE(dark_between(converted, 1, x, above->y + 12, below->y)) << x;
    EXPECT_TRUE(dark_between(converted, 1, x, masthead->y + 12, above->y)) << x;
  }
  EXPECT_FALSE(dark_between(converted, 1, 560, 0, 792));
}

TEST(WordPlaces, TextAnchoredFrameStandsAtItsOffset) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  PlacedDocument document;
  const std::string frame =
      "<w:framePr w:w=\"2880\" w:h=\"720\" w:hRule=\"exact\" w:wrap=\"around\" w:vAnchor=\"text\" "
      "w:hAnchor=\"text\" w:x=\"4320\" w:y=\"360\"/>";
  document.body = testing::para("Opening line") + testing::para("Framed words", frame) +
                  testing::para("Flowing text") + section();
  const Converted converted(testing::placed_package(document));
  const auto opening = converted.find("Opening");
  const auto framed = converted.find("Framed");
  const auto flowing = converted.find("Flowing");
  ASSERT_TRUE(opening && framed && flowing) << converted.page_text(1);
  // 3 in from the column's edge, a quarter inch below where its paragraph would start.
  EXPECT_NEAR(framed->x, 72 + 216, 2);
  EXPECT_GT(framed->y, opening->y + 12);
  // Out of the flow: the next paragraph takes its place at the margin.
  EXPECT_NEAR(flowing->x, 72, 1);
  EXPECT_LT(flowing->y, framed->y + 12);
}

TEST(WordPlaces, FrameInTheMarginShowsThereAndLeavesTheTextAlone) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  PlacedDocument document;
  const std::string frame =
      "<w:framePr w:w=\"1000\" w:h=\"720\" w:hRule=\"exact\" w:wrap=\"around\" w:vAnchor=\"text\" "
      "w:hAnchor=\"text\" w:x=\"-1300\" w:y=\"360\"/>";
  document.body = testing::para("Opening line") + testing::para("Marginal", frame) +
                  testing::para("Flowing text") + section();
  const Converted converted(testing::placed_package(document));
  const auto opening = converted.find("Opening");
  const auto marginal = converted.find("Marginal");
  const auto flowing = converted.find("Flowing");
  ASSERT_TRUE(opening && marginal && flowing) << converted.page_text(1);
  EXPECT_NEAR(marginal->x, 72 - 65, 2);
  EXPECT_GT(marginal->y, opening->y + 12);
  // The column keeps its width and the next paragraph follows the opening one.
  EXPECT_NEAR(flowing->x, 72, 1);
  EXPECT_LT(flowing->y, opening->y + 30);
}

TEST(WordPlaces, HeaderTextBoxInTheColumnShowsOnEveryPage) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  testing::Anchor anchor;
  anchor.h_from = "column";
  anchor.v_from = "paragraph";
  anchor.h_position = testing::offset(300 * kEmuPerPoint);
  anchor.v_position = testing::offset(-4 * kEmuPerPoint);
  anchor.cx = 144 * kEmuPerPoint;
  anchor.cy = 36 * kEmuPerPoint;
  PlacedDocument document;
  document.headers.push_back(
      {"header1.xml",
       "<w:p><w:pPr><w:pStyle w:val=\"Header\"/></w:pPr>" +
           testing::floating_text_box(anchor, "<w:p>" + text_run("Boxed logo") + "</w:p>") + "</w:p>",
       {}});
  document.body = testing::para("One") + page_break() + testing::para("Two") +
                  section("<w:headerReference w:type=\"default\" r:id=\"rIdheader1\"/>");
  const Converted converted(testing::placed_package(document));
  ASSERT_EQ(converted.pages(), 2);
  for (int page = 1; page <= 2; ++page) {
    const auto boxed = converted.find("Boxed", page);
    ASSERT_TRUE(boxed) << converted.page_text(page);
    // From the column's edge, in by the box's inset; from the header's top.
    EXPECT_NEAR(boxed->x, 72 + 300 + 7.2, 2) << page;
    EXPECT_NEAR(boxed->y, 36 - 4 + 3.6, 4) << page;
  }
}

// On a section's line grid a picture's line takes whole pitches, the picture in their
// middle: 100 pt of picture on an 18 pt grid stands 4 pt down a 108 pt line.
TEST(WordPlaces, PictureOnTheLineGridTakesWholePitchesAroundIt) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  PlacedDocument document;
  document.pictures["rIdRed"] = testing::flat_png(8, 8, 255, 0, 0);
  const std::string ppr = "<w:pPr><w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/></w:pPr>";
  const auto line = [&](const std::string& content) { return "<w:p>" + ppr + content + "</w:p>"; };
  document.body = line(text_run("Above")) + line(inline_picture("rIdRed", 100 * kEmuPerPoint, 100 * kEmuPerPoint, 1)) +
                  line(text_run("Below")) +
                  "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" "
                  "w:bottom=\"1440\" w:left=\"1440\" w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/>"
                  "<w:docGrid w:type=\"lines\" w:linePitch=\"360\"/></w:sectPr>";
  const Converted converted(testing::placed_package(document));
  const auto above = converted.find("Above");
  const auto below = converted.find("Below");
  ASSERT_TRUE(above && below) << converted.page_text(1);
  EXPECT_NEAR(below->y - above->y, 18 + 108, 0.5);
  // The picture's line starts a pitch below the top margin.
  const auto over = converted.pixel(1, 120, 72 + 18 + 2);
  const auto inside = converted.pixel(1, 120, 72 + 18 + 6);
  const auto under = converted.pixel(1, 120, 72 + 18 + 108 - 2);
  ASSERT_TRUE(over && inside && under);
  EXPECT_GT((*over)[1], 200);
  EXPECT_LT((*inside)[1], 60);
  EXPECT_GT((*under)[1], 200);
}

// A header's empty paragraph that carries the rule under it still holds its mark's line:
// the rule stands below two empty lines of the header, not one.
TEST(WordPlaces, EmptyHeaderParagraphKeepsItsLineAboveItsRule) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  PlacedDocument document;
  const std::string empty = "<w:p><w:pPr><w:pStyle w:val=\"Header\"/></w:pPr></w:p>";
  const std::string ruled = "<w:p><w:pPr><w:pStyle w:val=\"Header\"/><w:pBdr><w:bottom w:val=\"single\" "
                            "w:sz=\"4\" w:space=\"1\" w:color=\"auto\"/></w:pBdr></w:pPr></w:p>";
  document.headers.push_back({"header1.xml", empty + ruled, {}});
  document.body = testing::para("Body") + section("<w:headerReference w:type=\"default\" r:id=\"rIdheader1\"/>");
  const Converted converted(testing::placed_package(document));
  ASSERT_EQ(converted.pages(), 1);
  // Calibri's 11 pt line is 13.43 pt: the rule lies 1 pt under two of them from 36 pt.
  const double rule = 36 + 2 * 11 * 2500.0 / 2048 + 1;
  const auto darkest = [&](double from, double to) {
    int least = 255;
    for (int y = static_cast<int>(from); y <= static_cast<int>(to); ++y) {
      if (const auto colour = converted.pixel(1, 300, y)) least = std::min(least, (*colour)[0]);
    }
    return least;
  };
  EXPECT_LT(darkest(rule - 1, rule + 1), 160);
  EXPECT_GT(darkest(36 + 11 * 2500.0 / 2048, rule - 3), 240);
}

}  // namespace
}  // namespace word_places_e2e_test
}  // namespace kestrevane::parser::docx
