// Word documents through the built qv: rules that hold for Word's documents in general —
// list markers, table styles, group pictures, Strict drawings, font lists, justified lines.
#include <gtest/gtest.h>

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
                  "</w:p>" + testing::para("Body text at the margin.") + testing::section();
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
      "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>");
  const Converted converted(parts);
  const auto number = converted.find("1.");
  const auto heading = converted.find("Introduction");
  ASSERT_TRUE(number && heading) << converted.page_text(1);
  EXPECT_NEAR(number->y, heading->y, 0.5);
  EXPECT_LT(number->x, heading->x);
  // Centred on the text area, 72 to 540 pt, within the play of the tab after the number.
  EXPECT_NEAR((number->x + heading->right) / 2.0, 306.0, 12.0);
  EXPECT_NEAR(converted.find("Body")->x, 72.0, 0.5);
}

}  // namespace
}  // namespace kestrevane::parser::docx
