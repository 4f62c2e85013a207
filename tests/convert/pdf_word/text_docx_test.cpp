// Plain text to a minimal Word document.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "../test_folder.h"
#include "convert/converters.h"
#include "convert/pdf_word/text_docx.h"
#include "pdf_word_fixtures.h"

namespace qv::convert::pdf_word {
namespace {

using testing::entry_names;
using testing::entry_text;

// Head that the tests expect at the start of word/document.xml. body_of checks it and cuts it off,
// so the expected bodies can start at the w:body element.
const std::string kOpen =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">";

// Returns the document part from its w:body element on. A failed conversion is recorded and gives
// an empty string, which keeps the error result from being dereferenced. The checks are EXPECT,
// because gtest's ASSERT macros only work in functions that return void.
std::string body_of(std::string_view text) {
  auto docx = text_to_docx(text);
  EXPECT_TRUE(docx.ok());
  if (!docx) return {};
  const std::string document = entry_text(*docx, "word/document.xml");
  EXPECT_TRUE(document.starts_with(kOpen)) << document;
  return document.substr(kOpen.size());
}

// The text is pasted in as it stands, so a caller has to pass it already escaped, as in t("&lt;").
// Without xml:space="preserve", Word may drop blanks at the ends of a run.
std::string t(const std::string& s) { return "<w:t xml:space=\"preserve\">" + s + "</w:t>"; }

TEST(TextToDocx, LinesBecomeParagraphs) {
  struct Case {
    std::string text;
    std::string body;
  };
  // Only a line feed ends a paragraph: "x\r\n\ny\n" gives three, with the texts x, nothing and y,
  // and the final line feed opens no fourth. A lone CR, a form feed, a NUL and U+0085 vanish
  // without a break, while the no-break space U+00A0 stays. U+FFFE and U+FFFF go, and U+FFFD is
  // kept. Literals are split after some hex escapes because a following letter such as c would be
  // read as another hex digit.
  const std::vector<Case> cases = {
      {"", "<w:body/></w:document>"},
      {"a\tb", "<w:body><w:p><w:r>" + t("a") + "<w:tab/>" + t("b") + "</w:r></w:p></w:body></w:document>"},
      {"\t", "<w:body><w:p><w:r>" + t("") + "<w:tab/>" + t("") + "</w:r></w:p></w:body></w:document>"},
      {"x\r\n\ny\n", "<w:body><w:p><w:r>" + t("x") + "</w:r></w:p><w:p><w:r>" + t("") + "</w:r></w:p><w:p><w:r>" +
                         t("y") + "</w:r></w:p></w:body></w:document>"},
      {"a\rb\x0c" "c\xC2\x85" "d\xC2\xA0" "e", "<w:body><w:p><w:r>" + t("abcd\xC2\xA0" "e") + "</w:r></w:p></w:body></w:document>"},
      {std::string("n\0ul", 4), "<w:body><w:p><w:r>" + t("nul") + "</w:r></w:p></w:body></w:document>"},
      {"<&>", "<w:body><w:p><w:r>" + t("&lt;&amp;&gt;") + "</w:r></w:p></w:body></w:document>"},
      {"a\xEF\xBF\xBE" "b\xEF\xBF\xBF" "c\xEF\xBF\xBD", "<w:body><w:p><w:r>" + t("abc\xEF\xBF\xBD") + "</w:r></w:p></w:body></w:document>"},
  };
  for (const Case& c : cases) EXPECT_EQ(body_of(c.text), c.body) << c.text;
}

TEST(TextToDocx, PackageHasThreePartsWithoutPictureTypes) {
  auto docx = text_to_docx("a");
  ASSERT_TRUE(docx.ok());
  EXPECT_EQ(entry_names(*docx), (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "word/document.xml"}));
  // Both parts hold fixed text, so their lengths are enough to notice an added entry, such as a
  // content type for pictures.
  EXPECT_EQ(entry_text(*docx, "[Content_Types].xml").size(), 429U);
  EXPECT_EQ(entry_text(*docx, "_rels/.rels").size(), 297U);
}

// Pieces may cut a line, a tab run or an escaped character's neighbours anywhere.
TEST(TextDocxWriter, PiecesMakeTheSameDocumentAsTheWholeText) {
  // Holds a tab inside a line, CR LF, an empty line, characters to escape, a two-byte character
  // that is dropped, one that is kept, and a line of just a tab.
  const std::string text = "a\tb\r\n\n<c>\xC2\x85&\xC3\xA9\n\t\n";
  const std::string whole = body_of(text);
  // Both ends are included, so an empty first piece and an empty second piece are tried as well.
  // The mask below finds UTF-8 continuation bytes, which begin with the bits 10; the writer is
  // given whole characters only.
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    // No cut inside a character.
    if (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) continue;
    TextDocxWriter writer;
    ASSERT_TRUE(writer.add(std::string_view(text).substr(0, cut)).ok());
    ASSERT_TRUE(writer.add(std::string_view(text).substr(cut)).ok());
    auto docx = writer.finish();
    ASSERT_TRUE(docx.ok());
    // body_of took the head off the reference text, so it is put back before comparing.
    EXPECT_EQ(entry_text(*docx, "word/document.xml"), kOpen + whole) << cut;
  }
}

