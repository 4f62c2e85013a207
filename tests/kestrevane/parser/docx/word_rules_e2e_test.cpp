// Word documents through the built qv: rules that hold for Word's documents in general —
// list markers, table styles, group pictures, Strict drawings, font lists, justified lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <optional>
#include <string>
#include <vector>

#include "converted_docx.h"
#include "word_places_fixture.h"

namespace kestrevane::parser::docx {
namespace {

using testing::Converted;
using testing::PlacedDocument;
using testing::tools_available;

constexpr long kEmu = 12700;  // per point
constexpr const char* kW = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

std::string numbered(const std::string& text, int num_id, int level = 0, const std::string& style = "ListParagraph") {
  return "<w:p><w:pPr><w:pStyle w:val=\"" + style + "\"/><w:numPr><w:ilvl w:val=\"" + std::to_string(level) +
         "\"/><w:numId w:val=\"" + std::to_string(num_id) + "\"/></w:numPr></w:pPr>" + testing::text_run(text) +
         "</w:p>";
}

std::string level(int index, const std::string& format, const std::string& text, int left, int hanging,
                  const std::string& more = "") {
  return "<w:lvl w:ilvl=\"" + std::to_string(index) + "\"><w:start w:val=\"1\"/><w:numFmt w:val=\"" + format +
         "\"/>" + more + "<w:lvlText w:val=\"" + text + "\"/><w:pPr><w:ind w:left=\"" + std::to_string(left) +
         "\" w:hanging=\"" + std::to_string(hanging) + "\"/></w:pPr></w:lvl>";
}

std::string numbering_part(const std::string& inside) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:numbering ") + kW + ">" +
         inside + "</w:numbering>";
}

// `styles` go into the styles part before its end.
testing::Parts with_styles(testing::Parts parts, const std::string& styles) {
  std::string& part = parts["word/styles.xml"];
  part.insert(part.rfind("</w:styles>"), styles);
  return parts;
}

// The lines of one page: words within half a point of height share a line.
std::vector<std::vector<testing::Word>> page_lines(const Converted& converted, int page, double top, double bottom) {
  std::vector<std::vector<testing::Word>> lines;
  for (const testing::Word& word : converted.words()) {
    if (word.page != page || word.y < top || word.y > bottom) continue;
    if (lines.empty() || std::abs(lines.back().front().y - word.y) > 0.5) lines.emplace_back();
    lines.back().push_back(word);
  }
  return lines;
}

int count_near(const Converted& converted, int page, int x0, int y0, int x1, int y1, std::array<int, 3> rgb) {
  int count = 0;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const auto colour = converted.pixel(page, x, y);
      if (colour && std::abs((*colour)[0] - rgb[0]) < 60 && std::abs((*colour)[1] - rgb[1]) < 60 &&
          std::abs((*colour)[2] - rgb[2]) < 60) {
        ++count;
      }
    }
  }
  return count;
}

// Numbering through a list style: the abstract numbering the paragraphs use names the
// style, and the style's own numbering holds the levels.
TEST(WordRules, NumberingThroughAListStyleTakesTheStylesLevels) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  PlacedDocument document;
  document.body = numbered("Alpha", 2) + numbered("Beta", 2) + numbered("Gamma", 2) + numbered("Gamma one", 2, 1) +
                  testing::section();
  testing::Parts parts = with_styles(
      testing::placed_package(document),
      "<w:style w:type=\"numbering\" w:customStyle=\"1\" w:styleId=\"OutlineList\"><w:name w:val=\"Outline List\"/>"
      "<w:pPr><w:numPr><w:numId w:val=\"1\"/></w:numPr></w:pPr></w:style>");
  parts["word/numbering.xml"] = numbering_part(
      "<w:abstractNum w:abstractNumId=\"0\"><w:multiLevelType w:val=\"multilevel\"/><w:styleLink "
      "w:val=\"OutlineList\"/>" +
      level(0, "decimal", "%1.", 360, 360) + level(1, "decimal", "%1.%2.", 792, 432) +
      "</w:abstractNum><w:abstractNum w:abstractNumId=\"1\"><w:multiLevelType w:val=\"multilevel\"/>"
      "<w:numStyleLink w:val=\"OutlineList\"/></w:abstractNum>"
      "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num><w:num w:numId=\"2\"><w:abstractNumId "
      "w:val=\"1\"/></w:num>");
  const Converted converted(parts);
  const auto three = converted.find("3.");
  const auto sub = converted.find("3.1.");
  ASSERT_TRUE(three) << converted.page_text(1);
  ASSERT_TRUE(sub) << converted.page_text(1);
  EXPECT_NEAR(three->y, converted.find("Gamma")->y, 1.0);
  EXPECT_GT(sub->x, three->x + 10.0);
  EXPECT_FALSE(converted.find("\xE2\x80\xA2")) << converted.page_text(1);
}

// A marker wider than its hanging indent stays on one line; the text starts at the next
// default stop past it, or after one space when the level says so.
TEST(WordRules, WideMarkerKeepsItsLineAndTheTextMovesOn) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  PlacedDocument document;
  document.body = numbered("Tabbed chapter", 1) + numbered("Second chapter", 1) + numbered("Spaced chapter", 2) +
                  testing::section();
  testing::Parts parts = testing::placed_package(document);
  parts["word/numbering.xml"] = numbering_part(
      "<w:abstractNum w:abstractNumId=\"0\">" + level(0, "decimal", "Chapter %1.", 360, 360) +
      "</w:abstractNum><w:abstractNum w:abstractNumId=\"1\">" +
      level(0, "decimal", "Chapter %1.", 360, 360, "<w:suff w:val=\"space\"/>") +
      "</w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num><w:num w:numId=\"2\">"
      "<w:abstractNumId w:val=\"1\"/></w:num>");
  const Converted converted(parts);
  const auto lines = page_lines(converted, 1, 60.0, 200.0);
  ASSERT_GE(lines.size(), 3u) << converted.page_text(1);
  for (std::size_t k = 0; k < 3; ++k) {
    ASSERT_GE(lines[k].size(), 4u) << k;
    EXPECT_EQ(lines[k][0].text, "Chapter") << k;
    EXPECT_NEAR(lines[k][0].x, 72.0, 0.5) << k;
  }
  // "Chapter 1." ends near 118 pt: the default stops are every half inch from the margin.
  EXPECT_NEAR(converted.find("Tabbed")->x, 144.0, 0.5);
  EXPECT_NEAR(converted.find("Second")->x, 144.0, 0.5);
  const auto spaced = converted.find("Spaced");
  EXPECT_GT(spaced->x, lines[2][1].right + 1.0);
  EXPECT_LT(spaced->x, lines[2][1].right + 5.0);
}

