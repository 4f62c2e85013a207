// Text to PDF: the compact lines, the compact Courier PDF object by object, and the
// switch to the office route.
#define POINTERHOLDER_TRANSITION 4  // qpdf's headers ask which PointerHolder era this is

#include <gtest/gtest.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <sys/wait.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "../test_folder.h"
#include "convert/richdoc/pdftext/pdf_text.h"
#include "convert/richdoc/text/compact_pdf.h"
#include "convert/richdoc/text/compact_text.h"
#include "convert/richdoc/text/text_pdf.h"
#include "pdftext_fixtures.h"

namespace qv::convert::richdoc {
namespace {

using convert::testing::read_file;
using convert::testing::TestFolder;
using convert::testing::write_file;
using Lines = std::vector<std::string>;

// Lines hold at most 94 characters, which is 94 x 5.4 = 507.6 points in 9-point Courier. A tab
// fills up to the next multiple of four, so "ab" gets two spaces and the "x" at column 8 gets
// three. Carriage returns vanish even without a newline after them, a final newline opens no extra
// line, and empty text still gives one empty line. Results are Latin-1 bytes: the two UTF-8 bytes
// of U+00E9 come back as the single byte E9.
TEST(CompactTextLines, SplitExpandWrap) {
  const std::string hundred(100, 'x');
  std::string spaced(100, 'y');
  // A long line breaks after the last space that fits, and that space stays at the end of the
  // upper line: the one at 60 wins over 30, giving 61 + 39 characters. In `early` the only space
  // is at 40, too near the start to be used, so the line is cut hard at 94.
  spaced[60] = ' ';
  spaced[30] = ' ';
  std::string early(100, 'z');
  early[40] = ' ';
  const std::pair<std::string, Lines> cases[] = {
      {"", {""}},
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb\r\n\r\n", {"a", "b", ""}},
      {"a\rb", {"ab"}},
      {"\n", {""}},
      {"\tx", {"    x"}},
      {"ab\tx", {"ab  x"}},
      {"abcd\tx\ty", {"abcd    x   y"}},
      {"caf\u00E9 \u00A0\u00FF~", {"caf\xE9 \xA0\xFF~"}},
      {hundred, {std::string(94, 'x'), std::string(6, 'x')}},
      {spaced, {spaced.substr(0, 61), spaced.substr(61)}},
      {early, {early.substr(0, 94), early.substr(94)}},
      {std::string(200, 'w'), {std::string(94, 'w'), std::string(94, 'w'), std::string(12, 'w')}},
  };
  for (const auto& [text, lines] : cases) {
    // The value is checked first because nullopt means "no compact form", which is a different
    // answer from a list holding one empty line.
    const std::optional<Lines> got = compact_text_lines(text);
    ASSERT_TRUE(got.has_value()) << text;
    EXPECT_EQ(*got, lines) << text;
  }
}

// One such character makes the whole text unfit; nothing is replaced or dropped. The euro sign is
// refused although WinAnsi has a code for it, because the test is Latin-1. Control characters are
// refused on both sides of the printable ranges: form feed, bell, DEL and U+0085. U+0100 is the
// first code point past Latin-1.
TEST(CompactTextLines, CharactersOutsideLatin1HaveNoCompactForm) {
  for (const char* text : {"price: 5\u20AC", "page\fbreak", "\u0100", "bell\x07", "del\x7F", "\u0085", "\uFFFD"}) {
    EXPECT_EQ(compact_text_lines(text), std::nullopt) << text;
  }
}

// The PDF's objects as qpdf reads them back.
class ReadBack {
 public:
  // qpdf reads from the caller's buffer without copying it, so the bytes are kept in a member.
  // `bytes_` must stay declared before `pdf_`: members are destroyed in reverse order, and the
  // buffer has to outlive its reader.
  explicit ReadBack(const std::string& pdf) : bytes_(pdf) {
    pdf_.setSuppressWarnings(true);
    pdf_.processMemoryFile("compact.pdf", bytes_.data(), bytes_.size());
  }
  QPDFObjectHandle object(int number) { return pdf_.getObjectByID(number, 0); }
  // The object itself is resolved, but references inside it stay as "4 0 R". qpdf prints
  // dictionary keys in sorted order, so the expected texts are alphabetical whatever order the
  // writer used.
  std::string unparsed(int number) { return object(number).unparseResolved(); }
  std::string content(int number) {
    // Decoding undoes the Flate filter, so tests compare the plain drawing operators and don't
    // depend on how zlib packed them.
    const std::shared_ptr<Buffer> data = object(number).getStreamData(qpdf_dl_generalized);
    return {reinterpret_cast<const char*>(data->getBuffer()), data->getSize()};
  }
  int object_count() { return static_cast<int>(pdf_.getObjectCount()); }
  QPDFObjectHandle trailer() { return pdf_.getTrailer(); }

