// Chinese lines of a Word document that compresses punctuation, through the conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "../../render/test_support.h"
#include "docx_fixture.h"

namespace kestrevane::parser::docx {
namespace {

namespace rt = kestrevane::render::testing;

constexpr const char* kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// A Chinese Word document: SimSun 12 pt justified, a 468 pt measure (39 characters), the
// line grid Chinese templates set, and the settings' character spacing control.
testing::Parts chinese_package(const std::string& body, const std::string& spacing_control) {
  testing::Parts parts = testing::word_package(
      body + "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" "
             "w:bottom=\"1440\" w:left=\"1440\" w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/>"
             "<w:docGrid w:type=\"lines\" w:linePitch=\"312\"/></w:sectPr>");
  parts["word/styles.xml"] =
      std::string("<?xml version=\"1.0\"?><w:styles xmlns:w=\"") + kW +
      "\"><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Times New Roman\" w:eastAsia=\"SimSun\" "
      "w:hAnsi=\"Times New Roman\"/><w:kern w:val=\"2\"/><w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/>"
      "<w:lang w:val=\"en-US\" w:eastAsia=\"zh-CN\" w:bidi=\"ar-SA\"/></w:rPr></w:rPrDefault><w:pPrDefault/>"
      "</w:docDefaults><w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"a\"><w:name w:val=\"Normal\"/>"
      "<w:qFormat/><w:pPr><w:widowControl w:val=\"0\"/><w:jc w:val=\"both\"/></w:pPr></w:style></w:styles>";
  parts["word/settings.xml"] = std::string("<?xml version=\"1.0\"?><w:settings xmlns:w=\"") + kW +
                               "\"><w:defaultTabStop w:val=\"420\"/><w:drawingGridVerticalSpacing w:val=\"156\"/>"
                               "<w:characterSpacingControl w:val=\"" + spacing_control +
                               "\"/><w:compat><w:useFELayout/><w:compatSetting w:name=\"compatibilityMode\" "
                               "w:uri=\"http://schemas.microsoft.com/office/word\" w:val=\"15\"/></w:compat>"
                               "</w:settings>";
  return parts;
}

std::string chinese_paragraph(const std::string& text, const std::string& indent) {
  return "<w:p><w:pPr><w:snapToGrid w:val=\"0\"/><w:ind " + indent + "/></w:pPr><w:r><w:rPr><w:rFonts "
         "w:hint=\"eastAsia\"/></w:rPr><w:t>" + text + "</w:t></w:r></w:p>";
}

std::string repeated(const std::string& piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

// The text of the first line of the first page: the words at the height of the first.
std::optional<std::string> first_line(const std::vector<std::uint8_t>& docx) {
  const rt::TempDir dir;
  rt::write_bytes(dir.path() / "x.docx", docx);
  const auto result =
      rt::run_command(std::string(QV_BIN) + "/qv convert '" + (dir.path() / "x.docx").string() + "' pdf 2>&1");
  EXPECT_EQ(result.exit_code, 0) << result.out;
  const auto words = rt::pdf_words(rt::read_bytes(dir.path() / "x.pdf"));
  if (!words || words->empty()) return std::nullopt;
  std::string line;
  for (const rt::Word& word : *words) {
    if (word.page == 0 && std::abs(word.y_max - words->front().y_max) < 2.0) line += word.text;
  }
  return line;
}

class WordPunctuation : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!rt::tool_available("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  }
};

// Where Word compresses punctuation it squeezes a line's full-width marks to keep on it
// what would overflow: a character of which no more than two thirds would stand past
// the margin, or characters that end with a mark no line may start with. The paragraph's
// last mark stays whole: the paragraph mark stands after it, so it does not hang into
// the margin. Without the setting the marks keep their width and the line breaks first.
TEST_F(WordPunctuation, CompressedMarksKeepTheLineWhole) {
  struct Case {
    const char* name;
    std::string text;    // one paragraph
    std::string indent;  // its w:ind attributes
    std::string spacing_control;
    std::string line_ends_with;  // the first line's last characters
  };
  // 40 characters where 39 fit: the marks squeezed by half hold the last two.
  const std::string squeezed = "注：" + repeated("中", 10) + "，" + repeated("文", 10) + "，" + repeated("字", 14) + "间。";
  // 39 characters on a measure of 38 2/3: only hanging its closing mark would hold them.
  const std::string hung = repeated("字", 37) + "间。";
  const std::string narrower = "w:firstLine=\"80\"";
  // 38 characters, then one that would stand 4 pt (a third of it) or 9 pt (three
  // quarters) past the margin: Word squeezes the marks for the first only.
  const std::string one_more = repeated("一", 12) + "，" + repeated("二", 12) + "，" + repeated("三", 12) + "四五六七";
  const Case cases[] = {
      {"squeezed to hold", squeezed, "w:firstLine=\"0\"", "compressPunctuation", "间。"},
      {"kana too", squeezed, "w:firstLine=\"0\"", "compressPunctuationAndJapaneseKana", "间。"},
      {"not compressed", squeezed, "w:firstLine=\"0\"", "doNotCompress", "字字"},
      {"the last mark does not hang", hung, narrower, "compressPunctuation", "字字"},
      {"hanging where not compressed", hung, narrower, "doNotCompress", "间。"},
      {"a third past the margin", one_more, narrower, "compressPunctuation", "三四"},
      {"three quarters past the margin", one_more, "w:firstLine=\"180\"", "compressPunctuation", "三三"},
      {"a third, not compressed", one_more, narrower, "doNotCompress", "三三"},
  };
  for (const Case& c : cases) {
    const auto line = first_line(testing::zip_parts(chinese_package(chinese_paragraph(c.text, c.indent),
                                                                     c.spacing_control)));
    ASSERT_TRUE(line) << c.name;
    EXPECT_TRUE(line->ends_with(c.line_ends_with)) << c.name << ": " << *line;
  }
}

// Word may break a line between Chinese text and a Latin word, where it sets its
// automatic space: the space ends the line and the word starts the next.
TEST_F(WordPunctuation, LinesBreakAtTheSpaceBetweenScripts) {
  const std::string text = repeated("字", 38) + "Makefile" + repeated("的", 4);
  const auto line = first_line(testing::zip_parts(
      chinese_package(chinese_paragraph(text, "w:firstLine=\"0\""), "compressPunctuation")));
  ASSERT_TRUE(line);
  EXPECT_EQ(*line, repeated("字", 38));
}

}  // namespace
}  // namespace kestrevane::parser::docx
