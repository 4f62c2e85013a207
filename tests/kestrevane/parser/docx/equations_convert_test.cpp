// A Word document with equations, converted to PDF by the driver.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../../render/test_support.h"
#include "docx_fixture.h"

namespace kestrevane::parser::docx {
namespace equations_convert_test {
namespace {

namespace fs = std::filesystem;
using render::testing::run_command;

TEST(DocxEquations, ConvertToPdfInTheirPlace) {
  const std::string m = " xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\"";
  const auto run = [](const std::string& text) { return "<m:r><m:t>" + text + "</m:t></m:r>"; };
  const std::string display = "<w:p><m:oMathPara" + m + "><m:oMath><m:f><m:num>" + run("1,5") +
                              "</m:num><m:den>" + run("2") + "</m:den></m:f>" + run("+") +
                              "<m:func><m:fName>" + run("sin") + "</m:fName><m:e>" + run("x") +
                              "</m:e></m:func></m:oMath></m:oMathPara></w:p>";
  const std::string inline_math = "<w:p><m:oMath" + m + ">" + run("a//b x2") + "</m:oMath></w:p>";
  const std::string body = testing::para("Before math") + display + inline_math + testing::para("After math");

  const render::testing::TempDir dir;
  const fs::path docx = dir.path() / "x.docx";
  render::testing::write_bytes(docx, testing::zip_parts(testing::word_package(body)));
  // Runs inside the temporary directory, so that x.pdf is written there, and folds stderr into the
  // output, so that a failed conversion explains itself in the assertion message.
  const auto converted =
      run_command("cd '" + dir.path().string() + "' && '" + std::string(QV_BIN) + "/qv' convert x.docx pdf 2>&1");
  ASSERT_EQ(converted.exit_code, 0) << converted.out;
  ASSERT_TRUE(fs::exists(dir.path() / "x.pdf")) << converted.out;

  // Skipping this late means the conversion itself is still tested on machines without pdftotext.
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext not installed";
  // White space is stripped because the layout output sets words and equation parts apart with
  // spaces and line breaks. The pieces below are therefore spelled without spaces.
  const auto text = run_command("pdftotext -layout '" + (dir.path() / "x.pdf").string() + "' - | tr -d ' \\n\\t\\f'");
  ASSERT_EQ(text.exit_code, 0);
  std::size_t at = 0;
  for (const char* piece : {"Beforemath", "1,5", "sin", "Aftermath"}) {
    const auto found = text.out.find(piece, at);
    ASSERT_NE(found, std::string::npos) << piece << " in " << text.out;
    // The next search starts after this match, so the pieces must come in document order: a "1,5"
    // standing before the first paragraph would not be found.
    at = found + std::string(piece).size();
  }
}

// As Word writes them: math runs in Cambria Math among the paragraph's text runs.
std::string math_run(const std::string& text) {
  return "<m:r><w:rPr><w:rFonts w:ascii=\"Cambria Math\" w:hAnsi=\"Cambria Math\"/></w:rPr><m:t>" + text +
         "</m:t></m:r>";
}

// xml:space keeps the spaces at the ends of runs, as in "The sum ", so that text and a
// neighbouring equation stay apart when the page is split into words.
std::string text_run(const std::string& text) { return "<w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>"; }

// Returns the first exact match, or null when there is none. The pointer refers into `words`, so
// the vector has to outlive it, and a text looked for should occur once on the page.
const render::testing::Word* find_word(const std::vector<render::testing::Word>& words, const std::string& text) {
  for (const auto& word : words) {
    if (word.text == text) return &word;
  }
  return nullptr;
}

TEST(DocxEquations, InlineEquationsStayInTheirLineAndCell) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext not installed";
  const std::string m = " xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\"";
  const std::string power = "<m:oMath" + m + "><m:sSup><m:e>" + math_run("q") + "</m:e><m:sup>" + math_run("2") +
                            "</m:sup></m:sSup></m:oMath>";
  // Widths in dxa are twentieths of a point: 4000 is 200 pt, and two such cells fill the table's
  // 8000.
  const auto cell = [](const std::string& content) {
    return "<w:tc><w:tcPr><w:tcW w:w=\"4000\" w:type=\"dxa\"/></w:tcPr><w:p>" + content + "</w:p></w:tc>";
  };
  const std::string table =
      "<w:tbl><w:tblPr><w:tblW w:w=\"8000\" w:type=\"dxa\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"4000\"/>"
      "<w:gridCol w:w=\"4000\"/></w:tblGrid><w:tr>" +
      cell(text_run("Cell ") + "<m:oMath" + m + ">" + math_run("w") + "</m:oMath>" + text_run(" end")) +
      cell(text_run("Other")) + "</w:tr></w:tbl>";
  const std::string body = "<w:p>" + text_run("The sum ") + power + text_run(" stays here.") + "</w:p>" + table +
                           testing::para("After table") + testing::kLetterSection;