// Right-aligned numbers end at the level's number position, however wide they are.
TEST(WordRules, RightAlignedNumbersEndAtTheirPosition) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  PlacedDocument document;
  for (const char* text : {"one", "two", "three", "four", "five", "six", "seven", "eight"}) {
    document.body += numbered(text, 1);
  }
  document.body += testing::section();
  testing::Parts parts = testing::placed_package(document);
  parts["word/numbering.xml"] = numbering_part(
      "<w:abstractNum w:abstractNumId=\"0\">" +
      level(0, "lowerRoman", "%1.", 720, 360, "<w:lvlJc w:val=\"right\"/>") +
      "</w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>");
  const Converted converted(parts);
  for (const char* marker : {"i.", "iv.", "viii."}) {
    const auto found = converted.find(marker);
    ASSERT_TRUE(found) << marker << ": " << converted.page_text(1);
    EXPECT_NEAR(found->right, 90.0, 0.6) << marker;
  }
  EXPECT_NEAR(converted.find("eight")->x, 108.0, 0.5);
}

// A numbered heading whose style takes its centring from the style it is based on stands
// centred, its number with it.
TEST(WordRules, NumberedHeadingCentredByItsBaseStyleStandsCentred) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  PlacedDocument document;
  document.body = "<w:p><w:pPr><w:pStyle w:val=\"ChapterHeading\"/></w:pPr>" + testing::text_run("Introduction") +
                  "</w:p>" + testing::para("Body text at the margin.") +
                  "<w:p><w:pPr><w:pStyle w:val=\"ListParagraph\"/><w:numPr><w:ilvl w:val=\"0\"/><w:numId "
                  "w:val=\"2\"/></w:numPr><w:jc w:val=\"center\"/></w:pPr>" +
                  testing::text_run("Centred bullet") + "</w:p>" + testing::section();
  testing::Parts parts = with_styles(
      testing::placed_package(document),
      "<w:style w:type=\"paragraph\" w:styleId=\"CentredBase\"><w:name w:val=\"Centred Base\"/><w:basedOn "
      "w:val=\"Normal\"/><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:rPr><w:b/><w:sz w:val=\"28\"/></w:rPr></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"ChapterHeading\"><w:name w:val=\"Chapter Heading\"/><w:basedOn "
      "w:val=\"CentredBase\"/><w:pPr><w:keepNext/><w:numPr><w:numId w:val=\"1\"/></w:numPr><w:outlineLvl "
      "w:val=\"0\"/></w:pPr></w:style>");
  parts["word/numbering.xml"] = numbering_part(
      "<w:abstractNum w:abstractNumId=\"0\"><w:multiLevelType w:val=\"multilevel\"/><w:lvl w:ilvl=\"0\"><w:start "
      "w:val=\"1\"/><w:numFmt w:val=\"decimal\"/><w:pStyle w:val=\"ChapterHeading\"/><w:lvlText w:val=\"%1.\"/>"
      "<w:lvlJc w:val=\"left\"/><w:pPr><w:ind w:left=\"432\" w:hanging=\"432\"/></w:pPr></w:lvl></w:abstractNum>"
      "<w:abstractNum w:abstractNumId=\"1\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"bullet\"/>"
      "<w:lvlText w:val=\"\xEF\x82\xB7\"/><w:lvlJc w:val=\"left\"/><w:pPr><w:ind w:left=\"720\" "
      "w:hanging=\"360\"/></w:pPr><w:rPr><w:rFonts w:ascii=\"Symbol\" w:hAnsi=\"Symbol\" w:hint=\"default\"/>"
      "</w:rPr></w:lvl></w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num><w:num "
      "w:numId=\"2\"><w:abstractNumId w:val=\"1\"/></w:num>");
  const Converted converted(parts);
  const auto number = converted.find("1.");
  const auto heading = converted.find("Introduction");
  ASSERT_TRUE(number && heading) << converted.page_text(1);
  EXPECT_NEAR(number->y, heading->y, 0.5);
  EXPECT_LT(number->x, heading->x);
  // The line, number and tab to the hanging indent's end included, centred on the text
  // area (72 to 540 pt).
  EXPECT_NEAR(heading->x - number->x, 21.6, 0.5);
  EXPECT_NEAR((number->x + heading->right) / 2.0, 306.0, 1.0);
  EXPECT_NEAR(converted.find("Body")->x, 72.0, 0.5);
  // A centred bullet keeps its symbol-font bullet as the character it shows, half an inch
  // into the margin of its level: the line is centred between 90 and 540 pt.
  const auto bullet = converted.find("\xE2\x80\xA2");
  const auto centred = converted.find("Centred");
  ASSERT_TRUE(bullet && centred) << converted.page_text(1);
  EXPECT_NEAR(bullet->y, centred->y, 1.5);
  EXPECT_NEAR(centred->x - bullet->x, 18.0, 0.5);
  EXPECT_NEAR((bullet->x + converted.find("bullet")->right) / 2.0, 315.0, 1.0);
}

std::string styled_table(const std::string& style, const std::vector<std::vector<std::string>>& rows) {
  std::string out = "<w:tbl><w:tblPr><w:tblStyle w:val=\"" + style +
                    "\"/><w:tblW w:w=\"0\" w:type=\"auto\"/><w:tblLook w:val=\"04A0\" w:firstRow=\"1\" "
                    "w:lastRow=\"0\" w:firstColumn=\"1\" w:lastColumn=\"0\" w:noHBand=\"0\" w:noVBand=\"1\"/>"
                    "</w:tblPr><w:tblGrid><w:gridCol w:w=\"3120\"/><w:gridCol w:w=\"3120\"/></w:tblGrid>";
  for (const auto& row : rows) {
    out += "<w:tr>";
    for (const std::string& cell : row) {
      out += "<w:tc><w:tcPr><w:tcW w:w=\"3120\" w:type=\"dxa\"/></w:tcPr>" + testing::para(cell) + "</w:tc>";
    }
    out += "</w:tr>";
  }
  return out + "</w:tbl>";
}

