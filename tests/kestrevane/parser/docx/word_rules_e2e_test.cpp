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

#include "../../fonts/font_files.h"
#include "converted_docx.h"
#include "kestrevane/fonts/embedded_fonts.h"
#include "word_places_fixture.h"

namespace kestrevane::parser::docx {
namespace word_rules_e2e_test {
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

// A Normal paragraph of Word's bullet list (numId 1) with `ppr` after its numbering.
std::string bullet(const std::string& text, const std::string& ppr) {
  return "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>" + ppr + "</w:pPr>" +
         testing::text_run(text) + "</w:p>";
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

// Word leaves an empty numbered paragraph before a heading, holding only a bookmark, with
// its mark hidden: it prints nothing and counts no number. A visible empty one still does.
TEST(WordRules, HiddenEmptyNumberedParagraphPrintsNothingAndCountsNoNumber) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  const auto empty = [](int level, const std::string& mark) {
    return "<w:p><w:pPr><w:pStyle w:val=\"ListParagraph\"/><w:numPr><w:ilvl w:val=\"" + std::to_string(level) +
           "\"/><w:numId w:val=\"1\"/></w:numPr><w:rPr>" + mark +
           "</w:rPr></w:pPr><w:bookmarkStart w:id=\"0\" w:name=\"_Toc1\"/><w:bookmarkEnd w:id=\"0\"/></w:p>";
  };
  const std::string hidden = "<w:vanish/>";
  struct Case {
    const char* name;
    std::string body;
    const char* second;  // the number Method takes
    bool stray;          // a number stands on a line of its own
  };
  const Case cases[] = {
      {"hidden marks", numbered("Introduction", 1) + empty(0, hidden) + empty(1, hidden) + numbered("Method", 1), "2.",
       false},
      {"a hidden mark switched off", numbered("Introduction", 1) + empty(0, "<w:vanish w:val=\"0\"/>") +
                                         numbered("Method", 1),
       "3.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlacedDocument document;
    document.body = c.body + testing::para("Closing") + testing::section();
    testing::Parts parts = testing::placed_package(document);
    parts["word/numbering.xml"] = numbering_part(
        "<w:abstractNum w:abstractNumId=\"0\"><w:multiLevelType w:val=\"multilevel\"/>" +
        level(0, "decimal", "%1.", 360, 360) + level(1, "decimal", "%1.%2.", 792, 432) +
        "</w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>");
    const Converted converted(parts);
    const auto introduction = converted.find("Introduction");
    const auto method = converted.find("Method");
    const auto number = converted.find(c.second);
    ASSERT_TRUE(introduction && method && number) << converted.page_text(1);
    EXPECT_NEAR(number->y, method->y, 1.0) << converted.page_text(1);
    const auto lines = page_lines(converted, 1, introduction->y + 1.0, method->y - 1.0);
    EXPECT_EQ(!lines.empty(), c.stray) << converted.page_text(1);
  }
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

// A conference paper's centred section headings: a centred "III." stands half its width
// before the line's start, its tab measures from there, and the line is centred without
// that half.
TEST(WordRules, CentredNumberOfACentredHeadingHangsHalfItsWidth) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  PlacedDocument document;
  for (const char* text : {"Introduction", "Review", "Methods"}) {
    document.body += "<w:p><w:pPr><w:pStyle w:val=\"SectionHeading\"/></w:pPr>" + testing::text_run(text) + "</w:p>";
  }
  document.body += testing::section();
  testing::Parts parts = with_styles(
      testing::placed_package(document),
      "<w:style w:type=\"paragraph\" w:styleId=\"SectionHeading\"><w:name w:val=\"Section Heading\"/><w:basedOn "
      "w:val=\"Normal\"/><w:pPr><w:keepNext/><w:numPr><w:numId w:val=\"1\"/></w:numPr><w:tabs><w:tab "
      "w:val=\"left\" w:pos=\"216\"/></w:tabs><w:ind w:firstLine=\"0\"/><w:jc w:val=\"center\"/><w:outlineLvl "
      "w:val=\"0\"/></w:pPr></w:style>");
  parts["word/numbering.xml"] = numbering_part(
      "<w:abstractNum w:abstractNumId=\"0\"><w:multiLevelType w:val=\"multilevel\"/><w:lvl w:ilvl=\"0\"><w:start "
      "w:val=\"1\"/><w:numFmt w:val=\"upperRoman\"/><w:pStyle w:val=\"SectionHeading\"/><w:lvlText "
      "w:val=\"%1.\"/><w:lvlJc w:val=\"center\"/><w:pPr><w:tabs><w:tab w:val=\"num\" w:pos=\"576\"/></w:tabs>"
      "<w:ind w:firstLine=\"216\"/></w:pPr></w:lvl></w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId "
      "w:val=\"0\"/></w:num>");
  const Converted converted(parts);
  const std::pair<const char*, const char*> headings[] = {{"I.", "Introduction"}, {"II.", "Review"}, {"III.", "Methods"}};
  for (const auto& [label, text] : headings) {
    const auto number = converted.find(label);
    const auto heading = converted.find(text);
    ASSERT_TRUE(number && heading) << label << ": " << converted.page_text(1);
    const double half = (number->right - number->x) / 2.0;
    EXPECT_NEAR(heading->x - number->x, 10.8 + half, 0.6) << label;
    EXPECT_NEAR((number->x + half + heading->right) / 2.0, 306.0, 1.0) << label;
  }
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

// Cell spacing, as Word writes a table taken from a web page: the stated spacing stands on
// each side of every cell, so neighbours stand twice as far apart and the outer cells as
// far from the table's edge; the grid columns keep the table's width.
TEST(WordRules, SpacedCellsStandApartByTwiceTheirSpacing) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  const auto cell = [](const std::string& text, int width) {
    return "<w:tc><w:tcPr><w:tcW w:w=\"" + std::to_string(width) + "\" w:type=\"dxa\"/></w:tcPr>" +
           testing::para(text, "<w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/>") + "</w:tc>";
  };
  for (const int spacing : {0, 15, 60}) {
    SCOPED_TRACE(spacing);
    const std::string stated = spacing > 0 ? "<w:tblCellSpacing w:w=\"" + std::to_string(spacing) +
                                                 "\" w:type=\"dxa\"/>"
                                           : std::string();
    std::string rows;
    for (const char* name : {"Ash", "Birch"}) {
      rows += "<w:tr><w:trPr>" + stated + "</w:trPr>" + cell(name, 3000 - 3 * spacing) +
              cell(std::string(name) + "Leaf", 3000 - 3 * spacing) + "</w:tr>";
    }
    PlacedDocument document;
    document.body = testing::para("Above", "<w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/>") +
                    "<w:tbl><w:tblPr><w:tblW w:w=\"6000\" w:type=\"dxa\"/>" + stated +
                    "<w:tblCellMar><w:top w:w=\"15\" w:type=\"dxa\"/><w:left w:w=\"15\" w:type=\"dxa\"/>"
                    "<w:bottom w:w=\"15\" w:type=\"dxa\"/><w:right w:w=\"15\" w:type=\"dxa\"/></w:tblCellMar>"
                    "<w:tblLook w:val=\"0000\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"3000\"/><w:gridCol "
                    "w:w=\"3000\"/></w:tblGrid>" + rows + "</w:tbl>" + testing::section();
    const Converted converted(testing::placed_package(document));
    const auto above = converted.find("Above");
    const auto ash = converted.find("Ash");
    const auto birch = converted.find("Birch");
    const auto leaf = converted.find("AshLeaf");
    ASSERT_TRUE(above && ash && birch && leaf);
    const double gap = 2 * spacing / 20.0;
    // Calibri 11 pt, single: 13.43 pt a line, 0.75 pt of margin above and below it.
    EXPECT_NEAR(birch->y - ash->y, 13.43 + 1.5 + gap, 0.3);
    EXPECT_NEAR(ash->y - above->y, 13.43 + 0.75 + gap, 0.3);
    EXPECT_NEAR(ash->x, 72 + gap + 0.75, 0.3);
    EXPECT_NEAR(leaf->x, 72 + 150 + gap / 2 + 0.75, 0.3);
  }
}

// A cell's paragraph indents count from the cell's margin, a negative one taking the text
// out into the margin; a first-line indent moves a centred first line by half its amount.
TEST(WordRules, CellParagraphIndentsMoveItsTextAsWordDoes) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  struct Case {
    const char* ppr;
    bool in_cell;
    double shift;  // pt right of where the text stands without indents
  };
  const Case cases[] = {
      {"<w:ind w:left=\"-108\"/>", true, -5.4},
      {"<w:ind w:left=\"-40\" w:firstLine=\"40\"/>", true, 0.0},
      {"<w:ind w:left=\"144\"/>", true, 7.2},
      {"<w:ind w:firstLine=\"720\"/><w:jc w:val=\"center\"/>", true, 18.0},
      {"<w:ind w:firstLine=\"720\"/><w:jc w:val=\"center\"/>", false, 18.0},
      {"<w:ind w:firstLine=\"720\"/>", false, 36.0},
  };
  const auto place = [](const std::string& ppr, bool in_cell) {
    const std::string paragraph = testing::para("Marker", ppr);
    PlacedDocument document;
    document.body = in_cell ? "<w:tbl><w:tblPr><w:tblW w:w=\"4000\" w:type=\"dxa\"/><w:tblCellMar><w:left w:w=\"108\" "
                              "w:type=\"dxa\"/><w:right w:w=\"108\" w:type=\"dxa\"/></w:tblCellMar><w:tblLook "
                              "w:val=\"0000\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"4000\"/></w:tblGrid><w:tr><w:tc>"
                              "<w:tcPr><w:tcW w:w=\"4000\" w:type=\"dxa\"/></w:tcPr>" + paragraph + "</w:tc></w:tr></w:tbl>" +
                                  testing::para("After")
                            : paragraph;
    document.body += testing::section();
    const Converted converted(testing::placed_package(document));
    const auto marker = converted.find("Marker");
    EXPECT_TRUE(marker) << ppr;
    return marker ? marker->x : 0.0;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ppr);
    const std::string alignment = std::string(c.ppr).find("center") != std::string::npos ? "<w:jc w:val=\"center\"/>" : "";
    EXPECT_NEAR(place(c.ppr, c.in_cell) - place(alignment, c.in_cell), c.shift, 0.3);
  }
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

// A table style that adds only character formatting to the one it is based on: Word prints
// every cell in it, the header row's bold over it, and a paragraph style's own over both.
TEST(WordRules, TableStyleRunPropertiesReachEveryCellUnderTheParagraphStyle) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  struct Case {
    const char* what;
    const char* paragraph_style;  // of every cell, or none
    bool italic;
  };
  const Case cases[] = {
      {"cells in Normal", nullptr, true},
      {"cells in a style that turns italic off", "Upright", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string ppr = c.paragraph_style ? std::string("<w:pStyle w:val=\"") + c.paragraph_style + "\"/>" : "";
    std::string rows;
    for (const auto& [left, right] : {std::pair{"Head", "Title"}, {"Alpha", "Beta"}}) {
      rows += "<w:tr>";
      for (const char* text : {left, right}) {
        rows += "<w:tc><w:tcPr><w:tcW w:w=\"3120\" w:type=\"dxa\"/></w:tcPr>" + testing::para(text, ppr) + "</w:tc>";
      }
      rows += "</w:tr>";
    }
    PlacedDocument document;
    document.body = testing::para("Alpha") +
                    "<w:tbl><w:tblPr><w:tblStyle w:val=\"NoteGrid\"/><w:tblW w:w=\"0\" w:type=\"auto\"/><w:tblLook "
                    "w:val=\"04A0\" w:firstRow=\"1\" w:lastRow=\"0\" w:firstColumn=\"0\" w:lastColumn=\"0\" "
                    "w:noHBand=\"0\" w:noVBand=\"1\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"3120\"/><w:gridCol "
                    "w:w=\"3120\"/></w:tblGrid>" +
                    rows + "</w:tbl>" + testing::para("After") + testing::section();
    const Converted converted(with_styles(
        testing::placed_package(document),
        "<w:style w:type=\"table\" w:styleId=\"NoteGrid\"><w:name w:val=\"Note Grid\"/><w:basedOn "
        "w:val=\"TableGrid\"/><w:uiPriority w:val=\"99\"/><w:rPr><w:i/><w:sz w:val=\"18\"/></w:rPr><w:tblPr/>"
        "<w:tblStylePr w:type=\"firstRow\"><w:rPr><w:b/></w:rPr></w:tblStylePr></w:style>"
        "<w:style w:type=\"paragraph\" w:customStyle=\"1\" w:styleId=\"Upright\"><w:name w:val=\"Upright\"/>"
        "<w:basedOn w:val=\"Normal\"/><w:qFormat/><w:rPr><w:i w:val=\"0\"/></w:rPr></w:style>"));
    // The style's 9 pt over the document's 11 pt defaults in both: the cell's word is as
    // much narrower than the same word before the table.
    std::vector<double> widths;
    for (const testing::Word& word : converted.words()) {
      if (word.text == "Alpha") widths.push_back(word.right - word.x);
    }
    ASSERT_EQ(widths.size(), 2u) << converted.page_text(1);
    EXPECT_NEAR(widths[1] / widths[0], 9.0 / 11.0, 0.05);
    const std::string fonts = testing::rt::run_command("pdffonts '" + converted.pdf().string() + "'").out;
    EXPECT_EQ(fonts.find("BoldItalic") != std::string::npos, c.italic) << fonts;
    EXPECT_EQ(fonts.find("Italic") != std::string::npos, c.italic) << fonts;
    EXPECT_NE(fonts.find("Bold"), std::string::npos) << fonts;
  }
}

// A table style based on "Table Grid" that adds a space before and indents: Word gives them,
// and the grid's single lines, to every cell paragraph that neither states its own nor has a
// style that does.
TEST(WordRules, TableStyleSpaceBeforeAndIndentsReachCellsUnderTheParagraphStyle) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  struct Case {
    const char* what;
    const char* mode;  // compatibility mode
    const char* ppr;   // of the cell paragraph, in both tables
    double before;     // pt the styled cell's first line stands lower
    double first_line;  // pt its first line starts further in than the plain table's
    double left;        // pt its next lines start further in than the plain table's
    double pitch;       // of the cell's lines: Calibri 11 pt single
  };
  const Case cases[] = {
      {"mode 15, Normal", "15", "", 12, 18, 36, 13.4},
      {"mode 14, Normal", "14", "", 12, 18, 36, 13.4},
      {"a style of its own that states its indents", "15", "<w:pStyle w:val=\"Flush\"/>", 12, 0, 0, 13.4},
      {"its own space before", "15", "<w:spacing w:before=\"0\"/>", 0, 18, 36, 13.4},
      {"its own hanging indent", "15", "<w:ind w:hanging=\"180\"/>", 12, 36, 36, 13.4},
  };
  const auto table = [](const char* style, const std::string& paragraph) {
    return std::string("<w:tbl><w:tblPr><w:tblStyle w:val=\"") + style +
           "\"/><w:tblW w:w=\"0\" w:type=\"auto\"/><w:tblLook w:val=\"04A0\" w:firstRow=\"1\" w:lastRow=\"0\" "
           "w:firstColumn=\"1\" w:lastColumn=\"0\" w:noHBand=\"0\" w:noVBand=\"1\"/></w:tblPr><w:tblGrid>"
           "<w:gridCol w:w=\"4320\"/></w:tblGrid><w:tr><w:tc><w:tcPr><w:tcW w:w=\"4320\" w:type=\"dxa\"/></w:tcPr>" +
           paragraph + "</w:tc></w:tr></w:tbl>";
  };
  const std::string words = " words of the cell run on past the end of its first line onto the next one and on";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlacedDocument document;
    document.body = testing::para("AboveA") + table("TableGrid", testing::para("Plain" + words, c.ppr)) +
                    testing::para("AboveB") + table("IndentGrid", testing::para("Styled" + words, c.ppr)) +
                    testing::para("After") + testing::section();
    testing::Parts parts = with_styles(
        testing::placed_package(document),
        "<w:style w:type=\"paragraph\" w:customStyle=\"1\" w:styleId=\"Flush\"><w:name w:val=\"Flush\"/><w:basedOn "
        "w:val=\"Normal\"/><w:qFormat/><w:pPr><w:ind w:left=\"0\" w:firstLine=\"0\"/></w:pPr></w:style>"
        "<w:style w:type=\"table\" w:customStyle=\"1\" w:styleId=\"IndentGrid\"><w:name w:val=\"Indent Grid\"/>"
        "<w:basedOn w:val=\"TableGrid\"/><w:uiPriority w:val=\"99\"/><w:pPr><w:spacing w:before=\"240\"/><w:ind "
        "w:left=\"720\" w:hanging=\"360\"/></w:pPr><w:tblPr/></w:style>");
    std::string& settings = parts["word/settings.xml"];
    const std::size_t mode = settings.find("w:val=\"15\"");
    ASSERT_NE(mode, std::string::npos);
    settings.replace(mode, 10, std::string("w:val=\"") + c.mode + "\"");
    const Converted converted(parts);
    const auto above_a = converted.find("AboveA");
    const auto above_b = converted.find("AboveB");
    const auto plain = converted.find("Plain");
    const auto styled = converted.find("Styled");
    ASSERT_TRUE(above_a && above_b && plain && styled) << converted.page_text(1);
    EXPECT_NEAR((styled->y - above_b->y) - (plain->y - above_a->y), c.before, 0.6);
    const auto lines = page_lines(converted, 1, styled->y - 1, styled->y + 40);
    const auto plain_lines = page_lines(converted, 1, plain->y - 1, plain->y + 20);
    ASSERT_TRUE(lines.size() >= 2 && plain_lines.size() >= 2) << converted.page_text(1);
    EXPECT_NEAR(styled->x - plain->x, c.first_line, 0.6);
    EXPECT_NEAR(lines[1].front().x - plain_lines[1].front().x, c.left, 0.6);
    EXPECT_NEAR(lines[1].front().y - lines[0].front().y, c.pitch, 0.3);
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

// A face whose Windows ascent and descent reach past its hhea line (Roboto) sets its
// lines at their sum, as Word does; the face comes embedded, as Word saves one.
TEST(WordRules, EmbeddedFaceStandsItsLinesAtItsWindowsHeight) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  namespace ft = kestrevane::fonts::testing;
  // Noto Sans renamed, 1000 units per em: hhea 1069 / -293, its line 1.362 em; win 1.5 em.
  ft::FileBytes face = ft::renamed_font(ft::asset_font("NotoSans-Regular.ttf"), {"Kest Tall"});
  ft::put_table_u16(face, "OS/2", 74, 1200);
  ft::put_table_u16(face, "OS/2", 76, 300);
  const char* key = "{6E12A8E1-E844-47A0-AC6F-1A003BF257E4}";
  fonts::deobfuscate_font(face, *fonts::parse_font_key(key));
  const std::string single = "<w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/>";
  const std::string tall = "<w:rFonts w:ascii=\"Kest Tall\" w:hAnsi=\"Kest Tall\"/><w:sz w:val=\"20\"/>";
  PlacedDocument document;
  document.body = "<w:p><w:pPr>" + single + "</w:pPr>" + testing::text_run("First", tall) + "</w:p><w:p><w:pPr>" +
                  single + "</w:pPr>" + testing::text_run("Second", tall) + "</w:p>" + testing::section();
  testing::Parts parts = testing::placed_package(document);
  parts["word/fontTable.xml"] = std::string("<?xml version=\"1.0\"?><w:fonts ") + kW +
                                " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                                "<w:font w:name=\"Kest Tall\"><w:embedRegular r:id=\"rId1\" w:fontKey=\"" + key +
                                "\"/></w:font></w:fonts>";
  parts["word/_rels/fontTable.xml.rels"] =
      "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/font\" "
      "Target=\"fonts/font1.odttf\"/></Relationships>";
  parts["word/fonts/font1.odttf"] = std::string(face.begin(), face.end());
  const Converted converted(parts);
  const auto first = converted.find("First");
  const auto second = converted.find("Second");
  ASSERT_TRUE(first && second);
  EXPECT_NEAR(second->y - first->y, 15.0, 0.3);
}

// An empty heading is an empty line of its mark's size, as any empty paragraph is.
TEST(WordRules, EmptyHeadingKeepsItsLine) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  const std::string single = "<w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/>";
  const auto gap = [&](const std::string& between) {
    PlacedDocument document;
    document.body = testing::para("Above", single) + between + testing::para("Below", single) + testing::section();
    const Converted converted(testing::placed_package(document));
    const auto above = converted.find("Above");
    const auto below = converted.find("Below");
    EXPECT_TRUE(above && below) << between;
    return above && below ? below->y - above->y : 0.0;
  };
  const double next = gap("");
  // Calibri's single line is 1.22 em: the mark's 16 pt, or the default 11 pt.
  EXPECT_NEAR(gap("<w:p><w:pPr>" + single + "<w:outlineLvl w:val=\"0\"/><w:rPr><w:sz w:val=\"32\"/></w:rPr></w:pPr></w:p>") -
                  next,
              16 * 1.2207, 0.6);
  EXPECT_NEAR(gap("<w:p><w:pPr>" + single + "<w:outlineLvl w:val=\"1\"/></w:pPr></w:p>") - next, 11 * 1.2207, 0.6);
}

