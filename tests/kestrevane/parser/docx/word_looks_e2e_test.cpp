// Word-made documents through qv: where lines and markers land on the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>
#include <span>
#include <string>
#include <vector>

#include "../../render/test_support.h"

namespace kestrevane::parser::docx {
namespace word_looks_e2e_test {
namespace {

namespace fs = std::filesystem;
namespace rt = kestrevane::render::testing;

struct Word {
  std::string text;
  double x = 0;
  double y = 0;
  double right = 0;
  int page = 0;
};

// Every word of the PDF with its top-left corner, in points.
std::vector<Word> convert_and_read_words(const std::string& fixture) {
  const rt::TempDir dir;
  const fs::path source = fs::path(QV_FIXTURES) / "word" / fixture;
  const auto converted = rt::run_command(std::string(QV_BIN) + "/qv convert '" + source.string() + "' pdf --save-dir '" +
                                         dir.path().string() + "' 2>&1");
  EXPECT_EQ(converted.exit_code, 0) << converted.out;
  const fs::path pdf = dir.path() / (fs::path(fixture).stem().string() + ".pdf");
  const auto listed = rt::run_command("pdftotext -bbox '" + pdf.string() + "' - 2>&1");
  std::vector<Word> words;
  const std::regex page_re("<page ");
  const std::regex word_re("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\"[^>]*>([^<]*)</word>");
  int page = 0;
  std::size_t at = 0;
  const std::string& out = listed.out;
  while (at < out.size()) {
    const std::size_t end = out.find('\n', at);
    const std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? out.size() : end + 1;
    std::smatch m;
    if (std::regex_search(line, page_re)) ++page;
    if (std::regex_search(line, m, word_re)) {
      words.push_back({m[4], std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), page});
    }
  }
  return words;
}

const Word& find(const std::vector<Word>& words, const std::string& text) {
  static const Word missing{"", -1000, -1000, 0};
  for (const Word& word : words) {
    if (word.text == text) return word;
  }
  ADD_FAILURE() << "no word " << text;
  return missing;
}

bool has(const std::vector<Word>& words, const std::string& text) {
  for (const Word& word : words) {
    if (word.text == text) return true;
  }
  return false;
}

struct Line {
  std::size_t column = 0;
  std::vector<Word> words;
};

// The body's words in lines, column by column; a column starts at `column_lefts[k]`.
std::vector<Line> body_lines(const std::vector<Word>& words, std::span<const double> column_lefts, double top,
                             double bottom) {
  std::vector<Line> lines;
  for (const Word& word : words) {
    if (word.y < top || word.y > bottom) continue;
    std::size_t column = 0;
    while (column + 1 < column_lefts.size() && word.x >= column_lefts[column + 1]) ++column;
    if (lines.empty() || lines.back().column != column || std::abs(lines.back().words.front().y - word.y) > 0.5) {
      lines.push_back({column, {}});
    }
    lines.back().words.push_back(word);
  }
  return lines;
}

// Word fills a justified line first-fit: the next word joins the line when the line's
// spaces, each narrowed by up to a quarter of its width, make room for it, and only then.
TEST(WordLooks, JustifiedLinesFillFirstFitAsWordDoes) {
  if (!rt::tool_available("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  const std::vector<Word> words = convert_and_read_words("justified.docx");
  // Letter paper, 1 in margins, two columns 0.25 in apart; Liberation Serif's space at 10 pt.
  const double lefts[] = {72.0, 315.0};
  const double rights[] = {297.0, 540.0};
  constexpr double kSpace = 2.5;
  constexpr double kGive = kSpace / 4;
  constexpr double kSlack = 0.1;
  const std::vector<Line> lines = body_lines(words, lefts, 72.0, 720.0);
  ASSERT_GT(lines.size(), 40u);
  std::size_t checked = 0;
  for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
    const Line& line = lines[k];
    const Word& next = lines[k + 1].words.front();
    if (next.x > lefts[lines[k + 1].column] + 10.0) continue;  // the next paragraph's indented first line
    double natural = 0.0;
    for (const Word& word : line.words) natural += word.right - word.x;
    const auto gaps = static_cast<double>(line.words.size() - 1);
    natural += gaps * kSpace;
    const double room = rights[line.column] - line.words.front().x;
    EXPECT_LE(natural - gaps * kGive, room + kSlack) << "line " << k << " ends with " << line.words.back().text;
    const double with_next = natural + kSpace + (next.right - next.x) - (gaps + 1) * kGive;
    EXPECT_GT(with_next, room - kSlack) << "line " << k << " leaves out " << next.text << ", which fits";
    ++checked;
  }
  EXPECT_GT(checked, 30u);
}

// After a line break the tabs measure from the new line's start, as Word's do: every value
// goes to the next half-inch stop past its own label.
TEST(WordLooks, TabsAfterALineBreakCountFromTheNewLine) {
  if (!rt::tool_available("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  const std::vector<Word> words = convert_and_read_words("titleblock.docx");
  const struct {
    const char* value;
    double x;
  } expected[] = {{"2.4-EN", 144.0}, {"2026-12-18", 144.0}, {"public", 144.0}, {"approved", 108.0}};
  for (const auto& [value, x] : expected) EXPECT_NEAR(find(words, value).x, x, 0.5) << value;
  EXPECT_LT(find(words, "Version:").y, find(words, "Date:").y);
}

// Word 2013's layout keeps widows and orphans in a table's cells: a row that starts on a
// page's last line, its paragraph two lines long, goes to the next page whole.
TEST(WordLooks, ARowWhoseParagraphCannotBreakGoesToTheNextPage) {
  if (!rt::tool_available("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  const std::vector<Word> words = convert_and_read_words("rowbreak.docx");
  EXPECT_EQ(find(words, "Opening").page, 2);
  EXPECT_EQ(find(words, "closing").page, 2);
  EXPECT_EQ(find(words, "After").page, 2);
}

// A paper's title block: the sections in columns between the title and the text, one
// holding an empty paragraph and one only a column break, each take a line.
TEST(WordLooks, ThePaperTextStartsBelowTheLinesOfItsTitleBlock) {
  if (!rt::tool_available("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  const std::vector<Word> words = convert_and_read_words("paperhead.docx");
  const double line = find(words, "Second").y - find(words, "Body").y;
  EXPECT_GT(line, 12.0);
  EXPECT_NEAR(find(words, "Body").y - find(words, "Title").y, 3 * line, 0.5);
}

// A footer taller than the bottom margin lifts the body's foot above it, the rows of a
// table among its paragraphs counted: 48 lines of 12 pt fit on the first page, not 54.
TEST(WordLooks, AFootersTableLiftsTheFootOfTheBody) {
  if (!rt::tool_available("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  const std::vector<Word> words = convert_and_read_words("tallfooter.docx");
  EXPECT_EQ(find(words, "48").page, 1);
  EXPECT_EQ(find(words, "49").page, 2);
  const Word& number = find(words, "Page");
  EXPECT_EQ(number.page, 1);
  // Under the number's line, above the footer's foot 36 pt over the page's: the cell's
  // 20 pt after, and the empty paragraph after the table (12 pt before, its line, 20 pt after).
  const double under = 792.0 - 36.0 - number.y;
  EXPECT_GT(under, 70.0);
  EXPECT_LT(under, 82.0);
  for (const Word& word : words) {
    if (word.page == 1 && word.text == "Line") {
      EXPECT_LT(word.y + 12.0, number.y) << "a body line reaches into the footer";
    }
  }
}

// A title page whose own footer is one short line keeps the room that footer leaves it,
// though the later pages' footer is tall: its 50 lines stay together, and the lines after
// its page break still end at 48 a page.
TEST(WordLooks, ATitlePageKeepsTheRoomItsOwnFooterLeaves) {
  if (!rt::tool_available("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  const std::vector<Word> words = convert_and_read_words("titlefooter.docx");
  int last_cover_page = 0;
  for (const Word& word : words) {
    if (word.text == "Cover") last_cover_page = std::max(last_cover_page, word.page);
  }
  EXPECT_EQ(last_cover_page, 1);
  const auto line_page = [&words](const std::string& number) {
    for (std::size_t i = 1; i < words.size(); ++i) {
      if (words[i - 1].text == "Line" && words[i].text == number) return words[i].page;
    }
    ADD_FAILURE() << "no line " << number;
    return 0;
  };
  EXPECT_EQ(line_page("48"), 2);
  EXPECT_EQ(line_page("49"), 3);
}

// A title page that the text leaves without a page break still ends its body above its
// own footer, and the later pages above theirs: 54 lines of 12 pt under a short footer,
// 48 under the tall one.
TEST(WordLooks, ATitlePageEndsItsTextAboveItsOwnFooter) {
  if (!rt::tool_available("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  const struct {
    const char* fixture;
    int last_on_first;   // the last line on page 1
    int last_on_second;  // the last line on page 2
  } cases[] = {
      {"titleflow.docx", 54, 102},
      {"titleflowtall.docx", 48, 102},
  };
  for (const auto& c : cases) {
    const std::vector<Word> words = convert_and_read_words(c.fixture);
    const auto line_page = [&words](int number) {
      for (std::size_t i = 1; i < words.size(); ++i) {
        if (words[i - 1].text == "Line" && words[i].text == std::to_string(number)) return words[i].page;
      }
      return 0;
    };
    EXPECT_EQ(line_page(c.last_on_first), 1) << c.fixture;
    EXPECT_EQ(line_page(c.last_on_first + 1), 2) << c.fixture;
    EXPECT_EQ(line_page(c.last_on_second), 2) << c.fixture;
    EXPECT_EQ(line_page(c.last_on_second + 1), 3) << c.fixture;
  }
}

// On a line grid, a section's first paragraph that snaps to the grid keeps its spacing
// before at the top of the section's page; one that does not snap loses it there.
TEST(WordLooks, AGridSnappedSectionStartKeepsItsSpaceBefore) {
  if (!rt::tool_available("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  const std::vector<Word> words = convert_and_read_words("gridtop.docx");
  const Word& cover = find(words, "Cover");
  const Word& snapped = find(words, "Snapped");
  const Word& loose = find(words, "Loose");
  EXPECT_EQ(snapped.page, 2);
  EXPECT_EQ(loose.page, 3);
  EXPECT_NEAR(snapped.y - cover.y, 12.0, 0.5);
  EXPECT_NEAR(loose.y, cover.y, 1.5);
}

TEST(WordLooks, ReportListsSitAsInWord) {
  if (!rt::tool_available("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  const std::vector<Word> words = convert_and_read_words("report.docx");
  // List Paragraph items one line apart: no paragraph gap between them.
  const double line = find(words, "Cut").y - find(words, "Open").y;
  EXPECT_GT(line, 12.0);
  EXPECT_LT(line, 16.0);
  EXPECT_NEAR(find(words, "Hire").y - find(words, "Cut").y, line, 0.5);
  // Each level at its own indent: 0.5 in deeper per level.
  EXPECT_NEAR(find(words, "Train").x - find(words, "Hire").x, 36.0, 0.5);
  EXPECT_NEAR(find(words, "Shelving").x - find(words, "Survey").x, 36.0, 0.5);
  // The multilevel list shows the enclosing numbers.
  EXPECT_TRUE(has(words, "1.1.")) << "no 1.1. marker";
  EXPECT_EQ(find(words, "Appendix").page, 2);
}

TEST(WordLooks, NumberedSubheadingsCarryTheirHeadingsNumber) {
  if (!rt::tool_available("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  const std::vector<Word> words = convert_and_read_words("headnum.docx");
  for (const char* marker : {"1.", "1.1.", "1.2.", "2.", "2.1."}) EXPECT_TRUE(has(words, marker)) << marker;
}

}  // namespace
}  // namespace word_looks_e2e_test
}  // namespace kestrevane::parser::docx
