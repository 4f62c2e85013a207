// A Word document whose header and footer hold floating text boxes and a shape, through
// the built qv: where their texts and the shape land on every page.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../../render/test_support.h"
#include "header_drawings_fixture.h"

namespace kestrevane::parser::docx {
namespace header_drawings_e2e_test {
namespace {

namespace fs = std::filesystem;
namespace rt = kestrevane::render::testing;
using testing::Anchor;
using testing::offset;

std::string run(const std::string& inner) { return "<w:r>" + inner + "</w:r>"; }
// The preserve attribute matters for pieces such as "Page " and " of ", whose outer spaces could
// otherwise be dropped. The text goes in unescaped, so it must hold no XML markup characters.
std::string text(const std::string& t) { return run("<w:t xml:space=\"preserve\">" + t + "</w:t>"); }
// Writes a complex field: begin, instruction, separator, cached result, end. The cached text is
// what a reader shows when it does not work the field out, so a wrong value there exposes such a
// reader.
std::string field(const char* instruction, const char* cached) {
  return run("<w:fldChar w:fldCharType=\"begin\"/>") +
         run(std::string("<w:instrText xml:space=\"preserve\"> ") + instruction + " </w:instrText>") +
         run("<w:fldChar w:fldCharType=\"separate\"/>") + text(cached) + run("<w:fldChar w:fldCharType=\"end\"/>");
}

// A word and the top left corner of its box in points, y growing down from the top of the page.
struct Word {
  std::string text;
  double x = 0;
  double y = 0;
};

// Reads the tool's XML listing of one page, counted from 1. Error output is merged in but does not
// match the pattern, so a failed run gives an empty list, not an exception.
std::vector<Word> page_words(const fs::path& pdf, int page) {
  const std::string p = std::to_string(page);
  const auto listed = rt::run_command("pdftotext -bbox -f " + p + " -l " + p + " '" + pdf.string() + "' - 2>&1");
  std::vector<Word> words;
  const std::regex word_re("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>");
  for (auto it = std::sregex_iterator(listed.out.begin(), listed.out.end(), word_re); it != std::sregex_iterator();
       ++it) {
    words.push_back({(*it)[3], std::stod((*it)[1]), std::stod((*it)[2])});
  }
  return words;
}

// Matches a single whole word and returns the first in listing order, so the text sought should be
// unique on the page.
std::optional<Word> find(const std::vector<Word>& words, const std::string& text) {
  for (const Word& word : words) {
    if (word.text == text) return word;
  }
  return std::nullopt;
}

// Puts a space after each word, letting a phrase be searched for across word boundaries.
std::string joined(const std::vector<Word>& words) {
  std::string out;
  for (const Word& word : words) out += word.text + " ";
  return out;
}

// The colour at (x, y) pt of the page rendered at 72 dpi.
std::optional<std::array<int, 3>> pixel(const fs::path& pdf, int page, int x, int y) {
  // With -singlefile the tool adds no page number to the stem, so each call overwrites the same
  // page.ppm.
  const fs::path stem = pdf.parent_path() / "page";
  const std::string p = std::to_string(page);
  if (rt::run_command("pdftoppm -r 72 -f " + p + " -l " + p + " -singlefile '" + pdf.string() + "' '" +
                      stem.string() + "' 2>&1")
          .exit_code != 0) {
    return std::nullopt;
  }
  const std::vector<std::uint8_t> image = rt::read_bytes(stem.string() + ".ppm");
  // The PPM header is short text followed by binary pixels; 64 bytes are enough to parse it
  // without copying the image.
  std::istringstream header(std::string(image.begin(), image.begin() + std::min<std::size_t>(image.size(), 64)));
  std::string magic;
  int width = 0;
  int height = 0;
  int max = 0;
  header >> magic >> width >> height >> max;
  // After the last number the stream stands on the one whitespace byte that ends the header, hence
  // the extra 1.
  const std::size_t start = static_cast<std::size_t>(header.tellg()) + 1;
  if (magic != "P6" || x >= width || y >= height) return std::nullopt;
  // Rows follow each other from the top, three bytes a pixel. At 612 wide, (336, 36) is pixel 36 *
  // 612 + 336 = 22368, or byte 67104 after the header.
  const std::size_t at = start + (static_cast<std::size_t>(y) * width + x) * 3;
  if (at + 2 >= image.size()) return std::nullopt;
  return std::array<int, 3>{image[at], image[at + 1], image[at + 2]};
}

TEST(HeaderDrawingsConvert, TextBoxesAndShapeStandWhereTheirAnchorsSay) {
  if (!rt::tool_available("pdftotext") || !rt::tool_available("pdftoppm")) GTEST_SKIP() << "poppler-utils missing";
  // Top right of a Letter page: 144 pt wide at x 432, y 18.
  Anchor draft;
  // There are 12700 EMU to a point, so the factors can be read as points throughout.
  draft.h_position = offset(432 * 12700);
  draft.v_position = offset(18 * 12700);
  draft.cx = 144 * 12700;
  draft.cy = 36 * 12700;
  // A red rectangle right of the header's own text.
  Anchor red;
  red.h_position = offset(300 * 12700);
  red.v_position = offset(18 * 12700);
  red.cx = 72 * 12700;
  red.cy = 36 * 12700;
  // Near the bottom, at the page's right edge.
  Anchor foot;
  foot.h_position = testing::aligned("right");
  foot.v_position = offset(740 * 12700);
  foot.cx = 144 * 12700;
  foot.cy = 30 * 12700;
  const std::string header =
      "<w:p><w:pPr><w:pStyle w:val=\"Normal\"/></w:pPr>" + text("Quarterly notes") +
      testing::floating_text_box(draft, "<w:p>" + text("Confidential draft") + "</w:p>") +
      testing::floating_rectangle(red, "FF0000") + "</w:p>";
  // Both cached results are 9, which neither the page number nor the count can be, so "Page 1 of
  // 2" proves the fields were computed.
  const std::string footer = "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr>" + text("Page ") + field("PAGE", "9") +
                             text(" of ") + field("NUMPAGES", "9") +
                             testing::floating_text_box(foot, "<w:p>" + text("Footer box") + "</w:p>") + "</w:p>";
  // The explicit break makes a second page, needed to see that the header and footer repeat.
  const std::string body = testing::para("First page text") + "<w:p>" + run("<w:br w:type=\"page\"/>") +
                           text("Second page text") + "</w:p>";

  const rt::TempDir dir;
  rt::write_bytes(dir.path() / "x.docx",
                  testing::zip_parts(testing::header_footer_package(body, header, footer)));
  // The PDF is expected beside the input under the same stem. Error output is captured too, so a
  // failed conversion explains itself in the assertion.
  const auto result =
      rt::run_command(std::string(QV_BIN) + "/qv convert '" + (dir.path() / "x.docx").string() + "' pdf 2>&1");
  ASSERT_EQ(result.exit_code, 0) << result.out;
  const fs::path pdf = dir.path() / "x.pdf";
  for (int page = 1; page <= 2; ++page) {
    const std::vector<Word> words = page_words(pdf, page);
    const std::string all = joined(words);
    EXPECT_NE(all.find("Page " + std::to_string(page) + " of 2"), std::string::npos) << page << ": " << all;
    EXPECT_NE(all.find("Quarterly notes"), std::string::npos) << page << ": " << all;
    // Each box's text at its anchor, moved in by the box's left and top insets.
    const auto confidential = find(words, "Confidential");
    ASSERT_TRUE(confidential) << page << ": " << all;
    // The box states no insets, so the defaults apply: 7.2 pt at the left and 3.6 pt at the top.
    // The tolerance absorbs the gap between the box of a glyph and the line it stands on.
    EXPECT_NEAR(confidential->x, 432 + 7.2, 3.0);
    EXPECT_NEAR(confidential->y, 18 + 3.6, 4.0);
    EXPECT_TRUE(find(words, "draft"));
    const auto footer_box = find(words, "Footer");
    ASSERT_TRUE(footer_box) << page << ": " << all;
    // Right alignment on a 612 pt page puts the box at 468 and its text at 475.2.
    EXPECT_NEAR(footer_box->x, 612 - 144 + 7.2, 3.0);
    EXPECT_NEAR(footer_box->y, 740 + 3.6, 4.0);
    // The rectangle, red at its middle; the page white beside it.
    const auto inside = pixel(pdf, page, 336, 36);
    ASSERT_TRUE(inside);
    EXPECT_GT((*inside)[0], 200) << page;
    EXPECT_LT((*inside)[1], 60) << page;
    EXPECT_LT((*inside)[2], 60) << page;
    // 390 falls between the rectangle's right edge at 372 and the text box at 432. Green is the
    // telling channel, as red is high in both colours.
    const auto outside = pixel(pdf, page, 390, 36);
    ASSERT_TRUE(outside);
    EXPECT_GT((*outside)[1], 200) << page;
  }
}

}  // namespace
}  // namespace header_drawings_e2e_test
}  // namespace kestrevane::parser::docx
