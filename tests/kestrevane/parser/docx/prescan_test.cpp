#include <gtest/gtest.h>

#include "docx_fixture.h"
#include "kestrevane/parser/docx/prescan.h"

namespace kestrevane::parser::docx {
namespace {

TEST(Prescan, SectionColumnsAlignmentAndLineNumbering) {
  const std::string body =
      testing::para("one", "<w:sectPr><w:vAlign w:val=\"both\"/><w:cols w:num=\"3\" w:equalWidth=\"0\" w:sep=\"1\">"
                           "<w:col w:w=\"2880\"/><w:col w:w=\"2880\"/><w:col w:w=\"2880\"/></w:cols>"
                           "<w:lnNumType w:countBy=\"5\" w:start=\"-3\" w:distance=\"360\" w:restart=\"newSection\"/>"
                           "</w:sectPr>") +
      "<w:tbl><w:tr><w:tc>" + testing::para("cell", "<w:sectPr><w:vAlign w:val=\"center\"/></w:sectPr>") +
      "</w:tc></w:tr></w:tbl>" +
      testing::para("two", "<w:sectPr><w:cols w:num=\"2\" w:space=\"1e999\"/><w:sectPrChange><w:sectPr>"
                           "<w:cols w:num=\"4\"/></w:sectPr></w:sectPrChange></w:sectPr>") +
      "<w:sectPr/>";
  const std::vector<SectionPrescan> sections = scan_sections(testing::document_xml(body));
  ASSERT_EQ(sections.size(), 3u);
  EXPECT_EQ(sections[0].vertical_alignment, 3);
  ASSERT_TRUE(sections[0].columns);
  EXPECT_EQ(*sections[0].columns, (SectionColumns{std::vector<double>{144, 144, 144}, 36, 3, true}));
  ASSERT_TRUE(sections[0].line_numbering);
  EXPECT_EQ(sections[0].line_numbering->count_by, 5u);
  EXPECT_EQ(sections[0].line_numbering->start, 0u);
  EXPECT_EQ(sections[0].line_numbering->distance, 18.0);
  EXPECT_EQ(sections[0].line_numbering->restart, 1);
  // An infinite space is not a number: the default 720 twips stays.
  EXPECT_EQ(sections[1].columns, (SectionColumns{std::nullopt, 36, 2, false}));
  EXPECT_EQ(sections[1].vertical_alignment, 255);
  EXPECT_EQ(sections[2], SectionPrescan{});
}

TEST(Prescan, ThemeFontsAndCoreProperties) {
  const auto package = testing::zip_parts(testing::word_package(testing::para("x")));
  const DocumentPrescan prescan = prescan_docx_document(package);
  EXPECT_EQ(prescan.theme_fonts, (ThemeFonts{"Calibri Light", "Calibri"}));
  EXPECT_EQ(prescan.core.title, "Report");
  EXPECT_EQ(prescan.core.creator, "Ada");
  EXPECT_TRUE(prescan.styles.has_style_part);
  EXPECT_EQ(prescan.styles.default_paragraph_style_id, "Normal");
}

}  // namespace
}  // namespace kestrevane::parser::docx
