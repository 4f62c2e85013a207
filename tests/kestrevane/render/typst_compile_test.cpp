#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "kestrevane/render/typst_engine.h"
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
  EXPECT_NE(info->find("Page    2 size:  400 x 300 pts"), std::string::npos) << *info;
}

struct ErrorCase {
  const char* name;
  const char* markup;
  const char* expected;
};

void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.name; }

class TypstCompileErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(TypstCompileErrors, ComeBackAsTheEngineMessages) {
  const ErrorCase& c = GetParam();
  auto document = compile_markup(c.markup);
  ASSERT_FALSE(document);
  EXPECT_EQ(document.error(), c.expected);
}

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

TEST(TypstCompile, EmptyMarkupGivesOnePage) {
  auto document = compile_markup("");
  ASSERT_TRUE(document) << document.error();
  EXPECT_EQ(document->page_count(), 1u);
}

}  // namespace
}  // namespace kestrevane::render