 private:
  std::string bytes_;
  QPDF pdf_;
};

bool qpdf_checks(const TestFolder& dir, const std::string& pdf) {
  write_file(dir / "check.pdf", pdf);
  const std::string command = "qpdf --check '" + (dir / "check.pdf").string() + "' >/dev/null 2>&1";
  // The command's output is thrown away, so the exit status is the whole answer. Only 0 passes:
  // qpdf uses other codes for errors and for warnings, and a shell that can't find qpdf exits with
  // 127.
  const int status = std::system(command.c_str());
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string numbered_lines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

// A stand-in for the office package that keeps what it was given.
struct OfficeStandIn {
  bool has_reader = true;
  std::vector<std::uint8_t> received;
  std::optional<kestrevane::Format> format;

  // Both functions capture `this`, so the object must stay in place and outlive the engine it
  // hands out. A test can change `has_reader` beforehand and read `received` and `format`
  // afterwards.
  OfficeEngine engine() {
    return OfficeEngine{
        [this](kestrevane::Format) { return has_reader; },
        [this](std::span<const std::uint8_t> bytes, kestrevane::Format f, const kestrevane::ConvertOptions&)
            -> kestrevane::ConvertOutcome<kestrevane::ConversionResult> {
          // `received` stays empty as long as this function isn't called, which is how the tests
          // tell that the office route was not taken.
          received.assign(bytes.begin(), bytes.end());
          format = f;
          kestrevane::ConversionResult result;
          // A text the compact writer can't produce, since its files start with "%PDF-1.7", so the
          // output alone shows which route wrote it.
          const std::string pdf = "%PDF-typeset";
          result.pdf.assign(pdf.begin(), pdf.end());
          return result;
        }};
  }
};

struct TextToPdf {
  base::Result<bool> result = base::fail("not run");
  std::string output;
};

// Runs one conversion in its own folder. The output is read into the result before the function
// returns, since the folder object ends here.
TextToPdf convert(OfficeStandIn& office, const std::string& text, bool compress) {
  TestFolder dir;
  write_file(dir / "notes.txt", text);
  // The target exists and is empty before the call, so an empty `output` later means that nothing
  // was written to it.
  write_file(dir / "out.pdf", "");
  TextToPdf run;
  run.result = text_to_pdf(office.engine(), dir / "notes.txt", dir / "out.pdf", compress);
  run.output = read_file(dir / "out.pdf");
  return run;
}

// A page holds 68 lines, so the 69th opens a second page. Objects 1 to 3 are the catalog, the page
// tree and the font; each page then adds two, the page and its content, giving 3 + 2 x 2 = 7.
TEST(CompactPdf, SixtyNineLinesMakeTwoA4Pages) {
  OfficeStandIn office;
  const TextToPdf run = convert(office, numbered_lines(69), true);
  ASSERT_TRUE(run.result.ok()) << run.result.error();
  // True stands for the compact layout, false for the office route.
  EXPECT_TRUE(*run.result);
  EXPECT_TRUE(office.received.empty());
  EXPECT_TRUE(run.output.starts_with("%PDF-1.7\n"));
  TestFolder dir;
  EXPECT_TRUE(qpdf_checks(dir, run.output));

  ReadBack pdf(run.output);
  EXPECT_EQ(pdf.object_count(), 7);
  EXPECT_EQ(pdf.trailer().getKey("/Root").getObjGen(), QPDFObjGen(1, 0));
  EXPECT_EQ(pdf.unparsed(1), "<< /Pages 2 0 R /Type /Catalog >>");
  EXPECT_EQ(pdf.unparsed(2), "<< /Count 2 /Kids [ 4 0 R 6 0 R ] /Type /Pages >>");
  EXPECT_EQ(pdf.unparsed(3), "<< /BaseFont /Courier /Encoding /WinAnsiEncoding /Subtype /Type1 /Type /Font >>");
  // Pages take the even numbers from 4, and a page's content is the object right after it: 5 for
  // page 4, 7 for page 6.
  for (int page : {4, 6}) {
    EXPECT_EQ(pdf.unparsed(page), "<< /Contents " + std::to_string(page + 1) +
                                      " 0 R /MediaBox [ 0 0 595 842 ] /Parent 2 0 R "
                                      "/Resources << /Font << /F1 3 0 R >> >> /Type /Page >>");
    QPDFObjectHandle dict = pdf.object(page + 1).getDict();
    EXPECT_EQ(dict.getKey("/Filter").unparse(), "/FlateDecode");
  }
  std::string first = "BT\n/F1 9 Tf\n11 TL\n42 800 Td\n(line 1) Tj\n";
  for (int i = 2; i <= 68; ++i) first += "(line " + std::to_string(i) + ") '\n";
  first += "ET";
  EXPECT_EQ(pdf.content(5), first);
  EXPECT_EQ(pdf.content(7), "BT\n/F1 9 Tf\n11 TL\n42 800 Td\n(line 69) Tj\nET");

  // Objects stand in the order of their numbers.
  std::size_t previous = 0;
  // The newline before the number keeps "1 0 obj" from matching inside a longer object number.
  for (int n = 1; n <= 7; ++n) {
    const std::size_t at = run.output.find("\n" + std::to_string(n) + " 0 obj");
    ASSERT_NE(at, std::string::npos) << n;
    EXPECT_GT(at, previous) << n;
    previous = at;
  }
}

// A full page must not start an empty second one: 68 lines give 3 + 2 = 5 objects. The optional
// can be dereferenced unchecked because the text is plain ASCII.
TEST(CompactPdf, SixtyEightLinesMakeOnePage) {
  ReadBack pdf(write_compact_text_pdf(*compact_text_lines(numbered_lines(68))));
  EXPECT_EQ(pdf.unparsed(2), "<< /Count 1 /Kids [ 4 0 R ] /Type /Pages >>");
  EXPECT_EQ(pdf.object_count(), 5);
}

// Empty text still makes a page, with one empty string on it. A line with a byte above ASCII is
// written in hex as a whole, so "caf" becomes 636166 in front of E9, while other lines stay
// literal with parentheses and backslashes escaped.
TEST(CompactPdf, StringsEscapedOrInHex) {
  OfficeStandIn office;
  const TextToPdf empty = convert(office, "", true);
  ASSERT_TRUE(empty.result.ok());
  EXPECT_EQ(ReadBack(empty.output).content(5), "BT\n/F1 9 Tf\n11 TL\n42 800 Td\n() Tj\nET");

  const std::string pdf = write_compact_text_pdf({"a(b)c\\", "caf\xE9"});
  EXPECT_EQ(ReadBack(pdf).content(5), "BT\n/F1 9 Tf\n11 TL\n42 800 Td\n(a\\(b\\)c\\\\) Tj\n<636166E9> '\nET");
  TestFolder dir;
  EXPECT_TRUE(qpdf_checks(dir, pdf));
  // Read back as text, the WinAnsi byte is the same character again.
  const auto text = extract_pdf_text(testing::bytes_of(pdf));
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ(*text, "a(b)c\\\ncaf\u00E9\n");
}

// Either reason is enough alone: the first text has no compact form although compression is asked
// for, the second would fit but compression is off. The office engine gets the text wrapped as a
// Word document, recognisable by the "PK" that opens a zip archive.
TEST(TextToPdfRoute, OutsideLatin1OrWithoutCompressionTakesTheOfficeRoute) {
  const std::pair<std::string, bool> cases[] = {{"price: 5\u20AC\n", true}, {"plain text\n", false}};
  for (const auto& [text, compress] : cases) {
    OfficeStandIn office;
    const TextToPdf run = convert(office, text, compress);
    ASSERT_TRUE(run.result.ok()) << run.result.error();
    EXPECT_FALSE(*run.result);
    EXPECT_EQ(run.output, "%PDF-typeset");
    EXPECT_EQ(office.format, kestrevane::Format::Docx);
    const std::string docx(office.received.begin(), office.received.end());
    EXPECT_TRUE(docx.starts_with("PK")) << text;
  }
}

// Past the lines or the line length the engine sets in bounded time, a text the compact
// layout can hold takes it without compression asked for.
TEST(TextToPdfRoute, TextsPastTheEnginesBoundsTakeTheCompactLayout) {
  const auto lines = [](std::size_t n, const std::string& line) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += line + "\n";
    return text;
  };
  // Both bounds are inclusive: 20,000 lines or a line of 16,384 characters still go to the office
  // engine, one more does not. The line of 200,004 characters is past the second bound. The last
  // text is past the line bound too, but its euro sign leaves only the office route.
  const std::pair<std::string, bool> cases[] = {
      {lines(20'000, "[a1]: https://example.com/1"), false},
      {lines(20'001, "[a1]: https://example.com/1"), true},
      {std::string(16'384, '[') + "\n", false},
      {std::string(16'385, '[') + "\n", true},
      {std::string(100'000, '*') + "word" + std::string(100'000, '*'), true},
      {lines(20'001, "5\u20AC"), false},  // no compact form
  };
  for (const auto& [text, compact] : cases) {
    SCOPED_TRACE(text.size());
    OfficeStandIn office;
    const TextToPdf run = convert(office, text, false);
    ASSERT_TRUE(run.result.ok()) << run.result.error();
    EXPECT_EQ(*run.result, compact);
    // The returned flag, the untouched engine and the file's header must agree, so a flag that
    // doesn't match the file written would fail here.
    EXPECT_EQ(office.received.empty(), compact);
    EXPECT_EQ(run.output.starts_with("%PDF-1.7\n"), compact);
  }
}

TEST(TextToPdfRoute, OfficePackageWithoutItsWordReader) {
  OfficeStandIn office;
  office.has_reader = false;
  // The euro sign rules out the compact layout, so the missing reader can't be worked around even
  // with compression on. The target file stays empty.
  const TextToPdf run = convert(office, "5\u20AC", true);
  ASSERT_FALSE(run.result.ok());
  EXPECT_EQ(run.result.error(), "Text to PDF isn't available in this build yet.");
  EXPECT_EQ(run.output, "");
}

TEST(TextToPdfRoute, UnreadableSource) {
  OfficeStandIn office;
  TestFolder dir;
  write_file(dir / "out.pdf", "");
  const base::Result<bool> result = text_to_pdf(office.engine(), dir / "missing.txt", dir / "out.pdf", true);
  ASSERT_FALSE(result.ok());
  // Only the presence of a message is required, not its wording.
  EXPECT_FALSE(result.error().empty());
}

}  // namespace
}  // namespace qv::convert::richdoc