// Paragraphs that share their borders draw the "between" border between them, its space
// on both sides of the line; the top border stays above the first.
TEST(WordRules, BetweenBorderStandsBetweenParagraphsSharingTheirBorders) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  const auto bordered = [](const std::string& text, bool between) {
    return testing::para(text, std::string("<w:pBdr><w:top w:val=\"single\" w:sz=\"12\" w:space=\"1\" w:color=\"auto\"/>") +
                                   (between ? "<w:between w:val=\"single\" w:sz=\"12\" w:space=\"1\" w:color=\"auto\"/>"
                                            : "") +
                                   "</w:pBdr><w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/>");
  };
  for (const bool between : {false, true}) {
    SCOPED_TRACE(between);
    PlacedDocument document;
    document.body = bordered("First", between) + bordered("Second", between) + bordered("Third", between) +
                    testing::para("After", "<w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/>") +
                    testing::section();
    const Converted converted(testing::placed_package(document));
    const auto first = converted.find("First");
    const auto second = converted.find("Second");
    const auto third = converted.find("Third");
    const auto after = converted.find("After");
    ASSERT_TRUE(first && second && third && after);
    // Calibri 11 pt, single: 13.43 pt a line; a between line adds its space twice and its width.
    const double pitch = 13.43 + (between ? 2 * 1.0 + 1.5 : 0.0);
    EXPECT_NEAR(second->y - first->y, pitch, 0.4);
    EXPECT_NEAR(third->y - second->y, pitch, 0.4);
    EXPECT_NEAR(after->y - third->y, 13.43, 0.4);
    const int lines = count_near(converted, 1, 200, static_cast<int>(first->y) + 2, 400,
                                 static_cast<int>(third->y) + 2, {0, 0, 0});
    if (between) {
      EXPECT_GE(lines, 2 * 150);
    } else {
      EXPECT_EQ(lines, 0);
    }
  }
}

