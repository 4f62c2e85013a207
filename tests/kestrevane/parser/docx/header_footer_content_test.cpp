#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docx_fixture.h"
#include "kestrevane/parser/docx/docx_parser.h"
#include "kestrevane/parser/docx/header_footer_content.h"

namespace kestrevane::parser::docx {
namespace {

std::string run(const std::string& inner, const std::string& rpr = "") {
  return "<w:r>" + (rpr.empty() ? "" : "<w:rPr>" + rpr + "</w:rPr>") + inner + "</w:r>";
}
std::string text(const std::string& t) { return run("<w:t xml:space=\"preserve\">" + t + "</w:t>"); }
std::string field_char(const std::string& type) { return run("<w:fldChar w:fldCharType=\"" + type + "\"/>"); }
std::string instr(const std::string& t, const std::string& rpr = "") {
  return run("<w:instrText xml:space=\"preserve\">" + t + "</w:instrText>", rpr);
}

// A document whose only section has a footer part holding `footer_paragraph`.
model::HeaderFooter footer_of(const std::string& footer_paragraph) {
  testing::Parts parts = testing::word_package(
      testing::para("body") + "<w:sectPr><w:footerReference w:type=\"default\" r:id=\"rIdF\"/></w:sectPr>");
  const std::string rels = parts["word/_rels/document.xml.rels"];
  parts["word/_rels/document.xml.rels"] =
      rels.substr(0, rels.rfind("</Relationships>")) +
      "<Relationship Id=\"rIdF\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer\" "
      "Target=\"footer1.xml\"/></Relationships>";
  parts["word/footer1.xml"] =
      "<w:ftr xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:p>" +
      footer_paragraph + "</w:p></w:ftr>";
  auto parsed = parse_docx(testing::zip_parts(parts));
  EXPECT_TRUE(parsed) << (parsed ? "" : parsed.error().display());
  if (!parsed) return {};
  const model::Page& page = parsed->document.pages.at(0);
  const model::FlowPage& flow = std::holds_alternative<model::page::Flow>(page.kind)
                                    ? std::get<model::page::Flow>(page.kind).section
                                    : std::get<model::page::FlowContinuous>(page.kind).section;
  EXPECT_TRUE(flow.footer);
  return flow.footer.value_or(model::HeaderFooter{});
}

// Runs as their text, placeholders as {PAGE} and {NUMPAGES}.
std::string shown(const model::HeaderFooter& content) {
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

TEST(HeaderFooterFields, InstructionKinds) {
  EXPECT_EQ(placeholder_field_kind("  PAGE  \\* Arabic "), PlaceholderField::PageNumber);
  EXPECT_EQ(placeholder_field_kind("numPages"), PlaceholderField::PageCount);
  EXPECT_EQ(placeholder_field_kind("PAGEREF _Toc1"), PlaceholderField::None);
  EXPECT_EQ(placeholder_field_kind(""), PlaceholderField::None);
}

}  // namespace
}  // namespace kestrevane::parser::docx