// A table's own cell margins replace only the sides they name: stating the top and bottom
// keeps the style's left and right.
TEST(WordRules, TableCellMarginsReplaceOnlyTheSidesTheyName) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  struct Case {
    const char* margins;
    double shift;  // pt the cell's text moves right of the style's margins
  };
  const Case cases[] = {
      {"<w:top w:w=\"29\" w:type=\"dxa\"/><w:bottom w:w=\"29\" w:type=\"dxa\"/>", 0.0},
      {"<w:left w:w=\"0\" w:type=\"dxa\"/>", -5.4},
      {"<w:top w:w=\"29\" w:type=\"dxa\"/><w:left w:w=\"216\" w:type=\"dxa\"/>", 5.4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.margins);
    std::string table = styled_table("TableGrid", {{"Plain", "Cell"}}) + testing::para("Between") +
                        styled_table("TableGrid", {{"Stated", "Cell"}});
    const std::size_t second = table.rfind("<w:tblLook");
    table.insert(second, std::string("<w:tblCellMar>") + c.margins + "</w:tblCellMar>");
    PlacedDocument document;
    document.body = table + testing::para("After") + testing::section();
    const Converted converted(testing::placed_package(document));
    const auto plain = converted.find("Plain");
    const auto stated = converted.find("Stated");
    ASSERT_TRUE(plain && stated) << converted.page_text(1);
    EXPECT_NEAR(stated->x - plain->x, c.shift, 0.3);
  }
}

// A table style based on another takes the borders and header fill of the style below it,
// as paragraph styles take theirs; what it clears stays cleared.
TEST(WordRules, TableStyleBasedOnAnotherKeepsItsBordersAndFill) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  PlacedDocument document;
  document.body = styled_table("DerivedRules", {{"Head", "Value"}, {"North", "12"}, {"South", "13"}}) +
                  testing::para("Between") + styled_table("Cleared", {{"Key", "Data"}, {"East", "7"}}) +
                  testing::para("After") + testing::section();
  const std::string rule = " w:val=\"single\" w:sz=\"8\" w:space=\"0\" w:color=\"000000\"/>";
  const testing::Parts parts = with_styles(
      testing::placed_package(document),
      "<w:style w:type=\"table\" w:styleId=\"BaseRules\"><w:name w:val=\"Base Rules\"/><w:basedOn "
      "w:val=\"TableNormal\"/><w:pPr><w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/></w:pPr>"
      "<w:tblPr><w:tblBorders><w:top" + rule + "<w:bottom" + rule + "<w:insideH" + rule +
      "</w:tblBorders></w:tblPr><w:tblStylePr w:type=\"firstRow\"><w:rPr><w:b/></w:rPr><w:tblPr/><w:tcPr><w:shd "
      "w:val=\"clear\" w:color=\"auto\" w:fill=\"FF0000\"/></w:tcPr></w:tblStylePr></w:style>"
      "<w:style w:type=\"table\" w:styleId=\"DerivedRules\"><w:name w:val=\"Derived Rules\"/><w:basedOn "
      "w:val=\"BaseRules\"/><w:tblPr/></w:style>"
      "<w:style w:type=\"table\" w:styleId=\"Cleared\"><w:name w:val=\"Cleared\"/><w:basedOn w:val=\"BaseRules\"/>"
      "<w:tblPr><w:tblBorders><w:top w:val=\"nil\"/><w:bottom w:val=\"nil\"/><w:insideH w:val=\"nil\"/>"
      "</w:tblBorders></w:tblPr></w:style>");
  const Converted converted(parts);
  const auto head = converted.find("Head");
  const auto north = converted.find("North");
  const auto between = converted.find("Between");
  const auto key = converted.find("Key");
  const auto east = converted.find("East");
  ASSERT_TRUE(head && north && between && key && east) << converted.page_text(1);
  // The header row's fill, and the rule between the rows below it.
  EXPECT_GT(count_near(converted, 1, 80, static_cast<int>(head->y), 200, static_cast<int>(head->y) + 6,
                       {255, 0, 0}),
            100);
  int ruled = 0;
  for (int y = static_cast<int>(head->y) + 8; y < static_cast<int>(north->y); ++y) {
    ruled = std::max(ruled, count_near(converted, 1, 80, y, 300, y, {0, 0, 0}));
  }
  EXPECT_GT(ruled, 150);
  // The style's paragraph spacing comes down the chain too: rows one line apart.
  EXPECT_LT(north->y - head->y, 17.0);
  // The cleared style: its header filled, no rule under it.
  EXPECT_GT(count_near(converted, 1, 80, static_cast<int>(key->y), 200, static_cast<int>(key->y) + 6,
                       {255, 0, 0}),
            100);
  int cleared = 0;
  for (int y = static_cast<int>(key->y) + 13; y < static_cast<int>(east->y); ++y) {
    cleared = std::max(cleared, count_near(converted, 1, 80, y, 300, y, {0, 0, 0}));
  }
  EXPECT_LT(cleared, 20);
}

// Banded rows draw the borders their band gives them: a rule above and below each band.
TEST(WordRules, BandedRowsDrawTheirBandsBorders) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  PlacedDocument document;
  document.body = styled_table("Banded", {{"Key", "Data"}, {"r1", "a"}, {"r2", "b"}, {"r3", "c"}}) +
                  testing::para("After") + styled_table("Plain", {{"p0", "x"}, {"p1", "y"}}) + testing::section();
  const testing::Parts parts = with_styles(
      testing::placed_package(document),
      "<w:style w:type=\"table\" w:styleId=\"Banded\"><w:name w:val=\"Banded\"/><w:basedOn w:val=\"TableNormal\"/>"
      "<w:pPr><w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/></w:pPr><w:tblPr/>"
      "<w:tblStylePr w:type=\"band1Horz\"><w:tblPr/><w:tcPr><w:tcBorders><w:top w:val=\"single\" w:sz=\"8\" "
      "w:space=\"0\" w:color=\"00A000\"/><w:bottom w:val=\"single\" w:sz=\"8\" w:space=\"0\" w:color=\"00A000\"/>"
      "</w:tcBorders></w:tcPr></w:tblStylePr></w:style>"
      "<w:style w:type=\"table\" w:styleId=\"Plain\"><w:name w:val=\"Plain\"/><w:basedOn w:val=\"TableNormal\"/>"
      "<w:pPr><w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/></w:pPr><w:tblPr/></w:style>");
  const Converted converted(parts);
  const auto r1 = converted.find("r1");
  const auto r2 = converted.find("r2");
  const auto r3 = converted.find("r3");
  ASSERT_TRUE(r1 && r2 && r3) << converted.page_text(1);
  // Rows 1 and 3 are the first band, row 2 the second: green rules above and below 1 and 3.
  const auto green_rule = [&](double from, double to) {
    int best = 0;
    for (int y = static_cast<int>(from); y <= static_cast<int>(to); ++y) {
      best = std::max(best, count_near(converted, 1, 80, y, 300, y, {0, 160, 0}));
    }
    return best;
  };
  EXPECT_GT(green_rule(r1->y - 4, r1->y + 1), 150);
  EXPECT_GT(green_rule(r2->y - 4, r2->y + 1), 150);
  EXPECT_GT(green_rule(r3->y + 10, r3->y + 16), 150);
  // Each rule between two rows takes its whole width, though only one of them has it.
  const auto p0 = converted.find("p0");
  const auto p1 = converted.find("p1");
  ASSERT_TRUE(p0 && p1);
  EXPECT_NEAR(r2->y - r1->y, p1->y - p0->y + 1.0, 0.1);
  EXPECT_NEAR(r3->y - r2->y, p1->y - p0->y + 1.0, 0.1);
}