// A line that a break opens and that holds only tabs or spaces keeps its height.
TEST(WordRules, LineOfTabsAfterABreakKeepsItsHeight) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  const std::string single = "<w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/>";
  struct Case {
    const char* runs;
    int lines;
  };
  const Case cases[] = {
      {"<w:r><w:t>Above</w:t></w:r><w:r><w:tab/><w:tab/><w:br/><w:tab/><w:tab/></w:r>", 2},
      {"<w:r><w:t>Above</w:t></w:r><w:r><w:br/></w:r><w:r><w:tab/></w:r>", 2},
      {"<w:r><w:t>Above</w:t></w:r><w:r><w:br/><w:t xml:space=\"preserve\">  </w:t></w:r>", 2},
      {"<w:r><w:t>Above</w:t><w:tab/></w:r>", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.runs);
    PlacedDocument document;
    document.body = "<w:p><w:pPr>" + single + "</w:pPr>" + c.runs + "</w:p>" + testing::para("Below", single) +
                    testing::section();
    const Converted converted(testing::placed_package(document));
    const auto above = converted.find("Above");
    const auto below = converted.find("Below");
    ASSERT_TRUE(above && below);
    EXPECT_NEAR(below->y - above->y, 13.43 * c.lines, 0.4);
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

// A list in a table cell under one and a half lines sets its text where a plain
// paragraph's sits, the added space below the line, as in the page's body.
TEST(WordRules, ListInATableCellKeepsTheLinesSpaceBelowItsText) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  const std::string spacing = "<w:spacing w:line=\"360\" w:lineRule=\"auto\"/>";
  const auto item = [&](const std::string& text) {
    return "<w:p><w:pPr><w:pStyle w:val=\"ListParagraph\"/><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"2\"/>"
           "</w:numPr>" + spacing + "</w:pPr>" + testing::text_run(text) + "</w:p>";
  };
  std::string table = styled_table("TableGrid", {{"Plain", "Listed"}});
  table.replace(table.find(testing::para("Plain")), testing::para("Plain").size(), testing::para("Plain", spacing));
  table.replace(table.find(testing::para("Listed")), testing::para("Listed").size(), item("Listed") + item("Second"));
  PlacedDocument document;
  document.body = table + testing::para("After") + testing::section();
  const Converted converted(testing::placed_package(document));
  const auto plain = converted.find("Plain");
  const auto listed = converted.find("Listed");
  const auto second = converted.find("Second");
  ASSERT_TRUE(plain && listed && second) << converted.page_text(1);
  EXPECT_NEAR(listed->y, plain->y, 0.3);
  EXPECT_NEAR(second->y - listed->y, 11 * 1.2207 * 1.5, 0.5);
}

