// Text of hand-written PDFs: the text operators' rules, the fonts' encodings, the page
// limit and the failures.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "convert/richdoc/pdftext/pdf_text.h"
#include "pdftext_fixtures.h"

namespace qv::convert::richdoc {
namespace {

using testing::bytes_of;
using testing::helvetica_pdf;
using testing::stream;
using testing::text_pdf;

// Folds success and failure into one string, so a case compares either outcome with a single
// expected text.
std::string extracted(const std::string& pdf) {
  auto text = extract_pdf_text(bytes_of(pdf));
  return text ? *text : "error: " + text.error();
}

struct OperatorCase {
  const char* content;
  const char* text;
};

TEST(PdfTextOperators, FollowTheTextRules) {
  // A number of -250 or -101 within a TJ array adds a space, while -50, the positive 300 and the
  // fractional -250.5 add none. The array's end adds a space of its own, hence "A B " before the
  // line feed. A line feed is added only where the text does not already end in one, so T* twice
  // gives one. Text shown before a font is set is dropped along with the line feed of its '
  // operator, and a \" with two operands instead of three shows nothing.
  const OperatorCase cases[] = {
      {"BT /F1 12 Tf (Hello) Tj ET BT /F1 12 Tf (World) Tj ET", "Hello\nWorld\n"},
      {"BT /F1 12 Tf [(A) -250 (B)] TJ ET", "A B \n"},
      {"BT /F1 12 Tf [(A) -50 (B)] TJ ET", "AB \n"},
      {"BT /F1 12 Tf [(A) -250.5 (B)] TJ ET", "AB \n"},
      {"BT /F1 12 Tf [(A) -101 (B) 300 (C)] TJ ET", "A BC \n"},
      // the font change closes the line's text, so the end adds a second line feed
      {"BT /F1 12 Tf (A) Tj T* /F1 10 Tf ET", "A\n\n"},
      {"BT /F1 12 Tf (A) Tj T* T* ET", "A\n"},
      {"BT /F1 12 Tf (a) Tj (b) ' 1 2 (c) \" 3 (d) \" ET", "a\nb\nc\n"},
      {"BT (early) Tj (early) ' /F1 12 Tf (late) Tj ET", "late\n"},
      {"BT /F9 12 Tf (unknown) Tj ET", "\n"},
      {"BT /F1 12 Tf (a\\(b\\)c) Tj ET", "a(b)c\n"},
      {"0 0 m 100 100 l S", ""},
      {"", ""},
  };
  for (const OperatorCase& c : cases) {
    EXPECT_EQ(extracted(helvetica_pdf({c.content})), c.text) << c.content;
  }
}

// Only a line operator or ET adds a line feed. These pages have neither, so their letters touch,
// and the third page adds nothing.
TEST(PdfTextOperators, PagesJoinWithoutSeparator) {
  EXPECT_EQ(extracted(helvetica_pdf({"BT /F1 12 Tf (A) Tj", "BT /F1 12 Tf (B) Tj", "q Q"})), "AB");
}

// The last field, true, moves the Font dictionary to the Pages node. The page object then has no
// Resources entry, and /F1 can be found only through its parent.
TEST(PdfTextOperators, FontsInheritedThroughThePageTree) {
  EXPECT_EQ(extracted(text_pdf({{testing::kHelvetica}, "/F1 3 0 R", {"BT /F1 12 Tf (Kept) Tj ET"}, true})), "Kept\n");
}

// The text object opens in the first stream and closes in the second. The font set in the first
// must still hold when the second shows its text, or \"two\" would be dropped as text without a
// font.
TEST(PdfTextOperators, ContentStreamsOfAPageAreJoined) {
  const std::string pdf = qv::convert::testing::make_pdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents [4 0 R 5 0 R] "
      "/Resources << /Font << /F1 6 0 R >> >> >>",
      stream("BT /F1 12 Tf (one) Tj"),
      stream("(two) ' ET"),
      testing::kHelvetica,
  });
  EXPECT_EQ(extracted(pdf), "one\ntwo\n");
}

