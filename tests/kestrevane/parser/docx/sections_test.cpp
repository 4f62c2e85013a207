/*
 * Parses one-paragraph Word packages whose section properties vary and checks the page geometry,
 * the document grid and the fallback warnings that result. Each input goes through a helper that
 * zips and parses the package, and a second helper takes the section out of the first page,
 * whichever of two flow kinds it has.
 */
#include <gtest/gtest.h>

#include <string>

#include "docx_fixture.h"
#include "kestrevane/parser/docx/docx_parser.h"

namespace kestrevane::parser::docx {
namespace sections_test {
namespace {

// The reference points into `page`, so the document must outlive it. Any page kind other than the
// two flow ones makes std::get throw.
const model::FlowPage& flow(const model::Page& page) {
  if (const auto* p = std::get_if<model::page::Flow>(&page.kind)) return p->section;
  return std::get<model::page::FlowContinuous>(page.kind).section;
}

pipeline::ParsedDocument parse_section(const std::string& section) {
  testing::Parts parts = testing::word_package(testing::para("Text") + "<w:sectPr>" + section + "</w:sectPr>");
  auto parsed = parse_docx(testing::zip_parts(parts));
  EXPECT_TRUE(parsed) << (parsed ? "" : parsed.error().display());
  if (!parsed) return {};
  return std::move(parsed).value();
}

TEST(DocxSectionPages, SizeGridAndWarnings) {
  const pipeline::ParsedDocument landscape = parse_section(
      "<w:type w:val=\"nextColumn\"/><w:pgSz w:w=\"12240\" w:h=\"15840\" w:orient=\"landscape\"/>"
      "<w:pgMar w:top=\"1440\" w:right=\"1800\" w:bottom=\"1440\" w:left=\"1800\"/>"
      "<w:docGrid w:type=\"lines\" w:linePitch=\"360\"/><w:footerReference w:type=\"even\" r:id=\"rId77\"/>");
  const model::FlowPage& page = flow(landscape.document.pages.at(0));
  // 12240 twips are 612 pt and 15840 are 792 pt; the landscape flag makes the larger one the
  // width.
  EXPECT_EQ(page.width, 792.0);
  EXPECT_EQ(page.height, 612.0);
  EXPECT_EQ(page.margin_left, 90.0);
  EXPECT_EQ(page.line_pitch, 18.0);
  EXPECT_EQ(page.snap_to_grid, 1);
  std::vector<std::pair<std::string, std::string>> fallbacks;
  for (const ConversionWarning& warning : landscape.warnings) {
    if (warning.kind == ConversionWarning::Kind::Fallback) fallbacks.emplace_back(warning.first, warning.second);
  }
  EXPECT_EQ(fallbacks, (std::vector<std::pair<std::string, std::string>>{
                           {"next-column section break", "page-level section split"},
                           {"even-page header/footer", "the section's default header/footer"}}));

  // One bad side discards the pair: the valid height would be 792 pt, yet A4's 841.89 is expected.
  const pipeline::ParsedDocument plain = parse_section("<w:pgSz w:w=\"0\" w:h=\"15840\"/><w:docGrid w:linePitch=\"-5\"/>");
  const model::FlowPage& a4 = flow(plain.document.pages.at(0));
  EXPECT_EQ(a4.width, 595.28);
  EXPECT_EQ(a4.height, 841.89);
  EXPECT_EQ(a4.line_pitch, std::nullopt);
  EXPECT_EQ(a4.snap_to_grid, 0);
}

}  // namespace
}  // namespace sections_test
}  // namespace kestrevane::parser::docx