// Word sets the line holding a marker as tall as the marker's face: a Symbol bullet stands
// higher than Calibri's Windows ascent, so an item's first line is taller than its next; a
// number in the text's face adds nothing. The marker keeps the text's baseline.
TEST(WordRules, MarkerFaceSetsTheHeightOfTheItemsFirstLine) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  struct Case {
    int num_id;
    const char* marker;
    double raise;  // pt the first line of an item stands taller than a later line
  };
  const Case cases[] = {{1, "\xE2\x80\xA2", (1.0049 - 0.9521) * 24}, {2, "2.", 0.0}};
  const std::string long_text =
      "Opening words of the first item carry over to a next line";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.marker);
    const auto item = [&](const std::string& text) {
      return "<w:p><w:pPr><w:pStyle w:val=\"ListParagraph\"/><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"" +
             std::to_string(c.num_id) + "\"/></w:numPr><w:rPr><w:sz w:val=\"48\"/></w:rPr></w:pPr>" +
             testing::text_run(text, "<w:sz w:val=\"48\"/>") + "</w:p>";
    };
    PlacedDocument document;
    document.body = item(long_text) + item("Closing") + testing::section();
    const Converted converted(testing::placed_package(document));
    const auto lines = page_lines(converted, 1, 60.0, 400.0);
    ASSERT_GE(lines.size(), 3u) << converted.page_text(1);
    std::string seen;
    for (const auto& line : lines) seen += std::to_string(line.front().y) + ": " + line.back().text + "\n";
    ASSERT_EQ(lines[2].back().text, "Closing") << seen;
    const double within = lines[1].front().y - lines[0].front().y;
    const double into = lines[2].front().y - lines[1].front().y;
    EXPECT_NEAR(into - within, c.raise, 0.3);
    const auto marker = std::find_if(lines[2].begin(), lines[2].end(), [&](const auto& w) { return w.text == c.marker; });
    ASSERT_NE(marker, lines[2].end()) << converted.page_text(1);
    EXPECT_NEAR(marker->y, lines[2].back().y, 0.2);
  }
}

