// The routes into the office package, against a stand-in for its convert entry.
#include <gtest/gtest.h>

#include <stdexcept>

#include "convert/converters.h"
#include "convert/common/message.h"
#include "convert/richdoc/docs/office_routes.h"
#include "docs_fixtures.h"
#include "kestrevane/pipeline/parser_table.h"
#include "kestrevane/setup/office_components.h"

namespace qv::convert::richdoc {
namespace docs_office_routes_test {
namespace {

using kestrevane::ConversionResult;
using kestrevane::ConvertError;
using kestrevane::Format;
using testing::docx_package;
using testing::para;
using testing::prepare;
using testing::read_file;
using testing::TestFolder;
using testing::zip_of;

// Records what it was given and answers with `answer`.
struct StandIn {
  // Checks how office files reach the PDF converter and how its answers come back as messages. A
  // fake engine replaces the two calls the routes make: whether a format has a reader, and the
  // conversion itself. It notes the format and size of each request, so a test can tell both what
  // was passed on and that a refused file went no further. The last test registers the real
  // components and converts a document from end to end.
  std::function<kestrevane::ConvertOutcome<ConversionResult>()> answer;
  // Set to false, it makes the engine deny a reader for every format.
  bool has_reader = true;
  std::vector<Format> formats;
  std::vector<std::size_t> sizes;

  // The callbacks hold a pointer to this object, so it must outlive the engine and stay where it
  // is.
  OfficeEngine engine() {
    return OfficeEngine{
        [this](Format) { return has_reader; },
        [this](std::span<const std::uint8_t> bytes, Format format, const kestrevane::ConvertOptions&) {
          // The request is noted before the answer is produced, so it is on record even when the
          // answer throws.
          formats.push_back(format);
          sizes.push_back(bytes.size());
          return answer();
        },
    };
  }
};

// Only the byte content is filled in; the other two members stay empty.
ConversionResult pdf(const std::string& text) { return ConversionResult{{text.begin(), text.end()}, {}, {}}; }

TEST(DocsOfficeRoutes, SuccessWritesTheEntrysBytes) {
  TestFolder folder;
  StandIn stand_in{[] { return pdf("%PDF-stand-in"); }};
  const OfficeEngine engine = stand_in.engine();
  const std::string package = docx_package(para("x"));

  auto c = prepare(folder, "a.docx", package);
  ASSERT_TRUE(docx_to_pdf(engine, c.source, c.staging).ok());
  EXPECT_EQ(read_file(c.staging), "%PDF-stand-in");

  // The file holds a Word package, yet the request is expected as Pptx: the extension picks the
  // format, whatever its case.
  c = prepare(folder, "b.PPTX", package);
  ASSERT_TRUE(convert_office_to_pdf(engine, c.source, c.staging, "PowerPoint to PDF").ok());
  // A macro workbook goes in under the plain Xlsx format.
  c = prepare(folder, "c.xlsm", testing::xlsx_workbook("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"));
  ASSERT_TRUE(convert_office_to_pdf(engine, c.source, c.staging, "Excel to PDF").ok());
  EXPECT_EQ(stand_in.formats, (std::vector<Format>{Format::Docx, Format::Pptx, Format::Xlsx}));
  EXPECT_EQ(stand_in.sizes.front(), package.size());
}

TEST(DocsOfficeRoutes, Failures) {
  struct Case {
    std::function<kestrevane::ConvertOutcome<ConversionResult>()> answer;
    std::string expected;
  };
  // Errors that are returned get the route's label and their own text. Running out of resources is
  // the exception and gives a shared message with no label. Whatever is thrown, even a plain int,
  // ends in one fixed sentence, so the text "internal check" does not reach the user.
  const std::vector<Case> cases = {
      {[] { return ConvertError::parse("bad body"); }, "Word to PDF failed: parse error: bad body"},
      {[] { return ConvertError::encrypted(); },
       "Word to PDF failed: file is encrypted/password-protected and cannot be converted"},
      {[] { return ConvertError::out_of_resources(); }, kTooComplexMessage},
      {[]() -> kestrevane::ConvertOutcome<ConversionResult> { throw std::logic_error("internal check"); },
       "Word to PDF failed: this file uses features the built-in converter can't handle yet"},
      {[]() -> kestrevane::ConvertOutcome<ConversionResult> { throw 42; },
       "Word to PDF failed: this file uses features the built-in converter can't handle yet"},
  };
  TestFolder folder;
  for (const Case& k : cases) {
    StandIn stand_in{k.answer};
    const auto c = prepare(folder, "a.docx", docx_package(para("x")));
    base::Result<void> result = docx_to_pdf(stand_in.engine(), c.source, c.staging);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), k.expected);
    // The staging file was made empty by prepare and must still be so, since no partial output may
    // be left on a failure.
    EXPECT_EQ(read_file(c.staging), "");
  }
  // After an unexpected failure the next conversion goes on normally.
  StandIn fine{[] { return pdf("ok"); }};
  const auto c = prepare(folder, "a.docx", docx_package(para("x")));
  EXPECT_TRUE(docx_to_pdf(fine.engine(), c.source, c.staging).ok());
}

TEST(DocsOfficeRoutes, GuardsSpeakWithoutTheLabel) {
  TestFolder folder;
  StandIn stand_in{[] { return pdf("never"); }};
  const OfficeEngine engine = stand_in.engine();

  // Plain text is no zip, so the route refuses it before asking the engine. The fake would have
  // answered with success, so an error here can only come from the route.
  auto c = prepare(folder, "a.docx", "plain text");
  base::Result<void> result = docx_to_pdf(engine, c.source, c.staging);
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().starts_with("Not a valid Word document: ")) << result.error();

