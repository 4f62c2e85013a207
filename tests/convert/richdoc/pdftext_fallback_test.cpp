// PDF to Word and PDF to Text: the layout conversion first, the plain text when it fails
// for any reason but a limit, and the readable-text test before anything is saved.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "../pdf_word/pdf_word_fixtures.h"
#include "../test_folder.h"
#include "convert/converters.h"
#include "convert/pdf_word/readable_text.h"
#include "convert/richdoc/pdftext/pdf_fallback.h"
#include "pdftext_fixtures.h"

namespace qv::convert::richdoc {
namespace pdftext_fallback_test {
namespace {

using convert::testing::read_file;
using convert::testing::TestFolder;
using convert::testing::write_file;

struct Outcome {
  std::string error;  // empty on success
  std::string output;
};

using Route = base::Result<void> (*)(const path&, const path&);

Outcome run(Route route, const std::string& pdf) {
  TestFolder dir;
  write_file(dir / "in.pdf", pdf);
  write_file(dir / "out", "");
  const base::Result<void> result = route(dir / "in.pdf", dir / "out");
  return {result ? "" : result.error(), read_file(dir / "out")};
}

std::string document_xml(const std::string& docx) {
  return pdf_word::testing::entry_text(std::vector<std::uint8_t>(docx.begin(), docx.end()), "word/document.xml");
}

// Punctuation only: the layout finds no letters and reports no text, which is no limit.
const std::string kPunctuation = testing::helvetica_pdf({"BT /F1 12 Tf 72 700 Td (%% ## !!) Tj ET"});
const std::string kNoText(pdf_word::kNoReadableText);

TEST(PdfToWordFallback, LayoutFailureGivesATextOnlyDocument) {
  const Outcome word = run(testing::pdf_to_word_route, kPunctuation);
  ASSERT_EQ(word.error, "");
  const std::string xml = document_xml(word.output);
  EXPECT_NE(xml.find("<w:body><w:p><w:r><w:t xml:space=\"preserve\">%% ## !!</w:t></w:r></w:p></w:body>"),
            std::string::npos)
      << xml;
  EXPECT_EQ(xml.find("w:framePr"), std::string::npos);
}

TEST(PdfToWordFallback, LayoutSuccessIsKept) {
  const Outcome word = run(testing::pdf_to_word_route, testing::helvetica_pdf({"BT /F1 12 Tf 72 700 Td (Hello world) Tj ET"}));
  ASSERT_EQ(word.error, "");
  EXPECT_NE(document_xml(word.output).find("Hello world"), std::string::npos);
}

TEST(PdfToTextFallback, LayoutTextOrPlainText) {
  const Outcome laid_out = run(pdf_to_text_with_fallback, testing::helvetica_pdf({"BT /F1 12 Tf 72 700 Td (Hello world) Tj ET"}));
  EXPECT_EQ(laid_out.error, "");
  EXPECT_EQ(laid_out.output, "Hello world\n");
  const Outcome fallback = run(pdf_to_text_with_fallback, kPunctuation);
  EXPECT_EQ(fallback.error, "");
  EXPECT_EQ(fallback.output, "%% ## !!\n");
}

TEST(PdfFallbackRoutes, LimitsPassUnchangedAndNothingIsWritten) {
  // The fallback reads no pictures; had it run, the answer would be that no text was found.
  const std::string huge_image = qv::convert::testing::pdf_with_image("10000", "10000");
  const std::string limit = "This PDF contains an image of 100 megapixels, exceeding the safety limit of 50 megapixels.";
  for (Route route : {&testing::pdf_to_word_route, &pdf_to_text_with_fallback}) {
    const Outcome outcome = run(route, huge_image);
    EXPECT_EQ(outcome.error, limit);
    EXPECT_EQ(outcome.output, "");
  }
}

TEST(PdfFallbackRoutes, NoTextAnywhere) {
  // Word gives the page as it is; Text has nothing to give.
  const std::string scan_like = testing::helvetica_pdf({"0 0 m 100 100 l S"});
  const Outcome word = run(testing::pdf_to_word_route, scan_like);
  EXPECT_EQ(word.error, "");
  EXPECT_NE(document_xml(word.output).find("<w:body><w:p>"), std::string::npos);
  const Outcome text = run(pdf_to_text_with_fallback, scan_like);
  EXPECT_EQ(text.error, kNoText);
  EXPECT_EQ(text.output, "");
}

TEST(PdfFallbackRoutes, UnreadableFileShowsTheFallbacksError) {
  for (Route route : {&testing::pdf_to_word_route, &pdf_to_text_with_fallback}) {
    const Outcome outcome = run(route, "%PDF-1.4\nnothing else");
    EXPECT_TRUE(outcome.error.starts_with("PDF parse failed: ")) << outcome.error;
    EXPECT_EQ(outcome.output, "");
  }
}

TEST(PdfFallbackRoutes, GuardTurnsAThrowIntoTheLabelsMessage) {
  const base::Result<int> thrown =
      guarded_attempt<int>("PDF to Word fallback", []() -> base::Result<int> { throw std::logic_error("internal"); });
  ASSERT_FALSE(thrown);
  EXPECT_EQ(thrown.error(), "PDF to Word fallback failed: this file uses features the built-in converter can't handle yet");
  EXPECT_EQ(guarded_attempt<int>("PDF to Text", [] { return base::Result<int>(7); }).value(), 7);
}

TEST(PdfFallbackRoutes, WordTextCheckReadsWhatTheDocumentKeeps) {
  // Control characters are left out of the document, so they count against nothing.
  EXPECT_EQ(text_docx_reading("a\x01\tb\r\nc"), "a\tb\nc\n");
  EXPECT_EQ(text_docx_reading(""), "");
}

}  // namespace
}  // namespace pdftext_fallback_test
}  // namespace qv::convert::richdoc