// Word 2013's layout keeps widows and orphans in a table's cells as on the page: a row
// whose three-line paragraph would leave one line at the page's foot goes to the next page
// whole. Word 2010's layout breaks the row after that line, and so does a paragraph
// without widow control.
TEST(WordRules, TableRowsKeepWidowControlInWord2013Layout) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  struct Case {
    const char* mode;
    const char* cell_ppr;
    int opening_page;
  };
  const Case cases[] = {{"15", "", 2}, {"14", "", 1}, {"15", "<w:widowControl w:val=\"0\"/>", 1}};
  const auto exact = [](int twips) {
    return "<w:spacing w:before=\"0\" w:after=\"0\" w:line=\"" + std::to_string(twips) + "\" w:lineRule=\"exact\"/>";
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + c.cell_ppr);
    // 630 pt of the page's 648 taken: one 12 pt line of the cell fits below.
    std::string table = styled_table("TableGrid", {{"Cell"}});
    const std::string cell = testing::para(
        "Opening words of the cell run on across the whole width of the table and go on past the first line, "
        "where the page ends, and on again past the second line of the cell, to the closing words.",
        c.cell_ppr + exact(240));
    table.replace(table.find(testing::para("Cell")), testing::para("Cell").size(), cell);
    table.replace(table.find("<w:gridCol w:w=\"3120\"/><w:gridCol w:w=\"3120\"/>"), 44, "<w:gridCol w:w=\"9360\"/>");
    table.replace(table.find("<w:tcW w:w=\"3120\""), 18, "<w:tcW w:w=\"9360\"");
    PlacedDocument document;
    document.body = testing::para("", exact(12600)) + table + testing::para("After") + testing::section();
    testing::Parts parts = testing::placed_package(document);
    std::string& settings = parts["word/settings.xml"];
    const std::size_t mode = settings.find("w:val=\"15\"");
    ASSERT_NE(mode, std::string::npos);
    settings.replace(mode, 10, std::string("w:val=\"") + c.mode + "\"");
    const Converted converted(parts);
    const auto opening = converted.find("Opening");
    const auto closing = converted.find("closing");
    ASSERT_TRUE(opening && closing) << converted.page_text(1) << "|" << converted.page_text(2);
    EXPECT_EQ(opening->page, c.opening_page);
    EXPECT_EQ(closing->page, 2);
  }
}

