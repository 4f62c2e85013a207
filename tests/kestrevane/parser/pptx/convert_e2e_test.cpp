// Whole conversions of decks through the built qv.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../../render/test_support.h"
#include "pptx_fixture.h"

namespace kestrevane::parser::pptx {
namespace {

namespace fs = std::filesystem;
namespace rt = kestrevane::render::testing;

std::string page_text(const fs::path& pdf, int page) {
  const std::string p = std::to_string(page);
  return rt::run_command("pdftotext -f " + p + " -l " + p + " '" + pdf.string() + "' - 2>&1").out;
}

TEST(PptxConvert, OnePagePerSlideWithItsOwnText) {
  if (!rt::tool_available("pdftotext") || !rt::tool_available("pdfinfo")) GTEST_SKIP() << "poppler-utils missing";
  const char* texts[] = {"Slide one", "Slide two", "Slide three"};
  std::vector<std::string> slides;
  for (const char* text : texts) slides.push_back(testing::slide_xml(testing::text_shape(text)));
  const rt::TempDir dir;
  rt::write_bytes(dir.path() / "deck.pptx", testing::zip_parts(testing::deck(slides)));
  const auto result =
      rt::run_command(std::string(QV_BIN) + "/qv convert '" + (dir.path() / "deck.pptx").string() + "' pdf 2>&1");
  ASSERT_EQ(result.exit_code, 0) << result.out;
  const fs::path pdf = dir.path() / "deck.pdf";
  const auto info = rt::run_command("pdfinfo '" + pdf.string() + "' 2>&1").out;
  EXPECT_NE(info.find("Pages:           3\n"), std::string::npos) << info;
  EXPECT_NE(info.find("720 x 540 pts"), std::string::npos) << info;
  for (int page = 1; page <= 3; ++page) {
    const std::string text = page_text(pdf, page);
    for (int other = 1; other <= 3; ++other)
      EXPECT_EQ(text.find(texts[other - 1]) != std::string::npos, other == page) << page << ": " << text;
  }
}

// Slide text reaches the page as written, whatever Typst would make of it.
TEST(PptxConvert, SlideTextComesThroughUnchanged) {
  if (!rt::tool_available("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  const std::string text = "Hello (world); [x] *y* #set <a> @b";
  const rt::TempDir dir;
  rt::write_bytes(dir.path() / "deck.pptx",
                  testing::zip_parts(testing::deck({testing::slide_xml(testing::text_shape(
                      "Hello (world); [x] *y* #set &lt;a&gt; @b"))})));
  const auto result =
      rt::run_command(std::string(QV_BIN) + "/qv convert '" + (dir.path() / "deck.pptx").string() + "' pdf 2>&1");
  ASSERT_EQ(result.exit_code, 0) << result.out;
  EXPECT_NE(page_text(dir.path() / "deck.pdf", 1).find(text), std::string::npos)
      << page_text(dir.path() / "deck.pdf", 1);
}

}  // namespace
}  // namespace kestrevane::parser::pptx