// The picture of a drawing group is drawn with the group's shapes, cropped as it says.
TEST(WordRules, PictureInsideAGroupIsDrawnCropped) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  // Left half blue, right half green: the crop keeps the blue.
  PlacedDocument document;
  document.pictures["rIdGroupPicture"] = testing::halves_png(40, 20, {30, 30, 220}, {30, 200, 30});
  const long w = 288 * kEmu;
  const long h = 72 * kEmu;
  const std::string group =
      "<wpg:wgp><wpg:cNvGrpSpPr/><wpg:grpSpPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"" + std::to_string(w) +
      "\" cy=\"" + std::to_string(h) + "\"/><a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"" + std::to_string(w) +
      "\" cy=\"" + std::to_string(h) +
      "\"/></a:xfrm></wpg:grpSpPr><wps:wsp><wps:cNvPr id=\"3\" name=\"Rectangle 3\"/><wps:cNvSpPr/><wps:spPr>"
      "<a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"" + std::to_string(w / 2) + "\" cy=\"" + std::to_string(h) +
      "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:solidFill><a:srgbClr val=\"FFC000\"/>"
      "</a:solidFill><a:ln><a:noFill/></a:ln></wps:spPr><wps:bodyPr/></wps:wsp><pic:pic "
      "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:nvPicPr><pic:cNvPr id=\"4\" "
      "name=\"Picture 4\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"rIdGroupPicture\"/>"
      "<a:srcRect r=\"50000\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr bwMode=\"auto\">"
      "<a:xfrm><a:off x=\"" + std::to_string(w / 2) + "\" y=\"0\"/><a:ext cx=\"" + std::to_string(w / 2) +
      "\" cy=\"" + std::to_string(h) +
      "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></wpg:wgp>";
  const std::string drawing =
      "<w:r><w:drawing><wp:anchor distT=\"0\" distB=\"0\" distL=\"114300\" distR=\"114300\" simplePos=\"0\" "
      "relativeHeight=\"2\" behindDoc=\"0\" locked=\"0\" layoutInCell=\"1\" allowOverlap=\"1\"><wp:simplePos "
      "x=\"0\" y=\"0\"/><wp:positionH relativeFrom=\"page\"><wp:posOffset>" + std::to_string(72 * kEmu) +
      "</wp:posOffset></wp:positionH><wp:positionV relativeFrom=\"page\"><wp:posOffset>" +
      std::to_string(300 * kEmu) + "</wp:posOffset></wp:positionV><wp:extent cx=\"" + std::to_string(w) +
      "\" cy=\"" + std::to_string(h) +
      "\"/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/><wp:wrapNone/><wp:docPr id=\"2\" name=\"Group 2\"/>"
      "<wp:cNvGraphicFramePr/><a:graphic " + std::string(testing::kDrawingMainNamespace) +
      "><a:graphicData uri=\"http://schemas.microsoft.com/office/word/2010/wordprocessingGroup\">" + group +
      "</a:graphicData></a:graphic></wp:anchor></w:drawing></w:r>";
  document.body = "<w:p>" + drawing + testing::text_run("Anchor") + "</w:p>" + testing::section();
  const Converted converted(testing::placed_package(document));
  // The shape on the left, the picture on the right half of the group.
  EXPECT_GT(count_near(converted, 1, 80, 310, 200, 360, {255, 192, 0}), 4000);
  EXPECT_GT(count_near(converted, 1, 226, 310, 350, 360, {30, 30, 220}), 4000);
  EXPECT_LT(count_near(converted, 1, 72, 290, 380, 390, {30, 200, 30}), 20);
}


void replace_all(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The package as Word saves it in Strict conformance: the same parts under the purl.oclc.org
// namespaces and relationship types.
testing::Parts strict_package(testing::Parts parts) {
  const std::pair<const char*, const char*> names[] = {
      {"http://schemas.openxmlformats.org/wordprocessingml/2006/main", "http://purl.oclc.org/ooxml/wordprocessingml/main"},
      {"http://schemas.openxmlformats.org/officeDocument/2006/relationships",
       "http://purl.oclc.org/ooxml/officeDocument/relationships"},
      {"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing",
       "http://purl.oclc.org/ooxml/drawingml/wordprocessingDrawing"},
      {"http://schemas.openxmlformats.org/drawingml/2006/main", "http://purl.oclc.org/ooxml/drawingml/main"},
      {"http://schemas.openxmlformats.org/drawingml/2006/picture", "http://purl.oclc.org/ooxml/drawingml/picture"},
  };
  for (auto& [name, text] : parts) {
    if (name.ends_with(".png")) continue;
    for (const auto& [from, to] : names) replace_all(text, from, to);
  }
  std::string& settings = parts["word/settings.xml"];
  settings.insert(settings.find('>', settings.find("<w:settings")) + 1, "<w:conformance w:val=\"strict\"/>");
  return parts;
}

// A Strict document's picture outline is drawn as a transitional one's is.
TEST(WordRules, StrictPictureKeepsItsOutline) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  PlacedDocument document;
  document.pictures["rIdOutlined"] = testing::flat_png(20, 20, 220, 30, 30);
  document.body = testing::para("Outlined picture:") + "<w:p>" +
                  testing::inline_picture("rIdOutlined", 144 * kEmu, 72 * kEmu, 1,
                                          "<a:ln w=\"38100\"><a:solidFill><a:srgbClr val=\"00B050\"/></a:solidFill>"
                                          "</a:ln>") +
                  "</w:p>" + testing::para("After") + testing::section();
  for (const bool strict : {false, true}) {
    const testing::Parts transitional = testing::placed_package(document);
    const Converted converted(strict ? strict_package(transitional) : transitional);
    const auto box = converted.colour_box(1, {220, 30, 30});
    ASSERT_TRUE(box) << (strict ? "strict" : "transitional");
    // A 3 pt green line around the red picture.
    const int middle = ((*box)[1] + (*box)[3]) / 2;
    EXPECT_GT(count_near(converted, 1, (*box)[0] - 4, middle - 10, (*box)[0] + 1, middle + 10, {0, 176, 80}), 20)
        << (strict ? "strict" : "transitional");
  }
}