// A picture between lists in a Word table cell takes its own height and no more: no block
// spacing of the engine's above or below it.
TEST(WordRules, PictureBetweenListsInATableCellTakesItsHeight) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  const auto item = [](const std::string& text) {
    return "<w:p><w:pPr><w:pStyle w:val=\"ListParagraph\"/><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"2\"/>"
           "</w:numPr></w:pPr>" + testing::text_run(text) + "</w:p>";
  };
  const std::string picture = "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr>" +
                              testing::inline_picture("rIdPic", 72 * kEmu, 36 * kEmu, 1) + "</w:p>";
  std::string table = styled_table("TableGrid", {{"Cell"}});
  table.replace(table.find(testing::para("Cell")), testing::para("Cell").size(),
                item("Upper") + item("Middle") + picture + item("Lower") + testing::para("Closing"));
  PlacedDocument document;
  document.body = table + testing::para("After") + testing::section();
  document.pictures["rIdPic"] = testing::flat_png(8, 4, 40, 90, 160);
  const Converted converted(testing::placed_package(document));
  const auto upper = converted.find("Upper");
  const auto middle = converted.find("Middle");
  const auto lower = converted.find("Lower");
  ASSERT_TRUE(upper && middle && lower) << converted.page_text(1);
  const double line = middle->y - upper->y;
  ASSERT_GT(line, 12.0);
  EXPECT_NEAR(lower->y - middle->y, line + 36.0, 0.6);
}

// An empty numbered paragraph shows its number on a line its mark's font sets, as a line
// of text in that font would stand.
TEST(WordRules, EmptyListItemSetsItsNumberOnItsMarksLine) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  const std::string spacing = "<w:spacing w:line=\"360\" w:lineRule=\"auto\"/>";
  const std::string empty_item = "<w:p><w:pPr><w:pStyle w:val=\"ListParagraph\"/><w:numPr><w:ilvl w:val=\"0\"/>"
                                 "<w:numId w:val=\"2\"/></w:numPr>" + spacing + "</w:pPr></w:p>";
  std::string table = styled_table("TableGrid", {{"Number", "Text"}});
  table.replace(table.find(testing::para("Number")), testing::para("Number").size(), empty_item);
  table.replace(table.find(testing::para("Text")), testing::para("Text").size(), testing::para("Text", spacing));
  PlacedDocument document;
  document.body = table + testing::para("After") + testing::section();
  const Converted converted(testing::placed_package(document));
  const auto number = converted.find("1.");
  const auto text = converted.find("Text");
  ASSERT_TRUE(number && text) << converted.page_text(1);
  EXPECT_NEAR(number->y, text->y, 0.3);
}

// Text set in Cambria Math (typed beside an equation, outside it) prints in Cambria's
// letters at Cambria's widths, bold and italic runs too: the face has no others, and Word
// keeps the regular one's widths for them.
TEST(WordRules, CambriaMathTextTakesCambriasLetters) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  const auto run_in = [](const std::string& face, const std::string& rpr) {
    return "<w:p>" + testing::text_run("Hamburgefonstiv", "<w:rFonts w:ascii=\"" + face + "\" w:hAnsi=\"" + face +
                                                              "\"/>" + rpr + "<w:sz w:val=\"24\"/>") +
           "</w:p>";
  };
  const auto widths = [](const std::string& body) {
    PlacedDocument document;
    document.body = body + testing::section();
    const Converted converted(testing::placed_package(document));
    std::vector<double> found;
    for (const testing::Word& word : converted.words()) {
      if (word.text == "Hamburgefonstiv") found.push_back(word.right - word.x);
    }
    return found;
  };
  // Each document alone: Cambria Math's own document holds no Cambria run.
  const std::vector<double> cambria = widths(run_in("Cambria", ""));
  const std::vector<double> math =
      widths(run_in("Cambria Math", "") + run_in("Cambria Math", "<w:b/>") + run_in("Cambria Math", "<w:b/><w:i/>"));
  ASSERT_EQ(cambria.size(), 1u);
  ASSERT_GT(cambria[0], 60.0);
  ASSERT_EQ(math.size(), 3u);
  for (const double width : math) EXPECT_NEAR(width, cambria[0], 0.1);
}

// A character Aptos has and its stand-in lacks (the summation sign in bold italic) is
// drawn by another face, at Aptos's own width.
TEST(WordRules, CharacterTheStandInLacksKeepsTheOfficeFacesWidth) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  const std::string rpr = "<w:rFonts w:ascii=\"Aptos\" w:hAnsi=\"Aptos\"/><w:b/><w:i/><w:sz w:val=\"24\"/>";
  PlacedDocument document;
  document.body = "<w:p>" + testing::text_run("x\xE2\x88\x91x", rpr) + "</w:p><w:p>" + testing::text_run("xx", rpr) +
                  "</w:p>" + testing::section();
  const Converted converted(testing::placed_package(document));
  const auto lines = page_lines(converted, 1, 60.0, 200.0);
  ASSERT_GE(lines.size(), 2u) << converted.page_text(1);
  ASSERT_FALSE(lines[0].empty());
  ASSERT_EQ(lines[1].size(), 1u) << converted.page_text(1);
  // Aptos Bold Italic's summation sign: 584.473 of 1000 em.
  const double with_sign = lines[0].back().right - lines[0].front().x;
  EXPECT_NEAR(with_sign - (lines[1][0].right - lines[1][0].x), 12 * 0.584473, 0.15);
}

