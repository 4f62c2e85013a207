// The Word body reader: run formatting, headings, lists, tables, text boxes and the
// bounded entry read.
#include <gtest/gtest.h>

#include "convert/richdoc/docs/docx_reader.h"
#include "convert/richdoc/docs/entry_text.h"
#include "docs_fixtures.h"
#include "kestrevane/xml/reader.h"
#include "zip/archive.h"

namespace qv::convert::richdoc {
namespace {

using testing::document_xml;
using testing::list_para;
using testing::para;
using testing::table;

// Wraps the body in a whole document and reads it. A failed read is recorded as a test failure and
// comes back as an empty list, so a caller that expects an empty list still fails when the read
// itself went wrong.
std::vector<RichBlock> read(const std::string& body) {
  base::Result<std::vector<RichBlock>> blocks = read_richdoc_body(document_xml(body));
  EXPECT_TRUE(blocks.ok()) << (blocks.ok() ? "" : blocks.error());
  return blocks.ok() ? *blocks : std::vector<RichBlock>{};
}

// The block at i must be a paragraph: a bad index or a table throws, which ends the test as a
// failure. The reference points into the caller's vector, so that vector has to be kept in a
// variable while the paragraph is used.
const RichParagraph& paragraph(const std::vector<RichBlock>& blocks, std::size_t i) {
  return std::get<RichParagraph>(blocks.at(i));
}

TEST(DocsReader, HeadingLevelFromStyle) {
  // The number after the word is read as a whole and must fit eight bits, then is held to 1 to 6:
  // 0 gives 1, 9 and 255 give 6, but 256 gives no level at all. Case and a space before the number
  // do not matter, and a plus sign is accepted if a digit follows. Text after the number, as in
  // Heading1Char, makes it no heading.
  const std::vector<std::pair<std::string, std::optional<std::uint8_t>>> cases = {
      {"Heading1", 1}, {"heading 2", 2}, {"HEADING3", 3}, {"Heading0", 1}, {"Heading9", 6},
      {"heading255", 6}, {"Title", 1}, {"Heading+4", 4}, {"Heading256", std::nullopt},
      {"Heading", std::nullopt}, {"Heading1Char", std::nullopt}, {"Subtitle", std::nullopt},
      {"Heading-1", std::nullopt}, {"Heading+", std::nullopt},
  };
  for (const auto& [style, level] : cases) EXPECT_EQ(heading_level_from_style(style), level) << style;
}

TEST(DocsReader, ToggleProperty) {
  // A toggle is on by its mere presence, and of the values here just false in either case, 0 and
  // none switch it off. The value off is not one of those words, so it counts as on, as does an
  // empty value.
  const std::vector<std::pair<std::string, bool>> cases = {
      {R"(<w:b/>)", true},          {R"(<w:b w:val="false"/>)", false}, {R"(<w:b w:val="0"/>)", false},
      {R"(<w:b w:val="FALSE"/>)", false}, {R"(<w:u w:val="none"/>)", false}, {R"(<w:b w:val="off"/>)", true},
      {R"(<w:b w:val=""/>)", true},  {R"(<w:u w:val="double"/>)", true},
      // The first w:val decides; a malformed attribute before it is skipped.
      {R"(<w:b bad w:val="0" w:val="1"/>)", false},
  };
  for (const auto& [xml, on] : cases) {
    kestrevane::xml::Reader reader(xml);
    // The first event is the start of the element itself, which carries the attributes the toggle
    // is read from.
    base::Result<kestrevane::xml::Event> event = reader.next();
    ASSERT_TRUE(event.ok()) << xml;
    EXPECT_EQ(read_toggle_property(*event), on) << xml;
  }
}

TEST(DocsReader, RunsAndFormatting) {
  // The third run has an empty text and yields no run, while the fourth has just a break and
  // yields one holding a newline. Deleted text and field instructions sit next to a&b in the last
  // run and must leave no trace there. Breaks and tabs come both self-closed and with an end tag,
  // because the two forms reach the reader as different events.
  const auto blocks = read(
      "<w:p><w:r><w:rPr><w:b/><w:i w:val=\"1\"/></w:rPr><w:t>Bold</w:t></w:r>"
      "<w:r><w:rPr><w:u w:val=\"single\"/><w:b w:val=\"0\"/></w:rPr><w:t>U</w:t><w:br/><w:tab/></w:r>"
      "<w:r><w:t></w:t></w:r><w:r><w:br/></w:r>"
      "<w:r><w:t>c</w:t><w:br></w:br><w:t>d</w:t><w:cr/><w:tab></w:tab></w:r>"
      "<w:r><w:delText>gone</w:delText><w:instrText>PAGE</w:instrText><w:t>a&amp;b</w:t></w:r></w:p>"
      "<w:p/><w:p></w:p>");
  ASSERT_EQ(blocks.size(), 2u);  // the self-closing paragraph is no block
  // The flags after the text are bold, italic and underline, false when left out. The second run
  // names bold with the value 0, so it is underlined but not bold.
  const std::vector<RichRun> expected = {
      {"Bold", true, true, false}, {"U\n\t", false, false, true}, {"\n"}, {"c\nd\n\t"}, {"a&b"}};
  EXPECT_EQ(paragraph(blocks, 0).runs, expected);
  // A paragraph with a start and an end tag is kept even without runs, so a blank line in the
  // document survives.
  EXPECT_TRUE(paragraph(blocks, 1).runs.empty());
}

TEST(DocsReader, ParagraphMarkPropertiesAndTabStopsReachNoRun) {
  const auto blocks = read(
      "<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs><w:rPr><w:b/></w:rPr></w:pPr>"
      "<w:r><w:t>x</w:t></w:r></w:p>");
  // The bold belongs to the paragraph mark and the tab to the tab stops. If either leaked, the run
  // would be bold or its text would gain a tab, and the comparison would fail.
  EXPECT_EQ(paragraph(blocks, 0).runs, (std::vector<RichRun>{{"x"}}));
}

TEST(DocsReader, HeadingsAndListLevels) {
  // Paragraphs b and c are list items without a usable level, one lacking it and one with x in its
  // place, and both fall back to level 0. In d the level follows the number id, so the order of
  // the two must not matter. In e a second style replaces the first, so Heading1 leaves no heading
  // behind.
  const auto blocks = read(para("H", "<w:pStyle w:val=\"Heading2\"/>") + list_para("a", 1) +
                           para("b", "<w:numPr><w:numId w:val=\"3\"/></w:numPr>") +
                           para("c", "<w:numPr><w:ilvl w:val=\"x\"/></w:numPr>") +
                           para("d", "<w:numPr><w:numId w:val=\"3\"/><w:ilvl w:val=\"2\"/></w:numPr>") +
                           para("e", "<w:pStyle w:val=\"Heading1\"/><w:pStyle w:val=\"Normal\"/>"));
  ASSERT_EQ(blocks.size(), 6u);
  EXPECT_EQ(paragraph(blocks, 0).heading, 2);
  EXPECT_EQ(paragraph(blocks, 0).list, std::nullopt);
  EXPECT_EQ(paragraph(blocks, 1).list, 1);
  EXPECT_EQ(paragraph(blocks, 2).list, 0);
  EXPECT_EQ(paragraph(blocks, 3).list, 0);
  EXPECT_EQ(paragraph(blocks, 4).list, 2);
  EXPECT_EQ(paragraph(blocks, 5).heading, std::nullopt);
}

TEST(DocsReader, TableCellsJoinTheirParagraphs) {
  // The first cell has an empty paragraph between two full ones, and the second has a nested table
  // before its own paragraph. The second row has no cells, and the second table has properties but
  // no rows.
  const auto blocks = read(
      "<w:tbl><w:tr><w:tc>" + para("a") + para("") + para("b") + "</w:tc><w:tc>" +
      table({{"inner"}}) + para("own") + "</w:tc></w:tr><w:tr></w:tr></w:tbl>" +
      "<w:tbl><w:tblPr/></w:tbl>");
  ASSERT_EQ(blocks.size(), 1u);  // the table without rows is no block
  const auto& rows = std::get<RichTable>(blocks[0]).rows;
  ASSERT_EQ(rows.size(), 2u);
  // The separator is a run of its own, put between paragraphs that have text: a, empty, b gives
  // one newline, not two.
  EXPECT_EQ(rows[0][0], (RichCell{{"a"}, {"\n"}, {"b"}}));
  // A nested table does not become a block. Its text joins the outer cell as if it were one more
  // paragraph.
  EXPECT_EQ(rows[0][1], (RichCell{{"inner"}, {"\n"}, {"own"}}));
  // A row without cells is kept here as an empty row.
  EXPECT_TRUE(rows[1].empty());
}

// A text box anchored in a run: its paragraph comes first, and the anchoring paragraph
// keeps its style and the runs on both sides of the anchor.
TEST(DocsReader, TextBoxInsideAParagraphKeepsTheParagraphWhole) {
  // The box holds a complete paragraph, so the reader meets a second paragraph start before the
  // outer one has ended and has to set the outer one aside.
  const std::string box = "<w:txbxContent>" + para("Inside") + "</w:txbxContent>";
  const auto blocks = read(
      "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>Before </w:t></w:r>"
      "<w:r><w:t>anchor</w:t><w:drawing>" + box + "</w:drawing></w:r><w:r><w:t> after</w:t></w:r></w:p>");
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(paragraph(blocks, 0).runs, (std::vector<RichRun>{{"Inside"}}));
  EXPECT_EQ(paragraph(blocks, 1).heading, 1);
  // The three runs have the same formatting and still stay apart: neighbouring runs are not
  // merged.
  EXPECT_EQ(paragraph(blocks, 1).runs, (std::vector<RichRun>{{"Before "}, {"anchor"}, {" after"}}));
}

TEST(DocsReader, AlternateContentIsReadOnce) {
  const std::string box = "<w:txbxContent>" + para("Boxed") + "</w:txbxContent>";
  // The same box is given as the choice and as the fallback, so reading both branches would show
  // up as a second Boxed paragraph.
  const auto blocks = read("<w:p><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\">" + box +
                           "</mc:Choice><mc:Fallback>" + box + "</mc:Fallback></mc:AlternateContent></w:r></w:p>" +
                           // With no choice, the fallback is all there is.
                           "<w:p><w:r><mc:AlternateContent><mc:Fallback>" + box +
                           "</mc:Fallback></mc:AlternateContent></w:r></w:p>");
  // Each of the two outer paragraphs gives two blocks, the boxed paragraph and then the anchoring
  // one, which has no text of its own.
  ASSERT_EQ(blocks.size(), 4u);
  EXPECT_EQ(paragraph(blocks, 0).runs, (std::vector<RichRun>{{"Boxed"}}));
  EXPECT_TRUE(paragraph(blocks, 1).runs.empty());
  EXPECT_EQ(paragraph(blocks, 2).runs, (std::vector<RichRun>{{"Boxed"}}));
}

TEST(DocsReader, OtherPrefixesAndBadXml) {
  // Elements under another prefix give no block and no error either.
  EXPECT_TRUE(read("<x:p><x:r><x:t>a</x:t></x:r></x:p>").empty());
  // The entity nbsp belongs to HTML. XML predefines just five entities, so without a declaration
  // this one is an error, not a space.
  EXPECT_FALSE(read_richdoc_body(document_xml(para("&nbsp;"))).ok());
  // The run is still open when the paragraph ends. The read fails as a whole and does not return
  // the blocks found so far.
  EXPECT_FALSE(read_richdoc_body(document_xml("<w:p><w:r></w:p>")).ok());
}

// Opens the entry named e, the name the limit test gives to the one entry it packs.
zip::EntryReader entry_of(const zip::Archive& archive) {
  base::Result<zip::EntryReader> entry = archive.open_entry("e");
  EXPECT_TRUE(entry.ok());
  return std::move(entry).value();
}

TEST(DocsReader, EntryTextLimit) {
  struct Case {
    std::string content;
    std::string expected;  // the text, or the error
    bool ok;
  };
  // The limit is 2,097,152 bytes. A text of exactly that size is accepted and one byte more is
  // refused, and the message gives the limit in units of 1,048,576 bytes, hence 2 MB.
  const std::uint64_t limit = 2 * 1'048'576;
  const std::vector<Case> cases = {
      {std::string(limit, 'a'), std::string(limit, 'a'), true},
      {std::string(limit + 1, 'a'),
       "L exceeds the safety limit of 2 MB decompressed. Conversion refused to prevent memory exhaustion.", false},
      {"ok\xff", "Failed to read L: stream did not contain valid UTF-8", false},
  };
  for (const Case& c : cases) {
    // The packed bytes are held in a named string inside the lambda, because the begin and end
    // iterators must come from the same object. Two calls to zip_of would give iterators into two
    // different strings.
    base::Result<zip::Archive> archive = zip::Archive::open(zip::Bytes(
        [&] { const std::string z = testing::zip_of({{"e", c.content}}); return zip::Bytes(z.begin(), z.end()); }()));
    ASSERT_TRUE(archive.ok());
    zip::EntryReader entry = entry_of(*archive);
    base::Result<std::string> text = read_entry_text_limited(entry, limit, "L");
    ASSERT_EQ(text.ok(), c.ok);
    // One expected string serves both outcomes, since the line before has already settled whether
    // it is compared with the text or with the error.
    EXPECT_EQ(text.ok() ? *text : text.error(), c.expected);
  }
}

TEST(DocsReader, PackageErrors) {
  testing::TestFolder folder;
  // The name ends in .docx but the bytes are no zip archive, so opening the package fails.
  testing::write_file(folder / "not.docx", "plain text");
  base::Result<std::vector<RichBlock>> blocks = docx_to_richdoc(folder / "not.docx");
  ASSERT_FALSE(blocks.ok());
  EXPECT_TRUE(blocks.error().starts_with("Not a valid .docx: ")) << blocks.error();

  // This is a sound archive without word/document.xml. The user gets the same opening words as for
  // a file that is no archive; what follows them is not compared.
  testing::write_file(folder / "empty.docx", testing::zip_of({{"word/other.xml", "<x/>"}}));
  blocks = docx_to_richdoc(folder / "empty.docx");
  ASSERT_FALSE(blocks.ok());
  EXPECT_TRUE(blocks.error().starts_with("Not a valid .docx: ")) << blocks.error();
}

// Word's list styles as its gallery writes them: the numbering in the style, a deeper
// style based on it, and a style that switches the inherited numbering off.
constexpr const char* kListStyles =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
    R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="ListBullet"><w:name w:val="List Bullet"/><w:basedOn w:val="Normal"/>)"
    R"(<w:pPr><w:numPr><w:numId w:val="1"/></w:numPr><w:contextualSpacing/></w:pPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="ListBullet2"><w:name w:val="List Bullet 2"/>)"
    R"(<w:basedOn w:val="ListBullet"/><w:pPr><w:numPr><w:ilvl w:val="1"/></w:numPr></w:pPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Plain"><w:name w:val="Plain"/><w:basedOn w:val="ListBullet"/>)"
    R"(<w:pPr><w:numPr><w:numId w:val="0"/></w:numPr></w:pPr></w:style>)"
    R"(<w:style w:type="character" w:styleId="ListBulletChar"><w:name w:val="x"/><w:pPr><w:numPr>)"
    R"(<w:numId w:val="1"/></w:numPr></w:pPr></w:style></w:styles>)";