// Codes are two bytes each. 0003 gives H, 0010 to 0012 count up from a to c, and 0020 gives the
// character of a surrogate pair. In the array, 0030 and 0031 take the entries of the bracketed
// list, the second being two letters, and -300 puts a space between them. 0099 has no mapping and
// becomes U+FFFD.
TEST(PdfTextFonts, IdentityHWithToUnicode) {
  const std::string to_unicode =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
      "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
      "2 beginbfchar <0003> <0048> <0020> <D83DDE00> endbfchar\n"
      "2 beginbfrange <0010> <0012> <0061> <0030> <0031> [<00E9> <0066006C>] endbfrange\n"
      "endcmap CMapName currentdict /CMap defineresource pop end end";
  const std::string pdf = text_pdf({
      {"<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+Sans /Encoding /Identity-H "
       "/DescendantFonts [4 0 R] /ToUnicode 5 0 R >>",
       "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+Sans "
       "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 500 >>",
       stream(to_unicode)},
      "/F1 3 0 R",
      {"BT /F1 12 Tf <0003 0010 0011 0012 0020> Tj [<0030> -300 <00310099>] TJ ET"},
  });
  EXPECT_EQ(extracted(pdf), "Habc\U0001F600\u00E9 fl\uFFFD \n");
}

// Differences number onwards from the last integer: A and B become Euro and uni00DF, 128 and 129
// become germandbls and f_i. The name f_i yields two letters, one for each part around the
// underscore. Octal 222 and 351 and the letter C are not listed and come from WinAnsi.
TEST(PdfTextFonts, WinAnsiWithDifferences) {
  const std::string pdf = text_pdf({
      {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Type /Encoding "
       "/BaseEncoding /WinAnsiEncoding /Differences [65 /Euro /uni00DF 128 /germandbls /f_i] >> >>"},
      "/F1 3 0 R",
      {"BT /F1 12 Tf (AB\\200\\201\\222\\351C) Tj ET"},
  });
  EXPECT_EQ(extracted(pdf), "\u20AC\u00DF\u00DFfi\u2019\u00E9C\n");
}

// Octal 256 is code 174, the fi ligature. It stays the single character U+FB01, unlike the glyph
// name f_i, which gives two letters.
TEST(PdfTextFonts, StandardEncodingWhenNoneIsGiven) {
  // The standard encoding's quotes and ligatures differ from Latin-1.
  EXPECT_EQ(extracted(helvetica_pdf({"BT /F1 12 Tf (`it's') Tj (\\256) ' ET"})), "\u2018it\u2019s\u2019\n\uFB01\n");
}

// The ToUnicode map covers code 4 alone, which gives X although its glyph name g7 says nothing.
// Codes 1 to 3 are missing from the map and fall back to their glyph names. Code 65 must not be
// read as the letter A, because a Type 3 font has only the names its own encoding gives.
TEST(PdfTextFonts, Type3ByGlyphNamesAndToUnicode) {
  const std::string to_unicode =
      "begincmap 1 begincodespacerange <00> <FF> endcodespacerange "
      "1 beginbfchar <04> <0058> endbfchar endcmap";
  const std::string pdf = text_pdf({
      {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
       "/CharProcs << /H 5 0 R /i 5 0 R /exclam 5 0 R /g7 5 0 R /g8 5 0 R >> "
       "/Encoding << /Type /Encoding /Differences [1 /H /i /exclam 4 /g7 /g8] >> "
       "/FirstChar 1 /LastChar 5 /Widths [500 500 500 500 500] /ToUnicode 4 0 R /Resources << >> >>",
       stream(to_unicode), stream("500 0 d0 0 0 100 100 re f")},
      "/F1 3 0 R",
      {"BT /F1 12 Tf (\\001\\002\\003\\004\\005A) Tj ET"},
  });
  // code 5 has a name of no known character and code 65 no name at all
  EXPECT_EQ(extracted(pdf), "Hi!X\uFFFD\uFFFD\n");
}

