/*
 * Compiles markup into laid-out documents and checks page counts, page sizes and the exact error
 * texts. Most tests go through compile_markup; world_of stops one step earlier, so that the same
 * markup can be given to different compile calls. One test compares compile_document with
 * compile_document_once through the PDFs they lead to. Another calls the C bridge directly to show
 * that a world can be compiled once in this way and not again.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "kestrevane/render/typst_engine.h"
#include "kestrevane/render/typst_fonts.h"
#include "kestrevane/render/typst_world.h"
#include "typst_bridge/typst_bridge.h"
#include "test_support.h"

namespace kestrevane::render {
namespace {

using testing::compile_markup;

TEST(TypstCompile, EngineFeaturesCompileToThePagesAskedFor) {
  const auto source = testing::read_bytes(std::string(QV_FIXTURES) + "/typst/features.typ");
  ASSERT_FALSE(source.empty());
  auto document = compile_markup(std::string(source.begin(), source.end()));
  ASSERT_TRUE(document) << document.error();
  EXPECT_EQ(document->page_count(), 2u);

  auto pdf = export_pdf(*document, {});
  ASSERT_TRUE(pdf) << pdf.error();
  if (!testing::tool_available("pdfinfo")) GTEST_SKIP() << "pdfinfo not installed";
  const auto info = testing::pdf_info(*pdf);
  ASSERT_TRUE(info);
  EXPECT_NE(info->find("Pages:           2"), std::string::npos) << *info;
  // 148 mm × 210 mm, then 400 pt × 300 pt.
  EXPECT_NE(info->find("Page    1 size:  419.528 x 595.276 pts"), std::string::npos) << *info;
  // Sizes in points appear unchanged, while millimetres convert by 72 / 25.4: 148 mm becomes
  // 419.528 and 210 mm becomes 595.276.
  EXPECT_NE(info->find("Page    2 size:  400 x 300 pts"), std::string::npos) << *info;
}

struct ErrorCase {
  const char* name;
  const char* markup;
  const char* expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name when a test
// fails.
void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.name; }

class TypstCompileErrors : public ::testing::TestWithParam<ErrorCase> {};

// The whole message is compared, prefix included, so a change in the engine's wording shows up
// here.
TEST_P(TypstCompileErrors, ComeBackAsTheEngineMessages) {
  const ErrorCase& c = GetParam();
  auto document = compile_markup(c.markup);
  ASSERT_FALSE(document);
  EXPECT_EQ(document.error(), c.expected);
}

// The lambda turns the case name into the test's suffix, so names must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, TypstCompileErrors,
    ::testing::Values(
        ErrorCase{"Syntax", "#let x = (1, 2\n", "Typst compilation failed: unclosed delimiter"},
        ErrorCase{"TwoErrorsJoined", "#let f(x) = x +\n#g(\n",
                  "Typst compilation failed: expected expression; unclosed delimiter"},
        ErrorCase{"UnknownVariable", "#undefined-name", "Typst compilation failed: unknown variable: undefined-name"},
        ErrorCase{"NoDate", "#datetime.today()", "Typst compilation failed: unable to get the current date"},
        ErrorCase{"NoPackages", "#import \"@preview/example:0.1.0\": *",
                  "Typst compilation failed: failed to load file (access denied)"}),
    [](const auto& test) { return std::string(test.param.name); });

// Assembles the same world as compile_markup does for markup without pictures, but returns it
// uncompiled. The markup must be one whose world builds; syntax errors are fine, since they
// surface when compiling.
TypstWorld world_of(std::string_view markup) {
  TypstWorld::Builder builder(markup);
  for (const Font& font : bundled_fonts()) builder.add_font(font);
  auto world = std::move(builder).build();
  EXPECT_TRUE(world) << world.error();
  return std::move(world).value();
}

// Documents that lay out more than once before their queries settle, and one that
// fails: compiled once with the source let go after evaluation, each gives the engine's
// own pages or message.
TEST(TypstCompile, OnceGivesThePagesAndErrorsOfTheEnginesOwnCompile) {
  // The first three cases compile and the last two fail, so both branches of the loop below are
  // taken.
  const char* const cases[] = {
      // Page N of M: the total is known only after the first layout.
      "#set page(width: 200pt, height: 120pt, footer: context [Page #counter(page).display() of "
      "#counter(page).final().first()])\n#for i in range(12) [Paragraph #i with some words to wrap. ]\n",
      // An outline whose page numbers move the headings after it.
      "#set page(width: 200pt, height: 150pt)\n#outline()\n#for i in range(8) [= Part #i\n#lorem(40)\n]",
      // A closure that outlives its source: the show rule is called during layout.
      "#let shout(it) = upper(it.body)\n#show heading: shout\n= quiet words\n#context query(heading).len()",
      "#let x = (1, 2\n",
      "#undefined-name",
  };
  for (const char* markup : cases) {
    // Emptied before each, so that neither answers from the other's memo.
    evict_engine_caches();
    const auto expected = compile_document(world_of(markup));
    evict_engine_caches();
    const auto once = compile_document_once(world_of(markup));
    // The outcomes must agree before either result is opened; a case that fails both ways goes on
    // to compare messages.
    ASSERT_EQ(once.ok(), expected.ok()) << markup;
    if (!expected) {
      EXPECT_EQ(once.error(), expected.error()) << markup;
      continue;
    }
    const auto expected_pdf = export_pdf(*expected, {});
    const auto once_pdf = export_pdf(*once, {});
    ASSERT_TRUE(expected_pdf && once_pdf) << markup;
    // Guards against two documents that agree because both are empty.
    EXPECT_GT(once->page_count(), 0u) << markup;
    // The PDFs are compared byte for byte, which works because the default options write no
    // creation date.
    EXPECT_TRUE(*once_pdf == *expected_pdf) << markup;
  }
}

TEST(TypstCompile, AWorldCompiledOnceHasNoSourceLeft) {
  const TypstWorld world = world_of("Hello");
  char* error = nullptr;
  // Compiling takes the source out of the world behind the handle, although the world is const
  // here.
  TbDocument* first = tb_compile_once(world.handle(), &error);
  ASSERT_NE(first, nullptr);
  // Documents and error strings handed out by the bridge are given back through its own free
  // functions.
  tb_document_free(first);
  // The handle is still valid, but its source is gone, so the call returns null and sets an error.
  EXPECT_EQ(tb_compile_once(world.handle(), &error), nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_NE(std::string(error).find("Typst compilation failed"), std::string::npos) << error;
  tb_string_free(error);
}

// Empty input is not an error: it lays out as a single blank page.
TEST(TypstCompile, EmptyMarkupGivesOnePage) {
  auto document = compile_markup("");
  ASSERT_TRUE(document) << document.error();
  EXPECT_EQ(document->page_count(), 1u);
}

}  // namespace
}  // namespace kestrevane::render