// A font list as the font name: the first face of the list this machine has, or the
// stand-in of one it lacks, sets the lines with its own metrics.
// A paragraph of a style spaced automatically (as Word's "Normal (Web)") that states its
// own space before and after, but not whether they are automatic, keeps the automatic 14 pt;
// stating autospacing off takes the stated space.
TEST(WordRules, StatedSpaceKeepsTheStylesAutomaticSpacing) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  struct Case {
    const char* spacing;
    double gap;  // pt between the two lines beyond the single line pitch
  };
  const Case cases[] = {
      {"<w:spacing w:before=\"5\" w:after=\"0\"/>", 14.0},
      {"<w:spacing w:before=\"5\" w:beforeAutospacing=\"0\" w:after=\"0\" w:afterAutospacing=\"0\"/>", 0.5},
      {"", 14.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spacing);
    const auto web = [&](const std::string& text) {
      return "<w:p><w:pPr><w:pStyle w:val=\"NormalWeb\"/>" + std::string(c.spacing) + "</w:pPr>" +
             testing::text_run(text) + "</w:p>";
    };
    PlacedDocument document;
    document.body = testing::para("Opening") + web("First") + web("Second") + testing::section();
    const testing::Parts parts = with_styles(
        testing::placed_package(document),
        "<w:style w:type=\"paragraph\" w:styleId=\"NormalWeb\"><w:name w:val=\"Normal (Web)\"/><w:basedOn "
        "w:val=\"Normal\"/><w:uiPriority w:val=\"99\"/><w:unhideWhenUsed/><w:pPr><w:spacing w:before=\"100\" "
        "w:beforeAutospacing=\"1\" w:after=\"100\" w:afterAutospacing=\"1\" w:line=\"240\" w:lineRule=\"auto\"/>"
        "</w:pPr><w:rPr><w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\"/><w:sz w:val=\"24\"/>"
        "</w:rPr></w:style>");
    const Converted converted(parts);
    const auto first = converted.find("First");
    const auto second = converted.find("Second");
    ASSERT_TRUE(first && second);
    // Times New Roman 12 pt, single: 13.8 pt a line; the space between them Word's larger one.
    EXPECT_NEAR(second->y - first->y, 13.8 + c.gap, 0.6);
  }
}

// The empty line a paragraph's closing line break opens holds the paragraph's mark: a
// larger mark makes it taller, a smaller one leaves the break's own height.
TEST(WordRules, LineAfterAClosingBreakIsAsTallAsItsMark) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  const auto gap = [](int mark_half_points) {
    const std::string mark = "<w:rPr><w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\"/><w:sz w:val=\"" +
                             std::to_string(mark_half_points) + "\"/></w:rPr>";
    PlacedDocument document;
    document.body = "<w:p><w:pPr><w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/>" + mark +
                    "</w:pPr>" + testing::text_run("Head", "<w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\"/>") +
                    "<w:r><w:rPr><w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\"/></w:rPr><w:br/></w:r>"
                    "</w:p>" + testing::para("Next", "<w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/>") +
                    testing::section();
    const Converted converted(testing::placed_package(document));
    const auto head = converted.find("Head");
    const auto next = converted.find("Next");
    EXPECT_TRUE(head && next) << mark_half_points;
    return head && next ? next->y - head->y : 0.0;
  };
  const double same = gap(22);
  // Times New Roman's single line is 1.15 of its size: 24 pt against the break's 11 pt.
  EXPECT_NEAR(gap(48) - same, (24.0 - 11.0) * 1.15, 1.0);
  EXPECT_NEAR(gap(16), same, 0.3);
}

// In a table cell too, a paragraph's closing line break opens an empty line.
TEST(WordRules, ClosingBreakInATableCellKeepsItsEmptyLine) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  const auto gap = [](const std::string& first, const std::string& second, bool closing_break) {
    const std::string cell = "<w:p>" + testing::text_run(first) + (closing_break ? "<w:r><w:br/></w:r>" : "") +
                             "</w:p>" + testing::para(second);
    std::string table = styled_table("TableGrid", {{"Cell"}});
    table.replace(table.find(testing::para("Cell")), testing::para("Cell").size(), cell);
    PlacedDocument document;
    document.body = table + testing::para("After") + testing::section();
    const Converted converted(testing::placed_package(document));
    const auto above = converted.find(first);
    const auto below = converted.find(second);
    EXPECT_TRUE(above && below) << first;
    return above && below ? below->y - above->y : 0.0;
  };
  // One line from paragraph to paragraph; with the break, the empty line between them.
  const double plain = gap("Upper", "Lower", false);
  ASSERT_GT(plain, 10.0);
  EXPECT_NEAR(gap("Alpha", "Beta", true), 2 * plain, 0.6);
}

// Helvetica, which Windows serves with Arial: its words as wide as Arial's and its lines
// at Arial's pitch.
TEST(WordRules, HelveticaPrintsAsArial) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  const auto run_in = [](const std::string& face, const std::string& word, const std::string& rpr = "") {
    std::string text = word;
    for (int i = 0; i < 30; ++i) text += " Hamburgefonstiv sample";
    return "<w:p><w:pPr><w:spacing w:after=\"0\" w:line=\"360\" w:lineRule=\"auto\"/></w:pPr>" +
           testing::text_run(text, "<w:rFonts w:ascii=\"" + face + "\" w:hAnsi=\"" + face + "\"/>" + rpr) + "</w:p>";
  };
  PlacedDocument document;
  document.body = run_in("Helvetica", "upright") + run_in("Arial", "twin") + run_in("Helvetica", "slanted", "<w:i/>") +
                  run_in("Arial", "italic", "<w:i/>") + testing::section();
  const Converted converted(testing::placed_package(document));
  // The width of the paragraph's first "Hamburgefonstiv" and the pitch of its first two lines.
  const auto measure = [&](const std::string& lead) -> std::pair<double, double> {
    const std::vector<testing::Word>& words = converted.words();
    const auto start = std::find_if(words.begin(), words.end(), [&](const testing::Word& w) { return w.text == lead; });
    if (start == words.end() || start + 1 == words.end()) return {0.0, 0.0};
    const auto next_line = std::find_if(start, words.end(), [&](const testing::Word& w) { return w.y > start->y + 0.5; });
    if (next_line == words.end()) return {0.0, 0.0};
    return {(start + 1)->right - (start + 1)->x, next_line->y - start->y};
  };
  for (const auto& [helvetica, arial] : {std::pair<std::string, std::string>{"upright", "twin"}, {"slanted", "italic"}}) {
    SCOPED_TRACE(helvetica);
    const auto [width, pitch] = measure(helvetica);
    const auto [twin_width, twin_pitch] = measure(arial);
    ASSERT_GT(twin_width, 50.0);
    EXPECT_NEAR(width, twin_width, 0.05);
    EXPECT_NEAR(pitch, twin_pitch, 0.05);
  }
}