// The bytes 41 80 01 41 have to split as 41, 8001, 41 by the embedded code space. A fixed length
// of two would read 4180 and 0141 instead, neither of which is mapped.
TEST(PdfTextFonts, EmbeddedEncodingCMapSetsCodeLengths) {
  const std::string encoding =
      "begincmap 2 begincodespacerange <00> <7F> <8000> <FFFF> endcodespacerange endcmap";
  const std::string to_unicode =
      "begincmap 2 begincodespacerange <00> <7F> <8000> <FFFF> endcodespacerange "
      "2 beginbfchar <41> <0041> <8001> <65E5> endbfchar endcmap";
  const std::string pdf = text_pdf({
      {"<< /Type /Font /Subtype /Type0 /BaseFont /Mixed /Encoding 4 0 R /DescendantFonts [6 0 R] "
       "/ToUnicode 5 0 R >>",
       stream(encoding, "/Type /CMap /CMapName /Mixed"), stream(to_unicode),
       "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Mixed >>"},
      "/F1 3 0 R",
      {"BT /F1 12 Tf <41800141> Tj ET"},
  });
  EXPECT_EQ(extracted(pdf), "A\u65E5A\n");
}

std::string deflated(const std::string& data) {
  // compress2 takes the buffer's capacity in size and leaves the compressed length there, so the
  // string starts at the worst-case length and is cut down afterwards.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
            static_cast<uLong>(data.size()), 9);
  out.resize(size);
  return out;
}

TEST(PdfTextLimits, PageContentOver32MiBAcrossItsStreams) {
  // Spaces are legal filler between operators and compress to very little, so the file stays small
  // while its decoded content is large.
  const std::string half(16 * 1024 * 1024, ' ');
  auto page = [&](const std::string& second) {
    return qv::convert::testing::make_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents [4 0 R 5 0 R] "
        "/Resources << /Font << /F1 6 0 R >> >> >>",
        stream(deflated(half + "BT /F1 12 Tf (x) Tj ET"), "/Filter /FlateDecode"),
        stream(deflated(second), "/Filter /FlateDecode"),
        testing::kHelvetica,
    });
  };
  // The first stream decodes to 16 MiB plus the 22 bytes of its operators. A second one 100 bytes
  // short of 16 MiB keeps the sum 78 bytes below 32 MiB. The full half takes it 22 bytes above,
  // although neither stream is over the limit alone.
  EXPECT_EQ(extracted(page(half.substr(100))), "x\n");
  EXPECT_EQ(extracted(page(half)),
            "error: PDF text extraction failed: the content of page 1 decodes to more than 32 MB, exceeding the safety limit");
}

TEST(PdfTextLimits, ThreeHundredPages) {
  std::vector<std::string> pages(300, "BT /F1 12 Tf (p) Tj");
  EXPECT_EQ(extracted(helvetica_pdf(pages)), std::string(300, 'p'));
  // The limit is inclusive, and the page that breaks it is empty: pages are counted, whatever they
  // hold.
  pages.push_back("");
  EXPECT_EQ(extracted(helvetica_pdf(pages)),
            "error: This PDF has 301 pages, exceeding the limit of 300 pages for document conversion. "
            "Please convert a smaller document or split it first.");
}

TEST(PdfTextFailures, ReaderErrorsArePrefixed) {
  EXPECT_TRUE(extracted("this is not a PDF").starts_with("error: PDF parse failed: ")) << extracted("x");
  // The second Tf has a size but no name. That fails the whole extraction, and the letter shown
  // before it is not returned.
  const std::string malformed = extracted(helvetica_pdf({"BT /F1 12 Tf (a) Tj 12 Tf (b) Tj ET"}));
  EXPECT_EQ(malformed, "error: PDF text extraction failed: a Tf operator has no font name");
  EXPECT_EQ(extracted(helvetica_pdf({"BT Tf ET"})), "error: PDF text extraction failed: a Tf operator has no font name");
  // The font could be read by its encoding alone, but a ToUnicode stream that does not inflate is
  // reported as an error instead of being passed over.
  const std::string broken_map = extracted(text_pdf({
      {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 4 0 R >>",
       stream("not flate data", "/Filter /FlateDecode")},
      "/F1 3 0 R",
      {"BT /F1 12 Tf (a) Tj ET"},
  }));
  EXPECT_TRUE(broken_map.starts_with("error: PDF text extraction failed: ")) << broken_map;
}

}  // namespace
}  // namespace qv::convert::richdoc
