/*
 * Drives the DOCX reader from zipped bytes to the document model and checks the pages, blocks,
 * runs and warnings that come out. Most tests build a package with the fixture, change a part or
 * two, parse it through parse_ok and look into the first pages with flow and texts. Some go below
 * the whole parser, calling the body reader, the body walk, the picture decoder or the page
 * builder directly to reach cases a package would hide. Warnings are often compared as whole
 * lists, so an extra one fails a test as surely as a missing one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "image/encode.h"
#include "docx_fixture.h"
#include "kestrevane/parser/docx/walk/body_walk.h"
#include "kestrevane/parser/docx/docx_parser.h"
#include "kestrevane/parser/docx/walk/media_pictures.h"
#include "kestrevane/parser/docx/objects/docx_reader.h"
#include "kestrevane/setup/office_components.h"
#include "tests/kestrevane/pictures/picture_fixtures.h"

namespace kestrevane::parser::docx {
namespace {

using testing::para;

// Serves both kinds of section page, so a test can read a section without caring how it starts.
// Another kind of page throws from std::get. The reference points into the page, so the parsed
// document has to outlive it.
const model::FlowPage& flow(const model::Page& page) {
  if (const auto* p = std::get_if<model::page::Flow>(&page.kind)) return p->section;
  return std::get<model::page::FlowContinuous>(page.kind).section;
}

// Joins each top-level paragraph's runs into one string. Tables and other blocks are skipped, so
// positions here can differ from positions in blocks, and a paragraph without runs still gives an
// empty string.
std::vector<std::string> texts(const model::FlowPage& page) {
  std::vector<std::string> out;
  for (const model::Block& block : page.blocks) {
    const auto* paragraph = std::get_if<model::Paragraph>(&block.kind);
    if (!paragraph) continue;
    std::string text;
    for (const model::Run& run : paragraph->runs) text += run.text;
    out.push_back(text);
  }
  return out;
}

// Uses EXPECT because ASSERT cannot return from a function with a result. After a failure the
// caller gets an empty document, so it should check the page count or use at() before it reads a
// page.
pipeline::ParsedDocument parse_ok(const testing::Parts& parts) {
  auto parsed = parse_docx(testing::zip_parts(parts));
  EXPECT_TRUE(parsed) << (parsed ? "" : parsed.error().display());
  if (!parsed) return {};
  return std::move(parsed).value();
}

// Turns warnings into their shown text, so that a whole list can be compared at once, order and
// count included.
std::vector<std::string> displays(const std::vector<ConversionWarning>& warnings) {
  std::vector<std::string> out;
  for (const ConversionWarning& warning : warnings) out.push_back(warning.display());
  return out;
}

// Children of a section's properties without the element around them. In points, 12240 by 15840 is
// 612 by 792, and the margins are 1440 / 20 = 72 and 1800 / 20 = 90; the unequal values tell a
// swapped side from a right one.
constexpr const char* kLetter = "<w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1800\" "
                                "w:bottom=\"1440\" w:left=\"1800\" w:header=\"720\" w:footer=\"720\"/>";

// Text that cannot be decoded refuses the file with the words of the text routes: a
// paragraph that quietly vanished made a blank page reported as success.
TEST(DocxParser, TextThatCannotBeDecodedRefusesTheFile) {
  struct Case {
    const char* name;
    std::string text;
  };
  // XML itself predefines no nbsp entity. Zero and the surrogate D800 are not characters XML
  // allows, and 110000 is one past the highest code point, 10FFFF.
  const Case cases[] = {
      {"entity", "Tom &amp; &nbsp; Jerry"},
      {"nul reference", "a&#0;b"},
      {"surrogate reference", "a&#xD800;b"},
      {"past the last character", "a&#x110000;b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The readable paragraph in front makes sure that the refusal covers the whole file and not
    // merely a document left without text.
    const auto parsed = parse_docx(testing::zip_parts(testing::word_package(para("Before") + para(c.text))));
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().kind(), ConvertError::Kind::Parse);
    // The byte offset that follows these words is left out, so that changes to the fixture's
    // markup ahead of the text do not break the test.
    EXPECT_NE(parsed.error().detail().find("unresolvable entity reference in text at byte"), std::string::npos)
        << parsed.error().detail();
  }
  // The legal references still read.
  const pipeline::ParsedDocument fine = parse_ok(testing::word_package(para("a&#x41;&#66;&lt;")));
  EXPECT_EQ(texts(flow(fine.document.pages.at(0))).at(0), "aAB<");
}

TEST(DocxParser, SectionsBecomeFlowPages) {
  // Section properties inside a paragraph close the section with that paragraph, so Beta still
  // belongs to the first page. Those at the end of the body close the last section.
  const std::string body = para("Alpha") + para("Beta", std::string("<w:sectPr>") + kLetter + "</w:sectPr>") +
                           para("Gamma") + "<w:sectPr>" + kLetter + "</w:sectPr>";
  const pipeline::ParsedDocument parsed = parse_ok(testing::word_package(body));
  const model::Document& document = parsed.document;
  ASSERT_EQ(document.pages.size(), 2u);
  // Neither section states a type, and the default starts a new page, hence Flow and not
  // FlowContinuous.
  EXPECT_TRUE(std::holds_alternative<model::page::Flow>(document.pages[1].kind));
  EXPECT_EQ(texts(flow(document.pages[0])), (std::vector<std::string>{"Alpha", "Beta"}));
  EXPECT_EQ(texts(flow(document.pages[1])), (std::vector<std::string>{"Gamma"}));
  const model::FlowPage& first = flow(document.pages[0]);
  EXPECT_EQ(first.width, 612);
  EXPECT_EQ(first.height, 792);
  EXPECT_EQ(first.margin_top, 72);
  EXPECT_EQ(first.margin_left, 90);
  EXPECT_EQ(document.default_tab_stop, 36.0);
  EXPECT_EQ(document.legacy_layout, 0);
  EXPECT_EQ(document.title, "Report");
  EXPECT_EQ(document.author, "Ada");
  ASSERT_TRUE(document.default_text_style);
  EXPECT_EQ(document.default_text_style->font_family, "Calibri");
  EXPECT_EQ(document.default_text_style->size, 11.0);
  // The streamed message is evaluated only when the check fails, and then the list has at least
  // one warning, so front() has something to return.
  EXPECT_TRUE(parsed.warnings.empty()) << displays(parsed.warnings).front();
}

TEST(DocxParser, RunsTakeTheirStylesTabsBreaksAndLinks) {
  // The second paragraph puts a tab and a line break inside one run and follows it with a link.
  // The third mixes an insertion, a deletion, custom markup and a field instruction, of which the
  // deleted text and the instruction must not show.
  const std::string body =
      "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>Title</w:t></w:r></w:p>"
      "<w:p><w:r><w:rPr><w:rStyle w:val=\"Strong\"/></w:rPr><w:t>a</w:t><w:tab/><w:t>b</w:t><w:br/><w:t>c</w:t></w:r>"
      "<w:hyperlink r:id=\"rId9\"><w:r><w:t>link</w:t></w:r></w:hyperlink></w:p>"
      "<w:p><w:ins><w:r><w:t>in</w:t></w:r></w:ins><w:del><w:r><w:delText>gone</w:delText></w:r></w:del>"
      "<w:customXml><w:r><w:t>side</w:t></w:r></w:customXml><w:r><w:instrText> PAGE </w:instrText></w:r></w:p>";
  const pipeline::ParsedDocument parsed = parse_ok(testing::word_package(body));
  const model::FlowPage& page = flow(parsed.document.pages.at(0));
  ASSERT_EQ(page.blocks.size(), 3u);
  // Inserted "in" and the custom markup's "side" join up, with nothing from the deletion or the
  // field between them.
  EXPECT_EQ(texts(page)[2], "inside");
  const auto& heading = std::get<model::Paragraph>(page.blocks[0].kind);
  EXPECT_EQ(heading.runs.at(0).style.bold, model::TriState::On);
  // The heading style's 32 half-points override the default of 11 pt.
  EXPECT_EQ(heading.runs.at(0).style.size, 16.0);
  // The heading style names no font, so this one is inherited from the document defaults and
  // looked up in the theme.
  EXPECT_EQ(heading.runs.at(0).style.font_family, "Calibri");
  // The file counts outline levels from 0 and the model from 1.
  EXPECT_EQ(heading.style.outline_level, 1);
  const auto& body_paragraph = std::get<model::Paragraph>(page.blocks[1].kind);
  // Tab and break become characters in the first run's text instead of splitting it; the second
  // run exists because its link differs.
  ASSERT_EQ(body_paragraph.runs.size(), 2u);
  EXPECT_EQ(body_paragraph.runs[0].text, "a\tb\nc");
  EXPECT_EQ(body_paragraph.runs[0].style.bold, model::TriState::On);
  EXPECT_EQ(body_paragraph.runs[0].style.size, 11.0);
  EXPECT_EQ(body_paragraph.runs[1].link, (model::LinkTarget{model::link_target::Url{"https://example.com/"}}));
  // This paragraph names no style, so the default of 160 twentieths of a point applies: 160 / 20 =
  // 8.
  EXPECT_EQ(body_paragraph.style.space_after, 8.0);
}

TEST(DocxParser, TablesBecomeTableBlocksWithTheirCellParagraphs) {
  // The second row holds one cell where the first has two, and that cell holds nothing but another
  // table, which has neither properties nor a grid of its own.
  const std::string body = "<w:tbl><w:tblPr/><w:tblGrid><w:gridCol w:w=\"100\"/></w:tblGrid>"
                           "<w:tr><w:tc><w:tcPr/>" + para("r1c1") + "</w:tc><w:tc>" + para("r1c2") +
                           "</w:tc></w:tr><w:tr><w:tc><w:tbl><w:tr><w:tc>" + para("inner") +
                           "</w:tc></w:tr></w:tbl></w:tc></w:tr></w:tbl>" + para("after");
  const pipeline::ParsedDocument parsed = parse_ok(testing::word_package(body));
  const model::FlowPage& page = flow(parsed.document.pages.at(0));
  ASSERT_EQ(page.blocks.size(), 2u);
  const auto& table = std::get<model::Table>(page.blocks[0].kind);
  ASSERT_EQ(table.rows.size(), 2u);
  ASSERT_EQ(table.rows[0].cells.size(), 2u);
  EXPECT_EQ(std::get<model::Paragraph>(table.rows[0].cells[1].blocks.at(0).kind).runs.at(0).text, "r1c2");
  // The nested table stays a block inside its cell rather than being flattened into the outer
  // rows.
  const auto& inner = std::get<model::Table>(table.rows[1].cells.at(0).blocks.at(0).kind);
  EXPECT_EQ(std::get<model::Paragraph>(inner.rows.at(0).cells.at(0).blocks.at(0).kind).runs.at(0).text, "inner");
  // Cell text must not turn up a second time as paragraphs of the page.
  EXPECT_EQ(texts(page), (std::vector<std::string>{"after"}));
}

TEST(DocxParser, EmptySectionBreakParagraphIsDroppedAndCarriesItsSpacing) {
  // The middle paragraph has no text and exists only to carry the section break. Each section's
  // type says how that section itself starts, so the closing properties make the second page
  // continuous.
  const std::string body = para("text") +
                           para("", "<w:spacing w:after=\"240\"/><w:sectPr><w:type w:val=\"nextPage\"/></w:sectPr>") +
                           para("next") + "<w:sectPr><w:type w:val=\"continuous\"/></w:sectPr>";
  const pipeline::ParsedDocument parsed = parse_ok(testing::word_package(body));
  ASSERT_EQ(parsed.document.pages.size(), 2u);
  EXPECT_EQ(texts(flow(parsed.document.pages[0])), (std::vector<std::string>{"text"}));
  EXPECT_TRUE(std::holds_alternative<model::page::FlowContinuous>(parsed.document.pages[1].kind));
  const auto& next = std::get<model::Paragraph>(flow(parsed.document.pages[1]).blocks.at(0).kind);
  // The dropped paragraph's 240 twentieths of a point, 240 / 20 = 12, move on to the first
  // paragraph of the next section, so the gap does not vanish with it.
  EXPECT_EQ(next.style.extra_spacing_a, 12.0);

  // Alone in its section, the paragraph stays.
  const pipeline::ParsedDocument alone =
      parse_ok(testing::word_package(para("", "<w:sectPr/>") + para("x") + "<w:sectPr/>"));
  EXPECT_EQ(texts(flow(alone.document.pages.at(0))), (std::vector<std::string>{""}));
}

// A section in balanced columns that holds only a column break still takes the break's
// line, as a paper's title block relies on; before a new page the break stays a break.
TEST(DocxParser, ALoneColumnBreakKeepsItsLineBeforeAContinuousSection) {
  const std::string columns = "<w:cols w:num=\"2\" w:space=\"360\"/>";
  // Only the type of the last section varies between the two documents, so any difference in the
  // middle page comes from what follows it.
  const auto document = [&](const char* next_type) {
    return testing::word_package(
        para("Title", "<w:sectPr/>") +
        "<w:p><w:pPr><w:sectPr><w:type w:val=\"continuous\"/>" + columns +
        "</w:sectPr></w:pPr><w:r><w:br w:type=\"column\"/></w:r></w:p>" + para("Body") + "<w:sectPr><w:type w:val=\"" +
        next_type + "\"/>" + columns + "</w:sectPr>");
  };
  const pipeline::ParsedDocument continuous = parse_ok(document("continuous"));
  ASSERT_EQ(continuous.document.pages.size(), 3u);
  const model::FlowPage& kept = flow(continuous.document.pages[1]);
  ASSERT_EQ(kept.blocks.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<model::Paragraph>(kept.blocks[0].kind));
  // The break has turned into an empty paragraph, which takes up a line without moving to another
  // column.
  EXPECT_EQ(texts(kept), (std::vector<std::string>{""}));

  const pipeline::ParsedDocument new_page = parse_ok(document("nextPage"));
  ASSERT_EQ(new_page.document.pages.size(), 3u);
  const model::FlowPage& broken = flow(new_page.document.pages[1]);
  ASSERT_EQ(broken.blocks.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<model::block::ColumnBreak>(broken.blocks[0].kind));
}

TEST(DocxParser, SectionWarnings) {
  const std::string both = "<w:sectPr><w:vAlign w:val=\"both\"/></w:sectPr>";
  // Both sections ask for the same unsupported alignment, yet one warning is expected: the message
  // is not repeated for each section.
  const pipeline::ParsedDocument justified =
      parse_ok(testing::word_package(para("a", both) + para("b") + both));
  EXPECT_EQ(displays(justified.warnings),
            (std::vector<std::string>{
                "[DOCX] skipped: Section vertical justification is unsupported; rendering at the top"}));

  // The continuous middle section is centred while its neighbours stay at the top, and all three
  // can share a page; that mixture is what raises the warning.
  const pipeline::ParsedDocument mixed = parse_ok(testing::word_package(
      para("a", "<w:sectPr/>") + para("b", "<w:sectPr><w:type w:val=\"continuous\"/><w:vAlign w:val=\"center\"/></w:sectPr>") +
      para("c") + "<w:sectPr><w:type w:val=\"continuous\"/></w:sectPr>"));
  EXPECT_EQ(displays(mixed.warnings),
            (std::vector<std::string>{"[DOCX] skipped: Mixed continuous section alignment is approximate during "
                                      "automatic pagination; explicit page breaks delimit the top-aligned shared "
                                      "segment"}));
}

TEST(DocxParser, SettingsAndStylesFallBackWhenPartsAreMissing) {
  // The relationship to the styles part is left in place, so this also covers a relationship whose
  // target is gone.
  testing::Parts parts = testing::word_package(para("plain"));
  parts.erase("word/settings.xml");
  parts.erase("word/styles.xml");
  parts.erase("word/theme/theme1.xml");
  const pipeline::ParsedDocument parsed = parse_ok(parts);
  // A missing settings part leaves the tab stop unset instead of filling in a number, so absence
  // stays visible to later stages.
  EXPECT_EQ(parsed.document.default_tab_stop, std::nullopt);
  EXPECT_EQ(parsed.document.hyphenate, 0);
  // Without a compatibility mode the file counts as legacy, the opposite of the fixture's mode 15.
  EXPECT_EQ(parsed.document.legacy_layout, 1);
  const auto& paragraph = std::get<model::Paragraph>(flow(parsed.document.pages.at(0)).blocks.at(0).kind);
  // With no styles or theme to draw on, the reader supplies its own defaults: Aptos at 12 pt and a
  // line factor of 278 / 240, about 1.16. The fixture's own values are 11 pt Calibri, so the two
  // sources cannot be confused.
  EXPECT_EQ(paragraph.runs.at(0).style.font_family, "Aptos");
  EXPECT_EQ(paragraph.runs.at(0).style.size, 12.0);
  ASSERT_TRUE(paragraph.style.line_spacing);
  EXPECT_DOUBLE_EQ(paragraph.style.line_spacing->value, 278.0 / 240.0);
}

TEST(DocxParser, MissingOrMalformedDocumentPartFails) {
  testing::Parts parts = testing::word_package(para("x"));
  parts.erase("word/document.xml");
  auto missing = parse_docx(testing::zip_parts(parts));
  ASSERT_FALSE(missing);
  // The whole message is compared here, because the reader writes it itself; the later cases check
  // just the start, where the rest depends on the kind of damage.
  EXPECT_EQ(missing.error().display(),
            "parse error: Failed to parse DOCX (kestrevane-docx): the package has no readable word/document.xml");

  // The run is closed by the paragraph's tag. The assignment also puts back the part erased above,
  // so the failure is about its content and no longer about its absence.
  parts["word/document.xml"] = testing::document_xml("<w:p><w:r></w:p>");
  auto malformed = parse_docx(testing::zip_parts(parts));
  ASSERT_FALSE(malformed);
  EXPECT_TRUE(malformed.error().display().starts_with("parse error: Failed to parse DOCX (kestrevane-docx): "));

  // One byte cannot hold a zip archive, so this fails before any part is looked up, yet it has to
  // carry the same opening words.
  const std::vector<std::uint8_t> not_zip = {'x'};
  auto garbage = parse_docx(not_zip);
  ASSERT_FALSE(garbage);
  EXPECT_TRUE(garbage.error().detail().starts_with("Failed to parse DOCX (kestrevane-docx): "));
}

TEST(DocxParser, DeepNestingIsRefused) {
  std::string body;
  // Each round opens two elements, so the body nests 200000 deep. The limit has to stop the
  // reading early: a reader that followed such depth by recursion could exhaust the stack before
  // it reported anything.
  constexpr int kLevels = 100000;
  body.reserve(kLevels * 40);
  for (int i = 0; i < kLevels; ++i) body += "<w:sdt><w:sdtContent>";
  for (int i = 0; i < kLevels; ++i) body += "</w:sdtContent></w:sdt>";
  const auto package = testing::zip_parts(testing::word_package(body));
  auto parsed = parse_docx(package);
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().detail(), "Failed to parse DOCX (kestrevane-docx): elements nest deeper than 256 levels");

  // Just inside the limit still reads: document, body, 125 content controls of two
  // elements each, the paragraph, its run and its text make 256 levels.
  std::string nested;
  for (int i = 0; i < 125; ++i) nested += "<w:sdt><w:sdtContent>";
  nested += para("deep");
  for (int i = 0; i < 125; ++i) nested += "</w:sdtContent></w:sdt>";
  // Reads the XML directly, without a zip, so the limit is tested on the element depth alone.
  auto body_read = read_docx_body(testing::document_xml(nested));
  ASSERT_TRUE(body_read) << body_read.error();
  // One more content control adds two levels, which is enough to cross the limit.
  nested = "<w:sdt><w:sdtContent>" + nested + "</w:sdtContent></w:sdt>";
  EXPECT_FALSE(read_docx_body(testing::document_xml(nested)));
}

TEST(DocxParser, PackageWithoutAltChunkComesBackUncopied) {
  const auto bytes = testing::zip_parts(testing::word_package(para("plain")));
  auto loaded = load_docx_package(bytes);
  ASSERT_TRUE(loaded);
  // Equal data pointers prove that the result views the caller's buffer instead of a copy. The
  // input bytes therefore have to stay alive for as long as the loaded package is used.
  EXPECT_EQ(loaded->bytes.data(), bytes.data());
  EXPECT_TRUE(loaded->warnings.empty());
  ASSERT_TRUE(loaded->package);
  EXPECT_TRUE(loaded->package->part_text("word/document.xml"));

  // The altChunk element brings in the import step, which has to read the document XML before the
  // normal parse does. The mismatched closing tag fails it there, as the different opening words
  // of the error show.
  const auto malformed = testing::zip_parts(
      testing::word_package("<w:altChunk r:id=\"rId5\"/><w:p></w:r></w:p>"));
  auto failed = load_docx_package(malformed);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().detail().starts_with("DOCX import XML: ")) << failed.error().detail();
}

TEST(DocxParser, RegisteredForDocx) {
  // Registration has to come first, since the lookup below asks the shared registry. The cast then
  // checks which parser sits there, not merely that one does.
  setup::register_office_components();
  EXPECT_NE(dynamic_cast<const DocxParser*>(pipeline::document_parser(Format::Docx).get()), nullptr);
}

}  // namespace
}  // namespace kestrevane::parser::docx

namespace kestrevane::parser::docx {
namespace {

TEST(BodyWalk, ChartsFollowTheElementThatHoldsThem) {
  auto read = read_docx_body(testing::document_xml(testing::para("zero") + testing::para("one")));
  ASSERT_TRUE(read);
  DocxDocument document;
  // The walk takes a document whose body was filled by hand, so these tests need no package,
  // styles part or relationships.
  document.body = std::move(read->children);
  const StyleTable styles;
  const CharacterStyleMap characters;
  const ThemeFonts fonts;
  // The tables hold the addresses of the locals above, so those have to live until the walk is
  // done. The first two pointers stay null, as this body needs nothing from them.
  const ConversionTables tables{nullptr, nullptr, &styles, &characters, &fonts};
  DocxContext context;
  const NumberingDefinitions numbering;
  const std::vector<SectionPrescan> sections;
  std::vector<ConversionWarning> warnings;
  model::Chart chart;
  chart.title = "Sales";
  // The key is the index of a body element: the chart under 0 belongs right after the first
  // paragraph.
  const std::map<std::uint64_t, std::vector<model::Chart>> charts{{0, {chart}}};
  BodyWalkInput input{document, tables, context, numbering, sections, true};
  input.charts = &charts;
  const auto pages = walk_docx_body(input, warnings);
  ASSERT_EQ(pages.size(), 1u);
  const auto& blocks = flow(pages[0]).blocks;
  // Expected order is the paragraph "zero", the chart, then the paragraph "one". Checking the
  // middle block catches a chart that was gathered at the end of the page.
  ASSERT_EQ(blocks.size(), 3u);
  const auto* placed = std::get_if<model::Box<model::Chart>>(&blocks[1].kind);
  ASSERT_NE(placed, nullptr);
  EXPECT_EQ((*placed)->title, "Sales");
  EXPECT_EQ(texts(flow(pages[0])), (std::vector<std::string>{"zero", "one"}));
}

TEST(BodyWalk, AnElementThatThrowsCostsOnlyItself) {
  // The element that will fail, "two", also carries a section break, so the test can see whether
  // the break survives the loss of its text.
  auto read = read_docx_body(testing::document_xml(testing::para("zero") + testing::para("one") +
                                                   testing::para("two", "<w:sectPr/>") + testing::para("three")));
  ASSERT_TRUE(read);
  DocxDocument document;
  document.body = std::move(read->children);
  const StyleTable styles;
  const CharacterStyleMap characters;
  const ThemeFonts fonts;
  const ConversionTables tables{nullptr, nullptr, &styles, &characters, &fonts};
  DocxContext context;
  const NumberingDefinitions numbering;
  const std::vector<SectionPrescan> sections;
  std::vector<ConversionWarning> warnings;
  int calls = 0;
  const ElementConverter convert = [&](const DocxBodyElement& element, const ConversionTables& t, DocxContext& c) {
    // The counter is compared before it goes up, so the third call throws, which is element index
    // 2. The other calls run the real converter.
    if (calls++ == 2) throw std::runtime_error("bad element");
    return convert_body_element(element, t, c);
  };
  const auto pages = walk_docx_body({document, tables, context, numbering, sections, true}, warnings, convert);
  EXPECT_EQ(displays(warnings),
            (std::vector<std::string>{
                "[DOCX] skipped: upstream panic caught (kestrevane-docx): element at index 2: bad element"}));
  // The throwing paragraph still closes its section.
  ASSERT_EQ(pages.size(), 2u);
  // "two" is missing from the text, but the page still ends where it stood; otherwise "three"
  // would have joined the first page.
  EXPECT_EQ(texts(flow(pages[0])), (std::vector<std::string>{"zero", "one"}));
  EXPECT_EQ(texts(flow(pages[1])), (std::vector<std::string>{"three"}));

  calls = 0;
  warnings.clear();
  // An int is no std::exception and has no message, so the walk needs a catch-all handler, which
  // reports "unknown panic" in its place.
  const ElementConverter odd = [&](const DocxBodyElement&, const ConversionTables&, DocxContext&) -> std::vector<BodyItem> {
    throw 7;
  };
  (void)walk_docx_body({document, tables, context, numbering, sections, true}, warnings, odd);
  // One warning for each of the four body elements shows that the walk goes on after every failure
  // instead of stopping at the first.
  ASSERT_EQ(warnings.size(), 4u);
  EXPECT_EQ(warnings[0].display(), "[DOCX] skipped: upstream panic caught (kestrevane-docx): element at index 0: unknown panic");
}

}  // namespace
}  // namespace kestrevane::parser::docx

namespace kestrevane::parser::docx {
namespace {

// Headers and footers differ only in their root element, so one helper makes both: hdr for a
// header, ftr for a footer.
std::string header_part(const std::string& root, const std::string& text) {
  return "<w:" + root + " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">" +
         testing::para(text) + "</w:" + root + ">";
}

// The marker for absent content keeps it apart from content that is present but blank, a
// difference the title-page and even-page checks depend on. Paragraphs are joined without a
// separator, and items other than text runs add nothing.
std::string header_text(const std::optional<model::HeaderFooter>& content) {
  if (!content) return "<none>";
  std::string text;
  for (const model::ParagraphFragment& paragraph : content->paragraphs) {
    for (const model::InlineItem& item : paragraph.items) {
      if (const auto* run = std::get_if<model::Run>(&item)) text += run->text;
    }
  }
  return text;
}

TEST(DocxParser, HeadersAndFootersBySectionReference) {
  // The first section names a default header, a title-page header and a footer, and asks for a
  // title page. The second names only a header whose part does not exist.
  testing::Parts parts = testing::word_package(
      testing::para("one", "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId20\"/>"
                           "<w:headerReference w:type=\"first\" r:id=\"rId3\"/>"
                           "<w:footerReference w:type=\"default\" r:id=\"rId4\"/><w:titlePg/>"
                           "<w:pgMar w:top=\"1440\" w:header=\"708\" w:footer=\"720\" w:bottom=\"1440\"/></w:sectPr>") +
      testing::para("two") + "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId404\"/></w:sectPr>");
  const std::string rels = parts["word/_rels/document.xml.rels"];
  // One target starts with a slash and counts from the package root, while the others are relative
  // to the document part; both forms have to lead to a part in the word folder.
  const std::string more =
      "<Relationship Id=\"rId20\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/header\" "
      "Target=\"header1.xml\"/>"
      "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/header\" "
      "Target=\"/word/header2.xml\"/>"
      "<Relationship Id=\"rId4\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer\" "
      "Target=\"footer1.xml\"/>"
      "<Relationship Id=\"rId404\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/header\" "
      "Target=\"missing.xml\"/>";
  // Cutting at the last closing tag and adding it again keeps the fixture's own relationships in
  // front of the new ones.
  parts["word/_rels/document.xml.rels"] = rels.substr(0, rels.rfind("</Relationships>")) + more + "</Relationships>";
  parts["word/header1.xml"] = header_part("hdr", "Default header");
  parts["word/header2.xml"] = header_part("hdr", "First header");
  parts["word/footer1.xml"] = header_part("ftr", "Footer");
  // The picture of the header is broken: its warning comes with the header.
  parts["word/_rels/header1.xml.rels"] =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
      "Id=\"rIdImg\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
      "Target=\"media/broken.png\"/></Relationships>";
  // The bytes start with a full PNG signature, so the picture is taken for a PNG and fails only
  // when decoded. No drawing in the header refers to it; the relationship alone is enough to have
  // it read.
  parts["word/media/broken.png"] = std::string("\x89PNG\r\n\x1a\n", 8) + "not a picture";
  const pipeline::ParsedDocument parsed = parse_ok(parts);
  ASSERT_EQ(parsed.document.pages.size(), 2u);
  const model::FlowPage& first = flow(parsed.document.pages[0]);
  EXPECT_EQ(header_text(first.header), "Default header");
  EXPECT_EQ(header_text(first.first_header), "First header");
  EXPECT_EQ(header_text(first.footer), "Footer");
  EXPECT_EQ(header_text(first.first_footer), "");  // a title page without a first footer shows none
  ASSERT_TRUE(first.header);
  // Distances come from the section's margins in twentieths of a point: 708 / 20 = 35.4 and 720 /
  // 20 = 36.
  EXPECT_EQ(first.header->distance, 35.4);
  EXPECT_EQ(first.footer->distance, 36.0);
  // The second section names a header that does not exist and inherits the first's.
  const model::FlowPage& second = flow(parsed.document.pages[1]);
  EXPECT_EQ(header_text(second.header), "Default header");
  EXPECT_EQ(header_text(second.footer), "Footer");
  // This section asks for no title page, so the first section's title header is not passed on.
  EXPECT_EQ(header_text(second.first_header), "<none>");
  // Both sections show the header with the broken picture, yet the damage is reported once.
  ASSERT_EQ(parsed.warnings.size(), 1u);
  EXPECT_TRUE(parsed.warnings[0].display().find("PNG decoding failed") != std::string::npos)
      << parsed.warnings[0].display();
}

// Word's "different odd and even pages": each section takes its own even header or the
// previous section's; with none anywhere the even pages stay blank. Without the setting
// the even parts are not shown and the file is told so.
TEST(DocxParser, EvenPageHeadersFollowTheSettingAndTheSections) {
  // Both documents are equal but for the one setting. The second section has no references at all,
  // only its own header distance, so whatever it shows is inherited.
  const auto package = [](bool even_and_odd) {
    testing::Parts parts = testing::word_package(
        testing::para("one", "<w:sectPr><w:headerReference w:type=\"even\" r:id=\"rId21\"/>"
                             "<w:headerReference w:type=\"default\" r:id=\"rId20\"/>"
                             "<w:footerReference w:type=\"default\" r:id=\"rId22\"/>"
                             "<w:pgMar w:top=\"1440\" w:header=\"708\" w:footer=\"720\" w:bottom=\"1440\"/>"
                             "</w:sectPr>") +
        testing::para("two") + "<w:sectPr><w:pgMar w:top=\"1440\" w:header=\"600\" w:bottom=\"1440\"/></w:sectPr>");
    const std::string rels = parts["word/_rels/document.xml.rels"];
    const std::string type = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const std::string more = "<Relationship Id=\"rId20\" Type=\"" + type + "header\" Target=\"header1.xml\"/>" +
                             "<Relationship Id=\"rId21\" Type=\"" + type + "header\" Target=\"header2.xml\"/>" +
                             "<Relationship Id=\"rId22\" Type=\"" + type + "footer\" Target=\"footer1.xml\"/>";
    parts["word/_rels/document.xml.rels"] = rels.substr(0, rels.rfind("</Relationships>")) + more + "</Relationships>";
    parts["word/header1.xml"] = header_part("hdr", "Odd header");
    parts["word/header2.xml"] = header_part("hdr", "Even header");
    parts["word/footer1.xml"] = header_part("ftr", "Footer");
    if (even_and_odd) {
      std::string& settings = parts["word/settings.xml"];
      // The switch goes in front of the tab stop setting, which the fixture is known to contain.
      // The reference points into the map, so the edit changes the part itself.
      settings.insert(settings.find("<w:defaultTabStop"), "<w:evenAndOddHeaders/>");
    }
    return parts;
  };
  const pipeline::ParsedDocument on = parse_ok(package(true));
  ASSERT_EQ(on.document.pages.size(), 2u);
  const model::FlowPage& first = flow(on.document.pages[0]);
  EXPECT_EQ(header_text(first.header), "Odd header");
  EXPECT_EQ(header_text(first.even_header), "Even header");
  // The default footer is not borrowed for even pages: content that is present but blank differs
  // from the absent content seen when the setting is off.
  EXPECT_EQ(header_text(first.even_footer), "");  // no even footer anywhere: blank
  const model::FlowPage& second = flow(on.document.pages[1]);
  EXPECT_EQ(header_text(second.even_header), "Even header");  // inherited
  ASSERT_TRUE(second.even_header);
  // The text is inherited but the distance is not: 600 / 20 = 30, against 708 / 20 = 35.4 in the
  // section that owns the header.
  EXPECT_EQ(second.even_header->distance, 30.0);  // at the inheriting section's distance
  // The leading colons are needed, because inside this namespace plain testing means the fixture's
  // namespace and not GoogleTest's.
  EXPECT_TRUE(on.warnings.empty()) << ::testing::PrintToString(displays(on.warnings));

  const pipeline::ParsedDocument off = parse_ok(package(false));
  const model::FlowPage& plain = flow(off.document.pages[0]);
  EXPECT_EQ(header_text(plain.header), "Odd header");
  EXPECT_EQ(header_text(plain.even_header), "<none>");
  // The even header is left out of the model, so the warning is the one trace of it that remains.
  EXPECT_EQ(displays(off.warnings),
            std::vector<std::string>{"[DOCX] fallback: even-page header/footer rendered as the section's default "
                                     "header/footer"});
}

}  // namespace
}  // namespace kestrevane::parser::docx

namespace kestrevane::parser::docx {
namespace {

TEST(DocxParser, MediaPicturesReachTheEngineInAFormItReads) {
  std::vector<ConversionWarning> warnings;
  // Three by two pixels with three bytes each need 3 * 2 * 3 = 18 bytes.
  qv::image::Picture picture{3, 2, qv::image::Layout::Rgb, std::vector<std::uint8_t>(18, 90)};
  const std::vector<std::uint8_t> jpeg = qv::image::encode_jpeg(picture, 90).value();
  const auto kept = decode_media_picture(jpeg, "word/media/image1.jpeg", warnings);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->format, model::ImageFormat::Jpeg);
  // A JPEG is passed on byte for byte; encoding it again would cost quality.
  EXPECT_EQ(kept->data, jpeg);
  const auto tiff = decode_media_picture(qv::image::encode_other_image(picture, "tiff").value(),
                                         "word/media/image2.tiff", warnings);
  ASSERT_TRUE(tiff);
  // TIFF is converted on the way in, so the format and the data no longer match the part's file
  // name.
  EXPECT_EQ(tiff->format, model::ImageFormat::Png);
  EXPECT_TRUE(warnings.empty());
  // A damaged PNG keeps the placeholder fallback; a picture that is no picture, or one
  // past the picture limits, is left out.
  const std::string broken = std::string("\x89PNG\r\n\x1a\n", 8) + "junk";
  const std::vector<std::uint8_t> ihdr_only = [] {
    std::vector<std::uint8_t> png = qv::image::encode_png(
        qv::image::Picture{2, 2, qv::image::Layout::Rgb, std::vector<std::uint8_t>(12, 0)}).value();
    // The signature takes 8 bytes and the header chunk 25: 4 for the length, 4 for the type, 13 of
    // data and 4 for the checksum. That leaves a valid size with no pixels behind it.
    png.resize(33);  // signature and header chunk, no data
    return png;
  }();
  const auto placeholder = decode_media_picture(ihdr_only, "word/media/image3.png", warnings);
  // Damage costs the pixels but not the picture: a result still comes back, and the warning tells
  // why it looks wrong.
  ASSERT_TRUE(placeholder);
  EXPECT_EQ(placeholder->format, model::ImageFormat::Png);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].display().find("PNG decoding failed"), std::string::npos);
  EXPECT_TRUE(decode_media_picture(std::vector<std::uint8_t>(broken.begin(), broken.end()), "word/media/image4.png",
                                   warnings));
  // The opening bytes are those of a JPEG, but no picture follows. Unlike the damaged PNG, this
  // gives no result at all.
  const std::vector<std::uint8_t> junk = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3};
  EXPECT_FALSE(decode_media_picture(junk, "word/media/image5.jpeg", warnings));
  // The declared size is 60000 * 60000 = 3.6 billion pixels, so it has to be refused before memory
  // for the pixels is set aside.
  const std::vector<std::uint8_t> huge = kestrevane::testing::png_declaring(60'000, 60'000);
  EXPECT_FALSE(decode_media_picture(huge, "word/media/image6.png", warnings));
  // One warning for each of images 3 to 6, in call order; the JPEG and the TIFF added none. The
  // indexes below rely on that order.
  ASSERT_EQ(warnings.size(), 4u);
  EXPECT_NE(warnings[1].display().find("PNG decoding failed"), std::string::npos) << warnings[1].display();
  EXPECT_NE(warnings[2].display().find("word/media/image5.jpeg"), std::string::npos) << warnings[2].display();
  EXPECT_NE(warnings[3].display().find("word/media/image6.png"), std::string::npos) << warnings[3].display();
}

TEST(DocxParser, DeeplyNestedTablesAreCutAtSixtyFourLevels) {
  std::string body;
  // Each cell holds its own text first and the next table second, and the loop below relies on
  // that order. Seventy tables of three elements make 210 levels, which stays under the reader's
  // limit of 256, so the cut seen here is the one for tables.
  for (int i = 0; i < 70; ++i) body += "<w:tbl><w:tr><w:tc>" + testing::para("level " + std::to_string(i));
  for (int i = 0; i < 70; ++i) body += "</w:tc></w:tr></w:tbl>";
  const pipeline::ParsedDocument parsed = parse_ok(testing::word_package(body + testing::para("after")));
  const model::FlowPage& page = flow(parsed.document.pages.at(0));
  // Content after the tables must survive the cut.
  EXPECT_EQ(texts(page), (std::vector<std::string>{"after"}));
  int levels = 0;
  const model::Block* block = &page.blocks.at(0);
  std::string innermost;
  // Goes down one table at a time through the first cell, noting its text. The loop ends at the
  // cell that has no second block, which is where the nesting was cut.
  while (const auto* table = std::get_if<model::Table>(&block->kind)) {
    ++levels;
    const auto& blocks = table->rows.at(0).cells.at(0).blocks;
    innermost = std::get<model::Paragraph>(blocks.at(0).kind).runs.at(0).text;
    if (blocks.size() < 2) break;
    block = &blocks[1];
  }
  EXPECT_EQ(levels, 64);
  // Levels count from 0, so the sixty-fourth and last one kept is "level 63".
  EXPECT_EQ(innermost, "level 63");
}

}  // namespace
}  // namespace kestrevane::parser::docx

namespace kestrevane::parser::docx {
namespace {

TEST(DocxParser, SectionColumnsStopAtFortyFive) {
  // Through the pre-scan, and straight from the section properties when it has no entry.
  const std::string huge = "<w:sectPr><w:cols w:num=\"4294967295\" w:space=\"720\"/></w:sectPr>";
  const pipeline::ParsedDocument parsed = parse_ok(testing::word_package(testing::para("a") + huge));
  const model::FlowPage& page = flow(parsed.document.pages.at(0));
  EXPECT_EQ(page.column_count, 45u);
  EXPECT_EQ(page.column_gap, 36.0);

  DocxSectionProperties section;
  section.column_count = 100000;
  std::vector<ConversionWarning> warnings;
  // Calls the page builder with empty inputs beside the section, so no pre-scan entry can have
  // bounded the count beforehand and the limit has to hold here too.
  const FlowPageBuild build = build_docx_flow_page(section, {}, {}, {}, {}, {}, warnings);
  EXPECT_EQ(build.page.column_count, 45u);
}

}  // namespace
}  // namespace kestrevane::parser::docx

namespace kestrevane::parser::docx {
namespace {

// A paragraph's runs as text, an equation as "$math$", or "$ math $" on a line of its own.
std::string shown_runs(const model::Paragraph& paragraph) {
  std::string text;
  for (const model::Run& r : paragraph.runs) {
    // An equation sits in the runs like text, so its place in the line can be read from the joined
    // string. The spaces inside the dollar signs mark display math, as in Typst's own syntax.
    if (r.math) text += r.math->display ? "$ " + r.math->typst_math + " $" : "$" + r.math->typst_math + "$";
    else text += r.text;
  }
  return text;
}

TEST(DocxParser, EquationsStandWhereTheyAreWritten) {
  // Each equation declares the math namespace itself, because the fixture's document root does
  // not.
  const std::string m = " xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\"";
  const auto run = [](const std::string& text) { return "<m:r><m:t>" + text + "</m:t></m:r>"; };
  const auto math = [&](const std::string& content) { return "<m:oMath" + m + ">" + content + "</m:oMath>"; };
  const auto text = [](const std::string& t) { return "<w:r><w:t xml:space=\"preserve\">" + t + "</w:t></w:r>"; };
  // A display equation of a fraction and a function. The decimal comma in the numerator is there
  // to test escaping.
  const std::string display = "<w:p><m:oMathPara" + m + "><m:oMath><m:f><m:num>" + run("1,5") +
                              "</m:num><m:den>" + run("2") + "</m:den></m:f><m:func><m:fName>" + run("sin") +
                              "</m:fName><m:e>" + run("x") + "</m:e></m:func></m:oMath></m:oMathPara></w:p>";
  // An equation of unsupported parts only leaves nothing; a deleted one does not show.
  const std::string inline_math = "<w:p>" + text("Text ") + math(run("a//b x2")) + text(" and ") +
                                  math("<m:box>" + run("z") + "</m:box>") + "<w:hyperlink w:anchor=\"x\">" +
                                  math(run("y")) + "</w:hyperlink><w:del w:id=\"1\">" + math(run("gone")) +
                                  "</w:del>" + text(" end") + "</w:p>";
  const std::string cell = "<w:tbl><w:tblGrid><w:gridCol w:w=\"3000\"/></w:tblGrid><w:tr><w:tc><w:p>" +
                           text("In cell ") + math(run("c")) + "</w:p></w:tc></w:tr></w:tbl>";
  const std::string body = para("Before math") + display + inline_math + cell + para("After math");
  const pipeline::ParsedDocument parsed = parse_ok(testing::word_package(body));
  ASSERT_FALSE(parsed.document.pages.empty());
  // Flattens the page into one list, with cell paragraphs marked. Blocks of another kind are
  // recorded too, so a stray one shows up in the comparison instead of passing unseen.
  std::vector<std::string> order;
  for (const model::Block& block : flow(parsed.document.pages[0]).blocks) {
    if (const auto* paragraph = std::get_if<model::Paragraph>(&block.kind)) {
      order.push_back(shown_runs(*paragraph));
    } else if (const auto* table = std::get_if<model::Table>(&block.kind)) {
      for (const model::Block& inner : table->rows.at(0).cells.at(0).blocks) {
        if (const auto* in_cell = std::get_if<model::Paragraph>(&inner.kind)) {
          order.push_back("cell: " + shown_runs(*in_cell));
        }
      }
    } else {
      order.push_back("other block");
    }
  }
  // The comma is escaped since it would otherwise split the fraction's arguments, and so are the
  // slashes, two of which would start a Typst comment. "x2" is spaced apart because Typst would
  // read it as one name. The unsupported box leaves no empty dollar signs between "and" and the
  // link.
  EXPECT_EQ(order, (std::vector<std::string>{"Before math", "$ frac(1\\,5, 2)sin x $",
                                             "Text $a\\/\\/b x 2$ and $y$ end", "cell: In cell $c$", "After math"}));
}

}  // namespace
}  // namespace kestrevane::parser::docx

namespace kestrevane::parser::docx {
namespace {

// A chart's scheme colours come from the document's own theme.
TEST(DocxParser, BodyChartsTakeTheDocumentThemeColours) {
  const std::string chart_ref =
      "<w:r><w:drawing><wp:inline><a:graphic><a:graphicData "
      "uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart r:id=\"rId20\"/></a:graphicData>"
      "</a:graphic></wp:inline></w:drawing></w:r>";
  testing::Parts parts = testing::word_package("<w:p>" + chart_ref + "</w:p>");
  std::string& rels = parts["word/_rels/document.xml.rels"];
  // The reference stays valid while further parts are added below, because inserting into a
  // std::map does not move the strings it already holds.
  rels.insert(rels.rfind("</Relationships>"),
              "<Relationship Id=\"rId20\" "
              "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart\" "
              "Target=\"charts/chart1.xml\"/>");
  parts["word/charts/chart1.xml"] =
      "<c:chartSpace><c:chart><c:plotArea><c:barChart><c:ser><c:tx><c:v>North</c:v></c:tx><c:spPr><a:solidFill>"
      "<a:schemeClr val=\"accent2\"/></a:solidFill></c:spPr><c:val><c:numLit><c:ptCount val=\"1\"/><c:pt "
      "idx=\"0\"><c:v>1</c:v></c:pt></c:numLit></c:val></c:ser></c:barChart></c:plotArea></c:chart>"
      "</c:chartSpace>";
  // Accent 2 is given a colour unlike the usual Office orange, so a reader that fell back to
  // built-in theme colours would fail the last check.
  parts["word/theme/theme1.xml"] =
      "<a:theme><a:themeElements><a:clrScheme name=\"Office\"><a:dk1><a:sysClr val=\"windowText\" "
      "lastClr=\"000000\"/></a:dk1><a:lt1><a:srgbClr val=\"FFFFFF\"/></a:lt1><a:dk2><a:srgbClr val=\"44546A\"/>"
      "</a:dk2><a:lt2><a:srgbClr val=\"E7E6E6\"/></a:lt2><a:accent1><a:srgbClr val=\"4472C4\"/></a:accent1>"
      "<a:accent2><a:srgbClr val=\"112233\"/></a:accent2></a:clrScheme></a:themeElements></a:theme>";
  auto parsed = parse_docx(testing::zip_parts(parts));
  ASSERT_TRUE(parsed) << parsed.error().display();
  const auto& blocks = std::get<model::page::Flow>(parsed.value().document.pages.at(0).kind).section.blocks;
  // A drawn chart in the line stands in its paragraph's line.
  const model::Chart* chart = nullptr;
  // An inline chart is not a block of the page: it sits in a text box hung on a run. The search
  // accepts only a box with exactly one block, so a chart mixed with other content would not be
  // found.
  for (const model::Block& block : blocks) {
    const auto* paragraph = std::get_if<model::Paragraph>(&block.kind);
    if (!paragraph) continue;
    for (const model::Run& run : paragraph->runs) {
      if (!run.text_box || run.text_box->blocks.size() != 1) continue;
      if (const auto* boxed = std::get_if<model::Box<model::Chart>>(&run.text_box->blocks.front().kind)) {
        // The first star gives the box and the second the chart inside it. The pointer refers into
        // the parsed result, which outlives this loop.
        chart = &**boxed;
      }
    }
  }
  ASSERT_NE(chart, nullptr);
  ASSERT_EQ(chart->series.size(), 1u);
  ASSERT_TRUE(chart->series[0].fill_color.has_value());
  EXPECT_EQ(*chart->series[0].fill_color, (model::Rgb{0x11, 0x22, 0x33}));
}

// Charts of a kind that has no drawing print as a table of their values; the file says so,
// as for PowerPoint and Excel. Drawn charts raise nothing.
TEST(DocxParser, ChartsPrintedAsTablesAreReported) {
  // The ids have a prefix of their own, so numbers 1 to 3 cannot clash with the fixture's rId1.
  const auto chart_ref = [](int n) {
    return "<w:p><w:r><w:drawing><wp:inline><a:graphic><a:graphicData "
           "uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart r:id=\"rIdC" +
           std::to_string(n) + "\"/></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>";
  };
  testing::Parts parts = testing::word_package(chart_ref(1) + chart_ref(2) + chart_ref(3));
  std::string& rels = parts["word/_rels/document.xml.rels"];
  // The argument names the element that holds the labels: categories for bars, x values for
  // scatter points and bubbles. The labels are text in all three, so the charts differ in kind and
  // not in data.
  const auto series = [](const char* x_or_cat) {
    return std::string("<c:ser><c:tx><c:v>North</c:v></c:tx><c:") + x_or_cat +
           "><c:strLit><c:ptCount val=\"1\"/><c:pt idx=\"0\"><c:v>Q1</c:v></c:pt></c:strLit></c:" + x_or_cat +
           "><c:val><c:numLit><c:ptCount val=\"1\"/><c:pt idx=\"0\"><c:v>4</c:v></c:pt></c:numLit></c:val></c:ser>";
  };
  const std::string title =
      "<c:title><c:tx><c:rich><a:p><a:r><a:t>Spread</a:t></a:r></a:p></c:rich></c:tx></c:title>";
  const std::string kinds[] = {"<c:barChart>" + series("cat") + "</c:barChart>",
                               "<c:scatterChart>" + series("xVal") + "</c:scatterChart>",
                               "<c:bubbleChart>" + series("xVal") + "</c:bubbleChart>"};
  // Chart number, relationship id and part name all follow n, while kinds is indexed from zero.
  // Only the third chart gets the title, which ties the expected warning to the bubbles.
  for (int n = 1; n <= 3; ++n) {
    rels.insert(rels.rfind("</Relationships>"),
                "<Relationship Id=\"rIdC" + std::to_string(n) +
                    "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart\" "
                    "Target=\"charts/chart" + std::to_string(n) + ".xml\"/>");
    parts["word/charts/chart" + std::to_string(n) + ".xml"] =
        "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><c:chart>" +
        std::string(n == 3 ? title : "") + "<c:plotArea>" + kinds[n - 1] + "</c:plotArea></c:chart></c:chartSpace>";
  }
  // Bars and scatter points are drawn; bubbles have no drawing.
  const pipeline::ParsedDocument parsed = parse_ok(parts);
  // The list is compared whole, so a warning for the bar or scatter chart would fail as well.
  EXPECT_EQ(displays(parsed.warnings),
            (std::vector<std::string>{"[DOCX] fallback: chart (Spread) rendered as data table"}));
}

// Word writes contents entries as links in the Hyperlink character style yet shows them in
// the contents styles' look; only what a run states itself shows. Links elsewhere keep it.
TEST(DocxParser, ContentsEntriesTakeTheirStylesLookNotTheHyperlinkStyle) {
  // Each entry carries the Hyperlink character style plus whatever formatting is passed in; only
  // the paragraph style and that formatting vary.
  const auto entry = [](const char* style, const char* rpr, const char* text) {
    return std::string("<w:p><w:pPr><w:pStyle w:val=\"") + style +
           "\"/></w:pPr><w:hyperlink w:anchor=\"_Toc1\" w:history=\"1\"><w:r><w:rPr><w:rStyle "
           "w:val=\"Hyperlink\"/>" + rpr + "<w:noProof/></w:rPr><w:t>" + text + "</w:t></w:r></w:hyperlink></w:p>";
  };
  testing::Parts parts = testing::word_package(entry("TOC1", "", "Plain") + entry("TOC2", "<w:b/>", "Bold") +
                                               entry("ContentsLocal", "", "Derived") + entry("Normal", "", "Link"));
  std::string& styles = parts["word/styles.xml"];
  // The three contents styles are recognisable in different ways: by a name in lower case, by one
  // in capitals, and by being based on the first. The Hyperlink style adds the blue and the
  // underline that entries must not show.
  styles.insert(styles.rfind("</w:styles>"),
                "<w:style w:type=\"paragraph\" w:styleId=\"TOC1\"><w:name w:val=\"toc 1\"/><w:basedOn "
                "w:val=\"Normal\"/><w:pPr><w:spacing w:after=\"100\"/></w:pPr></w:style>"
                "<w:style w:type=\"paragraph\" w:styleId=\"TOC2\"><w:name w:val=\"TOC 2\"/><w:basedOn "
                "w:val=\"Normal\"/><w:pPr><w:ind w:left=\"220\"/></w:pPr></w:style>"
                "<w:style w:type=\"paragraph\" w:styleId=\"ContentsLocal\"><w:name w:val=\"Contents\"/>"
                "<w:basedOn w:val=\"TOC1\"/></w:style>"
                "<w:style w:type=\"character\" w:styleId=\"Hyperlink\"><w:name w:val=\"Hyperlink\"/><w:rPr>"
                "<w:color w:val=\"0563C1\"/><w:u w:val=\"single\"/></w:rPr></w:style>");
  const pipeline::ParsedDocument parsed = parse_ok(parts);
  const auto& blocks = flow(parsed.document.pages.at(0)).blocks;
  ASSERT_EQ(blocks.size(), 4u);
  // The blue flag covers the colour and the underline together, since both come from the Hyperlink
  // style and have to appear or vanish as one.
  struct Expect {
    const char* text;
    bool blue;
    bool bold;
  };
  // "Bold" keeps the weight its run states directly, while "Link", in a normal paragraph, is the
  // control that shows the style still works elsewhere.
  const Expect expected[] = {{"Plain", false, false}, {"Bold", false, true}, {"Derived", false, false},
                             {"Link", true, false}};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& paragraph = std::get<model::Paragraph>(blocks[i].kind);
    ASSERT_FALSE(paragraph.runs.empty()) << i;
    const model::Run& run = paragraph.runs[0];
    EXPECT_EQ(run.text, expected[i].text);
    EXPECT_EQ(run.style.color == model::Rgb({0x05, 0x63, 0xC1}), expected[i].blue) << run.text;
    EXPECT_EQ(run.style.underline == model::TriState::On, expected[i].blue) << run.text;
    EXPECT_EQ(run.style.bold == model::TriState::On, expected[i].bold) << run.text;
  }
}

// Values far past Word's own ceilings made the engine lay out (and allocate for) millions
// of pages of spacing or a glyph the size of a city; they reach the model bounded.
TEST(DocxParser, OutOfRangeSizesAndSpacingAreBounded) {
  struct Case {
    const char* ppr;
    const char* rpr;
  };
  // 4294967296 is 2 to the power 32, which would wrap to 0 in 32 bits, and -2147483649 is one
  // below the smallest signed 32-bit value. Each goes through spacing before and after, both kinds
  // of line spacing, font size or letter spacing.
  const Case cases[] = {
      {"<w:spacing w:after=\"4294967296\"/>", ""},
      {"<w:spacing w:before=\"-2147483649\" w:after=\"-2147483649\"/>", ""},
      {"<w:spacing w:line=\"4294967296\" w:lineRule=\"auto\"/>", ""},
      {"<w:spacing w:line=\"4294967296\" w:lineRule=\"exact\"/>", ""},
      {"", "<w:sz w:val=\"4294967296\"/><w:spacing w:val=\"4294967296\"/>"},
      {"", "<w:spacing w:val=\"-4294967296\"/>"},
      {"<w:spacing w:line=\"-2147483649\" w:lineRule=\"auto\"/>", "<w:sz w:val=\"-2147483649\"/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ppr) + c.rpr);
    const std::string body = std::string("<w:p><w:pPr>") + c.ppr + "</w:pPr><w:r><w:rPr>" + c.rpr +
                             "</w:rPr><w:t>x</w:t></w:r></w:p><w:sectPr>" + kLetter + "</w:sectPr>";
    const pipeline::ParsedDocument parsed = parse_ok(testing::word_package(body));
    ASSERT_FALSE(parsed.document.pages.empty());
    const model::FlowPage& page = flow(parsed.document.pages[0]);
    ASSERT_FALSE(page.blocks.empty());
    const auto& paragraph = std::get<model::Paragraph>(page.blocks[0].kind);
    const model::ParagraphStyle& style = paragraph.style;
    // An absent value is accepted as well, so the test does not settle whether an impossible
    // number is clamped or ignored. What it rules out is a value outside 0 to 1584 pt, which is 22
    // inches.
    for (const auto& space : {style.space_before, style.space_after}) {
      if (space) {
        EXPECT_TRUE(*space >= 0 && *space <= 1584) << *space;
      }
    }
    if (style.line_spacing) {
      // Both ceilings fit the same raw number, 31680: over 240 it is 132 lines for spacing given
      // as a factor, and over 20 it is 1584 pt for the other rules. Absolute values are compared
      // because the sign may survive.
      EXPECT_LE(std::abs(style.line_spacing->value), style.line_spacing->rule == 0 ? 132 : 1584);
    }
    ASSERT_FALSE(paragraph.runs.empty());
    const model::TextStyle& run = paragraph.runs[0].style;
    if (run.size) {
      // 1638 pt is the largest font size Word itself accepts.
      EXPECT_TRUE(*run.size >= 0 && *run.size <= 1638) << *run.size;
    }
    if (run.letter_spacing) {
      // Letter spacing may be negative, to draw characters together, so its size is bounded on
      // both sides of zero.
      EXPECT_LE(std::abs(*run.letter_spacing), 1584);
    }
  }
}

}  // namespace
}  // namespace kestrevane::parser::docx