TEST(WordRules, FontListSetsItsLinesInTheFirstFaceAtHand) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  if (testing::rt::run_command("fc-list | grep -q 'Noto Sans:'").exit_code != 0) GTEST_SKIP() << "Noto Sans missing";
  const auto run_in = [](const std::string& face, const std::string& word) {
    std::string text;
    for (int i = 0; i < 24; ++i) text += word + " pitch sample ";
    return "<w:p><w:pPr><w:spacing w:after=\"0\" w:line=\"276\" w:lineRule=\"auto\"/></w:pPr>" +
           testing::text_run(text, "<w:rFonts w:ascii=\"" + face + "\" w:hAnsi=\"" + face + "\"/>") + "</w:p>";
  };
  PlacedDocument document;
  document.body = run_in("Open Sans;Arial", "listed") + run_in("Noto Sans", "noto") + run_in("Arial", "arial") +
                  run_in("Calibri;Arial", "calibrilist") + run_in("Calibri", "calibri") + testing::section();
  const Converted converted(testing::placed_package(document));
  const auto pitch = [&](const std::string& word) {
    std::vector<double> ys;
    for (const testing::Word& found : converted.words()) {
      if (found.text == word && (ys.empty() || found.y > ys.back() + 0.5)) ys.push_back(found.y);
    }
    EXPECT_GE(ys.size(), 2u) << word;
    return ys.size() < 2 ? 0.0 : ys[1] - ys[0];
  };
  // Open Sans is not installed: Noto Sans, drawn from it, stands in before Arial.
  EXPECT_NEAR(pitch("listed"), pitch("noto"), 0.05);
  EXPECT_GT(pitch("listed"), pitch("arial") + 1.0);
  EXPECT_NEAR(pitch("calibrilist"), pitch("calibri"), 0.05);
}

// A face another program named by its PostScript name is set in the alternate the font
// table gives it, at that face's line and widths, whether a style or the run names it;
// a face Word has keeps its own name.
TEST(WordRules, FontTableAlternateStandsForANameWordLacks) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  const auto paragraph = [](const std::string& word, const std::string& ppr, const std::string& rpr) {
    std::string text;
    for (int i = 0; i < 12; ++i) text += word + " pitch ";
    return "<w:p><w:pPr>" + ppr + "<w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/></w:pPr>" +
           testing::text_run(text, rpr) + "</w:p>";
  };
  const auto fonts = [](const std::string& face) {
    return "<w:rFonts w:ascii=\"" + face + "\" w:hAnsi=\"" + face + "\" w:cs=\"" + face + "\"/>";
  };
  PlacedDocument document;
  document.body = paragraph("styled", "<w:pStyle w:val=\"Default\"/>", "") +
                  paragraph("direct", "", fonts("Arial-Black")) + paragraph("black", "", fonts("Arial Black")) +
                  paragraph("kept", "", fonts("Calibri")) + paragraph("calibri", "", fonts("Calibri")) +
                  "<w:p>" + testing::text_run("Quartz", fonts("Arial Black")) +
                  "<w:r><w:rPr><w:vertAlign w:val=\"superscript\"/></w:rPr><w:footnoteReference w:id=\"2\"/></w:r>"
                  "</w:p>" + testing::section();
  testing::Parts parts = with_styles(testing::placed_package(document),
                                     "<w:style w:type=\"paragraph\" w:customStyle=\"1\" w:styleId=\"Default\">"
                                     "<w:name w:val=\"Default\"/><w:rPr>" +
                                         fonts("Arial-Black") + "<w:sz w:val=\"22\"/></w:rPr></w:style>");
  parts["word/fontTable.xml"] =
      std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:fonts ") + kW +
      "><w:font w:name=\"Calibri\"><w:altName w:val=\"Arial Black\"/><w:panose1 w:val=\"020F0502020204030204\"/>"
      "<w:family w:val=\"swiss\"/><w:pitch w:val=\"variable\"/></w:font><w:font w:name=\"Arial-Black\"><w:altName "
      "w:val=\"Arial Black\"/><w:panose1 w:val=\"00000000000000000000\"/><w:charset w:val=\"00\"/><w:family "
      "w:val=\"swiss\"/><w:notTrueType/><w:pitch w:val=\"default\"/></w:font></w:fonts>";
  // A note's runs read their fonts through the table too.
  parts["word/footnotes.xml"] =
      std::string("<?xml version=\"1.0\"?><w:footnotes ") + kW +
      "><w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>"
      "<w:footnote w:id=\"2\"><w:p><w:r><w:footnoteRef/></w:r><w:r><w:rPr>" + fonts("Arial-Black") +
      "</w:rPr><w:t xml:space=\"preserve\"> Quartz </w:t></w:r><w:r><w:rPr>" + fonts("Arial Black") +
      "</w:rPr><w:t>Quartz</w:t></w:r></w:p></w:footnote></w:footnotes>";
  std::string& rels = parts["word/_rels/document.xml.rels"];
  rels.insert(rels.rfind("</Relationships>"),
              "<Relationship Id=\"rIdNotes\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
              "relationships/footnotes\" Target=\"footnotes.xml\"/>");
  const Converted converted(parts);
  const auto width = [&](int index) {
    int seen = 0;
    for (const testing::Word& found : converted.words()) {
      if (found.text.rfind("Quartz", 0) == 0 && seen++ == index) return found.right - found.x;
    }
    ADD_FAILURE() << "no Quartz " << index << ": " << converted.page_text(1);
    return 0.0;
  };
  EXPECT_NEAR(width(1), width(2), 0.3);
  const auto pitch = [&](const std::string& word) {
    std::vector<double> ys;
    for (const testing::Word& found : converted.words()) {
      if (found.text == word && (ys.empty() || found.y > ys.back() + 0.5)) ys.push_back(found.y);
    }
    EXPECT_GE(ys.size(), 2u) << word << ": " << converted.page_text(1);
    return ys.size() < 2 ? 0.0 : ys[1] - ys[0];
  };
  const double black = pitch("black");
  ASSERT_GT(black, pitch("calibri") + 2.0);
  EXPECT_NEAR(pitch("styled"), black, 0.05);
  EXPECT_NEAR(pitch("direct"), black, 0.05);
  EXPECT_NEAR(pitch("kept"), pitch("calibri"), 0.05);
}

