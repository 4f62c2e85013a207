// A deck long enough to compile in pieces prints the pages of one whole compile.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kestrevane/fonts/font_substitution.h"
#include "kestrevane/fonts/subst_context.h"
#include "kestrevane/parser/pptx/pptx_parser.h"
#include "kestrevane/typst_gen/generate.h"
#include "pptx_fixture.h"
#include "tests/kestrevane/split_compare.h"
#include "tests/kestrevane/render/test_support.h"

namespace kestrevane::parser::pptx {
namespace {

// A deck of `count` slides, each a title and a line of body text.
std::vector<std::uint8_t> titled_deck(int count) {
  // Numbers start at 1 and appear in both the title and the body, so slides differ in their words
  // and a page lost or moved between pieces shows in the comparison.
  std::vector<std::string> slides;
  for (int k = 1; k <= count; ++k) {
    const std::string n = std::to_string(k);
    slides.push_back(testing::slide_xml(testing::text_shape("Title " + n, 72, 40) +
                                        testing::text_shape("Body of slide " + n, 72, 200, 500, 80, "", "sz=\"1800\"")));
  }
  return testing::zip_parts(testing::deck(slides));
}

TEST(PptxPieces, SlidesInPiecesStandAsInOneCompile) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  const ConvertOptions options;
  auto parsed = PptxParser{}.parse(titled_deck(14), options);
  ASSERT_TRUE(parsed.ok()) << parsed.error().display();
  const model::Document& document = parsed.value().document;
  const auto whole = kestrevane::testing::print_whole(document, options);
  const auto pieces = kestrevane::testing::print_in_pieces(document, options, 4);
  ASSERT_TRUE(whole && pieces);
  EXPECT_EQ(whole->pages, 14u);
  // With a single piece the comparison would set one whole compile against another and prove
  // nothing about splitting. Words are compared, not bytes.
  EXPECT_GE(pieces->pieces, 3u);
  kestrevane::testing::expect_same_words(*whole, *pieces);
}


std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  // Searching on from at + 1 also counts overlapping matches.
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(PptxPieces, APieceBindsEachTextSettingOnce) {
  // Every run of a slide repeats one of a few text settings: a piece writes each once.
  const ConvertOptions options;
  auto parsed = PptxParser{}.parse(titled_deck(6), options);
  ASSERT_TRUE(parsed.ok()) << parsed.error().display();
  const model::Document& document = parsed.value().document;
  const auto context = fonts::substitute_document_fonts(document.pages, options, nullptr, {});
  // The scope gets a pointer into context, or null when there is none, so context is declared
  // first and is destroyed after it.
  const fonts::FontSubstScope fonts(context ? &*context : nullptr);
  auto piece = typst_gen::generate_typst_pages(document, options, markup::PageWindow{1, 5, 2, 6});
  ASSERT_TRUE(piece.ok());
  const std::string& markup = piece->markup;
  EXPECT_EQ(count_of(markup, "#text(font: "), 0u) << markup;
  // Eight or more uses against one or two bindings show that the bindings are shared, and the
  // count of zero above shows that no run spells out its setting inline.
  const std::size_t bound = count_of(markup, "= text.with(font: ");
  EXPECT_GE(bound, 1u) << markup;
  EXPECT_LE(bound, 2u) << markup;
  EXPECT_GE(count_of(markup, "#zvk-text-"), 8u) << markup;
}

}  // namespace
}  // namespace kestrevane::parser::pptx