  const render::testing::TempDir dir;
  const fs::path docx = dir.path() / "x.docx";
  render::testing::write_bytes(docx, testing::zip_parts(testing::word_package(body)));
  const auto converted =
      run_command("cd '" + dir.path().string() + "' && '" + std::string(QV_BIN) + "/qv' convert x.docx pdf 2>&1");
  ASSERT_EQ(converted.exit_code, 0) << converted.out;
  const auto words = render::testing::pdf_words(render::testing::read_bytes(dir.path() / "x.pdf"));
  ASSERT_TRUE(words);
  const auto* sum = find_word(*words, "sum");
  const auto* stays = find_word(*words, "stays");
  const auto* base = find_word(*words, "\U0001D45E");  // the italic q math sets
  const auto* cell_text = find_word(*words, "Cell");
  const auto* cell_end = find_word(*words, "end");
  // The italic w of the equation in the cell. It is looked up as a mathematical italic letter,
  // U+1D464, so a search for a plain "w" would miss it.
  const auto* in_cell = find_word(*words, "\U0001D464");
  const auto* after = find_word(*words, "After");
  // The lookups return null for a missing word, so they must all have succeeded before the
  // comparisons below use them.
  ASSERT_TRUE(sum && stays && base && cell_text && cell_end && in_cell && after);
  // Between its neighbours, on their line: the boxes' bottoms differ only by the faces'
  // descents.
  EXPECT_GT(base->x_min, sum->x_max);
  EXPECT_LT(base->x_max, stays->x_min);
  EXPECT_NEAR(base->y_max, sum->y_max, 2.0);
  EXPECT_GT(in_cell->x_min, cell_text->x_max);
  EXPECT_LT(in_cell->x_max, cell_end->x_min);
  EXPECT_NEAR(in_cell->y_max, cell_text->y_max, 2.0);
  // y grows down the page, so the cell's equation must end above the paragraph after the table. An
  // equation pushed out to below that paragraph would fail here.
  EXPECT_LT(in_cell->y_max, after->y_min);
}

TEST(DocxEquations, BracketedMatrixShowsOnlyItsBrackets) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext not installed";
  const std::string m = " xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\"";
  const auto row = [](const std::string& a, const std::string& b) {
    return "<m:mr><m:e>" + math_run(a) + "</m:e><m:e>" + math_run(b) + "</m:e></m:mr>";
  };
  const std::string matrix = "<m:m><m:mPr><m:mcs><m:mc><m:mcPr><m:count m:val=\"2\"/><m:mcJc m:val=\"center\"/>"
                             "</m:mcPr></m:mc></m:mcs></m:mPr>" + row("1", "2") + row("3", "4") + "</m:m>";
  // A delimiter without m:begChr and m:endChr defaults to parentheses, so the search for "(" and
  // ")" below catches a reader that ignores these two characters.
  const auto delimited = [&](const std::string& begin, const std::string& end) {
    return "<m:oMath" + m + "><m:d><m:dPr><m:begChr m:val=\"" + begin + "\"/><m:endChr m:val=\"" + end +
           "\"/></m:dPr><m:e>" + matrix + "</m:e></m:d></m:oMath>";
  };
  const std::string body = "<w:p>" + text_run("Square ") + delimited("[", "]") + text_run(" bars ") +
                           delimited("|", "|") + text_run(" bare ") + "<m:oMath" + m + ">" + matrix + "</m:oMath>" +
                           "</w:p>" + testing::kLetterSection;
  const render::testing::TempDir dir;
  render::testing::write_bytes(dir.path() / "x.docx", testing::zip_parts(testing::word_package(body)));
  const auto converted =
      run_command("cd '" + dir.path().string() + "' && '" + std::string(QV_BIN) + "/qv' convert x.docx pdf 2>&1");
  ASSERT_EQ(converted.exit_code, 0) << converted.out;
  const auto words = render::testing::pdf_words(render::testing::read_bytes(dir.path() / "x.pdf"));
  ASSERT_TRUE(words);
  // All words go into one string, since a bracket may stand alone or be joined to a neighbouring
  // digit.
  std::string shown;
  for (const auto& word : *words) shown += word.text + " ";
  for (const char* bracket : {"[", "]", "|"}) EXPECT_NE(shown.find(bracket), std::string::npos) << shown;
  for (const char* paren : {"(", ")"}) EXPECT_EQ(shown.find(paren), std::string::npos) << shown;
  // All three matrices stand in the one line of text.
  std::size_t fours = 0;
  const auto* square = find_word(*words, "Square");
  ASSERT_TRUE(square);
  // The digit 4 is in the last cell of the matrix and nowhere else in the body, so counting the
  // words that contain it counts the matrices.
  for (const auto& word : *words) {
    if (word.text.find('4') == std::string::npos) continue;
    ++fours;
    // The 4 is in the lower row, so its top need not be level with that of the text; the 14 pt
    // leave room for that.
    EXPECT_NEAR(word.y_min, square->y_min, 14.0);
  }
  // Exactly three also means that no matrix was lost or drawn twice.
  EXPECT_EQ(fours, 3u) << shown;
}

}  // namespace
}  // namespace equations_convert_test
}  // namespace kestrevane::parser::docx