// A face neither Word nor this system has prints in a stand-in of the class its font
// table entry gives: a roman face in a serif, a swiss one in a sans-serif.
TEST(WordRules, UnknownFaceFallsBackOnItsDeclaredFamily) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  const auto faces_for = [](const std::string& family) {
    PlacedDocument document;
    document.body = "<w:p>" + testing::text_run("Quietly", "<w:rFonts w:ascii=\"Zqx Book\" w:hAnsi=\"Zqx Book\"/>") +
                    "</w:p>" + testing::section();
    testing::Parts parts = testing::placed_package(document);
    parts["word/fontTable.xml"] = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n") +
                                  "<w:fonts " + kW + "><w:font w:name=\"Zqx Book\"><w:charset w:val=\"00\"/><w:family "
                                  "w:val=\"" + family + "\"/><w:pitch w:val=\"variable\"/></w:font></w:fonts>";
    const Converted converted(parts);
    return testing::rt::run_command("pdffonts '" + converted.pdf().string() + "'").out;
  };
  const std::string roman = faces_for("roman");
  const std::string swiss = faces_for("swiss");
  EXPECT_NE(roman.find("Serif"), std::string::npos) << roman;
  EXPECT_EQ(swiss.find("Serif"), std::string::npos) << swiss;
}

// Word sets leader dots on a grid of the dot's advance from the page's left edge, whole
// dots only: the leaders of a contents line up, and what is left stays blank.
TEST(WordRules, LeaderDotsStandOnTheGridOfTheirAdvance) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  const auto entry = [](const std::string& title, const std::string& page) {
    return "<w:p><w:pPr><w:tabs><w:tab w:val=\"right\" w:leader=\"dot\" w:pos=\"8630\"/></w:tabs></w:pPr>" +
           testing::text_run(title) + "<w:r><w:tab/></w:r>" + testing::text_run(page) + "</w:p>";
  };
  PlacedDocument document;
  // A line of two leaders, the second measured after the first.
  const std::string two =
      "<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:leader=\"dot\" w:pos=\"2880\"/><w:tab w:val=\"right\" "
      "w:leader=\"dot\" w:pos=\"8630\"/></w:tabs></w:pPr>" + testing::text_run("Part") + "<w:r><w:tab/></w:r>" +
      testing::text_run("Sub") + "<w:r><w:tab/></w:r>" + testing::text_run("9") + "</w:p>";
  document.body = entry("Introduction", "1") + entry("Results of the survey", "12") + entry("Ax", "7") + two +
                  testing::section();
  const Converted converted(testing::placed_package(document));
  // The dark columns of each line's leader, between the longest title and the numbers.
  const auto columns = [&](const std::string& title) {
    std::vector<int> dark;
    const auto found = std::find_if(converted.words().begin(), converted.words().end(),
                                    [&](const testing::Word& word) { return word.text.rfind(title, 0) == 0; });
    EXPECT_NE(found, converted.words().end()) << title << ": " << converted.page_text(1);
    if (found == converted.words().end()) return dark;
    for (int x = 250; x < 470; ++x) {
      for (int y = static_cast<int>(found->y); y < static_cast<int>(found->y) + 12; ++y) {
        const auto colour = converted.pixel(1, x, y);
        if (colour && (*colour)[0] < 160) {
          dark.push_back(x);
          break;
        }
      }
    }
    return dark;
  };
  const std::vector<int> first = columns("Introduction");
  ASSERT_GT(first.size(), 40u);
  EXPECT_EQ(columns("Results"), first);
  EXPECT_EQ(columns("Ax"), first);
  EXPECT_EQ(columns("Sub"), first);
}

// An empty heading is an empty line to Word, as tall as its paragraph mark, like any
// other empty paragraph: its outline level makes it no shorter.
TEST(WordRules, EmptyHeadingKeepsTheLineOfItsMark) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  const auto style = [](const std::string& id, const std::string& name, const std::string& outline) {
    return "<w:style w:type=\"paragraph\" w:styleId=\"" + id + "\"><w:name w:val=\"" + name +
           "\"/><w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:qFormat/><w:pPr><w:keepNext/>"
           "<w:keepLines/><w:spacing w:before=\"40\" w:after=\"0\"/>" + outline +
           "</w:pPr><w:rPr><w:rFonts w:asciiTheme=\"majorHAnsi\" w:eastAsiaTheme=\"majorEastAsia\" "
           "w:hAnsiTheme=\"majorHAnsi\" w:cstheme=\"majorBidi\"/><w:color w:val=\"2F5496\"/><w:sz w:val=\"26\"/>"
           "<w:szCs w:val=\"26\"/></w:rPr></w:style>";
  };
  const auto gap = [&](const std::string& between) {
    PlacedDocument document;
    document.body = testing::para("Above") + between + testing::para("Below") + testing::section();
    const Converted converted(with_styles(testing::placed_package(document),
                                          style("Heading2", "heading 2", "<w:outlineLvl w:val=\"1\"/>") +
                                              style("Lead", "Lead", "")));
    const auto above = converted.find("Above");
    const auto below = converted.find("Below");
    EXPECT_TRUE(above && below) << converted.page_text(1);
    return above && below ? below->y - above->y : 0.0;
  };
  const double none = gap("");
  const double heading = gap("<w:p><w:pPr><w:pStyle w:val=\"Heading2\"/></w:pPr></w:p>");
  const double plain = gap("<w:p><w:pPr><w:pStyle w:val=\"Lead\"/></w:pPr></w:p>");
  EXPECT_GT(plain, none + 14.0);
  EXPECT_NEAR(heading, plain, 0.5);
}

