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

const std::string kOpen =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">";

std::string body_of(std::string_view text) {
  auto docx = text_to_docx(text);
  EXPECT_TRUE(docx.ok());
  if (!docx) return {};
  const std::string document = entry_text(*docx, "word/document.xml");
  EXPECT_TRUE(document.starts_with(kOpen)) << document;
  return document.substr(kOpen.size());
}

std::string t(const std::string& s) { return "<w:t xml:space=\"preserve\">" + s + "</w:t>"; }

TEST(TextToDocx, LinesBecomeParagraphs) {
  struct Case {
    std::string text;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"", "<w:body/></w:document>"},
      {"a\tb", "<w:body><w:p><w:r>" + t("a") + "<w:tab/>" + t("b") + "</w:r></w:p></w:body></w:document>"},
      {"\t", "<w:body><w:p><w:r>" + t("") + "<w:tab/>" + t("") + "</w:r></w:p></w:body></w:document>"},
      {"x\r\n\ny\n", "<w:body><w:p><w:r>" + t("x") + "</w:r></w:p><w:p><w:r>" + t("") + "</w:r></w:p><w:p><w:r>" +
                         t("y") + "</w:r></w:p></w:body></w:document>"},
      {"a\rb\x0c" "c\xC2\x85" "d\xC2\xA0" "e", "<w:body><w:p><w:r>" + t("abcd\xC2\xA0" "e") + "</w:r></w:p></w:body></w:document>"},
      {std::string("n\0ul", 4), "<w:body><w:p><w:r>" + t("nul") + "</w:r></w:p></w:body></w:document>"},
      {"<&>", "<w:body><w:p><w:r>" + t("&lt;&amp;&gt;") + "</w:r></w:p></w:body></w:document>"},
  };
  for (const Case& c : cases) EXPECT_EQ(body_of(c.text), c.body) << c.text;
}

TEST(TextToDocx, PackageHasThreePartsWithoutPictureTypes) {
  auto docx = text_to_docx("a");
  ASSERT_TRUE(docx.ok());
  EXPECT_EQ(entry_names(*docx), (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "word/document.xml"}));
  EXPECT_EQ(entry_text(*docx, "[Content_Types].xml").size(), 429U);
  EXPECT_EQ(entry_text(*docx, "_rels/.rels").size(), 297U);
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
  EXPECT_FALSE(convert::text_file_to_docx(folder / "missing.txt", staging).ok());
}

}  // namespace
}  // namespace qv::convert::pdf_word