TEST(DocsReader, ListStylesNumberTheirParagraphs) {
  // ListBullet has a number id and no level, so it gets 0. ListBullet2 gives just the level 1 and
  // takes the number id from the style it is based on. Plain sets the id to 0, which means no
  // numbering, so it is absent, as is the character style even though it carries a number id.
  const StyleNumbering numbering = read_style_numbering(kListStyles);
  EXPECT_EQ(numbering, (StyleNumbering{{"ListBullet", 0}, {"ListBullet2", 1}}));
  // Left open on purpose: each use below adds the style id and closes the element.
  const std::string style = "<w:pStyle w:val=\"";
  base::Result<std::vector<RichBlock>> blocks = read_richdoc_body(
      document_xml(para("one", style + "ListBullet\"/>") + para("two", style + "ListBullet2\"/>") +
                   para("off", style + "ListBullet\"/><w:numPr><w:numId w:val=\"0\"/></w:numPr>") +
                   para("plain", style + "Plain\"/>") + para("own", style + "ListBullet\"/><w:numPr><w:ilvl w:val=\"2\"/>"
                                                                 "<w:numId w:val=\"1\"/></w:numPr>")),
      numbering);
  ASSERT_TRUE(blocks.ok()) << blocks.error();
  // What the paragraph says itself beats its style: off sets the number id to 0 and leaves the
  // list, and own asks for level 2 where its style gives 0.
  const std::vector<std::optional<std::uint8_t>> levels = {0, 1, std::nullopt, std::nullopt, 2};
  ASSERT_EQ(blocks->size(), levels.size());
  for (std::size_t i = 0; i < levels.size(); ++i) EXPECT_EQ(paragraph(*blocks, i).list, levels[i]) << i;
}

TEST(DocsReader, PackageStylesReachTheLists) {
  testing::TestFolder folder;
  testing::write_file(folder / "list.docx",
                      testing::zip_of({{"[Content_Types].xml", "<Types/>"},
                                       {"word/document.xml", document_xml(para("item", "<w:pStyle w:val=\"ListBullet\"/>"))},
                                       {"word/styles.xml", kListStyles}}));
  base::Result<std::vector<RichBlock>> blocks = docx_to_richdoc(folder / "list.docx");
  ASSERT_TRUE(blocks.ok()) << blocks.error();
  ASSERT_EQ(blocks->size(), 1u);
  // The paragraph names just a style and has no numbering of its own, so level 0 can come from
  // nowhere but word/styles.xml in the package.
  EXPECT_EQ(paragraph(*blocks, 0).list, std::optional<std::uint8_t>(0));
}

}  // namespace
}  // namespace qv::convert::richdoc