// A text of line feeds grows the part 56 bytes a byte: the writer stops at its bound
// without having held more than a flush's worth of XML.
TEST(TextDocxWriter, RefusesADocumentPastItsBound) {
  // Each piece of 4,096 line feeds makes more than 200,000 bytes of XML, so the bound of 1,048,576
  // is passed after a handful of pieces. The limit of 64 in the loop ends the test if the writer
  // never refuses.
  constexpr std::uint64_t kBound = 1 << 20;
  TextDocxWriter writer(kBound);
  const std::string line_feeds(4096, '\n');
  // Declared outside the loop because the refusal that ends it is read afterwards. The counter
  // goes up only for pieces that were accepted.
  base::Result<void> added;
  int pieces = 0;
  while ((added = writer.add(line_feeds)).ok()) ASSERT_LT(++pieces, 64);
  EXPECT_EQ(added.error(), "The Word document of this text would pass 1 MB, exceeding the safety limit.");
  // The count may run over the bound by 512 KB at most, and at least three accepted pieces show
  // that the writer did not refuse far too early.
  EXPECT_LE(writer.document_bytes(), kBound + 512 * 1024);
  EXPECT_GE(pieces, 3);
}

TEST(TextFileToDocx, ReadsInPiecesWithoutSplittingCharacters) {
  convert::testing::TestFolder folder;
  const auto source = folder / "long.txt";
  const auto staging = folder / "out.docx";
  // Past the reader's first megabyte, with a two-byte letter across the boundary, and
  // two byte-order marks in front that both go.
  std::string text = "\xEF\xBB\xBF\xEF\xBB\xBF" + std::string((1 << 20) - 3, 'a') + "\xC3\xA9z\xFF";
  { std::ofstream(source, std::ios::binary) << text; }
  { std::ofstream(staging, std::ios::binary) << ""; }
  ASSERT_TRUE(convert::text_file_to_docx(source, staging).ok());
  std::ifstream in(staging, std::ios::binary);
  const std::vector<std::uint8_t> docx{std::istreambuf_iterator<char>(in), {}};
  // The two-byte letter must arrive whole, and the stray 0xFF at the end becomes U+FFFD. The
  // source has no final line feed, yet its paragraph is closed all the same.
  const std::string expected = t(std::string((1 << 20) - 3, 'a') + "\xC3\xA9z\xEF\xBF\xBD") + "</w:r></w:p></w:body>";
  EXPECT_EQ(entry_text(docx, "word/document.xml"), kOpen + "<w:body><w:p><w:r>" + expected + "</w:document>");
}

TEST(TextFileToDocx, WritesTheDocumentToTheStagingFile) {
  convert::testing::TestFolder folder;
  const auto source = folder / "notes.txt";
  const auto staging = folder / "out.docx";
  { std::ofstream(source, std::ios::binary) << "\xEF\xBB\xBFhello\n"; }
  { std::ofstream(staging, std::ios::binary) << ""; }
  ASSERT_TRUE(convert::text_file_to_docx(source, staging).ok());
  std::ifstream in(staging, std::ios::binary);
  const std::vector<std::uint8_t> docx{std::istreambuf_iterator<char>(in), {}};
  EXPECT_NE(entry_text(docx, "word/document.xml").find(t("hello") + "</w:r></w:p></w:body>"), std::string::npos);
  // A source that cannot be opened gives an error even though the staging file is there.
  EXPECT_FALSE(convert::text_file_to_docx(folder / "missing.txt", staging).ok());
}

}  // namespace
}  // namespace qv::convert::pdf_word
