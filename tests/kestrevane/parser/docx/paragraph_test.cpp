/*
 * Runs small Word documents through parse_docx and checks the blocks that come out: paragraphs,
 * lists, captions, page breaks and tables of contents. Helpers build the XML from strings, pack it
 * with the shared fixture and return the blocks of the first page. Tests that need numbering or
 * styles add them to the package parts before zipping, and most numbered tests share one two-level
 * numbering with id 5. Lengths in the XML are twentieths of a point, while the model holds points,
 * so 240 becomes 12.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docx_fixture.h"
#include "kestrevane/parser/docx/docx_parser.h"

namespace kestrevane::parser::docx {
namespace paragraph_test {
namespace {

using testing::para;

// The section is reached through either of the two flow page kinds; for another kind std::get
// throws and the test fails. The result refers into the page, so the page must outlive it.
const model::FlowPage& flow(const model::Page& page) {
  if (const auto* p = std::get_if<model::page::Flow>(&page.kind)) return p->section;
  return std::get<model::page::FlowContinuous>(page.kind).section;
}

// Returns a copy of the first page's blocks, so the parse result may go out of scope. An empty
// numbering argument leaves the package as the fixture built it. A failed parse is recorded as a
// test failure and gives an empty list, so callers check the size before indexing.
std::vector<model::Block> body_blocks(const std::string& body, const std::string& numbering = "") {
  testing::Parts parts = testing::word_package(body);
  if (!numbering.empty()) parts["word/numbering.xml"] = numbering;
  auto parsed = parse_docx(testing::zip_parts(parts));
  EXPECT_TRUE(parsed) << (parsed ? "" : parsed.error().display());
  if (!parsed) return {};
  return flow(parsed.value().document.pages.at(0)).blocks;
}

std::string text_of(const model::Paragraph& paragraph) {
  std::string text;
  for (const model::Run& run : paragraph.runs) text += run.text;
  return text;
}

// These helpers join strings without escaping, so the text passed in must already be valid XML. A
// complex field is put together from them in a fixed order: begin, instruction, separate, the
// stored result, end.
std::string run(const std::string& inner) { return "<w:r>" + inner + "</w:r>"; }
std::string field_char(const char* type) { return run(std::string("<w:fldChar w:fldCharType=\"") + type + "\"/>"); }
std::string instruction(const std::string& text) {
  return run("<w:instrText xml:space=\"preserve\">" + text + "</w:instrText>");
}
// The preserve attribute matters for pieces such as "Page " and " of ", whose outer spaces the
// tests expect to find again.
std::string text_run(const std::string& text) { return run("<w:t xml:space=\"preserve\">" + text + "</w:t>"); }

TEST(DocxParagraphs, PageFieldsBecomePlaceholders) {
  // The fields PAGE and NUMPAGES become the characters \x11 and \x12, whatever the letter case or
  // switches of the instruction. Their stored results are dropped, even "12" when it is split over
  // two runs. PAGEREF merely begins with the same letters, so its stored "3" stays as text.
  const std::string body =
      "<w:p>" + text_run("Page ") + field_char("begin") + instruction(" PAGE ") + field_char("separate") +
      text_run("7") + field_char("end") + text_run(" of ") + field_char("begin") +
      instruction("numpages \\* MERGEFORMAT") + field_char("separate") + text_run("1") + text_run("2") +
      field_char("end") + "</w:p>" + "<w:p>" + field_char("begin") + instruction("PAGEREF x") +
      field_char("separate") + text_run("3") + field_char("end") + "</w:p>" +
      "<w:p><w:r><w:t>Ada</w:t><w:br/><w:t>Row</w:t><w:tab/><w:t>1</w:t></w:r></w:p>";
  const auto blocks = body_blocks(body);
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(text_of(std::get<model::Paragraph>(blocks[2].kind)), "Ada\nRow\t1");
  EXPECT_EQ(text_of(std::get<model::Paragraph>(blocks[0].kind)), "Page \x11 of \x12");
  EXPECT_EQ(text_of(std::get<model::Paragraph>(blocks[1].kind)), "3");
}

// A paragraph split into thousands of runs costs the engine the square of its elements;
// a few runs are kept as the file gives them.
TEST(DocxParagraphs, AParagraphOfThousandsOfRunsHasThoseOfOneStyleJoined) {
  struct Case {
    std::size_t runs;
    bool alternate_bold;
    std::size_t kept;
  };
  // Three equal runs stay three, and 2000 equal runs become one. With bold on every second run no
  // two neighbours share a style, so all 2000 remain.
  const std::vector<Case> cases{{3, false, 3}, {2000, false, 1}, {2000, true, 2000}};
  for (const Case& c : cases) {
    std::string body = "<w:p>";
    std::string expected;
    for (std::size_t i = 0; i < c.runs; ++i) {
      const std::string word = "w" + std::to_string(i) + " ";
      body += run(std::string(c.alternate_bold && i % 2 ? "<w:rPr><w:b/></w:rPr>" : "") +
                  "<w:t xml:space=\"preserve\">" + word + "</w:t>");
      expected += word;
    }
    expected.pop_back();  // the space that closes the paragraph hangs past its end
    const auto blocks = body_blocks(body + "</w:p>");
    ASSERT_EQ(blocks.size(), 1u);
    const auto& paragraph = std::get<model::Paragraph>(blocks[0].kind);
    EXPECT_EQ(paragraph.runs.size(), c.kept) << c.runs;
    EXPECT_EQ(text_of(paragraph), expected) << c.runs;
  }
}

TEST(DocxParagraphs, PageBreakInsideARunSplitsTheParagraph) {
  // The paragraph's spacing is shared out over the two halves: 240 twentieths, 12 points, go
  // before the first and after the second. The sides that touch the page break get no value, so
  // the break adds no gap of its own.
  const auto blocks = body_blocks(
      "<w:p><w:pPr><w:spacing w:before=\"240\" w:after=\"240\"/></w:pPr>"
      "<w:r><w:t>A</w:t><w:br w:type=\"page\"/><w:t>B</w:t></w:r></w:p>");
  ASSERT_EQ(blocks.size(), 3u);
  const auto& a = std::get<model::Paragraph>(blocks[0].kind);
  EXPECT_TRUE(std::holds_alternative<model::block::PageBreak>(blocks[1].kind));
  const auto& b = std::get<model::Paragraph>(blocks[2].kind);
  EXPECT_EQ(text_of(a), "A");
  EXPECT_EQ(text_of(b), "B");
  EXPECT_EQ(a.style.space_before, 12.0);
  EXPECT_FALSE(a.style.space_after.has_value());
  EXPECT_FALSE(b.style.space_before.has_value());
  EXPECT_EQ(b.style.space_after, 12.0);
}

TEST(DocxParagraphs, SeqCaptionsCountOnce) {
  // The stored result is 7 in both captions, yet the expected numbers are 1 and 2: the sequence is
  // counted anew during parsing.
  const std::string caption = "<w:p>" + text_run("Figure ") + field_char("begin") +
                              instruction(" SEQ Figure \\* ARABIC ") + field_char("separate") + text_run("7") +
                              field_char("end") + text_run(": A cat") + "</w:p>";
  const auto blocks = body_blocks(caption + caption);
  ASSERT_EQ(blocks.size(), 2u);
  const auto& first = *std::get<model::Box<model::CaptionParagraph>>(blocks[0].kind);
  const auto& second = *std::get<model::Box<model::CaptionParagraph>>(blocks[1].kind);
  EXPECT_EQ(text_of(first.paragraph), "Figure 1: A cat");
  EXPECT_EQ(text_of(second.paragraph), "Figure 2: A cat");
  // The entry text is what follows the number, so the label and the number are not part of it.
  EXPECT_EQ(first.entry_text, ": A cat");
  EXPECT_EQ(first.sequence_id, "Figure");
}

// Instance 5 uses abstract numbering 3. Level 0 reads "1." at 36 points and level 1 reads "a)" at
// 72 points, both with the first line hanging 18 points to the left. Level 1 also has a restart
// setting, which affects the start values checked below.
const std::string kTwoLevelNumbering =
    "<?xml version=\"1.0\"?><w:numbering "
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:abstractNum w:abstractNumId=\"3\">"
    "<w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.\"/>"
    "<w:pPr><w:ind w:left=\"720\" w:hanging=\"360\"/></w:pPr></w:lvl>"
    "<w:lvl w:ilvl=\"1\"><w:start w:val=\"1\"/><w:numFmt w:val=\"lowerLetter\"/><w:lvlRestart w:val=\"1\"/>"
    "<w:lvlText w:val=\"%2)\"/><w:pPr><w:ind w:left=\"1440\" w:hanging=\"360\"/></w:pPr></w:lvl>"
    "</w:abstractNum><w:num w:numId=\"5\"><w:abstractNumId w:val=\"3\"/></w:num></w:numbering>";

// The default id is the instance in kTwoLevelNumbering. A document without that numbering part
// would give these paragraphs a reference to nothing.
std::string list_para(const std::string& text, int level, int num_id = 5) {
  return para(text, "<w:numPr><w:ilvl w:val=\"" + std::to_string(level) + "\"/><w:numId w:val=\"" +
                        std::to_string(num_id) + "\"/></w:numPr>");
}

TEST(DocxParagraphs, NumberedParagraphsBecomeOneList) {
  const auto blocks = body_blocks(list_para("Alpha item", 0) + list_para("Sub item", 1) +
                                      list_para("Beta item", 0) + para("Plain") + list_para("Gamma", 0),
                                  kTwoLevelNumbering);
  // The sub item stays inside the first list, while the plain paragraph ends it, so "Gamma" opens
  // a second list as the third block.
  ASSERT_EQ(blocks.size(), 3u);
  const auto& list = std::get<model::List>(blocks[0].kind);
  ASSERT_EQ(list.items.size(), 3u);
  EXPECT_EQ(list.items[1].level, 1u);
  // The first item of a list states its number, and "Beta item" states none because it simply
  // counts on from "Alpha item".
  EXPECT_EQ(list.items[0].start_override, 1u);
  EXPECT_EQ(list.items[1].start_override, 1u);  // a level with a restart setting states its number
  EXPECT_EQ(list.items[2].start_override, std::nullopt);
  EXPECT_EQ(list.list_flag, 0);
  EXPECT_EQ(list.items[0].paragraphs[0].style.indent_left, 36.0);
  EXPECT_EQ(list.items[0].paragraphs[0].style.space_after, 8.0);
  // The numbering goes on across the plain paragraph: two items came before at this level, so the
  // new list must state 3 or it would begin again at 1.
  EXPECT_EQ(std::get<model::List>(blocks[2].kind).items[0].start_override, 3u);
}

TEST(DocxParagraphs, NumberedParagraphSplitByAPageBreak) {
  // The first half keeps the number as a list item and the second half becomes an ordinary
  // paragraph. Were both numbered, one Word paragraph would use up two numbers.
  const auto blocks = body_blocks(
      "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"5\"/></w:numPr></w:pPr>"
      "<w:r><w:t>One</w:t><w:br w:type=\"page\"/><w:t>Two</w:t></w:r></w:p>",
      kTwoLevelNumbering);
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(text_of(std::get<model::List>(blocks[0].kind).items[0].paragraphs[0]), "One");
  EXPECT_TRUE(std::holds_alternative<model::block::PageBreak>(blocks[1].kind));
  EXPECT_EQ(text_of(std::get<model::Paragraph>(blocks[2].kind)), "Two");
}

// Each list paragraph one level deeper than the last: levels beyond 8 are the deepest.
TEST(DocxParagraphs, ManyDeepeningLevelsConvert) {
  std::string body;
  // The levels run from 0 to 9999, though the numbering defines just two. Items beyond the defined
  // levels must still join the same list.
  for (int i = 0; i < 10000; ++i) body += list_para("x", i);
  const auto blocks = body_blocks(body, kTwoLevelNumbering);
  ASSERT_EQ(blocks.size(), 1u);
  const auto& list = std::get<model::List>(blocks[0].kind);
  ASSERT_EQ(list.items.size(), 10000u);
  EXPECT_EQ(list.items.back().level, 8u);
}

}  // namespace
}  // namespace paragraph_test
}  // namespace kestrevane::parser::docx

namespace kestrevane::parser::docx {
namespace paragraph_test {
namespace {

TEST(DocxParagraphs, TocFieldParagraphBecomesTheTable) {
  // The first field has no stored result and becomes a table of contents. The second holds text
  // between separate and end, and that text is kept as a normal paragraph instead.
  const std::string toc_only = "<w:p>" + field_char("begin") + instruction(" TOC \\o \"1-3\" \\h ") +
                               field_char("separate") + field_char("end") + "</w:p>";
  const std::string toc_with_text = "<w:p>" + field_char("begin") + instruction(" TOC \\o \"1-3\" ") +
                                    field_char("separate") + text_run("Intro") + field_char("end") + "</w:p>";
  const auto blocks = body_blocks(toc_only + toc_with_text);
  ASSERT_EQ(blocks.size(), 2u);
  const auto& toc = std::get<model::block::TableOfContents>(blocks[0].kind);
  // The 3 is the upper end of the "1-3" range in the field's \o switch.
  EXPECT_EQ(toc.source, model::TocSource(model::toc_source::Headings{3}));
  EXPECT_EQ(text_of(std::get<model::Paragraph>(blocks[1].kind)), "Intro");
}

}  // namespace
}  // namespace paragraph_test
}  // namespace kestrevane::parser::docx

namespace kestrevane::parser::docx {
namespace paragraph_test {
namespace {

TEST(DocxParagraphs, PageBreakBeforeStandsInFrontOfTheListItem) {
  const auto blocks = body_blocks(
      para("Intro") + para("Numbered", "<w:pageBreakBefore/><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"5\"/></w:numPr>") +
          para("", "<w:pageBreakBefore/>"),
      kTwoLevelNumbering);
  // The five blocks are the intro, a break, the list, a second break and the empty paragraph. A
  // break is a block of its own, so it cannot sit inside the list and has to come before it.
  ASSERT_EQ(blocks.size(), 5u);
  EXPECT_TRUE(std::holds_alternative<model::block::PageBreak>(blocks[1].kind));
  const auto& list = std::get<model::List>(blocks[2].kind);
  // The item itself also records that it follows a break.
  EXPECT_EQ(list.items[0].paragraphs[0].style.starts_after_break, 1);
  EXPECT_TRUE(std::holds_alternative<model::block::PageBreak>(blocks[3].kind));
  // An empty paragraph that asks for a break is kept, with no runs, after the break it caused.
  EXPECT_TRUE(std::get<model::Paragraph>(blocks[4].kind).runs.empty());
}

}  // namespace
}  // namespace paragraph_test
}  // namespace kestrevane::parser::docx

namespace kestrevane::parser::docx {
namespace paragraph_test {
namespace {

TEST(DocxParagraphs, ParagraphMarkStyles) {
  const auto blocks = body_blocks(
      para("Bold marker", "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"5\"/></w:numPr>"
                          "<w:rPr><w:b/><w:u w:val=\"single\"/><w:vertAlign w:val=\"superscript\"/></w:rPr>") +
          para("", "<w:rPr><w:sz w:val=\"40\"/></w:rPr>"),
      kTwoLevelNumbering);
  ASSERT_EQ(blocks.size(), 2u);
  // The marker takes its style from the paragraph mark, but just in part: bold carries over, while
  // underline and superscript are left unset.
  const auto& marker = std::get<model::List>(blocks[0].kind).items[0].paragraphs[0].style.aux_style;
  ASSERT_TRUE(marker.has_value());
  EXPECT_EQ(marker->bold, model::TriState::On);
  EXPECT_EQ(marker->underline, model::TriState::NotSet);
  EXPECT_EQ(marker->vertical_align, model::VerticalAlign::NotSet);
  const auto& empty = std::get<model::Paragraph>(blocks[1].kind);
  // An empty paragraph has no run to carry a size, so the mark's style is kept on the paragraph.
  // Word counts font sizes in half points, so 40 becomes 20.
  ASSERT_TRUE(empty.style.mark_style.has_value());
  EXPECT_EQ(empty.style.mark_style->size, 20.0);
}

}  // namespace
}  // namespace paragraph_test
}  // namespace kestrevane::parser::docx

namespace kestrevane::parser::docx {
namespace paragraph_test {
namespace {

// A bordered numbered paragraph stays a paragraph; its marker leads its text and the list
// around it counts on.
TEST(DocxParagraphs, BorderedNumberedParagraphGetsItsMarkerAsText) {
  const std::string numbered = "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"5\"/></w:numPr>";
  const auto blocks = body_blocks(
      para("First", numbered) +
          para("Boxed", numbered + "<w:pBdr><w:top w:val=\"single\" w:sz=\"4\" w:space=\"1\" w:color=\"000000\"/></w:pBdr>") +
          para("Third", numbered),
      kTwoLevelNumbering);
  ASSERT_EQ(blocks.size(), 3u);
  const auto& boxed = std::get<model::Paragraph>(blocks[1].kind);
  // The number 2 shows that the boxed paragraph is still counted although it is no list item. Its
  // level text "%1." gives "2.", and a tab separates it from the text.
  EXPECT_EQ(text_of(boxed), "2.\tBoxed");
  EXPECT_EQ(boxed.style.bullet_marker, 1);
  ASSERT_TRUE(boxed.style.tab_stops.has_value());
  // The tab leads to the level's left indent, 720 twentieths or 36 points, so the text lines up
  // with that of the items around it.
  EXPECT_EQ(boxed.style.tab_stops->front(), (model::TabStop{36.0, 0, 0}));
  // The border splits the list in two, so the second part states 3 to go on after the boxed item.
  EXPECT_EQ(std::get<model::List>(blocks[2].kind).items[0].start_override, 3u);
}

}  // namespace
}  // namespace paragraph_test
}  // namespace kestrevane::parser::docx

namespace kestrevane::parser::docx {
namespace paragraph_test {
namespace {

// Content controls and tables share one nesting depth; what lies 64 levels down goes.
TEST(DocxParagraphs, NestedContentControlsAndTablesShareOneDepth) {
  // Content controls and tables alternate, 40 of each, and every one begins with a paragraph
  // naming its depth. If each kind had its own limit of 64, neither would reach it and all 80
  // levels would come through.
  std::string body;
  for (int i = 0; i < 80; ++i) {
    body += (i % 2 == 0 ? "<w:sdt><w:sdtContent>" : "<w:tbl><w:tr><w:tc>") + para("level " + std::to_string(i));
  }
  // The elements are closed from the innermost outwards, since the XML would not be well formed
  // otherwise.
  for (int i = 79; i >= 0; --i) body += i % 2 == 0 ? "</w:sdtContent></w:sdt>" : "</w:tc></w:tr></w:tbl>";
  const auto blocks = body_blocks(body + para("after"));
  std::vector<std::string> got;
  // Tables hold their cells' paragraphs: read them in document order.
  const auto collect = [&](const auto& self, const std::vector<model::Block>& list) -> void {
    for (const model::Block& block : list) {
      if (const auto* paragraph = std::get_if<model::Paragraph>(&block.kind)) got.push_back(text_of(*paragraph));
      if (const auto* table = std::get_if<model::Table>(&block.kind)) {
        for (const model::TableRow& row : table->rows) {
          for (const model::TableCell& cell : row.cells) self(self, cell.blocks);
        }
      }
    }
  };
  collect(collect, blocks);
  // The range covers the paragraphs above the limit and the final "after", with a little room at
  // the border. Finding "after" last shows that cutting the depth does not lose what comes behind
  // the nested part.
  EXPECT_GE(got.size(), 64u);
  EXPECT_LE(got.size(), 66u);
  EXPECT_EQ(got.front(), "level 0");
  EXPECT_EQ(got.back(), "after");
}

}  // namespace
}  // namespace paragraph_test
}  // namespace kestrevane::parser::docx

namespace kestrevane::parser::docx {
namespace paragraph_test {
namespace {

TEST(DocxParagraphs, NumberingFromTheParagraphStyle) {
  // The first two paragraphs get their numbering from the style alone. The third has the same
  // style but sets number id 0, which switches the numbering off again.
  testing::Parts parts = testing::word_package(
      para("Styled item", "<w:pStyle w:val=\"ListNumber\"/>") + para("Styled item", "<w:pStyle w:val=\"ListNumber\"/>") +
      para("Numbering removed", "<w:pStyle w:val=\"ListNumber\"/><w:numPr><w:numId w:val=\"0\"/></w:numPr>"));
  parts["word/numbering.xml"] = kTwoLevelNumbering;
  const std::string marker = "<w:style w:type=\"character\" w:styleId=\"Strong\">";
  std::string& styles = parts["word/styles.xml"];
  // The new style goes in front of one the fixture already has, which keeps it inside the root
  // element. The marker must match the fixture's text exactly: if it is not found, insert throws
  // std::out_of_range. Later tests add their styles in the same way.
  styles.insert(styles.find(marker),
                "<w:style w:type=\"paragraph\" w:styleId=\"ListNumber\"><w:name w:val=\"List Number\"/>"
                "<w:basedOn w:val=\"Normal\"/><w:pPr><w:numPr><w:numId w:val=\"5\"/></w:numPr>"
                "<w:ind w:left=\"360\" w:hanging=\"360\"/></w:pPr></w:style>");
  auto parsed = parse_docx(testing::zip_parts(parts));
  ASSERT_TRUE(parsed);
  const auto& blocks = flow(parsed.value().document.pages.at(0)).blocks;
  ASSERT_EQ(blocks.size(), 2u);
  const auto& list = std::get<model::List>(blocks[0].kind);
  ASSERT_EQ(list.items.size(), 2u);
  // The style names a numbering but no level, and a missing level counts as 0.
  EXPECT_EQ(list.items[0].level, 0u);
  EXPECT_EQ(text_of(std::get<model::Paragraph>(blocks[1].kind)), "Numbering removed");
}

// Word gives every list item the List Paragraph style; each level still sits at its own
// indent, and only the paragraph's own indent moves it.
TEST(DocxParagraphs, ListLevelIndentsOutrankTheParagraphStyle) {
  const std::string level0 = "<w:pStyle w:val=\"ListParagraph\"/><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"5\"/></w:numPr>";
  const std::string level1 = "<w:pStyle w:val=\"ListParagraph\"/><w:numPr><w:ilvl w:val=\"1\"/><w:numId w:val=\"5\"/></w:numPr>";
  // "Moved" sets just its left indent. The hanging indent is not mentioned there, so it should
  // still come from the level.
  testing::Parts parts = testing::word_package(para("Top", level0) + para("Nested", level1) +
                                               para("Moved", level1 + "<w:ind w:left=\"2160\"/>"));
  parts["word/numbering.xml"] = kTwoLevelNumbering;
  const std::string marker = "<w:style w:type=\"character\" w:styleId=\"Strong\">";
  std::string& styles = parts["word/styles.xml"];
  styles.insert(styles.find(marker),
                "<w:style w:type=\"paragraph\" w:styleId=\"ListParagraph\"><w:name w:val=\"List Paragraph\"/>"
                "<w:basedOn w:val=\"Normal\"/><w:pPr><w:ind w:left=\"720\" w:firstLine=\"100\"/></w:pPr></w:style>");
  auto parsed = parse_docx(testing::zip_parts(parts));
  ASSERT_TRUE(parsed);
  const auto& list = std::get<model::List>(flow(parsed.value().document.pages.at(0)).blocks.at(0).kind);
  ASSERT_EQ(list.items.size(), 3u);
  const double lefts[] = {36.0, 72.0, 108.0};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(list.items[i].paragraphs[0].style.indent_left, lefts[i]) << i;
    EXPECT_EQ(list.items[i].paragraphs[0].style.first_line_indent, -18.0) << i;
  }
}

// Word's List Paragraph style: items of one list sit without gaps, and the paragraph after
// a dropped space after gets only what its own space before exceeds it by.
TEST(DocxParagraphs, ContextualSpacingBetweenParagraphsOfOneStyle) {
  const std::string item = "<w:pStyle w:val=\"ListParagraph\"/><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"5\"/></w:numPr>";
  // "Tight" turns contextual spacing on directly, and the two paragraphs after it have the same
  // style as it does. "Loose" and "Last" leave the setting off.
  testing::Parts parts = testing::word_package(
      para("One", item) + para("Two", item) + para("Three", item) +
      para("Tight", "<w:spacing w:before=\"240\" w:after=\"240\"/><w:contextualSpacing/>") +
      para("Loose", "<w:spacing w:before=\"360\"/>") + para("Last", "<w:spacing w:before=\"120\"/>"));
  parts["word/numbering.xml"] = kTwoLevelNumbering;
  const std::string marker = "<w:style w:type=\"character\" w:styleId=\"Strong\">";
  std::string& styles = parts["word/styles.xml"];
  styles.insert(styles.find(marker),
                "<w:style w:type=\"paragraph\" w:styleId=\"ListParagraph\"><w:name w:val=\"List Paragraph\"/>"
                "<w:basedOn w:val=\"Normal\"/><w:pPr><w:ind w:left=\"720\"/><w:contextualSpacing/></w:pPr></w:style>");
  auto parsed = parse_docx(testing::zip_parts(parts));
  ASSERT_TRUE(parsed);
  const auto& blocks = flow(parsed.value().document.pages.at(0)).blocks;
  ASSERT_EQ(blocks.size(), 4u);
  const auto& list = std::get<model::List>(blocks[0].kind);
  ASSERT_EQ(list.items.size(), 3u);
  EXPECT_EQ(list.items[0].paragraphs[0].style.space_after, 0.0);
  EXPECT_EQ(list.items[1].paragraphs[0].style.space_after, 0.0);
  EXPECT_EQ(list.items[2].paragraphs[0].style.space_after, 8.0);  // the next paragraph has another style
  const auto& tight = std::get<model::Paragraph>(blocks[1].kind).style;
  EXPECT_EQ(tight.space_before, 12.0);
  EXPECT_EQ(tight.space_after, 0.0);
  // "Loose" asks for 360 twentieths, 18 points. The space after "Tight" that was dropped is 12
  // points, so 18 - 12 = 6 remain.
  EXPECT_EQ(std::get<model::Paragraph>(blocks[2].kind).style.space_before, 6.0);
  // No space was dropped after "Loose", so "Last" keeps its full 120 twentieths, which is 6
  // points. The two equal results come from different rules.
  EXPECT_EQ(std::get<model::Paragraph>(blocks[3].kind).style.space_before, 6.0);
}

TEST(DocxParagraphs, SmallCapitalsFromRunsAndCharacterStyles) {
  // The runs cover small capitals set directly, not at all, by a character style, by a style but
  // switched off on the run, and inside a hyperlink.
  testing::Parts parts = testing::word_package(
      "<w:p>" + run("<w:rPr><w:smallCaps/></w:rPr><w:t>direct</w:t>") + run("<w:t>plain</w:t>") +
      run("<w:rPr><w:rStyle w:val=\"Caps\"/></w:rPr><w:t>styled</w:t>") +
      run("<w:rPr><w:rStyle w:val=\"Caps\"/><w:smallCaps w:val=\"0\"/></w:rPr><w:t>switched off</w:t>") +
      "<w:hyperlink r:id=\"rId9\">" + run("<w:rPr><w:smallCaps/></w:rPr><w:t>link</w:t>") + "</w:hyperlink></w:p>");
  const std::string marker = "<w:style w:type=\"character\" w:styleId=\"Strong\">";
  std::string& styles = parts["word/styles.xml"];
  styles.insert(styles.find(marker),
                "<w:style w:type=\"character\" w:styleId=\"Caps\"><w:name w:val=\"Caps\"/><w:rPr><w:smallCaps/>"
                "</w:rPr></w:style>");
  auto parsed = parse_docx(testing::zip_parts(parts));
  ASSERT_TRUE(parsed) << parsed.error().display();
  const auto& runs = std::get<model::Paragraph>(flow(parsed.value().document.pages.at(0)).blocks.at(0).kind).runs;
  using model::TriState;
  // Off and NotSet are kept apart: a run that overrules its style must say so, while one without
  // the setting leaves the choice open. The linked run stands in the same flat list as the others.
  const std::pair<const char*, TriState> expected[] = {{"direct", TriState::On},       {"plain", TriState::NotSet},
                                                       {"styled", TriState::On},       {"switched off", TriState::Off},
                                                       {"link", TriState::On}};
  ASSERT_EQ(runs.size(), std::size(expected));
  for (std::size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(runs[i].text, expected[i].first);
    EXPECT_EQ(runs[i].style.small_caps, expected[i].second) << runs[i].text;
  }
}

// A text box's paragraphs are scanned but not walked: no body paragraph may take the
// shading of the paragraph before it.
TEST(DocxParagraphs, ParagraphFactsAfterATextBoxStayWithTheirParagraphs) {
  const std::string text_box =
      "<w:p><w:r><mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
      "<mc:Choice Requires=\"wps\"><w:drawing><wp:anchor xmlns:wp=\"http://schemas.openxmlformats.org/"
      "drawingml/2006/wordprocessingDrawing\"><wp:extent cx=\"914400\" cy=\"914400\"/><a:graphic "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:graphicData><wps:wsp "
      "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\"><wps:txbx><w:txbxContent>"
      "<w:p><w:r><w:t>In the box</w:t></w:r></w:p></w:txbxContent></wps:txbx></wps:wsp></a:graphicData>"
      "</a:graphic></wp:anchor></w:drawing></mc:Choice></mc:AlternateContent></w:r></w:p>";
  // "Red" stands between the box and "Plain" on purpose. If the box's inner paragraph were counted
  // as a body paragraph, the facts would slip by one and "Plain" would turn red.
  const auto blocks = body_blocks(text_box + para("Red", "<w:shd w:fill=\"FF0000\"/>") + para("Plain"));
  // The paragraph is searched by its text, since the number of blocks made from the text box is
  // not fixed here. The flag keeps the test from passing when "Plain" is missing altogether.
  bool found = false;
  for (const model::Block& block : blocks) {
    const auto* paragraph = std::get_if<model::Paragraph>(&block.kind);
    if (paragraph && !paragraph->runs.empty() && paragraph->runs.front().text == "Plain") {
      found = true;
      EXPECT_EQ(paragraph->style.shading, std::nullopt);
    }
  }
  EXPECT_TRUE(found);
}

TEST(DocxParagraphs, RightToLeftParagraphsFromThePart) {
  // The escaped bytes are four Hebrew letters in UTF-8. The direction comes from the bidi element,
  // not from the letters.
  const auto blocks = body_blocks(para("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "<w:bidi/>") + para("Plain") +
                                  para("Off", "<w:bidi w:val=\"0\"/>"));
  ASSERT_EQ(blocks.size(), 3u);
  // An explicit 0 gives NotSet here, unlike small capitals, where switching off gives Off.
  const model::TriState expected[] = {model::TriState::On, model::TriState::NotSet, model::TriState::NotSet};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(std::get<model::Paragraph>(blocks[i].kind).style.right_to_left, expected[i]) << i;
  }
}

TEST(DocxParagraphs, ParagraphShadingFromThePart) {
  // The fill colour alone decides: "auto" means no shading, and a missing pattern value, as on the
  // heading, does not prevent it. The hex digits are read in pairs, so D9E2F3 becomes D9, E2 and
  // F3.
  const auto blocks = body_blocks(para("Shaded", "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"D9E2F3\"/>") +
                                  para("Plain") + para("Auto", "<w:shd w:val=\"clear\" w:fill=\"auto\"/>") +
                                  para("Heading shaded", "<w:pStyle w:val=\"Heading1\"/><w:shd w:fill=\"FF0000\"/>"));
  ASSERT_EQ(blocks.size(), 4u);
  const std::optional<model::Rgb> expected[] = {model::Rgb{0xD9, 0xE2, 0xF3}, std::nullopt, std::nullopt,
                                                model::Rgb{0xFF, 0, 0}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(std::get<model::Paragraph>(blocks[i].kind).style.shading, expected[i]) << i;
  }
}

// Numbered headings between body paragraphs: each "1.1" heading is a list of its own, so
// the enclosing "1." must travel with its level's numbering.
TEST(DocxParagraphs, SubheadingListsKeepTheEnclosingNumbers) {
  // Both formats differ so that mix-ups show: level 0 counts in upper case Roman numerals, and
  // level 1 reads "%1.%2" with a decimal number of its own.
  const std::string numbering =
      "<?xml version=\"1.0\"?><w:numbering xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
      "<w:abstractNum w:abstractNumId=\"1\">"
      "<w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"upperRoman\"/><w:lvlText w:val=\"%1.\"/>"
      "<w:pPr><w:ind w:left=\"432\" w:hanging=\"432\"/></w:pPr></w:lvl>"
      "<w:lvl w:ilvl=\"1\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.%2\"/>"
      "<w:pPr><w:ind w:left=\"576\" w:hanging=\"576\"/></w:pPr></w:lvl>"
      "</w:abstractNum><w:num w:numId=\"5\"><w:abstractNumId w:val=\"1\"/></w:num></w:numbering>";
  const auto blocks = body_blocks(list_para("Scope", 0) + para("Text") + list_para("Background", 1) +
                                      list_para("Method", 1) + para("Text") + list_para("Results", 0) +
                                      list_para("Numbers", 1),
                                  numbering);
  // Text paragraphs cut the headings into three lists: "Scope" alone, then "Background" with
  // "Method", then "Results" with "Numbers".
  ASSERT_EQ(blocks.size(), 5u);
  const auto& first = std::get<model::List>(blocks[2].kind);
  ASSERT_EQ(first.items.size(), 2u);
  // This list has no item at level 0 to take the number from. The enclosing number is therefore
  // written out as fixed text: "I" from "Scope" plus the "." of the pattern, followed by the
  // level's own number.
  EXPECT_EQ(first.levels.at(1).numbering, (model::NumberingFormat{{{"I.", '1'}}, ""}));
  const auto& top = std::get<model::List>(blocks[4].kind);
  ASSERT_EQ(top.items.size(), 2u);  // a subheading right under its heading nests in the same list
  // Here the level 0 item is in the same list, so the enclosing number remains a placeholder that
  // follows the count. A fixed "I." would be wrong under "Results", which is the second heading.
  EXPECT_EQ(top.levels.at(1).numbering, (model::NumberingFormat{{{"", 'I'}, {".", '1'}}, ""}));
  EXPECT_EQ(top.levels.at(1).full_numbering, 1);
}

}  // namespace
}  // namespace paragraph_test
}  // namespace kestrevane::parser::docx