// A list alone in a Word table cell keeps its last item's space after at the cell's foot,
// as a paragraph there does.
TEST(WordRules, ListAloneInACellKeepsItsSpaceAfter) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  const auto gap = [](int after) {
    const std::string item = "<w:p><w:pPr><w:pStyle w:val=\"ListParagraph\"/><w:numPr><w:ilvl w:val=\"0\"/>"
                             "<w:numId w:val=\"2\"/></w:numPr><w:spacing w:after=\"" + std::to_string(after) +
                             "\"/></w:pPr>" + testing::text_run("Item") + "</w:p>";
    std::string table = styled_table("TableGrid", {{"Listed"}, {"Next"}});
    table.replace(table.find(testing::para("Listed")), testing::para("Listed").size(), item);
    PlacedDocument document;
    document.body = table + testing::para("After") + testing::section();
    const Converted converted(testing::placed_package(document));
    const auto listed = converted.find("Item");
    const auto next = converted.find("Next");
    EXPECT_TRUE(listed && next) << converted.page_text(1);
    return listed && next ? next->y - listed->y : 0.0;
  };
  const double none = gap(0);
  ASSERT_GT(none, 10.0);
  EXPECT_NEAR(gap(160) - none, 8.0, 0.3);
}

// A picture alone in a paragraph of a Word table cell stands as on the page: centred
// within the paragraph's indents, its line grown by a stated line spacing's excess, and
// by none from the document defaults' spacing, which the table style's single line
// replaces for it.
TEST(WordRules, PictureInATableCellTakesItsParagraphsIndentsAndLine) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  struct Case {
    const char* ppr;
    double excess;     // pt under the picture
    double indent;     // pt the centring area starts right of the cell's text
  };
  const Case cases[] = {
      {"<w:jc w:val=\"center\"/>", 0.0, 0.0},
      {"<w:spacing w:line=\"276\" w:lineRule=\"auto\"/><w:jc w:val=\"center\"/>", 0.15 * 11 * 1.2207, 0.0},
      {"<w:ind w:left=\"1440\"/><w:jc w:val=\"center\"/>", 0.0, 72.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ppr);
    const std::string picture = std::string("<w:p><w:pPr>") + c.ppr + "</w:pPr>" +
                                testing::inline_picture("rIdPic", 72 * kEmu, 36 * kEmu, 1) + "</w:p>";
    std::string table = styled_table("TableGrid", {{"Cell"}});
    table.replace(table.find(testing::para("Cell")), testing::para("Cell").size(),
                  testing::para("Upper") + testing::para("Middle") + picture + testing::para("Lower"));
    PlacedDocument document;
    document.body = table + testing::para("After") + testing::section();
    document.pictures["rIdPic"] = testing::flat_png(8, 4, 40, 90, 160);
    const Converted converted(testing::placed_package(document));
    const auto upper = converted.find("Upper");
    const auto middle = converted.find("Middle");
    const auto lower = converted.find("Lower");
    ASSERT_TRUE(upper && middle && lower) << converted.page_text(1);
    const double line = middle->y - upper->y;
    EXPECT_NEAR(lower->y - middle->y, line + 36.0 + c.excess, 0.6);
    // The cell's text starts at 72 + 5.4 pt; its column is 3120 twips wide.
    const auto box = converted.colour_box(1, {40, 90, 160});
    ASSERT_TRUE(box);
    const double text_left = upper->x;
    const double area = 156.0 - 10.8 - c.indent;
    EXPECT_NEAR((*box)[0], text_left + c.indent + (area - 72.0) / 2, 1.5);
  }
}

// A list number takes its paragraph mark's look, and in a styled table the mark takes the
// table style's first-column bold as the cell's runs do, unless it states otherwise.
TEST(WordRules, ListNumberInAFirstColumnTakesTheTableStylesBold) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  struct Case {
    const char* mark_rpr;
    bool bold;
  };
  const Case cases[] = {{"", true}, {"<w:b w:val=\"0\"/>", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mark_rpr);
    const std::string empty_item = std::string("<w:p><w:pPr><w:pStyle w:val=\"ListParagraph\"/><w:numPr><w:ilvl ") +
                                   "w:val=\"0\"/><w:numId w:val=\"2\"/></w:numPr><w:rPr>" + c.mark_rpr +
                                   "</w:rPr></w:pPr></w:p>";
    std::string table = styled_table("Columned", {{"Number", "Text"}});
    table.replace(table.find(testing::para("Number")), testing::para("Number").size(), empty_item);
    PlacedDocument document;
    document.body = table + testing::para("After") + testing::section();
    const testing::Parts parts = with_styles(
        testing::placed_package(document),
        "<w:style w:type=\"table\" w:styleId=\"Columned\"><w:name w:val=\"Columned\"/><w:basedOn "
        "w:val=\"TableNormal\"/><w:tblPr/><w:tblStylePr w:type=\"firstCol\"><w:rPr><w:b/></w:rPr></w:tblStylePr>"
        "</w:style>");
    const Converted converted(parts);
    ASSERT_TRUE(converted.find("1.")) << converted.page_text(1);
    const auto fonts = testing::rt::run_command("pdffonts '" + converted.pdf().string() + "'");
    EXPECT_EQ(fonts.out.find("Bold") != std::string::npos, c.bold) << fonts.out;
  }
}

TEST(WordRules, ParagraphOfSpacesAloneKeepsItsLine) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  // Word prints a paragraph holding only spaces or tabs as a line of their height, as if
  // it held a word.
  const auto gap = [](const std::string& runs) {
    const Converted converted(testing::word_package(testing::para("Above") + "<w:p>" + runs + "</w:p>" +
                                                    testing::para("Below") + testing::kLetterSection));
    const auto above = converted.find("Above");
    const auto below = converted.find("Below");
    return above && below ? below->y - above->y : 0.0;
  };
  const double word = gap(testing::text_run("Middle", "<w:b/>"));
  ASSERT_GT(word, 20);
  const std::string tab = "<w:r><w:rPr><w:b/></w:rPr><w:tab/></w:r>";
  const std::string blanks[] = {testing::text_run(" ", "<w:b/>"), testing::text_run("   "), tab,
                                testing::text_run(" ", "<w:b/>") + tab + testing::text_run(" ", "<w:b/>")};
  for (const std::string& blank : blanks) {
    SCOPED_TRACE(blank);
    EXPECT_NEAR(gap(blank), word, 0.5);
  }
}