  std::vector<std::pair<std::string, std::string>> entries;
  // The bound is inclusive, so this makes 10,001 entries, one over the limit.
  for (int i = 0; i <= 10'000; ++i) entries.emplace_back("e" + std::to_string(i), "");
  c = prepare(folder, "many.pptx", zip_of(entries));
  result = convert_office_to_pdf(engine, c.source, c.staging, "PowerPoint to PDF");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Archive has 10001 entries, exceeding the safety limit of 10000 entries.");
  // No request was noted, which shows that both files were stopped before the conversion call.
  EXPECT_TRUE(stand_in.formats.empty());
}

TEST(DocsOfficeRoutes, FormatsWithoutAReaderAreNotAvailableYet) {
  TestFolder folder;
  // The answer would succeed, so the refusal must come from the missing reader alone.
  StandIn stand_in{[] { return pdf("never"); }, false};
  const auto c = prepare(folder, "a.docx", docx_package(para("x")));
  base::Result<void> result = docx_to_pdf(stand_in.engine(), c.source, c.staging);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Word to PDF isn't available in this build yet.");
  // These bytes are no package at all, but the reader is asked about first, so the message is
  // about availability.
  const std::vector<std::uint8_t> bytes = {1, 2};
  base::Result<std::vector<std::uint8_t>> out = office_bytes_to_pdf(stand_in.engine(), bytes, Format::Docx, "Text to PDF");
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error(), "Text to PDF isn't available in this build yet.");
  EXPECT_TRUE(stand_in.formats.empty());

  // The installed package answers the same while no reader is registered for Word.
  if (kestrevane::pipeline::document_parser(Format::Docx) == nullptr) {
    result = qv::convert::docx_to_pdf(c.source, c.staging);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Word to PDF isn't available in this build yet.");
  }
}

TEST(DocsOfficeRoutes, BytesAndPaths) {
  // The three bytes reach the engine although they are no zip: the entry for bytes returns the
  // engine's own error behind the caller's label.
  StandIn stand_in{[] { return ConvertError::render("no fonts"); }};
  const std::vector<std::uint8_t> bytes = {1, 2, 3};
  base::Result<std::vector<std::uint8_t>> out = office_bytes_to_pdf(stand_in.engine(), bytes, Format::Xlsx,
                                                                    "Spreadsheet to PDF");
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error(), "Spreadsheet to PDF failed: render error: no fonts");

  // Only the start of each message is compared, as the rest of an I/O error depends on the system.
  // The extension is reported in lower case, so "file.ODT" gives "odt".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"noext", "unsupported file format: no file extension"},
      {"file.ODT", "unsupported file format: odt"},
      {"missing.docx", "I/O error: "},
  };
  TestFolder folder;
  for (const auto& [name, expected] : cases) {
    // The missing file is left out on purpose, to get past the extension check and fail on
    // reading.
    if (name != "missing.docx") testing::write_file(folder / name, "x");
    const auto outcome = convert_office_path(stand_in.engine(), folder / name);
    ASSERT_FALSE(outcome.ok()) << name;
    EXPECT_TRUE(outcome.error().display().starts_with(expected)) << outcome.error().display();
  }
}

TEST(DocsOfficeRoutes, WordDocumentsConvertOnceTheReaderIsRegistered) {
  // This changes a table shared by the process, so later tests also see Word as available.
  kestrevane::setup::register_office_components();
  ASSERT_NE(kestrevane::pipeline::document_parser(Format::Docx), nullptr);
  TestFolder folder;
  const auto c = prepare(folder, "a.docx", docx_package(para("x")));
  const base::Result<void> result = qv::convert::docx_to_pdf(c.source, c.staging);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_TRUE(read_file(c.staging).starts_with("%PDF"));

  // The zip is readable but lacks word/document.xml, so it passes the route's own checks and fails
  // in the parser, whose text then follows the label.
  const auto broken = prepare(folder, "b.docx", zip_of({{"word/other.xml", "<x/>"}}));
  const base::Result<void> failed = qv::convert::docx_to_pdf(broken.source, broken.staging);
  ASSERT_FALSE(failed.ok());
  EXPECT_TRUE(failed.error().starts_with("Word to PDF failed: parse error: Failed to parse DOCX (")) << failed.error();
}

}  // namespace
}  // namespace docs_office_routes_test
}  // namespace qv::convert::richdoc
