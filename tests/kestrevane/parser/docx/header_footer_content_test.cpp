/*
 * Checks how a footer part becomes header and footer content: page fields turn into placeholders,
 * and tables and placed pictures into anchored objects. Most tests join small markup helpers into
 * a footer, send it through footer_of or footer_part, which pack and parse a whole document, and
 * inspect the content that comes back. The tests of rule attachment, the paragraph scan and field
 * instructions call those functions directly. Fields and pictures are matched to what was read by
 * counting, so several cases put a field, picture or deleted run earlier in the part and check
 * that later items still land correctly. Every test builds its own package, so no state passes
 * between them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/encode.h"
#include "docx_fixture.h"
#include "kestrevane/parser/docx/docx_parser.h"
#include "kestrevane/parser/docx/stories/header_footer_content.h"

namespace kestrevane::parser::docx {
namespace header_footer_content_test {
namespace {

// Run properties have to come first in a run, so they are written before the content, and the
// element is left out when there are none.
std::string run(const std::string& inner, const std::string& rpr = "") {
  return "<w:r>" + (rpr.empty() ? "" : "<w:rPr>" + rpr + "</w:rPr>") + inner + "</w:r>";
}
// The preserved spaces matter: expected strings such as "Page {PAGE} of {NUMPAGES}" depend on the
// blanks at the ends of these runs.
std::string text(const std::string& t) { return run("<w:t xml:space=\"preserve\">" + t + "</w:t>"); }
// A complex field is spread over runs: a begin mark, the instruction, a separate mark, the cached
// result and an end mark. The tests leave some of these out on purpose.
std::string field_char(const std::string& type) { return run("<w:fldChar w:fldCharType=\"" + type + "\"/>"); }
// The properties style the instruction's own run, which is where the style of a placeholder is
// expected to come from.
std::string instr(const std::string& t, const std::string& rpr = "") {
  return run("<w:instrText xml:space=\"preserve\">" + t + "</w:instrText>", rpr);
}

// A document whose only section has a footer part with the children `footer_body`.
model::HeaderFooter footer_part(const std::string& footer_body, const testing::Parts& extra = {}) {
  // The id rIdF in the section, the relationship added below and the part's name must agree, or
  // the footer is not found.
  testing::Parts parts = testing::word_package(
      testing::para("body") + "<w:sectPr><w:footerReference w:type=\"default\" r:id=\"rIdF\"/></w:sectPr>");
  const std::string rels = parts["word/_rels/document.xml.rels"];
  // The new relationship goes in before the closing tag, so those the package already has are
  // kept.
  parts["word/_rels/document.xml.rels"] =
      rels.substr(0, rels.rfind("</Relationships>")) +
      "<Relationship Id=\"rIdF\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer\" "
      "Target=\"footer1.xml\"/></Relationships>";
  parts["word/footer1.xml"] =
      "<w:ftr xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
      "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
      "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">" +
      footer_body + "</w:ftr>";
  // Written last, so a caller can add parts, such as the footer's relationships and media, or
  // replace one made above.
  for (const auto& [name, content] : extra) parts[name] = content;
  auto parsed = parse_docx(testing::zip_parts(parts));
  EXPECT_TRUE(parsed) << (parsed ? "" : parsed.error().display());
  // ASSERT cannot be used in a function that returns a value, so a failed parse is recorded and an
  // empty footer is returned.
  if (!parsed) return {};
  const model::Page& page = parsed->document.pages.at(0);
  const model::FlowPage& flow = std::holds_alternative<model::page::Flow>(page.kind)
                                    ? std::get<model::page::Flow>(page.kind).section
                                    : std::get<model::page::FlowContinuous>(page.kind).section;
  EXPECT_TRUE(flow.footer);
  return flow.footer.value_or(model::HeaderFooter{});
}

model::HeaderFooter footer_of(const std::string& footer_paragraph) {
  return footer_part("<w:p>" + footer_paragraph + "</w:p>");
}

// Runs as their text, placeholders as {PAGE} and {NUMPAGES}.
std::string shown(const model::HeaderFooter& content) {
  // Paragraphs are joined without a separator, and pictures, tabs and anchored objects leave no
  // trace, so tests that care about those look at the items themselves.
  std::string out;
  for (const model::ParagraphFragment& paragraph : content.paragraphs) {
    for (const model::InlineItem& item : paragraph.items) {
      if (const auto* r = std::get_if<model::Run>(&item)) out += r->text;
      if (std::holds_alternative<model::inline_item::PageNumber>(item)) out += "{PAGE}";
      if (std::holds_alternative<model::inline_item::PageCount>(item)) out += "{NUMPAGES}";
    }
  }
  return out;
}

TEST(HeaderFooterFields, PageFieldsBecomePlaceholders) {
  struct Case {
    std::string paragraph;
    std::string expected;
  };
  // The cached 3 and 9 must disappear in favour of the placeholders. The instruction is matched
  // without regard to case or surrounding spaces, and a switch such as MERGEFORMAT does not
  // matter. The link case has no separate mark, so a field without a cached result still counts.
  const std::vector<Case> cases = {
      {text("Page ") + field_char("begin") + instr(" PAGE ") + field_char("separate") + text("3") +
           field_char("end") + text(" of ") + field_char("begin") + instr("NUMPAGES \\* MERGEFORMAT") +
           field_char("separate") + text("9") + field_char("end"),
       "Page {PAGE} of {NUMPAGES}"},
      // Other fields show their cached result.
      {field_char("begin") + instr(" DATE ") + field_char("separate") + text("1 May") + field_char("end"), "1 May"},
      // A begin inside a field abandons the outer one.
      {field_char("begin") + instr(" IF ") + field_char("begin") + instr(" page ") + field_char("separate") +
           text("3") + field_char("end") + text(" tail"),
       "{PAGE} tail"},
      // A field still open at the end of the paragraph closes there.
      {text("No. ") + field_char("begin") + instr(" PAGE"), "No. {PAGE}"},
      // A link's text in a footer stays.
      {"<w:hyperlink r:id=\"rIdX\">" + text("www.example.com") + "</w:hyperlink>" + text(" | ") +
           field_char("begin") + instr("PAGE") + field_char("end"),
       "www.example.com | {PAGE}"},
  };
  for (const Case& c : cases) EXPECT_EQ(shown(footer_of(c.paragraph)), c.expected) << c.expected;
}

TEST(HeaderFooterFields, PlaceholderTakesTheFieldRunsStyle) {
  const model::HeaderFooter footer =
      footer_of(field_char("begin") + instr("PAGE", "<w:b/><w:sz w:val=\"32\"/>") + field_char("end"));
  ASSERT_EQ(footer.paragraphs.size(), 1u);
  ASSERT_EQ(footer.paragraphs[0].items.size(), 1u);
  const auto& page = std::get<model::inline_item::PageNumber>(footer.paragraphs[0].items[0]);
  EXPECT_EQ(page.style.bold, model::TriState::On);
  EXPECT_EQ(page.style.size, 16.0);
}

// The cached argument is run markup, not plain text, so it can hold several runs or a picture. The
// instruction lands in an attribute and must not contain double quotes.
std::string simple(const std::string& instruction, const std::string& cached) {
  return "<w:fldSimple w:instr=\"" + instruction + "\">" + cached + "</w:fldSimple>";
}

TEST(HeaderFooterFields, SimpleFieldsReplaceTheirCachedRuns) {
  struct Case {
    std::string paragraph;
    std::string expected;
  };
  // The cached runs are children of the field, and one placeholder replaces them all: the two runs
  // "1" and "2" give a single {PAGE}. Its place is found by counting the runs before it. In the
  // deleted case only "a" comes before the field; counting the deleted run too would put the
  // placeholder one run too late.
  const std::vector<Case> cases = {
      {text("Page ") + simple(" PAGE ", text("3")) + text(" of ") + simple("NUMPAGES \\* MERGEFORMAT", text("9")),
       "Page {PAGE} of {NUMPAGES}"},
      {simple("PAGE", text("1") + text("2")) + text(" end"), "{PAGE} end"},
      // The runs of a link are the paragraph's runs: the field still lands after them.
      {"<w:hyperlink r:id=\"rIdX\">" + text("www.example.com") + "</w:hyperlink>" + simple("PAGE", text("7")),
       "www.example.com{PAGE}"},
      // Deleted runs are not counted.
      {"<w:del w:id=\"1\"><w:r><w:delText>gone</w:delText></w:r></w:del>" + text("a") + simple("PAGE", text("4")) +
           text("b"),
       "a{PAGE}b"},
      {simple("DATE", text("1 May")), "1 May"},
  };
  for (const Case& c : cases) EXPECT_EQ(shown(footer_of(c.paragraph)), c.expected) << c.expected;

  // A field before any run takes the document defaults' font and size.
  const model::HeaderFooter leading = footer_of(simple("PAGE", text("1")));
  const auto& page = std::get<model::inline_item::PageNumber>(leading.paragraphs.at(0).items.at(0));
  EXPECT_EQ(page.style.size, 11.0);
  EXPECT_EQ(page.style.font_family, "Calibri");
}

// Four items are expected from three runs: the text, a tab, then a tab and text from the same last
// run. The lastRenderedPageBreak leaves no item.
TEST(HeaderFooterFields, PositionalTabsKeepTheirPlace) {
  const model::HeaderFooter footer =
      footer_of(text("left") + run("<w:ptab w:relativeTo=\"margin\" w:alignment=\"right\" w:leader=\"dot\"/>") +
                run("<w:lastRenderedPageBreak/><w:ptab w:relativeTo=\"indent\" w:alignment=\"center\" "
                    "w:leader=\"middleDot\"/><w:t>mid</w:t>"));
  ASSERT_EQ(footer.paragraphs.size(), 1u);
  const auto& items = footer.paragraphs[0].items;
  ASSERT_EQ(items.size(), 4u);
  // The codes are margin 1, right 2 and dot 1 here, and indent, center and middleDot 0 in the next
  // tab. Center is 0 in this type, while h_align uses 1 for it.
  EXPECT_EQ(std::get<model::inline_item::PositionalTab>(items[1]),
            (model::inline_item::PositionalTab{.relative_to = 1, .alignment = 2, .leader = 1}));
  EXPECT_EQ(std::get<model::inline_item::PositionalTab>(items[2]),
            (model::inline_item::PositionalTab{.relative_to = 0, .alignment = 0, .leader = 0}));
  EXPECT_EQ(std::get<model::Run>(items[3]).text, "mid");
}

// The cell's PAGE field comes before the paragraph's in the part. If the two were counted
// together, the paragraph would lose its placeholder or get it in the wrong place.
TEST(HeaderFooterParts, TablesBecomeAnchoredAndLaterFieldsStayInStep) {
  const std::string table =
      "<w:tbl><w:tblPr><w:jc w:val=\"center\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"2000\"/>"
      "<w:gridCol w:w=\"3000\"/></w:tblGrid><w:tr><w:trPr><w:trHeight w:val=\"400\"/></w:trPr>"
      "<w:tc><w:p>" + text("cell") + "</w:p></w:tc><w:tc><w:p>" + simple("PAGE", text("5")) + "</w:p></w:tc></w:tr></w:tbl>";
  const model::HeaderFooter footer = footer_part(table + "<w:p>" + text("p") + simple("PAGE", text("1")) + "</w:p>");
  ASSERT_EQ(footer.anchored.size(), 1u);
  const model::AnchoredObject& object = footer.anchored[0];
  EXPECT_TRUE(object.table_without_position);
  EXPECT_EQ(object.paragraph_link, 0u);  // stands before the part's first paragraph
  EXPECT_TRUE(object.behind_text);
  // Lengths are in twentieths of a point: the columns give (2000 + 3000) / 20 = 250 and the row
  // height 400 / 20 = 20.
  EXPECT_EQ(object.placement.width, 250.0);
  EXPECT_EQ(object.placement.height, 20.0);
  EXPECT_EQ(object.placement.h_align, 1);
  // A table in the flow has no offsets of its own, only its alignment; the paragraph link says
  // where it stands.
  EXPECT_FALSE(object.placement.x || object.placement.y);
  const auto& table_object = std::get<model::Table>(object.object);
  ASSERT_EQ(table_object.rows.size(), 1u);
  EXPECT_EQ(table_object.rows[0].cells.size(), 2u);
  // shown() does not look into tables, so neither "cell" nor the cell's own field may appear here.
  EXPECT_EQ(shown(footer), "p{PAGE}");

  // A table with its own position is the opposite case: it has no paragraph link and is not marked
  // as lacking a position. Its offsets are 1440 / 20 = 72 and -720 / 20 = -36, so a negative
  // offset is kept and not cut to zero. The part also shows that a footer holding only a table
  // still gives its object.
  const model::HeaderFooter floating = footer_part(
      "<w:tbl><w:tblPr><w:tblpPr w:horzAnchor=\"page\" w:vertAnchor=\"page\" w:tblpX=\"1440\" "
      "w:tblpY=\"-720\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"2000\"/></w:tblGrid><w:tr><w:tc><w:p/></w:tc>"
      "</w:tr></w:tbl>");
  ASSERT_EQ(floating.anchored.size(), 1u);
  EXPECT_FALSE(floating.anchored[0].table_without_position);
  EXPECT_FALSE(floating.anchored[0].paragraph_link);
  EXPECT_EQ(floating.anchored[0].placement.x, 72.0);
  EXPECT_EQ(floating.anchored[0].placement.y, -36.0);
  EXPECT_EQ(floating.anchored[0].placement.h_anchor, 0);
}

// The extent is 100 by 50 pt at 12,700 EMU to the point. The placed form is centred across the
// page and set 20 pt from its top.
std::string picture(const std::string& rel, bool anchored) {
  const std::string graphic =
      "<wp:extent cx=\"1270000\" cy=\"635000\"/><wp:docPr id=\"1\" name=\"logo\"/><a:graphic><a:graphicData "
      "uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic><pic:nvPicPr><pic:cNvPr id=\"0\" "
      "name=\"logo.jpg\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"" + rel +
      "\"/></pic:blipFill><pic:spPr/></pic:pic></a:graphicData></a:graphic>";
  if (!anchored) return "<w:r><w:drawing><wp:inline>" + graphic + "</wp:inline></w:drawing></w:r>";
  // In an anchor the wrapping element stands between the extent and docPr, so the shared markup is
  // cut at docPr and wrapNone is put in between.
  return "<w:r><w:drawing><wp:anchor distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\" simplePos=\"0\" "
         "relativeHeight=\"1\" behindDoc=\"0\" locked=\"0\" layoutInCell=\"1\" allowOverlap=\"1\">"
         "<wp:simplePos x=\"0\" y=\"0\"/><wp:positionH relativeFrom=\"page\"><wp:align>center</wp:align>"
         "</wp:positionH><wp:positionV relativeFrom=\"page\"><wp:posOffset>254000</wp:posOffset></wp:positionV>" +
         graphic.substr(0, graphic.find("<wp:docPr")) + "<wp:wrapNone/>" + graphic.substr(graphic.find("<wp:docPr")) +
         "</wp:anchor></w:drawing></w:r>";
}

TEST(HeaderFooterParts, JpegPicturesFlowOrArePlacedOnThePage) {
  testing::Parts extra;
  // Relationship ids belong to the part that uses them, so the picture is declared in the footer's
  // own relationships and not in the document's.
  extra["word/_rels/footer1.xml.rels"] =
      "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rIdP\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
      "Target=\"media/logo.jpg\"/></Relationships>";
  // The picture is really encoded, so the package holds valid JPEG data. Two by two pixels of
  // three bytes make the 12 bytes of the buffer.
  const auto jpeg = qv::image::encode_jpeg(
      qv::image::Picture{2, 2, qv::image::Layout::Rgb, std::vector<std::uint8_t>(12, 40)}, 90).value();
  extra["word/media/logo.jpg"] = std::string(jpeg.begin(), jpeg.end());
  // Both pictures use the same relationship; only the drawing's form decides whether it becomes an
  // item of its paragraph or an anchored object.
  const model::HeaderFooter footer =
      footer_part("<w:p>" + text("A") + picture("rIdP", false) + "</w:p><w:p>" + picture("rIdP", true) + "</w:p>", extra);
  ASSERT_EQ(footer.paragraphs.size(), 2u);
  ASSERT_EQ(footer.paragraphs[0].items.size(), 2u);
  const auto& image = std::get<model::Image>(footer.paragraphs[0].items[1]);
  EXPECT_EQ(image.format, model::ImageFormat::Jpeg);
  EXPECT_EQ(image.width, 100.0);
  // The placed picture leaves its paragraph in the list, but empty.
  EXPECT_TRUE(footer.paragraphs[1].items.empty());
  ASSERT_EQ(footer.anchored.size(), 1u);
  const model::AnchoredObject& placed = footer.anchored[0];
  // A centred picture has no x, since the alignment takes its place; the vertical offset is 254000
  // / 12700 = 20.
  EXPECT_FALSE(placed.placement.x);
  EXPECT_EQ(placed.placement.h_align, 1);
  EXPECT_EQ(placed.placement.y, 20.0);
  EXPECT_EQ(placed.placement.v_anchor, 0);
  EXPECT_EQ(placed.width, 100.0);
  EXPECT_EQ(placed.height, 50.0);
  EXPECT_FALSE(placed.behind_text);
  EXPECT_EQ(std::get<model::inline_object::Image>(placed.object).image.format, model::ImageFormat::Jpeg);

  // A picture among a simple field's cached runs still uses up its anchor record.
  const model::HeaderFooter after_field = footer_part(
      "<w:p>" + simple("PAGE", picture("rIdP", false)) + picture("rIdP", true) + "</w:p>", extra);
  ASSERT_EQ(after_field.paragraphs.size(), 1u);
  EXPECT_EQ(shown(after_field), "{PAGE}");
  ASSERT_EQ(after_field.anchored.size(), 1u);
  // The 20 pt belong to the placed picture. The inline one in the field has no position, so a
  // record taken out of step would not show this value.
  EXPECT_EQ(after_field.anchored[0].placement.y, 20.0);
}

TEST(HeaderFooterParts, AnEmptyParagraphWithOneVmlRuleDrawsIt) {
  const std::string rule =
      "<w:r><w:pict><v:rect xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
      "style=\"width:0;height:1.5pt\" o:hralign=\"center\" o:hrstd=\"t\" o:hr=\"t\" fillcolor=\"#a0a0a0\" "
      "stroked=\"f\"/></w:pict></w:r>";
  // The same rule is used twice, so the text "x" is the only difference between a paragraph that
  // takes it and one that does not.
  const model::HeaderFooter footer = footer_part("<w:p>" + rule + "</w:p><w:p>" + text("x") + rule + "</w:p>");
  ASSERT_EQ(footer.paragraphs.size(), 2u);
  ASSERT_TRUE(footer.paragraphs[0].style.horizontal_rule);
  EXPECT_EQ(footer.paragraphs[0].style.horizontal_rule->height, 1.5);
  EXPECT_EQ(footer.paragraphs[0].style.horizontal_rule->alignment, 1);
  EXPECT_FALSE(footer.paragraphs[1].style.horizontal_rule);  // it has text
}

// Calls attach_paragraph_rule directly to cover its conditions one at a time: exactly one rule, no
// items in the paragraph and no table of the flow before it.
TEST(HeaderFooterParts, OnlyAnEmptyParagraphWithOneRuleTakesIt) {
  const model::HorizontalRule thin{.width = 1.0, .height = 0.5};
  const model::HorizontalRule thick{.width = 1.0, .height = 3.0};
  struct Case {
    const char* name;
    std::vector<model::HorizontalRule> rules;
    bool has_text;
    bool after_flow_table;
    bool drawn;
  };
  const std::vector<Case> cases = {
      {"one rule", {thin}, false, false, true},
      {"two rules", {thin, thick}, false, false, false},
      {"with text", {thin}, true, false, false},
      {"after a table in the flow", {thin}, false, true, false},
      {"none", {}, false, false, false},
  };
  for (const Case& c : cases) {
    model::ParagraphFragment paragraph;
    // Starting with a rule already set also shows what refusal does: the old rule stays and is not
    // cleared.
    paragraph.style.horizontal_rule = thick;  // an earlier rule gives way
    if (c.has_text) paragraph.items.emplace_back(model::Run{.text = "x"});
    attach_paragraph_rule(paragraph, c.rules, c.after_flow_table);
    // A thin rule means the new one was taken; a thick one means the paragraph was left as it was.
    EXPECT_EQ(paragraph.style.horizontal_rule, c.drawn ? std::optional(thin) : std::optional(thick)) << c.name;
  }
}

TEST(HeaderFooterParts, RightToLeftParagraphsAreTheirOwn) {
  // The cell's direction is not the next header paragraph's, nor is an old, tracked one.
  const std::string table =
      "<w:tbl><w:tblGrid><w:gridCol w:w=\"2000\"/></w:tblGrid><w:tr><w:tc><w:p><w:pPr><w:bidi/></w:pPr>" +
      text("cell") + "</w:p></w:tc></w:tr></w:tbl>";
  const model::HeaderFooter footer = footer_part(
      table + "<w:p>" + text("ltr") + "</w:p><w:p><w:pPr><w:bidi/></w:pPr>" + text("rtl") +
      "</w:p><w:p><w:pPr><w:bidi w:val=\"0\"/><w:pPrChange w:id=\"1\"><w:pPr><w:bidi/></w:pPr></w:pPrChange>"
      "</w:pPr>" + text("was rtl") + "</w:p>");
  ASSERT_EQ(footer.paragraphs.size(), 3u);
  // The check is "not On" because a paragraph that says nothing about direction and one that
  // switches it off both count as left to right.
  EXPECT_NE(footer.paragraphs[0].style.right_to_left, model::TriState::On);
  EXPECT_EQ(footer.paragraphs[1].style.right_to_left, model::TriState::On);
  EXPECT_NE(footer.paragraphs[2].style.right_to_left, model::TriState::On);
}

// The table's paragraph gives no scan of its own, so two entries come back for the two paragraphs
// directly in the header, the empty one included.
TEST(HeaderFooterParts, ScanCountsTheObjectModelsRuns) {
  const auto scans = scan_header_footer_paragraphs(
      "<w:hdr><w:tbl><w:tr><w:tc><w:p><w:fldSimple w:instr=\"PAGE\"/></w:p></w:tc></w:tr></w:tbl>"
      "<w:p><w:r/><m:oMath><m:r><m:t>x</m:t></m:r></m:oMath><w:moveFrom><w:r/></w:moveFrom>"
      "<w:smartTag><w:r/></w:smartTag><w:fldSimple w:instr=\"NUMPAGES\"><w:r/><w:r/></w:fldSimple>"
      "<w:fldSimple w:instr=\" page \"/></w:p><w:p/></w:hdr>");
  ASSERT_EQ(scans.size(), 2u);
  // Two runs count before the first field: the plain one and the one in the smart tag. The math
  // run and the moved-away run do not. The field's own two runs go into run_count and do not move
  // the position, so the second field is also at 2. Kind 1 is NUMPAGES and kind 0 is PAGE.
  EXPECT_EQ(scans[0].simple_fields,
            (std::vector<SimpleFieldEntry>{{.run_position = 2, .run_count = 2, .kind = 1},
                                           {.run_position = 2, .run_count = 0, .kind = 0}}));
  EXPECT_TRUE(scans[1].simple_fields.empty());
}

// The first word is compared as a whole, without regard to case: PAGEREF starts with PAGE but is
// no page number. Leading spaces and switches are ignored, and an empty instruction is no
// placeholder.
TEST(HeaderFooterFields, InstructionKinds) {
  EXPECT_EQ(placeholder_field_kind("  PAGE  \\* Arabic "), PlaceholderField::PageNumber);
  EXPECT_EQ(placeholder_field_kind("numPages"), PlaceholderField::PageCount);
  EXPECT_EQ(placeholder_field_kind("PAGEREF _Toc1"), PlaceholderField::None);
  EXPECT_EQ(placeholder_field_kind(""), PlaceholderField::None);
}

}  // namespace
}  // namespace header_footer_content_test
}  // namespace kestrevane::parser::docx