// Word 2010's justified lines keep their spaces whole: a word joins a line only where it
// fits at the spaces' own width, so a document in that layout breaks where Word 2010 did.
TEST(WordRules, JustifiedLinesOfWord2010DocumentsKeepWholeSpaces) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  std::string words;
  const char* const vocabulary[] = {"data", "model", "sample", "feature", "of", "the", "a", "network",
                                    "in", "to", "accuracy", "with", "is", "prediction", "and", "value"};
  unsigned seed = 11;
  for (int i = 0; i < 260; ++i) {
    seed = seed * 1103515245u + 12345u;
    words += std::string(vocabulary[(seed >> 16) % 16]) + " ";
  }
  PlacedDocument document;
  document.body = "<w:p><w:pPr><w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/><w:jc "
                  "w:val=\"both\"/></w:pPr>" +
                  testing::text_run(words, "<w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\"/>"
                                           "<w:sz w:val=\"20\"/>") +
                  "</w:p>" + testing::section();
  testing::Parts parts = testing::placed_package(document);
  replace_all(parts["word/settings.xml"], "w:val=\"15\"", "w:val=\"14\"");
  ASSERT_NE(parts["word/settings.xml"].find("w:val=\"14\""), std::string::npos);
  const Converted converted(parts);
  const auto lines = page_lines(converted, 1, 72.0, 720.0);
  ASSERT_GT(lines.size(), 10u);
  constexpr double kSpace = 2.5;  // Times New Roman at 10 pt
  for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
    double natural = 0.0;
    for (const testing::Word& word : lines[k]) natural += word.right - word.x;
    natural += static_cast<double>(lines[k].size() - 1) * kSpace;
    EXPECT_LE(natural, 468.0 + 0.1) << "line " << k << " ends with " << lines[k].back().text;
    const testing::Word& next = lines[k + 1].front();
    EXPECT_GT(natural + kSpace + (next.right - next.x), 468.0 - 0.1) << "line " << k << " leaves out " << next.text;
  }
}

// A picture the size of the page, square-wrapped and placed on the page, is a cover: the
// text has no room beside it and starts on the next page, whether the picture is set in
// front of the text or behind it (behindDoc orders it only; the wrap keeps the text clear).
TEST(WordRules, PageSizedSquareWrappedPictureIsAPageOfItsOwn) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  for (const char* behind : {"0", "1"}) {
    PlacedDocument document;
    document.pictures["rIdCover"] = testing::flat_png(20, 20, 220, 30, 30);
    const std::string cx = std::to_string(612 * kEmu);
    const std::string cy = std::to_string(792 * kEmu);
    const std::string cover =
        "<w:r><w:drawing><wp:anchor distT=\"0\" distB=\"0\" distL=\"114300\" distR=\"114300\" simplePos=\"0\" "
        "relativeHeight=\"2\" behindDoc=\"" + std::string(behind) +
        "\" locked=\"0\" layoutInCell=\"1\" allowOverlap=\"1\"><wp:simplePos "
        "x=\"0\" y=\"0\"/><wp:positionH relativeFrom=\"page\"><wp:posOffset>0</wp:posOffset></wp:positionH>"
        "<wp:positionV relativeFrom=\"page\"><wp:posOffset>0</wp:posOffset></wp:positionV><wp:extent cx=\"" + cx +
        "\" cy=\"" + cy + "\"/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/><wp:wrapSquare "
        "wrapText=\"bothSides\"/><wp:docPr id=\"5\" name=\"Cover\"/><wp:cNvGraphicFramePr/><a:graphic " +
        std::string(testing::kDrawingMainNamespace) +
        "><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic "
        "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:nvPicPr><pic:cNvPr id=\"5\" "
        "name=\"cover.png\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"rIdCover\"/><a:stretch>"
        "<a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"" + cx +
        "\" cy=\"" + cy + "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>"
        "</a:graphicData></a:graphic></wp:anchor></w:drawing></w:r>";
    document.body = "<w:p>" + cover + testing::text_run("Title") + "</w:p>" + testing::para("Report body text") +
                    testing::section();
    const Converted converted(testing::placed_package(document));
    EXPECT_EQ(converted.pages(), 2) << "behindDoc " << behind;
    EXPECT_GT(count_near(converted, 1, 100, 100, 500, 700, {220, 30, 30}), 150000) << "behindDoc " << behind;
    EXPECT_EQ(converted.page_text(1), "") << "behindDoc " << behind;
    const auto body = converted.find("Report");
    ASSERT_TRUE(body) << "behindDoc " << behind;
    EXPECT_EQ(body->page, 2) << "behindDoc " << behind;
  }
}

TEST(WordRules, HeadingsTakeTheWeightTheirStyleGives) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  // A heading style of white capitals on a coloured band, as report templates have, with
  // no bold: its words are as wide as the same words in a plain paragraph of its size.
  // After them, the same words in plain paragraphs: the banner's at 11 pt, the bold
  // heading's at its 16 pt in bold.
  testing::Parts parts = testing::word_package(
      "<w:p><w:pPr><w:pStyle w:val=\"Banner\"/></w:pPr>" + testing::text_run("Implementation") + "</w:p>" +
      "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr>" + testing::text_run("Summary") + "</w:p>" +
      testing::para("Implementation") + "<w:p>" + testing::text_run("Summary", "<w:b/><w:sz w:val=\"32\"/>") + "</w:p>" +
      testing::kLetterSection);
  std::string& styles = parts["word/styles.xml"];
  styles.insert(styles.rfind("</w:styles>"),
                "<w:style w:type=\"paragraph\" w:styleId=\"Banner\"><w:name w:val=\"heading 2\"/>"
                "<w:basedOn w:val=\"Normal\"/><w:pPr><w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"A5300F\"/>"
                "<w:outlineLvl w:val=\"1\"/></w:pPr><w:rPr><w:color w:val=\"FFFFFF\"/></w:rPr></w:style>");
  const Converted converted(parts);
  std::vector<testing::Word> found;
  for (const testing::Word& word : converted.words()) {
    if (word.text == "Implementation" || word.text == "Summary") found.push_back(word);
  }
  ASSERT_EQ(found.size(), 4u);
  const auto width = [](const testing::Word& word) { return word.right - word.x; };
  EXPECT_NEAR(width(found[0]), width(found[2]), 0.3) << "the banner is not bold";
  EXPECT_NEAR(width(found[1]), width(found[3]), 0.3) << "the bold heading stays bold";
}

TEST(WordRules, ParagraphOfSpacesAloneKeepsItsLine) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  // Word prints a paragraph holding only spaces as a line of their height, as if it held
  // a word.
  const auto gap = [](const std::string& runs) {
    const Converted converted(testing::word_package(testing::para("Above") + "<w:p>" + runs + "</w:p>" +
                                                    testing::para("Below") + testing::kLetterSection));
    const auto above = converted.find("Above");
    const auto below = converted.find("Below");
    return above && below ? below->y - above->y : 0.0;
  };
  const double word = gap(testing::text_run("Middle", "<w:b/>"));
  ASSERT_GT(word, 20);
  const std::string blanks[] = {testing::text_run(" ", "<w:b/>"), testing::text_run("   ")};
  for (const std::string& blank : blanks) {
    SCOPED_TRACE(blank);
    EXPECT_NEAR(gap(blank), word, 0.5);
  }
}

}  // namespace
}  // namespace kestrevane::parser::docx
