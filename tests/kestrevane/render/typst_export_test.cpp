/*
 * Exports documents to PDF with different options and looks for the marks these leave in the file.
 * export_text compiles kTitled and returns the PDF as a string, which has() searches with a
 * regular expression; pdfinfo serves as a second opinion where it is installed. The remaining
 * tests cover the prefixes of export errors and the engine's check of PNG bytes.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "kestrevane/render/typst_engine.h"
#include "test_support.h"

namespace kestrevane::render {
namespace {

using testing::compile_markup;

// The title matters for PDF/UA: the same export of a document without one fails in
// ErrorsCarryTheirPrefixes.
constexpr const char* kTitled = "#set document(title: \"Report\")\n#set text(lang: \"en\")\n= Heading\nBody text.\n";

// Returns a value, so it cannot use ASSERT macros; a failure is recorded and an empty string comes
// back, in which no pattern is found.
std::string export_text(const PdfExportOptions& options) {
  auto document = compile_markup(kTitled);
  EXPECT_TRUE(document) << document.error();
  if (!document) return {};
  auto pdf = export_pdf(*document, options);
  EXPECT_TRUE(pdf) << pdf.error();
  return pdf ? std::string(pdf->begin(), pdf->end()) : std::string();
}

// Searches the raw bytes, so it finds text in the uncompressed parts of the file.
bool has(const std::string& pdf, const char* pattern) { return std::regex_search(pdf, std::regex(pattern)); }

std::string info_of(const std::string& pdf) {
  // When pdfinfo fails, the empty string makes the caller's search miss instead of throwing.
  return testing::pdf_info(std::vector<std::uint8_t>(pdf.begin(), pdf.end())).value_or("");
}

TEST(TypstExport, DefaultOutputHasNoStandardTagsOrTimestamp) {
  const std::string pdf = export_text({});
  EXPECT_FALSE(has(pdf, "pdfaid:part"));
  EXPECT_FALSE(has(pdf, "/StructTreeRoot"));
  EXPECT_FALSE(has(pdf, "/CreationDate"));
  if (!testing::tool_available("pdfinfo")) GTEST_SKIP() << "pdfinfo not installed";
  EXPECT_NE(info_of(pdf).find("Tagged:          no"), std::string::npos);
}

TEST(TypstExport, PdfA2bCarriesItsIdentification) {
  const std::string pdf = export_text({.pdf_a = true, .pdf_ua = false, .tagged = false, .creation_time_unix = 1'700'000'000});
  // The value may follow as element text or as a quoted attribute; the adjacent literals join into
  // one pattern that ends in 2.
  EXPECT_TRUE(has(pdf, R"(pdfaid:part(>|="|='))" "2"));
  EXPECT_TRUE(has(pdf, R"(pdfaid:conformance(>|="|='))" "B"));
  EXPECT_FALSE(has(pdf, "/StructTreeRoot"));  // untagged unless asked
  EXPECT_TRUE(has(pdf, "20231114221320"));    // 2023-11-14 22:13:20 UTC
}

TEST(TypstExport, TaggingAndPdfUa) {
  EXPECT_TRUE(has(export_text({.tagged = true, .creation_time_unix = std::nullopt}), "/StructTreeRoot"));
  // Zero is a real time, the start of 1970, and differs from nullopt, which stands for no time.
  const std::string ua = export_text({.pdf_ua = true, .tagged = true, .creation_time_unix = 0});
  EXPECT_TRUE(has(ua, R"(pdfuaid:part(>|="|='))" "1"));
  EXPECT_TRUE(has(ua, "/StructTreeRoot"));
  EXPECT_TRUE(has(ua, "19700101000000"));
}

TEST(TypstExport, ErrorsCarryTheirPrefixes) {
  auto document = compile_markup(kTitled);
  ASSERT_TRUE(document) << document.error();
  // The engine takes one substandard at a time.
  auto both = export_pdf(*document, {.pdf_a = true, .pdf_ua = true, .tagged = true, .creation_time_unix = std::nullopt});
  ASSERT_FALSE(both);
  EXPECT_EQ(both.error(), "PDF standard configuration error: Typst currently only supports one PDF substandard at a time");

  auto untitled = compile_markup("Body");
  ASSERT_TRUE(untitled) << untitled.error();
  auto ua = export_pdf(*untitled, {.pdf_ua = true, .tagged = true, .creation_time_unix = std::nullopt});
  ASSERT_FALSE(ua);
  // rfind with position 0 tests whether the message starts with the prefix; the rest is left to
  // the engine.
  EXPECT_EQ(ua.error().rfind("PDF export failed: ", 0), 0u) << ua.error();
}

TEST(TypstExport, EnginePngCheck) {
  const auto png = testing::read_bytes(std::string(QV_FIXTURES) + "/typst/picture_folder/pixel.png");
  ASSERT_FALSE(png.empty());
  EXPECT_TRUE(check_png_with_engine(png));
  auto truncated = png;
  // The PNG signature takes 8 bytes and the header chunk 25, so a cut at 40 keeps both and breaks
  // off in the next chunk.
  truncated.resize(40);
  auto result = check_png_with_engine(truncated);
  ASSERT_FALSE(result);
  EXPECT_FALSE(result.error().empty());
  EXPECT_FALSE(check_png_with_engine({}));
}

}  // namespace
}  // namespace kestrevane::render
