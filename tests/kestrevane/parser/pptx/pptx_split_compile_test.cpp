// A deck long enough to compile in pieces prints the pages of one whole compile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrevane/parser/pptx/pptx_parser.h"
#include "pptx_fixture.h"
#include "tests/kestrevane/split_compare.h"
#include "tests/kestrevane/render/test_support.h"

namespace kestrevane::parser::pptx {
namespace {

TEST(PptxPieces, SlidesInPiecesStandAsInOneCompile) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  std::vector<std::string> slides;
  for (int k = 1; k <= 14; ++k) {
    const std::string n = std::to_string(k);
    slides.push_back(testing::slide_xml(testing::text_shape("Title " + n, 72, 40) +
                                        testing::text_shape("Body of slide " + n, 72, 200, 500, 80, "", "sz=\"1800\"")));
  }
  const ConvertOptions options;
  auto parsed = PptxParser{}.parse(testing::zip_parts(testing::deck(slides)), options);
  ASSERT_TRUE(parsed.ok()) << parsed.error().display();
  const model::Document& document = parsed.value().document;
  const auto whole = kestrevane::testing::print_whole(document, options);
  const auto pieces = kestrevane::testing::print_in_pieces(document, options, 4);
  ASSERT_TRUE(whole && pieces);
  EXPECT_EQ(whole->pages, 14u);
  EXPECT_GE(pieces->pieces, 3u);
  kestrevane::testing::expect_same_words(*whole, *pieces);
}

}  // namespace
}  // namespace kestrevane::parser::pptx
