// A contents line read from a DOCX package, generated, compiled and exported.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "../../parser/docx/docx_fixture.h"
#include "../../render/test_support.h"
#include "kestrevane/parser/docx/docx_parser.h"
#include "kestrevane/typst_gen/generate.h"

namespace kestrevane::typst_gen {
namespace {

namespace docx = parser::docx::testing;

TEST(DocxTabs, DottedRightStopGivesOneContentsLine) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext is missing";
  // Word measures in twentieths of a point: the stop at 8000 is 400 pt, the page is 612 pt wide
  // and each margin is 72 pt. The tab sits in a run of its own between the title and the number.
  const std::string body =
      "<w:p><w:pPr><w:tabs><w:tab w:val=\"right\" w:leader=\"dot\" w:pos=\"8000\"/></w:tabs></w:pPr>"
      "<w:r><w:t>Chapter</w:t></w:r><w:r><w:tab/></w:r><w:r><w:t>12</w:t></w:r></w:p>"
      "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/>"
      "<w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\"/></w:sectPr>";
  // Each stage is checked before its value is handed to the next, so a failure names the stage
  // that broke.
  const auto parsed = parser::docx::parse_docx(docx::zip_parts(docx::word_package(body)));
  ASSERT_TRUE(parsed.ok()) << parsed.error().display();
  const auto generated = generate_typst_document(parsed->document, {});
  ASSERT_TRUE(generated.ok()) << generated.error().display();
  const auto document = render::testing::compile_markup(generated->markup);
  ASSERT_TRUE(document.ok()) << document.error() << "\n" << generated->markup;
  const auto pdf = render::export_pdf(*document, {});
  ASSERT_TRUE(pdf.ok()) << pdf.error();

  const render::testing::TempDir dir;
  const auto file = dir.path() / "contents.pdf";
  render::testing::write_bytes(file, *pdf);
  // The layout option keeps text on one height together in one output line, which the search below
  // relies on.
  const auto text = render::testing::run_command("pdftotext -layout '" + file.string() + "' -");
  ASSERT_EQ(text.exit_code, 0);
  std::istringstream lines(text.out);
  std::string line;
  std::size_t found = 0;
  while (std::getline(lines, line)) {
    if (line.find("Chapter") == std::string::npos) continue;
    ++found;
    const std::size_t dots = line.find("..........");
    const std::size_t number = line.find("12");
    EXPECT_LT(line.find("Chapter"), dots) << text.out;
    EXPECT_LT(dots, number) << text.out;
    // A missing number gives npos, the largest value, which would pass the order check above, so
    // it is tested by itself.
    EXPECT_NE(number, std::string::npos) << text.out;
  }
  EXPECT_EQ(found, 1u) << text.out;

  // The number ends at the stop: 400 pt from the left margin.
  const auto words = render::testing::pdf_words(*pdf);
  ASSERT_TRUE(words);
  bool ends_at_stop = false;
  for (const auto& word : *words) {
    // Compares only the ending, as the leader dots may be joined to the number in one word. The
    // expected right edge is the 72 pt margin plus 400 pt, within half a point.
    if (word.text.size() >= 2 && word.text.compare(word.text.size() - 2, 2, "12") == 0) {
      ends_at_stop = std::abs(word.x_max - 472.0) < 0.5;
    }
  }
  EXPECT_TRUE(ends_at_stop);
}

}  // namespace
}  // namespace kestrevane::typst_gen