// Items of one list whose spaces after differ are as far apart as their own spacing says.
TEST(WordRules, ListItemsKeepTheirOwnSpaceAfter) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  PlacedDocument document;
  document.body = bullet("Alpha", "<w:spacing w:after=\"100\"/>") + bullet("Beta", "<w:spacing w:after=\"300\"/>") +
                  bullet("Gamma", "<w:spacing w:after=\"0\"/>") + bullet("Delta", "<w:spacing w:after=\"0\"/>") +
                  testing::section();
  const Converted converted(testing::placed_package(document));
  std::vector<double> y;
  for (const char* name : {"Alpha", "Beta", "Gamma", "Delta"}) {
    const auto word = converted.find(name);
    ASSERT_TRUE(word) << name << ": " << converted.page_text(1);
    y.push_back(word->y);
  }
  const double pitch = y[3] - y[2];
  EXPECT_GT(pitch, 12.0);
  EXPECT_NEAR(y[1] - y[0], pitch + 5.0, 0.5);
  EXPECT_NEAR(y[2] - y[1], pitch + 15.0, 0.5);
}

// An item with a line spacing of its own sets its lines at that pitch, as the same
// paragraph does outside the list; its neighbours keep the list's.
TEST(WordRules, ListItemKeepsItsOwnLineSpacing) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  const std::string words =
      "Beta runs on across the page for long enough that Word has to carry it over onto a second line of its "
      "own, which then holds the rest of these words";
  const std::string doubled = "<w:spacing w:after=\"0\" w:line=\"480\" w:lineRule=\"auto\"/>";
  const auto pitches = [&](bool listed) {
    PlacedDocument document;
    const std::string single = "<w:spacing w:after=\"0\"/>";
    document.body = (listed ? bullet("Alpha", single) : testing::para("Alpha", single)) +
                    (listed ? bullet(words, doubled) : testing::para(words, doubled)) +
                    (listed ? bullet("Gamma", single) : testing::para("Gamma", single)) +
                    (listed ? bullet("Delta", single) : testing::para("Delta", single)) + testing::section();
    const Converted converted(testing::placed_package(document));
    // Each line's first word, the markers left out.
    std::vector<double> tops;
    for (const testing::Word& word : converted.words()) {
      if (word.text.empty() || static_cast<unsigned char>(word.text[0]) >= 0x80) continue;
      if (tops.empty() || std::abs(tops.back() - word.y) > 0.5) tops.push_back(word.y);
    }
    std::vector<double> out;
    for (std::size_t k = 1; k < tops.size(); ++k) out.push_back(tops[k] - tops[k - 1]);
    return out;
  };
  const std::vector<double> plain = pitches(false);
  const std::vector<double> listed = pitches(true);
  ASSERT_EQ(plain.size(), 4u);
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_GT(plain[1], 1.8 * plain[3]);
  // A line holding a Symbol bullet stands taller by the bullet's ascent over Calibri's.
  const double bullet_raise = (1.0049 - 0.9521) * 11;
  for (std::size_t k = 0; k < plain.size(); ++k) {
    EXPECT_NEAR(listed[k], plain[k] + (k == 1 ? 0.0 : bullet_raise), 0.5) << k;
  }
}

// A tab in the default face leading text in a larger one leaves the line at the text's pitch.
TEST(WordRules, LeadingTabInAnotherFaceLeavesTheLinePitch) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  const std::string times = "<w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\"/><w:sz w:val=\"24\"/>";
  const std::string words = testing::text_run(
      "Every line of this paragraph is set in Times New Roman at twelve points, and it runs on long enough to "
      "fill a second line and a third one as well, so that the distance between its lines can be measured.",
      times);
  const auto pitch = [&](const std::string& tab_rpr) {
    const Converted converted(testing::word_package("<w:p><w:pPr><w:jc w:val=\"both\"/></w:pPr><w:r>" + tab_rpr +
                                                    "<w:tab/></w:r>" + words + "</w:p>" + testing::kLetterSection));
    std::vector<double> tops;
    for (const testing::Word& word : converted.words()) {
      if (tops.empty() || std::abs(tops.back() - word.y) > 0.5) tops.push_back(word.y);
    }
    return tops.size() >= 3 ? tops[2] - tops[1] : 0.0;
  };
  const double own = pitch("<w:rPr>" + times + "</w:rPr>");
  ASSERT_GT(own, 13.0);
  EXPECT_NEAR(pitch(""), own, 0.2);
}

// A justified paragraph of one line is its own last line: Word sets its spaces whole, as
// a left-aligned one, in a list item as outside one.
TEST(WordRules, OneLineJustifiedParagraphKeepsWholeSpaces) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  const std::string words = "Demonstrate the ability to decide on the amount of data to record.";
  for (const bool listed : {false, true}) {
    SCOPED_TRACE(listed ? "list item" : "paragraph");
    const auto last_word = [&](const char* alignment) {
      const std::string ppr = std::string("<w:jc w:val=\"") + alignment + "\"/>";
      PlacedDocument document;
      document.body = (listed ? bullet(words, ppr) : testing::para(words, ppr)) + testing::section();
      const Converted converted(testing::placed_package(document));
      const auto word = converted.find("record.");
      return word ? word->x : 0.0;
    };
    const double left = last_word("left");
    ASSERT_GT(left, 300.0);
    EXPECT_NEAR(last_word("both"), left, 0.3);
  }
}

}  // namespace
}  // namespace word_rules_e2e_test
}  // namespace kestrevane::parser::docx
