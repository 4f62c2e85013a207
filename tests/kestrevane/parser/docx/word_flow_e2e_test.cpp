// Word packages through qv: how Word carries paragraphs across pages, and the run looks
// that move text on its line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../../render/test_support.h"
#include "docx_fixture.h"

namespace kestrevane::parser::docx {
namespace word_flow_e2e_test {
namespace {

namespace fs = std::filesystem;
namespace rt = kestrevane::render::testing;

using testing::kLetterSection;

// Lines of exactly 12 pt: a page of 648 pt holds 54 of them at most.
constexpr const char* kExactLine = "<w:spacing w:before=\"0\" w:after=\"0\" w:line=\"240\" w:lineRule=\"exact\"/>";

// Word's Normal and Heading 1 styles, with the heading's keep with next and keep lines.
std::string word_styles(const std::string& extra = "") {
  // Sizes are in half-points and spacing in twentieths of a point: 22 is 11 pt, 160 after is 8 pt,
  // and 259 with the auto rule is 259/240 of a single line. Several tests search this text for an
  // exact piece, such as the Normal style's name and w:qFormat or the default fonts and sizes, and
  // replace it. If such a piece changes here without changing there, find() gives npos and
  // replace() throws std::out_of_range. The extra styles go in last, so they can be based on
  // Normal.
  return "<?xml version=\"1.0\"?><w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
         "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:asciiTheme=\"minorHAnsi\" w:hAnsiTheme=\"minorHAnsi\"/>"
         "<w:sz w:val=\"22\"/><w:szCs w:val=\"22\"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing "
         "w:after=\"160\" w:line=\"259\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault></w:docDefaults>"
         "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/><w:qFormat/>"
         "</w:style><w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/>"
         "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:qFormat/><w:pPr><w:keepNext/><w:keepLines/>"
         "<w:spacing w:before=\"240\" w:after=\"0\"/><w:outlineLvl w:val=\"0\"/></w:pPr><w:rPr><w:rFonts "
         "w:asciiTheme=\"majorHAnsi\" w:hAnsiTheme=\"majorHAnsi\"/><w:color w:val=\"2F5496\"/><w:sz w:val=\"32\"/>"
         "</w:rPr></w:style>" +
         extra + "</w:styles>";
}

// The outcome of one conversion. The tests keep raw pointers into words, so a Converted has to
// outlive every pointer that find() took from it, and words must not grow or be reordered
// meanwhile. The path serves the checks that need more than word boxes, such as fonts, running
// text or pixels.
struct Converted {
  std::vector<rt::Word> words;
  fs::path pdf;
};

// Carries a test from package parts to measured words: convert() zips the parts, runs the qv
// program on them and reads the PDF's words back with their page and box. Pages count from 0.
// Boxes are in points and y grows downwards, so a larger y_max stands lower on the page.
// GoogleTest builds a new fixture for each test, so two tests do not share a directory.
class WordFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP in SetUp also keeps the test's body from running, so a machine without pdftotext
    // reports a skip instead of a row of failures.
    if (!rt::tool_available("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  }

  // Takes the parts by value because the style sheet may be swapped below; a test that converts
  // the same parts repeatedly in a loop keeps its own copy unchanged. The name becomes the stem of
  // both the .docx and the .pdf, so a test that converts more than once passes a different one
  // each time and does not read an earlier round's output.
  std::optional<Converted> convert(testing::Parts parts, const std::string& name = "x") {
    // The fixture's own style sheet gives way to Word's, unless a test set its own.
    if (parts["word/styles.xml"] == testing::word_package("")["word/styles.xml"]) parts["word/styles.xml"] = word_styles();
    const fs::path docx = dir_.path() / (name + ".docx");
    rt::write_bytes(docx, testing::zip_parts(parts));
    // The paths stand in single quotes for the shell. Standard error joins standard output, so
    // that the converter's own message shows when the exit code is wrong.
    const auto result = rt::run_command(std::string(QV_BIN) + "/qv convert '" + docx.string() + "' pdf --save-dir '" +
                                        dir_.path().string() + "' 2>&1");
    // EXPECT and not ASSERT: the ASSERT macros return without a value and so do not compile in a
    // function that returns one. A failed conversion is recorded here and the function goes on.
    EXPECT_EQ(result.exit_code, 0) << result.out;
    const fs::path pdf = dir_.path() / (name + ".pdf");
    auto words = rt::pdf_words(rt::read_bytes(pdf));
    // Callers check the optional with ASSERT_TRUE before they use it, which ends the test there
    // instead of reading words that do not exist.
    if (!words) return std::nullopt;
    return Converted{std::move(*words), pdf};
  }

  // Holds the package and the PDF of each conversion in the test, and the images that the pixel
  // tests render from them.
  rt::TempDir dir_;
};

// Matches a whole extracted word, not a part of one, and gives the first match in the order of
// extraction, or nullptr when there is none. Text with a space arrives as two words: "Filler 9" is
// found as "9". A mark set against a word joins it, so "Beta" with a note mark iii is not found as
// "Beta".
const rt::Word* find(const std::vector<rt::Word>& words, const std::string& text) {
  const auto found = std::find_if(words.begin(), words.end(), [&](const rt::Word& w) { return w.text == text; });
  return found == words.end() ? nullptr : &*found;
}

// One paragraph is one 12 pt line, so count sets how much of the page is used: 53 fillers take 636
// of 648 pt and leave room for one more line. Numbers start at 0, so the last of ten is "Filler
// 9".
std::string fillers(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += testing::para("Filler " + std::to_string(i), kExactLine);
  return out;
}

// Each word brings the space before it, so the result can be appended straight to a first word:
// "Row1" + words(3) gives "Row1 word word word".
std::string words(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += " word";
  return out;
}

TEST_F(WordFlow, HeadingAtThePageFootMovesWithItsParagraph) {
  const std::string body = fillers(53) +
                           testing::para("Lonely", std::string("<w:pStyle w:val=\"Heading1\"/>") + kExactLine) +
                           testing::para("Following", kExactLine) + kLetterSection;
  const auto converted = convert(testing::word_package(body));
  ASSERT_TRUE(converted);
  const rt::Word* heading = find(converted->words, "Lonely");
  const rt::Word* next = find(converted->words, "Following");
  ASSERT_TRUE(heading && next);
  EXPECT_EQ(heading->page, 1u);
  EXPECT_EQ(next->page, 1u);
  // At the top of the new page, its paragraph below it.
  EXPECT_LT(heading->y_min, 90.0);
  EXPECT_GT(next->y_min, heading->y_min);
  // The top margin is at 72 pt and the lines are 12 pt, so two lines at the top of the page begin
  // well above 110 pt; a gap of several lines between heading and paragraph would pass it.
  EXPECT_LT(next->y_min, 110.0);
}

TEST_F(WordFlow, LongRunOfKeptParagraphsFillsThePage) {
  // Sixty paragraphs each kept with the next cannot share a page: Word breaks the run where
  // the page ends instead of moving it whole.
  std::string kept;
  // Sixty lines of 12 pt make 720 pt, more than the 648 pt of a whole page, so no page could take
  // the run in one piece.
  for (int i = 0; i < 60; ++i) kept += testing::para("Kept" + std::to_string(i), std::string("<w:keepNext/>") + kExactLine);
  const std::string body = fillers(10) + kept + testing::para("Following", kExactLine) + kLetterSection;
  const auto converted = convert(testing::word_package(body));
  ASSERT_TRUE(converted);
  const rt::Word* first = find(converted->words, "Kept0");
  // The word "9" is the number of the last of the ten fillers, the line right above the run.
  // "Kept9" is another word and does not match.
  const rt::Word* filler = find(converted->words, "9");
  ASSERT_TRUE(first && filler);
  EXPECT_EQ(first->page, 0u);
  // One line of 12 pt between the two tops means that the run starts directly below the fillers,
  // with no space left free.
  EXPECT_NEAR(first->y_min - filler->y_min, 12.0, 0.5);
}

// Fillers set the room at the foot: 53 leave one line of the page's 54, 52 leave two and 51 leave
// three. The paragraph is then one or more lines too long for that room, and only its properties
// decide where it breaks.
TEST_F(WordFlow, ParagraphLinesAtThePageFoot) {
  struct Case {
    const char* name;
    int fillers;
    int words;
    std::string properties;
    bool together;  // the first and the last line on one page
  };
  // 40 words make three lines, 80 words four.
  const Case cases[] = {
      // Room for one line: it would stand alone, so the paragraph moves.
      {"orphan avoided", 53, 40, "", true},
      {"orphan allowed", 53, 40, "<w:widowControl w:val=\"0\"/>", false},
      // Room for two of three lines: the last would stand alone, and one line fewer
      // leaves the first alone.
      {"widow avoided", 52, 40, "", true},
      {"widow allowed", 52, 40, "<w:widowControl w:val=\"0\"/>", false},
      // Four lines in room for three split two and two, unless kept together.
      {"lines split in pairs", 51, 80, "", false},
      {"keep lines", 51, 80, "<w:keepLines/>", true},
  };
  for (const Case& c : cases) {
    // "Start" and "End" mark the first and the last line, so comparing their pages tells whether
    // the paragraph was split. The properties follow the exact spacing, which stays the same in
    // each case.
    const std::string body = fillers(c.fillers) + testing::para("Start" + words(c.words) + " End", kExactLine + c.properties) +
                             kLetterSection;
    // The index comes from the distance between c and the start of the array, which works because
    // c is a reference to the element; a copy in the loop would make it meaningless.
    const auto converted = convert(testing::word_package(body), "lines" + std::to_string(&c - cases));
    ASSERT_TRUE(converted) << c.name;
    const rt::Word* start = find(converted->words, "Start");
    const rt::Word* end = find(converted->words, "End");
    ASSERT_TRUE(start && end) << c.name;
    // The last line falls on the second page in each case, moved or split, because the paragraph
    // is longer than the room left. This also rules out that both words stand together on the
    // first page.
    EXPECT_EQ(end->page, 1u) << c.name;
    EXPECT_EQ(start->page == end->page, c.together) << c.name;
  }
}

// Wraps text in one run with its properties, and leaves out w:rPr when there are none.
// xml:space="preserve" keeps spaces at the ends, which the tests rely on to separate neighbouring
// runs, as in run("Base "). The text goes in as it is, so a character such as & or < has to be
// escaped by the caller.
std::string run(const std::string& text, const std::string& properties = "") {
  return "<w:r>" + (properties.empty() ? "" : "<w:rPr>" + properties + "</w:rPr>") +
         "<w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}

TEST_F(WordFlow, DoubleSpacedLineAtThePageFootNeedsOnlyItsText) {
  // Calibri 11 pt double spaced: lines 26.86 pt apart, each 13.43 pt of text and as much
  // spacing below it. A page 664.8 pt tall holds 24 whole lines and the text of a 25th,
  // which Word prints there: the spacing below a line may fall past the margin.
  const std::string spacing = "<w:spacing w:before=\"0\" w:after=\"0\" w:line=\"480\" w:lineRule=\"auto\"/>";
  // The height of 16176 twips is 808.8 pt, less two margins of 72 pt leaves 664.8 pt. After 24
  // lines of 26.86 pt, 644.64 pt in all, 20.16 pt remain: enough for the 13.43 pt of a line's text
  // but not for its full 26.86 pt. The 648 pt page would leave 3.36 pt and could not show the
  // difference.
  const std::string section =
      "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"16176\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" "
      "w:bottom=\"1440\" w:left=\"1440\" w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/></w:sectPr>";
  struct Case {
    const char* name;
    // Chooses how the same thirty rows are made: as lines of one paragraph parted by line breaks,
    // or as paragraphs of one line each. The foot of the page must treat both alike.
    bool one_paragraph;
  };
  for (const Case& c : {Case{"a paragraph a line", false}, Case{"lines of one paragraph", true}}) {
    std::string body;
    if (c.one_paragraph) {
      body = "<w:p><w:pPr>" + spacing + "</w:pPr>";
      // The break comes before each row but the first, so there is no empty line at either end and
      // row i is line i.
      for (int i = 0; i < 30; ++i) body += (i > 0 ? "<w:r><w:br/></w:r>" : "") + run("Row" + std::to_string(i) + words(3));
      body += "</w:p>";
    } else {
      for (int i = 0; i < 30; ++i) body += testing::para("Row" + std::to_string(i) + words(3), spacing);
    }
    const auto converted = convert(testing::word_package(body + section), c.one_paragraph ? "one" : "many");
    ASSERT_TRUE(converted) << c.name;
    std::vector<const rt::Word*> rows;
    for (int i = 0; i < 30; ++i) rows.push_back(find(converted->words, "Row" + std::to_string(i)));
    // Stops before the lookups below if a row was lost, since find() gives nullptr for it and each
    // later check dereferences its row.
    ASSERT_TRUE(std::all_of(rows.begin(), rows.end(), [](const rt::Word* w) { return w != nullptr; })) << c.name;
    if (c.one_paragraph) {
      // Fixes the pitch first, because the page counts below hold only for lines of this height.
      // With another font metric the test ends here, with the cause in view.
      ASSERT_NEAR(rows[1]->y_min - rows[0]->y_min, 26.86, 0.5) << c.name;
    }
    EXPECT_EQ(rows[24]->page, 0u) << c.name;
    EXPECT_EQ(rows[25]->page, 1u) << c.name;
    // Measured over 24 pitches, 644.64 pt, a small error in one line's height adds up: 0.03 pt a
    // line would already pass the tolerance of 0.5 pt.
    EXPECT_NEAR(rows[24]->y_min - rows[0]->y_min, 24 * 26.86, 0.5) << c.name;
    // The first row of the new page stands as high as the first row of the page before, so the
    // spacing cut off below row 24 is dropped and does not carry over.
    EXPECT_NEAR(rows[25]->y_min, rows[0]->y_min, 0.5) << c.name;
  }
}

TEST_F(WordFlow, EmptyDoubleSpacedParagraphAtThePageFootNeedsOnlyItsLine) {
  // The page holds 24 double-spaced lines of Calibri 11 pt and the text of a 25th. An empty
  // paragraph's line is such a line: the 25th stays at the foot and "Next" starts the next
  // page. Above the foot the empty lines keep their full pitch.
  const std::string spacing = "<w:spacing w:before=\"0\" w:after=\"0\" w:line=\"480\" w:lineRule=\"auto\"/>";
  const std::string section =
      "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"16176\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" "
      "w:bottom=\"1440\" w:left=\"1440\" w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/></w:sectPr>";
  struct Case {
    int empties;
    unsigned page;   // of "Next"
    double offset;   // pt from "Top" to "Next", on their own pages
  };
  // With 3 empty paragraphs "Next" is the fifth line, 4 pitches or 107.44 pt below "Top". With 24
  // they and "Top" make 25 lines, which fill the page, so "Next" opens the second page at the same
  // height as "Top" on the first, an offset of 0.
  for (const Case& c : {Case{3, 0u, 4 * 26.86}, Case{24, 1u, 0.0}}) {
    std::string body = testing::para("Top", spacing);
    // An empty paragraph leaves no word in the PDF, so its height shows only in where "Next"
    // lands.
    for (int i = 0; i < c.empties; ++i) body += "<w:p><w:pPr>" + spacing + "</w:pPr></w:p>";
    body += testing::para("Next", spacing);
    const auto converted = convert(testing::word_package(body + section), "empties" + std::to_string(c.empties));
    ASSERT_TRUE(converted) << c.empties;
    const rt::Word* top = find(converted->words, "Top");
    const rt::Word* next = find(converted->words, "Next");
    ASSERT_TRUE(top && next) << c.empties;
    EXPECT_EQ(next->page, c.page) << c.empties;
    EXPECT_NEAR(next->y_min - top->y_min, c.offset, 0.5) << c.empties;
  }
}

TEST_F(WordFlow, DoubleSpacedListItemAtThePageFootNeedsOnlyItsText) {
  // The page holds 24 double-spaced lines of Calibri 11 pt and the text of a 25th. A list
  // item's last line is such a line, as a paragraph's is: the item stays when its text
  // fits, and goes on to the next page when it does not.
  const std::string item = "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>"
                           "<w:spacing w:before=\"0\" w:after=\"0\" w:line=\"480\" w:lineRule=\"auto\"/>";
  const std::string section =
      "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"16176\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" "
      "w:bottom=\"1440\" w:left=\"1440\" w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/></w:sectPr>";
  struct Case {
    int before;     // one-line items above the last
    bool two_lines;  // the last item's lines
    unsigned page;  // of the last item's last line
  };
  // The page takes 25 lines. 23 items and two lines make 25, and 24 items and one line make 25:
  // the last line stays. 25 items and one line, or 24 items and two lines, make 26, and the last
  // line goes on to the second page.
  for (const Case& c : {Case{23, true, 0u}, Case{24, false, 0u}, Case{25, false, 1u}, Case{24, true, 1u}}) {
    std::string body;
    for (int i = 0; i < c.before; ++i) body += testing::para("Row" + std::to_string(i) + words(3), item);
    body += "<w:p><w:pPr>" + item + "</w:pPr>" + run("Last" + words(3)) +
            (c.two_lines ? "<w:r><w:br/></w:r>" + run("Tail" + words(3)) : "") + "</w:p>";
    testing::Parts parts = testing::word_package(body + section);
    parts["word/numbering.xml"] =
        "<?xml version=\"1.0\"?><w:numbering xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
        "<w:abstractNum w:abstractNumId=\"0\"><w:multiLevelType w:val=\"hybridMultilevel\"/><w:lvl w:ilvl=\"0\">"
        "<w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.\"/><w:lvlJc w:val=\"left\"/>"
        "<w:pPr><w:ind w:left=\"720\" w:hanging=\"360\"/></w:pPr></w:lvl></w:abstractNum>"
        "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num></w:numbering>";
    // The count alone would not do as a name, because 24 occurs twice; the letter tells the
    // one-line item from the two-line one.
    const std::string name = "items" + std::to_string(c.before) + (c.two_lines ? "b" : "a");
    const auto converted = convert(parts, name);
    ASSERT_TRUE(converted) << name;
    const rt::Word* top = find(converted->words, c.before > 0 ? "Row0" : "Last");
    const rt::Word* last = find(converted->words, c.two_lines ? "Tail" : "Last");
    ASSERT_TRUE(top && last) << name;
    EXPECT_EQ(last->page, c.page) << name;
    if (c.page == 0u) {
      EXPECT_NEAR(last->y_min - top->y_min, (c.before + (c.two_lines ? 1 : 0)) * 26.86, 0.5) << name;
    }
  }
}

TEST_F(WordFlow, SpacingBetweenDoubleSpacedParagraphsKeepsItsSize) {
  // The spacing below a double-spaced line comes before the larger of the space after and
  // the next paragraph's space before.
  struct Case {
    int after;   // twips
    int before;  // twips
    double gap;  // pt between the two lines' tops
  };
  // The gap is one pitch of 26.86 pt plus the larger of the two spaces at 20 twips a point. For
  // 160 and 240 that is 12 pt, so 38.86 pt; adding them up would give 46.86 pt. For 0 and 480 it
  // is 24 pt, so 50.86 pt.
  for (const Case& c : {Case{160, 240, 38.86}, Case{240, 0, 38.86}, Case{0, 0, 26.86}, Case{0, 480, 50.86}}) {
    // The arguments come as before, after, the order of the attributes, while Case holds after
    // first. Both are plain ints, so the compiler would not notice a swap.
    const auto spacing = [](int before, int after) {
      return "<w:spacing w:before=\"" + std::to_string(before) + "\" w:after=\"" + std::to_string(after) +
             "\" w:line=\"480\" w:lineRule=\"auto\"/>";
    };
    // The space before "Upper" and after "Lower" is zero, so only the space between the two
    // paragraphs varies.
    const std::string body = testing::para("Upper", spacing(0, c.after)) + testing::para("Lower", spacing(c.before, 0)) +
                             kLetterSection;
    // The factor of 7 keeps the two numbers from giving one name twice: the cases become 1840,
    // 240, 0 and 3360.
    const auto converted = convert(testing::word_package(body), "gap" + std::to_string(c.after + 7 * c.before));
    ASSERT_TRUE(converted);
    const rt::Word* upper = find(converted->words, "Upper");
    const rt::Word* lower = find(converted->words, "Lower");
    ASSERT_TRUE(upper && lower);
    EXPECT_NEAR(lower->y_min - upper->y_min, c.gap, 0.5) << c.after << " " << c.before;
  }
}

TEST_F(WordFlow, CheckBoxOfASymbolFaceMakesItsLineTaller) {
  // Times New Roman 12 pt stands 13.8 pt a line; a line holding a check box of Segoe UI
  // Symbol stands 15.96 pt, wherever the box stands on it.
  const std::string times = "<w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\"/><w:sz w:val=\"24\"/>";
  const std::string symbol = "<w:rFonts w:ascii=\"Segoe UI Symbol\" w:hAnsi=\"Segoe UI Symbol\"/><w:sz w:val=\"24\"/>";
  const std::string single = "<w:pPr><w:spacing w:before=\"0\" w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/></w:pPr>";
  const std::string box = run("\xE2\x98\x90", symbol);
  // The box stands once at the start and once at the end, so a line height taken from the first
  // run alone, or from the last, fails in one of the two rounds.
  for (const bool box_first : {true, false}) {
    const std::string mixed = box_first ? box + run(" Agree", times) : run("Agree ", times) + box;
    const std::string body = "<w:p>" + single + run("Before", times) + "</w:p><w:p>" + single + mixed + "</w:p><w:p>" +
                             single + run("After", times) + "</w:p>" + kLetterSection;
    const auto converted = convert(testing::word_package(body), box_first ? "first" : "last");
    ASSERT_TRUE(converted);
    const rt::Word* before = find(converted->words, "Before");
    const rt::Word* after = find(converted->words, "After");
    ASSERT_TRUE(before && after);
    // From the foot of the first line to the foot of the third lie the mixed line and the third
    // line itself, 29.76 pt. If the box did not raise its line, the distance would be 27.6 pt, far
    // outside the tolerance. The outer words share a face and size, so their boxes compare
    // directly.
    EXPECT_NEAR(after->y_max - before->y_max, 13.8 + 15.96, 0.5) << box_first;
  }
}

TEST_F(WordFlow, LucidaConsoleKeepsItsPitchAndWidths) {
  // Lucida Console's lines are one em apart and each character 0.6 em wide: 10 pt lines
  // and 6 pt characters at 10 pt.
  const std::string face = "<w:rFonts w:ascii=\"Lucida Console\" w:hAnsi=\"Lucida Console\"/><w:sz w:val=\"20\"/>";
  const std::string single = "<w:pPr><w:spacing w:before=\"0\" w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/></w:pPr>";
  std::string body;
  for (const char* text : {"first_line", "second", "third"}) body += "<w:p>" + single + run(text, face) + "</w:p>";
  const auto converted = convert(testing::word_package(body + kLetterSection));
  ASSERT_TRUE(converted);
  const rt::Word* first = find(converted->words, "first_line");
  const rt::Word* third = find(converted->words, "third");
  ASSERT_TRUE(first && third);
  // Two steps of 10 pt, from the first line to the third.
  EXPECT_NEAR(third->y_max - first->y_max, 20.0, 0.5);
  // The word has ten characters with the underscore, at 6 pt each 60 pt.
  EXPECT_NEAR(first->x_max - first->x_min, 60.0, 1.0);
}

TEST_F(WordFlow, ThaiOfficeFaceKeepsWordsPitchAndWidths) {
  // Angsana New 14 pt, as Word's Thai template sets Normal: a single line stands 1.352 em,
  // so paragraphs at 259/240 with 8 pt after stand 28.43 pt apart. Its Latin is Times at
  // 0.66 of the size and its Thai about as narrow; Word prints these words so wide, and its
  // space as Times' at that size, 2.31 pt.
  testing::Parts parts = testing::word_package("");
  const std::string angsana = "<w:rFonts w:ascii=\"Angsana New\" w:eastAsia=\"Angsana New\" w:hAnsi=\"Angsana New\" "
                              "w:cs=\"Angsana New\"/><w:sz w:val=\"28\"/><w:szCs w:val=\"28\"/>";
  parts["word/styles.xml"] = word_styles();
  const std::string normal = "<w:name w:val=\"Normal\"/><w:qFormat/>";
  // Gives the Normal style its own run properties by writing them behind its w:qFormat, so that
  // the paragraphs below take the face and both sizes from the style and need none of their own.
  // The changed sheet no longer equals the fixture's, so convert() leaves it alone.
  parts["word/styles.xml"].replace(parts["word/styles.xml"].find(normal), std::string(normal).size(),
                                   normal + "<w:rPr>" + angsana + "</w:rPr>");
  const std::string thai = "\xE0\xB8\xAB\xE0\xB8\x99\xE0\xB9\x89\xE0\xB8\xB2\xE0\xB9\x80\xE0\xB8\x9A\xE0\xB8\xB4"
                           "\xE0\xB8\x81\xE0\xB8\xAD\xE0\xB8\xB8\xE0\xB8\x9B\xE0\xB8\x81\xE0\xB8\xA3\xE0\xB8\x93"
                           "\xE0\xB9\x8C";
  const std::string paragraphs = testing::para("Elderly Visiting") + testing::para(thai + " ok") + testing::para("Third");
  // A table of one cell, 9360 twips or 468 pt wide, holding the very same paragraphs. The second
  // round shows that text in a cell gets the same line height and widths as text in the body.
  const std::string cell = "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr><w:tblGrid><w:gridCol "
                           "w:w=\"9360\"/></w:tblGrid><w:tr><w:tc><w:tcPr><w:tcW w:w=\"9360\" w:type=\"dxa\"/></w:tcPr>" +
                           paragraphs + "</w:tc></w:tr></w:tbl><w:p/>";
  for (const bool in_cell : {false, true}) {
    parts["word/document.xml"] = testing::document_xml((in_cell ? cell : paragraphs) + kLetterSection);
    const auto converted = convert(parts, in_cell ? "cell" : "body");
    ASSERT_TRUE(converted);
    const rt::Word* first = find(converted->words, "Elderly");
    const rt::Word* thai_word = find(converted->words, thai);
    const rt::Word* third = find(converted->words, "Third");
    ASSERT_TRUE(first && thai_word && third) << in_cell;
    // 14 pt times 1.352 is 18.93 pt, times 259/240 is 20.43 pt, and with 8 pt after it 28.43 pt.
    // "Third" is two such steps below "Elderly", with the Thai line between them, so that line's
    // height is checked as well.
    EXPECT_NEAR(third->y_max - first->y_max, 2 * 28.43, 1.0) << in_cell;
    EXPECT_NEAR(first->x_max - first->x_min, 27.2, 1.0) << in_cell;
    const rt::Word* second = find(converted->words, "Visiting");
    ASSERT_TRUE(second) << in_cell;
    // The gap between the two boxes is the width of the space itself. Its tolerance is far tighter
    // than that of the words, because a space left at full size would differ by little more than a
    // point.
    EXPECT_NEAR(second->x_min - first->x_max, 2.31, 0.05) << in_cell;
    EXPECT_NEAR(thai_word->x_max - thai_word->x_min, 60.7, 4.0) << in_cell;
    // pdffonts lists the fonts that the PDF uses. The face asked for is Angsana New, so the names
    // below show which fonts draw its Latin and its Thai in the end.
    const std::string fonts = rt::run_command("pdffonts '" + converted->pdf.string() + "' 2>&1").out;
    EXPECT_NE(fonts.find("LiberationSerif"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("NotoSerifThai"), std::string::npos) << fonts;
  }
}

TEST_F(WordFlow, AngsanaLinesStandAtWordsAscentAndBoldLine) {
  // Single lines of Angsana New 14 pt. Most of its 1.351 em line stands above the baseline
  // (0.941 em), so a Segoe UI Symbol check box (1.079 em) lifts its line's top by 1.9 pt;
  // its bold stands 1.385 em. Word's baselines: 20.85 pt from "Alpha" to "Beta", 19.24 pt
  // on to the bold "Gamma", 19.39 pt between the two bold lines.
  testing::Parts parts = testing::word_package("");
  const std::string angsana = "<w:rFonts w:ascii=\"Angsana New\" w:eastAsia=\"Angsana New\" w:hAnsi=\"Angsana New\" "
                              "w:cs=\"Angsana New\"/><w:sz w:val=\"28\"/><w:szCs w:val=\"28\"/>";
  parts["word/styles.xml"] = word_styles();
  const std::string normal = "<w:name w:val=\"Normal\"/><w:qFormat/>";
  parts["word/styles.xml"].replace(parts["word/styles.xml"].find(normal), normal.size(),
                                   normal + "<w:rPr>" + angsana + "</w:rPr>");
  const std::string single = "<w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/>";
  const std::string box = "<w:rFonts w:ascii=\"Segoe UI Symbol\" w:eastAsia=\"MS Gothic\" w:hAnsi=\"Segoe UI Symbol\" "
                          "w:cs=\"Segoe UI Symbol\" w:hint=\"cs\"/><w:cs/>";
  const std::string bold = "<w:b/><w:bCs/>";
  // Builds a paragraph of single spacing with nothing after it, so that the distance between two
  // lines is the line height alone.
  const auto line = [&](const std::string& runs) { return "<w:p><w:pPr>" + single + "</w:pPr>" + runs + "</w:p>"; };
  parts["word/document.xml"] = testing::document_xml(
      line(run("Alpha")) + line(run("Beta ") + run("\u2610", box)) + line(run("Gamma", bold)) +
      line(run("Delta", bold)) + kLetterSection);
  const auto converted = convert(parts, "angsana");
  ASSERT_TRUE(converted);
  const rt::Word* alpha = find(converted->words, "Alpha");
  const rt::Word* beta = find(converted->words, "Beta");
  const rt::Word* gamma = find(converted->words, "Gamma");
  const rt::Word* delta = find(converted->words, "Delta");
  ASSERT_TRUE(alpha && beta && gamma && delta);
  // y_max serves as the baseline here: two words of one face, weight and size have boxes that end
  // equally far below it. So regular is compared with regular and bold with bold. The box adds
  // (1.079 - 0.941) x 14 = 1.93 pt to the regular line of 18.91 pt, which makes the 20.85 pt.
  EXPECT_NEAR(beta->y_max - alpha->y_max, 20.85, 0.4);
  // Two bold lines in a row stand one bold line apart: 1.385 x 14 = 19.39 pt. The regular line of
  // 18.91 pt would miss the tolerance of 0.2 pt.
  EXPECT_NEAR(delta->y_max - gamma->y_max, 19.39, 0.2);
}

TEST_F(WordFlow, ComplexScriptTextTakesTheComplexScriptSizeFaceAndBold) {
  // As Word's Thai template: Latin at sz, Thai at szCs in the cs face, bold by bCs. Each
  // case's first paragraph says it as Word writes it, the second as plain runs that state
  // what Word prints; the words must stand alike in both.
  const std::string thai = "\xE0\xB8\x81\xE0\xB8\xB2\xE0\xB8\xA3";  // "การ"
  testing::Parts parts = testing::word_package("");
  parts["word/styles.xml"] = word_styles();
  const std::string defaults = "<w:rFonts w:asciiTheme=\"minorHAnsi\" w:hAnsiTheme=\"minorHAnsi\"/><w:sz w:val=\"22\"/><w:szCs w:val=\"22\"/>";
  // Replaces the defaults with named faces and two different sizes, 11 pt for Latin and 18 pt for
  // complex script. With the equal sizes of the original defaults, text that took the wrong one
  // would measure the same.
  parts["word/styles.xml"].replace(parts["word/styles.xml"].find(defaults), defaults.size(),
                                   "<w:rFonts w:ascii=\"Liberation Sans\" w:hAnsi=\"Liberation Sans\" "
                                   "w:cs=\"Noto Serif Thai\"/><w:sz w:val=\"22\"/><w:szCs w:val=\"36\"/>");
  const std::string latin = "<w:rFonts w:ascii=\"Liberation Sans\" w:hAnsi=\"Liberation Sans\"/><w:sz w:val=\"22\"/>";
  const std::string complex = "<w:rFonts w:ascii=\"Noto Serif Thai\" w:hAnsi=\"Noto Serif Thai\"/><w:sz w:val=\"36\"/>";
  struct Case {
    const char* name;
    std::string word;
    std::string as_word;
    std::string as_printed;
  };
  // In the first case Thai inside a mixed run must leave the Latin size for 18 pt. In the second
  // w:cs sends even Latin letters to the complex script's face and size. The last two show that
  // w:b with w:bCs off leaves Thai regular, and that w:bCs alone makes it bold.
  const std::vector<Case> cases = {
      {"mixed run", thai, run("Alpha " + thai), run("Alpha ", latin) + run(thai, complex)},
      {"run marked cs", "Alpha", run("Alpha", "<w:cs/>"), run("Alpha", complex)},
      {"bold only by b", thai, run(thai, "<w:b/><w:bCs w:val=\"0\"/>"), run(thai, complex)},
      {"bold by bCs", thai, run(thai, "<w:bCs/>"), run(thai, complex + "<w:b/>")},
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    parts["word/document.xml"] = testing::document_xml("<w:p>" + c.as_word + "</w:p><w:p>" + c.as_printed + "</w:p>" +
                                                       kLetterSection);
    const auto converted = convert(parts, "complex-" + std::to_string(k));
    ASSERT_TRUE(converted) << c.name;
    std::vector<const rt::Word*> found;
    for (const rt::Word& word : converted->words) {
      if (word.text == c.word) found.push_back(&word);
    }
    // One match from each paragraph: the first is the text as Word writes it, the second the one
    // it is measured against. A word cut in two or joined to its neighbour would change the count
    // and end the test here.
    ASSERT_EQ(found.size(), 2u) << c.name;
    // The width shows the face, the weight and the size together; the height checked next depends
    // on the face and the size.
    EXPECT_NEAR(found[0]->x_max - found[0]->x_min, found[1]->x_max - found[1]->x_min, 0.05) << c.name;
    EXPECT_NEAR(found[0]->y_max - found[0]->y_min, found[1]->y_max - found[1]->y_min, 0.05) << c.name;
  }
}

TEST_F(WordFlow, ThaiTextOfAThaiTemplateTakesTheThemesThaiFace) {
  // Word's Thai template: the theme's complex-script face is empty and its list names
  // Cordia New for Thai, the settings' theme language is Thai, and the defaults set the
  // complex script in the theme's face at 14 pt. Thai text prints as in Cordia New 14 pt.
  const std::string thai = "\xE0\xB8\x81\xE0\xB8\xB2\xE0\xB8\xA3";  // "การ"
  testing::Parts parts = testing::word_package("");
  const std::string minor = "<a:minorFont><a:latin typeface=\"Calibri\"/>";
  // Both typefaces for other scripts are left empty, so the list entry for the Thai script is the
  // one place in this theme font that names a face for Thai. The search needs the fixture's theme
  // to hold the Latin entry exactly as written above; otherwise replace() throws.
  parts["word/theme/theme1.xml"].replace(parts["word/theme/theme1.xml"].find(minor), minor.size(),
                                         minor + "<a:ea typeface=\"\"/><a:cs typeface=\"\"/>"
                                                 "<a:font script=\"Thai\" typeface=\"Cordia New\"/>");
  const std::string tab = "<w:defaultTabStop w:val=\"720\"/>";
  // w:bidi names the language that picks the entry in the theme's list of scripts. Without it
  // nothing in the settings would point to Thai.
  parts["word/settings.xml"].replace(parts["word/settings.xml"].find(tab), tab.size(),
                                     tab + "<w:themeFontLang w:val=\"en-US\" w:bidi=\"th-TH\"/>");
  parts["word/styles.xml"] = word_styles();
  const std::string defaults = "<w:rFonts w:asciiTheme=\"minorHAnsi\" w:hAnsiTheme=\"minorHAnsi\"/><w:sz w:val=\"22\"/><w:szCs w:val=\"22\"/>";
  // w:cstheme sends complex script to the theme's minor font instead of naming a face, so the face
  // has to be looked up by way of the theme and the settings. 28 half-points are the 14 pt, while
  // Latin stays at 11 pt.
  parts["word/styles.xml"].replace(parts["word/styles.xml"].find(defaults), defaults.size(),
                                   "<w:rFonts w:asciiTheme=\"minorHAnsi\" w:hAnsiTheme=\"minorHAnsi\" "
                                   "w:cstheme=\"minorBidi\"/><w:sz w:val=\"22\"/><w:szCs w:val=\"28\"/>");
  const std::string cordia = "<w:rFonts w:ascii=\"Cordia New\" w:hAnsi=\"Cordia New\"/><w:sz w:val=\"28\"/>";
  parts["word/document.xml"] = testing::document_xml("<w:p>" + run("Alpha " + thai) + "</w:p><w:p>" + run("Alpha ") +
                                                     run(thai, cordia) + "</w:p>" + kLetterSection);
  const auto converted = convert(parts, "thai-template");
  ASSERT_TRUE(converted);
  std::vector<const rt::Word*> found;
  for (const rt::Word& word : converted->words) {
    if (word.text == thai) found.push_back(&word);
  }
  // One from the paragraph that relies on the theme and one from the paragraph that names Cordia
  // New itself, in that order.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_NEAR(found[0]->x_max - found[0]->x_min, found[1]->x_max - found[1]->x_min, 0.05);
  EXPECT_NEAR(found[0]->y_max - found[0]->y_min, found[1]->y_max - found[1]->y_min, 0.05);
}

TEST_F(WordFlow, AnArrowInARunLeavesItsLettersInTheRunsFace) {
  // The symbol faces draw only what the run's own face lacks: "Next" is as wide beside an
  // arrow or a box as without one, and a serif run stays serif.
  for (const std::string family : {"Georgia", "Calibri", "Cambria"}) {
    const std::string face = "<w:rFonts w:ascii=\"" + family + "\" w:hAnsi=\"" + family + "\"/>";
    testing::Parts parts = testing::word_package("");
    // Two paragraphs with the same words in the same face, the second with an arrow and a black
    // square among them. They sit in the same run as the letters, so a fallback chosen for a whole
    // run would change the letters too.
    parts["word/document.xml"] = testing::document_xml(
        "<w:p>" + run("Next step", face) + "</w:p><w:p>" + run("Next \u2192 step \u25A0", face) + "</w:p>" + kLetterSection);
    const auto converted = convert(parts, family);
    ASSERT_TRUE(converted);
    std::vector<double> widths;
    for (const rt::Word& word : converted->words) {
      if (word.text == "Next") widths.push_back(word.x_max - word.x_min);
    }
    // "Next" must come out as a word of its own in both paragraphs; if not, there would be no pair
    // to compare.
    ASSERT_EQ(widths.size(), 2u) << family;
    // Widths within 0.05 pt mean that the letters came from the same font at the same size;
    // letters drawn by a symbol face would be wider or narrower.
    EXPECT_NEAR(widths[0], widths[1], 0.05) << family;
  }
}

TEST_F(WordFlow, DropCapSinksIntoThreeLines) {
  // As Word writes a drop cap: the letter framed in a paragraph of its own, exactly spaced
  // and lowered, before the paragraph it sinks into.
  const auto drop_cap = [](const std::string& kind) {
    // Half-points again: 134 is a letter of 67 pt, and -9 lowers it by 4.5 pt. The same properties
    // go to the paragraph mark and to the run.
    const std::string letter = "<w:position w:val=\"-9\"/><w:sz w:val=\"134\"/>";
    return "<w:p><w:pPr><w:keepNext/><w:framePr w:dropCap=\"" + kind + "\" w:lines=\"3\" w:wrap=\"around\" "
           "w:vAnchor=\"text\" w:hAnchor=\"text\"/><w:spacing w:after=\"0\" w:line=\"1012\" w:lineRule=\"exact\"/>"
           "<w:textAlignment w:val=\"baseline\"/><w:rPr>" + letter + "</w:rPr></w:pPr>" + run("L", letter) + "</w:p>";
  };
  std::string text;
  // Eight sentences make more than the five lines needed below: three beside the letter and two
  // under it. The text starts with "orem" because the letter L is the framed paragraph before it.
  for (int i = 0; i < 8; ++i) text += "orem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor ";
  for (const bool margin : {false, true}) {
    const std::string body = testing::para("Opening") + drop_cap(margin ? "margin" : "drop") + testing::para(text) +
                             testing::para("Closing") + kLetterSection;
    const auto converted = convert(testing::word_package(body), margin ? "margin" : "drop");
    ASSERT_TRUE(converted);
    const rt::Word* letter = find(converted->words, "L");
    ASSERT_TRUE(letter);
    // Each line of the paragraph: its baseline's box bottom and where it starts.
    std::vector<std::pair<double, double>> lines;
    // Rebuilds the lines from single words: words whose boxes end within 1 pt of each other belong
    // to one line, and the smallest x_min among them is where that line starts. The order of the
    // words does not matter for this.
    for (const rt::Word& word : converted->words) {
      // Compares addresses, which works because letter points into the vector being walked. The
      // two paragraphs around the drop cap are left out, so lines holds the sunken paragraph
      // alone.
      if (&word == letter || word.text == "Opening" || word.text == "Closing") continue;
      auto line = std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return std::abs(l.first - word.y_max) < 1; });
      if (line == lines.end()) lines.push_back({word.y_max, word.x_min});
      else line->second = std::min(line->second, word.x_min);
    }
    // Pairs compare by their first member, so this puts the lines in order from the top of the
    // page down.
    std::sort(lines.begin(), lines.end());
    ASSERT_GE(lines.size(), 5u) << margin;
    for (std::size_t i = 0; i < 5; ++i) {
      // A dropped letter pushes the first three lines to its right and lets the fourth start at
      // the margin again. A letter set in the margin pushes none, so each line starts at 72 pt.
      const bool beside = !margin && i < 3;
      if (beside) EXPECT_GT(lines[i].second, letter->x_max - 1.0) << margin << " line " << i;
      else EXPECT_NEAR(lines[i].second, 72.0, 0.5) << margin << " line " << i;
    }
    // The step from the third line to the fourth equals that from the first to the second: the
    // text leaves the letter without a gap or an overlap.
    EXPECT_NEAR(lines[3].first - lines[2].first, lines[1].first - lines[0].first, 0.5) << margin;
    // The letter's baseline is the third line's: 67 pt Calibri reaches 16.75 pt below it.
    EXPECT_NEAR(letter->y_max - 16.75, lines[2].first - 2.75, 0.5) << margin;
    // In the margin the whole letter hangs to the left of the text's edge at 72 pt. Otherwise it
    // starts at that edge, which the other branch checks.
    if (margin) {
      EXPECT_LT(letter->x_max, 72.5) << margin;
      EXPECT_LT(letter->x_min, 60.0) << margin;
    } else {
      EXPECT_NEAR(letter->x_min, 72.0, 1.0);
    }
  }
}

// With -layout pdftotext keeps words that stand side by side on one line of its output, so a test
// can look for a phrase across runs and marks. The final dash sends the text to standard output,
// where run_command picks it up.
std::string pdf_text(const fs::path& pdf) {
  return rt::run_command("pdftotext -layout '" + pdf.string() + "' -").out;
}

TEST_F(WordFlow, SymbolCharactersPrintTheGlyphsTheyShow) {
  // Two ways to write a symbol. w:sym names its own font, which must win over the run's, here
  // Roboto; the last one is an ordinary w:t with a private use character, where the run's font,
  // Wingdings 2, decides what it shows.
  const std::string body =
      "<w:p><w:r><w:rPr><w:rFonts w:ascii=\"Roboto\" w:hAnsi=\"Roboto\"/></w:rPr><w:sym w:font=\"Wingdings\" "
      "w:char=\"F06F\"/></w:r>" + run(" Open ") +
      "<w:r><w:sym w:font=\"Wingdings\" w:char=\"F0FD\"/></w:r>" + run(" Done ") +
      "<w:r><w:sym w:font=\"Symbol\" w:char=\"F061\"/></w:r>" + run(" Alpha ") +
      "<w:r><w:rPr><w:rFonts w:ascii=\"Wingdings 2\" w:hAnsi=\"Wingdings 2\"/></w:rPr><w:t>\xEF\x82\xA3</w:t></w:r>" +
      run(" Box") + "</w:p>" + kLetterSection;
  const auto converted = convert(testing::word_package(body));
  ASSERT_TRUE(converted);
  const std::string text = pdf_text(converted->pdf);
  // One search for the whole line checks the four characters, their order and the spaces around
  // them. The PDF must carry the real Unicode characters, not the private codes of the symbol
  // fonts.
  EXPECT_NE(text.find("\u25A1 Open \u2612 Done \u03B1 Alpha \u2610 Box"), std::string::npos) << text;
}

TEST_F(WordFlow, SmallCapitalsOfAFaceWithoutThem) {
  // Times New Roman's substitute has no small capitals: Word's are the capitals at 80 %
  // of the size, as the second paragraph sets them by hand.
  const std::string face = "<w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\"/>";
  // 20 half-points are 10 pt and 80 % of that is 8 pt, written as 16. Only the first letter is a
  // capital in the source, so it alone keeps the full size.
  const std::string body = "<w:p>" + run("Introduction", face + "<w:smallCaps/><w:sz w:val=\"20\"/>") + "</w:p>" +
                           "<w:p>" + run("I", face + "<w:sz w:val=\"20\"/>") +
                           run("NTRODUCTION", face + "<w:sz w:val=\"16\"/>") + "</w:p>" + kLetterSection;
  const auto converted = convert(testing::word_package(body));
  ASSERT_TRUE(converted);
  const std::string text = pdf_text(converted->pdf);
  // The extracted text must hold capitals; lower-case letters here would mean that small capitals
  // were not applied.
  EXPECT_EQ(text.find("ntroduction"), std::string::npos) << text;
  std::vector<const rt::Word*> lines[2];
  for (const rt::Word& word : converted->words) {
    // The two sizes may come out as one word, "INTRODUCTION", or as "I" and "NTRODUCTION". Both
    // forms pass this filter, and measuring by line below makes them equal.
    if (word.text.find("NTRODUCTION") == std::string::npos && word.text != "I") continue;
    lines[lines[0].empty() || std::abs(lines[0].front()->y_max - word.y_max) < 1.0 ? 0 : 1].push_back(&word);
  }
  ASSERT_FALSE(lines[0].empty() || lines[1].empty()) << text;
  // From the left edge of the line's first piece to the right edge of its last, so it does not
  // matter into how many words the line was cut. It needs at least one piece, which the assertion
  // above ensures.
  const auto extent = [](const std::vector<const rt::Word*>& line) {
    return line.back()->x_max - line.front()->x_min;
  };
  EXPECT_NEAR(extent(lines[0]), extent(lines[1]), 0.5);
  EXPECT_NEAR(lines[0].back()->y_max - lines[0].back()->y_min, lines[1].back()->y_max - lines[1].back()->y_min, 0.5);
}

TEST_F(WordFlow, PageFieldInTheBodyTakesTheSectionsNumbers) {
  // The field in full, as Word stores it: begin, the instruction, separate, the result of the last
  // update and end. That stored result is 1, which differs from what the section asks for, so
  // printing it unchanged would fail the test.
  const std::string field = "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\">"
                            " PAGE </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>"
                            "<w:r><w:t>1</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
  const std::string body = "<w:p>" + run("Page ") + field + run(" here") + "</w:p>" +
                           "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" "
                           "w:bottom=\"1440\" w:left=\"1440\" w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/>"
                           "<w:pgNumType w:fmt=\"upperRoman\" w:start=\"3\"/></w:sectPr>";
  const auto converted = convert(testing::word_package(body));
  ASSERT_TRUE(converted);
  const std::string text = pdf_text(converted->pdf);
  // The section starts at 3 in upper-case Roman numerals, so its first page is III, and the text
  // after the field continues on the same line.
  EXPECT_NE(text.find("Page III here"), std::string::npos) << text;
}

TEST_F(WordFlow, RaisedAndLoweredTextLeavesTheBaseline) {
  const std::string body = "<w:p>" + run("Base ") + run("Up", "<w:position w:val=\"12\"/>") + run(" ") +
                           run("Down", "<w:position w:val=\"-6\"/>") + "</w:p>" + kLetterSection;
  const auto converted = convert(testing::word_package(body));
  ASSERT_TRUE(converted);
  const rt::Word* base = find(converted->words, "Base");
  const rt::Word* up = find(converted->words, "Up");
  const rt::Word* down = find(converted->words, "Down");
  ASSERT_TRUE(base && up && down);
  // w:position counts half-points: 12 raises by 6 pt and -6 lowers by 3 pt. y grows downwards, so
  // the raised word has the smaller y_max, and the order of the subtraction turns in the next
  // check.
  EXPECT_NEAR(base->y_max - up->y_max, 6.0, 0.5);
  EXPECT_NEAR(down->y_max - base->y_max, 3.0, 0.5);
}

TEST_F(WordFlow, StylesRaiseAndLowerTheirText) {
  // Raised by a character style and lowered by the paragraph's style; a run's own value
  // comes first.
  const std::string styles =
      "<w:style w:type=\"character\" w:styleId=\"Raised\"><w:name w:val=\"Raised\"/><w:rPr><w:position "
      "w:val=\"12\"/></w:rPr></w:style><w:style w:type=\"character\" w:styleId=\"RaisedMore\"><w:name "
      "w:val=\"Raised More\"/><w:basedOn w:val=\"Raised\"/></w:style><w:style w:type=\"paragraph\" "
      "w:styleId=\"Lowered\"><w:name w:val=\"Lowered\"/><w:basedOn w:val=\"Normal\"/><w:rPr><w:position "
      "w:val=\"-6\"/></w:rPr></w:style>";
  // "Up" gets its 12 through RaisedMore, which sets nothing itself and is based on Raised. "Own"
  // has the style's 12 and its own 4, and the 4 must count. "Level" sets 0 in a lowered paragraph,
  // which must cancel the style's -6 and not be taken for a value left out.
  const std::string body = "<w:p>" + run("Base ") + run("Up", "<w:rStyle w:val=\"RaisedMore\"/>") + run(" ") +
                           run("Own", "<w:rStyle w:val=\"Raised\"/><w:position w:val=\"4\"/>") + "</w:p>" +
                           "<w:p><w:pPr><w:pStyle w:val=\"Lowered\"/></w:pPr>" + run("Down") + "<w:r><w:tab/></w:r>" +
                           run("Level", "<w:position w:val=\"0\"/>") + "</w:p>" + kLetterSection;
  testing::Parts parts = testing::word_package(body);
  parts["word/styles.xml"] = word_styles(styles);
  const auto converted = convert(parts);
  ASSERT_TRUE(converted);
  const rt::Word* base = find(converted->words, "Base");
  const rt::Word* up = find(converted->words, "Up");
  const rt::Word* own = find(converted->words, "Own");
  const rt::Word* down = find(converted->words, "Down");
  const rt::Word* level = find(converted->words, "Level");
  ASSERT_TRUE(base && up && own && down && level);
  EXPECT_NEAR(base->y_max - up->y_max, 6.0, 0.5);
  // 4 half-points are 2 pt. The style's 12 would give 6 pt, and both added up 8 pt.
  EXPECT_NEAR(base->y_max - own->y_max, 2.0, 0.5);
  // "Level" stands on the paragraph's true baseline, so "Down" is measured against it and lies 3
  // pt lower.
  EXPECT_NEAR(down->y_max - level->y_max, 3.0, 0.5);
}

TEST_F(WordFlow, StylesStartTheirParagraphsOnANewPage) {
  const std::string styles =
      "<w:style w:type=\"paragraph\" w:styleId=\"Chapter\"><w:name w:val=\"Chapter\"/><w:basedOn "
      "w:val=\"Normal\"/><w:pPr><w:pageBreakBefore/></w:pPr></w:style><w:style w:type=\"paragraph\" "
      "w:styleId=\"SubChapter\"><w:name w:val=\"Sub Chapter\"/><w:basedOn w:val=\"Chapter\"/></w:style>";
  struct Case {
    const char* name;
    std::string properties;
    std::size_t page;
  };
  // The break comes from the style itself, from the style it is based on, and in the third case
  // not at all, because the paragraph's own value of 0 overrides the style. Pages count from 0, so
  // 1 is the page after "Opening".
  const Case cases[] = {
      {"the style's", "<w:pStyle w:val=\"Chapter\"/>", 1},
      {"the base style's", "<w:pStyle w:val=\"SubChapter\"/>", 1},
      {"switched off by the paragraph", "<w:pStyle w:val=\"Chapter\"/><w:pageBreakBefore w:val=\"0\"/>", 0},
  };
  for (const Case& c : cases) {
    testing::Parts parts = testing::word_package(testing::para("Opening") + testing::para("Chapter", c.properties) +
                                                 kLetterSection);
    // The sheet has to be set here with the extra styles. It differs from the fixture's, so
    // convert() does not put the plain one in its place.
    parts["word/styles.xml"] = word_styles(styles);
    const auto converted = convert(parts, "break" + std::to_string(&c - cases));
    ASSERT_TRUE(converted) << c.name;
    const rt::Word* chapter = find(converted->words, "Chapter");
    ASSERT_TRUE(chapter) << c.name;
    EXPECT_EQ(chapter->page, c.page) << c.name;
  }
}

TEST_F(WordFlow, EndnotesFollowTheTextNumberedOnTheirOwn) {
  // Builds the reference for either kind of note, since the two differ only in the element's name.
  // The id picks the note within the part of that kind, so endnote 2 and footnote 2 are two
  // different notes.
  const auto reference = [](int id, bool endnote) {
    const std::string kind = endnote ? "endnote" : "footnote";
    return "<w:r><w:rPr><w:vertAlign w:val=\"superscript\"/></w:rPr><w:" + kind + "Reference w:id=\"" +
           std::to_string(id) + "\"/></w:r>";
  };
  // Builds a whole notes part for either kind: the separator under id -1, then two notes under 2
  // and 3. Word's numbers do not come from these ids; they follow the order of the references in
  // the text.
  const auto notes = [](const std::string& kind, const std::string& first, const std::string& second) {
    return "<?xml version=\"1.0\"?><w:" + kind + "s xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/"
           "2006/main\"><w:" + kind + " w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/></w:r></w:p></w:" +
           kind + "><w:" + kind + " w:id=\"2\"><w:p><w:r><w:" + kind + "Ref/></w:r><w:r><w:t xml:space=\"preserve\"> " +
           first + "</w:t></w:r></w:p></w:" + kind + "><w:" + kind + " w:id=\"3\"><w:p><w:r><w:" + kind +
           "Ref/></w:r><w:r><w:t xml:space=\"preserve\"> " + second + "</w:t></w:r></w:p></w:" + kind + "></w:" +
           kind + "s>";
  };
  // The footnote stands between the two endnotes, so a counter shared by both kinds would show in
  // the marks. The page break keeps the first page's foot apart from the end of the text, where
  // the endnotes belong.
  const std::string body = "<w:p>" + run("Alpha") + reference(2, true) + run(" beta") + reference(2, false) +
                           run(" gamma") + reference(3, true) + "</w:p>" +
                           "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>" + testing::para("Closing") + kLetterSection;
  testing::Parts parts = testing::word_package(body);
  parts["word/endnotes.xml"] = notes("endnote", "First endnote", "Second endnote");
  parts["word/footnotes.xml"] = notes("footnote", "Plain footnote", "Unused footnote");
  // This replaces the fixture's relationships as a whole, so the styles have to be listed again
  // beside the two notes parts.
  parts["word/_rels/document.xml.rels"] =
      "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
      "Target=\"styles.xml\"/><Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
      "relationships/endnotes\" Target=\"endnotes.xml\"/><Relationship Id=\"rId3\" Type=\"http://schemas."
      "openxmlformats.org/officeDocument/2006/relationships/footnotes\" Target=\"footnotes.xml\"/></Relationships>";
  const auto converted = convert(parts);
  ASSERT_TRUE(converted);
  const rt::Word* first = find(converted->words, "First");
  const rt::Word* second = find(converted->words, "Second");
  const rt::Word* closing = find(converted->words, "Closing");
  const rt::Word* footnote = find(converted->words, "footnote");
  ASSERT_TRUE(first && second && closing && footnote) << pdf_text(converted->pdf);
  // The footnote stays at its page's foot; the endnotes come after the last text.
  EXPECT_EQ(footnote->page, 0u);
  EXPECT_EQ(first->page, 1u);
  EXPECT_GT(first->y_min, closing->y_max);
  // The notes follow in the order of their references, each on a line of its own.
  EXPECT_GT(second->y_min, first->y_max);
  const std::string text = pdf_text(converted->pdf);
  // Endnotes count in lower-case Roman numerals and footnotes in Arabic ones by default, each kind
  // from its own start: i, then 1, then ii. The marks join their words in the extracted text
  // because no space stands between them.
  EXPECT_NE(text.find("Alphai beta1 gammaii"), std::string::npos) << text;
  EXPECT_NE(text.find("i First endnote"), std::string::npos) << text;
  EXPECT_NE(text.find("ii Second endnote"), std::string::npos) << text;
}

// Word's endnotes part: the separator, then one note for each text, numbered from 2.
std::string endnotes_part(const std::vector<std::string>& texts) {
  std::string out = "<?xml version=\"1.0\"?><w:endnotes xmlns:w=\"http://schemas.openxmlformats.org/"
                    "wordprocessingml/2006/main\"><w:endnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r>"
                    "<w:separator/></w:r></w:p></w:endnote>";
  // The note at index i gets the id i + 2, so three texts are referred to as 2, 3 and 4. An empty
  // list leaves the separator alone.
  for (std::size_t i = 0; i < texts.size(); ++i) {
    out += "<w:endnote w:id=\"" + std::to_string(i + 2) + "\"><w:p><w:pPr><w:pStyle w:val=\"EndnoteText\"/></w:pPr>"
           "<w:r><w:rPr><w:rStyle w:val=\"EndnoteReference\"/></w:rPr><w:endnoteRef/></w:r><w:r>"
           "<w:t xml:space=\"preserve\"> " + texts[i] + "</w:t></w:r></w:p></w:endnote>";
  }
  return out + "</w:endnotes>";
}

// The id must be one that endnotes_part() gave out, counted from 2.
std::string endnote_reference(int id) {
  return "<w:r><w:rPr><w:rStyle w:val=\"EndnoteReference\"/></w:rPr><w:endnoteReference w:id=\"" +
         std::to_string(id) + "\"/></w:r>";
}

TEST_F(WordFlow, EndnotesStandAndCountAsTheirPropertiesSay) {
  // Each case sets the properties for the whole document, for the first section, or for neither,
  // and lists the pieces of text that must follow in that order. With the restart, the first
  // section shows 5 and 6 and the second begins at 5 again. With the first section's own format,
  // the count runs on through the change: A, B, then iii.
  const struct {
    const char* name;
    std::string settings;       // the settings' w:endnotePr children
    std::string first_section;  // the first section's
    bool at_section_end;
    std::vector<std::string> shown;  // in this order in the text
  } cases[] = {
      {"Word's defaults", "", "", false,
       {"Alphai textii", "Betaiii", "i First endnote", "ii Second endnote", "iii Third endnote"}},
      {"at each section's end", "<w:pos w:val=\"sectEnd\"/>", "", true,
       {"Alphai textii", "i First endnote", "ii Second endnote", "Betaiii", "iii Third endnote"}},
      {"restarting in each section from a start", "<w:pos w:val=\"sectEnd\"/><w:numFmt w:val=\"decimal\"/>"
       "<w:numStart w:val=\"5\"/><w:numRestart w:val=\"eachSect\"/>", "", true,
       {"Alpha5 text6", "5 First endnote", "6 Second endnote", "Beta5", "5 Third endnote"}},
      {"a section's own format", "<w:pos w:val=\"sectEnd\"/>", "<w:endnotePr><w:numFmt w:val=\"upperLetter\"/>"
       "</w:endnotePr>", true,
       {"AlphaA textB", "A First endnote", "B Second endnote", "Betaiii", "iii Third endnote"}},
  };
  int index = 0;
  for (const auto& c : cases) {
    const std::string first_section =
        "<w:sectPr>" + c.first_section + "<w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" "
        "w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/>"
        "</w:sectPr>";
    // The first section ends with the paragraph that holds its w:sectPr; the second takes the
    // body's last one. Two references stand in the first section and one in the second, so a
    // restarted count differs from one that runs on.
    const std::string body = "<w:p>" + run("Alpha") + endnote_reference(2) + run(" text") + endnote_reference(3) +
                             "</w:p><w:p><w:pPr>" + first_section + "</w:pPr></w:p><w:p>" + run("Beta") +
                             endnote_reference(4) + "</w:p>" + kLetterSection;
    testing::Parts parts = testing::word_package(body);
    parts["word/endnotes.xml"] = endnotes_part({"First endnote", "Second endnote", "Third endnote"});
    // The settings are listed here too, because this test writes the document's endnote properties
    // into that part.
    parts["word/_rels/document.xml.rels"] =
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
        "relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/styles\" Target=\"styles.xml\"/><Relationship Id=\"rId2\" Type=\"http://schemas."
        "openxmlformats.org/officeDocument/2006/relationships/endnotes\" Target=\"endnotes.xml\"/>"
        "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "settings\" Target=\"settings.xml\"/></Relationships>";
    // The first case adds no element at all, so it shows the defaults and not an empty
    // w:endnotePr.
    if (!c.settings.empty()) {
      std::string& settings = parts["word/settings.xml"];
      settings.insert(settings.rfind("</w:settings>"), "<w:endnotePr>" + c.settings +
                                                           "<w:endnote w:id=\"-1\"/></w:endnotePr>");
    }
    const auto converted = convert(parts, "endnotes" + std::to_string(index++));
    ASSERT_TRUE(converted) << c.name;
    const std::string text = pdf_text(converted->pdf);
    // Each search begins where the last piece ended, so the pieces must appear in this order and
    // not merely somewhere in the text. That tells notes at the section's end from notes after
    // "Beta".
    std::size_t at = 0;
    for (const std::string& piece : c.shown) {
      const std::size_t found = text.find(piece, at);
      ASSERT_NE(found, std::string::npos) << c.name << ": " << piece << " in\n" << text;
      at = found + piece.size();
    }
    // The first section's notes stay on its page, before the next section's.
    const rt::Word* first = find(converted->words, "First");
    // The mark joins its word.
    const auto beta = std::find_if(converted->words.begin(), converted->words.end(),
                                   [](const rt::Word& w) { return w.text.rfind("Beta", 0) == 0; });
    ASSERT_TRUE(first && beta != converted->words.end()) << c.name;
    // At the section's end the notes share the first page with "Alpha". By default they follow the
    // last text, which is "Beta" on the second page.
    EXPECT_EQ(first->page, c.at_section_end ? 0u : 1u) << c.name;
    EXPECT_EQ(beta->page, 1u) << c.name;
  }
}

TEST_F(WordFlow, ListsOfDifferentFormatsKeepTheirOwnNumbers) {
  testing::Parts parts = testing::word_package(
      testing::para("One", "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>") +
      testing::para("Two", "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>") +
      testing::para("Apple", "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"2\"/></w:numPr>") +
      testing::para("Banana", "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"2\"/></w:numPr>") + kLetterSection);
  // One numbering level whose format and label text vary; %1 in the label stands for the current
  // number of level 0.
  const auto level = [](const std::string& format, const std::string& text) {
    return "<w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"" + format + "\"/><w:lvlText w:val=\"" +
           text + "\"/><w:lvlJc w:val=\"left\"/><w:pPr><w:ind w:left=\"720\" w:hanging=\"360\"/></w:pPr></w:lvl>";
  };
  // Two lists, each with its own definition: w:num 1 leads to the decimal one and w:num 2 to the
  // lettered one. The paragraphs name the w:num, not the definition behind it.
  parts["word/numbering.xml"] =
      "<?xml version=\"1.0\"?><w:numbering xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
      "<w:abstractNum w:abstractNumId=\"0\">" + level("decimal", "%1.") + "</w:abstractNum>"
      "<w:abstractNum w:abstractNumId=\"1\">" + level("lowerLetter", "%1)") + "</w:abstractNum>"
      "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num><w:num w:numId=\"2\"><w:abstractNumId "
      "w:val=\"1\"/></w:num></w:numbering>";
  const auto converted = convert(parts);
  ASSERT_TRUE(converted);
  const std::string text = pdf_text(converted->pdf);
  // The lettered list starts at a) although two items of the other list come before it. A shared
  // count would print c) and d).
  for (const char* line : {"1. One", "2. Two", "a) Apple", "b) Banana"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
}

// Wraps paragraphs into a complete header part; the paragraphs must already be XML, as
// testing::para() or run() builds them.
std::string header_part(const std::string& paragraphs) {
  return "<?xml version=\"1.0\"?><w:hdr xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">" +
         paragraphs + "</w:hdr>";
}

// The package with header parts "header1.xml", "header2.xml", ... as rId11, rId12, ...
testing::Parts with_headers(const std::string& body, const std::vector<std::string>& headers) {
  // The header at index i becomes header1.xml, header2.xml and so on under rId11, rId12 and so on.
  // The body passed in has to name those ids in its w:headerReference elements, since nothing here
  // adds a reference to the section.
  testing::Parts parts = testing::word_package(body);
  std::string relationships;
  for (std::size_t i = 0; i < headers.size(); ++i) {
    const std::string name = "header" + std::to_string(i + 1) + ".xml";
    parts["word/" + name] = headers[i];
    relationships += "<Relationship Id=\"rId" + std::to_string(11 + i) +
                     "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/header\" "
                     "Target=\"" + name + "\"/>";
  }
  // Adds to the fixture's relationships instead of replacing them, so its own entries stay. The
  // new ones go before the closing tag; without that tag insert() would throw.
  std::string& rels = parts["word/_rels/document.xml.rels"];
  rels.insert(rels.rfind("</Relationships>"), relationships);
  return parts;
}

// Passed to word_styles() as an extra style. It sets single lines and no space after, so that a
// header's height is its number of lines times the line height; based on Normal alone it would add
// 8 pt to each paragraph. The tabs stand at 234 pt and 468 pt.
constexpr const char* kHeaderStyle =
    "<w:style w:type=\"paragraph\" w:styleId=\"Header\"><w:name w:val=\"header\"/><w:basedOn w:val=\"Normal\"/>"
    "<w:pPr><w:tabs><w:tab w:val=\"center\" w:pos=\"4680\"/><w:tab w:val=\"right\" w:pos=\"9360\"/></w:tabs>"
    "<w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/></w:pPr></w:style>";

TEST_F(WordFlow, FirstPageWithAShortHeaderStartsAtItsMargin) {
  // Eight lines of Calibri 11 pt are about 107 pt. From the header's start at 36 pt they reach
  // about 143 pt, well past the top margin at 72 pt, so pages with this header must begin their
  // text lower.
  std::string tall;
  for (int i = 0; i < 8; ++i) tall += testing::para("Tall " + std::to_string(i), "<w:pStyle w:val=\"Header\"/>");
  // Sixty paragraphs at about 22.5 pt each are more than one page holds, so the text reaches a
  // page with the tall header.
  std::string body;
  for (int i = 0; i < 60; ++i) body += testing::para("Para" + std::to_string(i));
  // w:titlePg switches the first page to its own header. That one is a single line, ends at about
  // 49 pt and leaves the margin as it is.
  body += "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId11\"/><w:headerReference w:type=\"first\" "
          "r:id=\"rId12\"/><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" "
          "w:bottom=\"1440\" w:left=\"1440\" w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/><w:titlePg/></w:sectPr>";
  testing::Parts parts = with_headers(
      body, {header_part(tall), header_part(testing::para("First", "<w:pStyle w:val=\"Header\"/>"))});
  parts["word/styles.xml"] = word_styles(kHeaderStyle);
  const auto converted = convert(parts);
  ASSERT_TRUE(converted);
  const rt::Word* first = find(converted->words, "Para0");
  // "7" is the number of the tall header's last line. That header is not on the first page, so the
  // first match is the one on the second page, the page whose text it is compared with below.
  const rt::Word* last_tall = find(converted->words, "7");
  ASSERT_TRUE(first && last_tall);
  EXPECT_EQ(first->page, 0u);
  // Calibri 11 pt: the first line's box starts a little below the 72 pt margin.
  EXPECT_LT(first->y_min, 80.0);
  // Later pages keep their text below the tall header.
  const auto later = std::find_if(converted->words.begin(), converted->words.end(), [](const rt::Word& w) {
    return w.page == 1 && w.text.starts_with("Para");
  });
  ASSERT_NE(later, converted->words.end());
  EXPECT_GT(later->y_min, last_tall->y_max);
}

TEST_F(WordFlow, ABoldAngsanaHeaderLineStandsAtItsBoldAscent) {
  // Angsana New's bold reaches 0.964 em above its baseline, its regular 0.941 em: a header
  // line of 20 pt bold sits 0.46 pt lower than one of 20 pt regular, as Word prints it.
  const std::string angsana = "<w:rFonts w:ascii=\"Angsana New\" w:hAnsi=\"Angsana New\" w:cs=\"Angsana New\"/>"
                              "<w:sz w:val=\"40\"/><w:szCs w:val=\"40\"/>";
  const std::string body = testing::para("Body") +
                           "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId11\"/><w:pgSz w:w=\"12240\" "
                           "w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" "
                           "w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/></w:sectPr>";
  std::vector<double> feet;
  // The same header once regular and once bold. The order matters for the difference at the end:
  // feet[0] is the regular line and feet[1] the bold one.
  for (const std::string weight : {"", "<w:b/><w:bCs/>"}) {
    const std::string header = header_part("<w:p>" + run("Heading", angsana + weight) + "</w:p>");
    testing::Parts parts = with_headers(body, {header});
    parts["word/styles.xml"] = word_styles(kHeaderStyle);
    const auto converted = convert(parts, weight.empty() ? "regular" : "bold");
    ASSERT_TRUE(converted);
    const rt::Word* text = find(converted->words, "Heading");
    ASSERT_TRUE(text);
    feet.push_back(text->y_max);
  }
  // (0.964 - 0.941) x 20 pt = 0.46 pt. The tolerance stays well below that, so two lines at the
  // same height would fail.
  EXPECT_NEAR(feet[1] - feet[0], 0.46, 0.15);
}

TEST_F(WordFlow, DoubleBorderUnderAHeaderDrawsTwoLines) {
  if (!rt::tool_available("pdftoppm")) GTEST_SKIP() << "pdftoppm missing";
  // Border widths count in eighths of a point, so 12 is 1.5 pt for each of the two lines.
  const std::string header = header_part(testing::para(
      "Heading text", "<w:pStyle w:val=\"Header\"/><w:pBdr><w:bottom w:val=\"double\" w:sz=\"12\" w:space=\"1\" "
                      "w:color=\"auto\"/></w:pBdr>"));
  const std::string body = testing::para("Body") +
                           "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId11\"/><w:pgSz w:w=\"12240\" "
                           "w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" "
                           "w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/></w:sectPr>";
  testing::Parts parts = with_headers(body, {header});
  parts["word/styles.xml"] = word_styles(kHeaderStyle);
  const auto converted = convert(parts);
  ASSERT_TRUE(converted);
  const rt::Word* text = find(converted->words, "Heading");
  ASSERT_TRUE(text);
  // A column of the page at 288 dpi under the header's text: two dark bands.
  const std::string stem = (dir_.path() / "column").string();
  // 288 dpi are 4 pixels a point, so this is the pixel row at the foot of the header's text, from
  // which the strip runs down.
  const int top = static_cast<int>(text->y_max * 4);
  // Cuts out a strip 1 pixel wide and 60 high, which is 15 pt, at x = 1200 or 300 pt from the
  // left. The border runs across the full text width and is met there, while the short text at the
  // left is not.
  ASSERT_EQ(rt::run_command("pdftoppm -r 288 -gray -x 1200 -y " + std::to_string(top) + " -W 1 -H 60 '" +
                            converted->pdf.string() + "' '" + stem + "'")
                .exit_code,
            0);
  // pdftoppm appends the page number to the stem it is given, and -gray writes a PGM file.
  const std::vector<std::uint8_t> image = rt::read_bytes(stem + "-1.pgm");
  const std::string head(image.begin(), image.begin() + std::min<std::size_t>(image.size(), 20));
  // A PGM file starts with a short text header that ends in the largest grey value, 255, and a
  // line break. The pixels begin right behind those four bytes.
  const std::size_t start = head.find("255\n");
  ASSERT_NE(start, std::string::npos);
  // Dark runs of the column, in pixels from its top.
  std::vector<std::pair<int, int>> bands;
  // The strip is one pixel wide, so each byte is one row and its index is its distance from the
  // top.
  for (std::size_t i = start + 4; i < image.size(); ++i) {
    const int y = static_cast<int>(i - start - 4);
    if (image[i] >= 128) continue;
    // A dark row right below the last band extends it; a row after a gap opens a new one. The
    // check for an empty list has to come first, because back() needs an element.
    if (bands.empty() || bands.back().second + 1 < y) bands.push_back({y, y});
    bands.back().second = y;
  }
  ASSERT_EQ(bands.size(), 2u);
  // Two 1.5 pt lines with 1.5 pt between them, Word's double rule, at 4 pixels a point.
  EXPECT_NEAR(bands[1].first - bands[0].second - 1, 6, 1);
  // Both ends of a band count, hence the + 1: rows 10 to 15 are six pixels, or 1.5 pt.
  EXPECT_NEAR(bands[0].second - bands[0].first + 1, 6, 1);
}

TEST_F(WordFlow, PageColourShowsWhereTheSettingsAskForIt) {
  if (!rt::tool_available("pdftoppm")) GTEST_SKIP() << "pdftoppm missing";
  for (const bool shown : {true, false}) {
    testing::Parts parts = testing::word_package(testing::para("Timetable") + kLetterSection);
    std::string& document = parts["word/document.xml"];
    // w:background belongs to the document element and stands in front of the body. It is there in
    // both rounds; only the setting below changes.
    document.insert(document.find("<w:body>"), "<w:background w:color=\"121212\"/>");
    if (shown) {
      std::string& settings = parts["word/settings.xml"];
      settings.insert(settings.find("<w:defaultTabStop"), "<w:displayBackgroundShape/>");
    }
    const auto converted = convert(parts, shown ? "shown" : "hidden");
    ASSERT_TRUE(converted);
    const std::string stem = (dir_.path() / "corner").string();
    // One pixel at 72 dpi, where a pixel is a point: (10, 10) lies in the margin, far from any
    // text, so it shows the page's own colour. The second round writes to the same file name, and
    // the asserted exit code makes sure that the image read is a new one.
    ASSERT_EQ(rt::run_command("pdftoppm -r 72 -gray -x 10 -y 10 -W 1 -H 1 '" + converted->pdf.string() + "' '" +
                              stem + "'")
                  .exit_code,
              0);
    const std::vector<std::uint8_t> image = rt::read_bytes(stem + "-1.pgm");
    ASSERT_FALSE(image.empty());
    // In an image of one pixel the last byte is that pixel. The colour 121212 is a grey of 18,
    // below 40, and a page without it is white at 255.
    EXPECT_EQ(image.back() < 40, shown) << static_cast<int>(image.back());
  }
}

TEST_F(WordFlow, KoreanWordsKeptWholeStayOnTheLine) {
  const std::string korean = "<w:rFonts w:hint=\"eastAsia\" w:eastAsia=\"Malgun Gothic\"/><w:lang w:eastAsia=\"ko-KR\"/>";
  std::string words_kept;
  std::string single_letters;
  for (int i = 0; i < 30; ++i) {
    words_kept += "\xEB\x8C\x80\xED\x95\x9C\xEB\xAF\xBC\xEA\xB5\xAD ";  // a word of four syllables
    single_letters += "\xEA\xB0\x80 \xEB\x82\x98 ";                    // words of one syllable
  }
  // The first paragraph is one lone syllable and then words of four, the second 120 single
  // syllables. The engine can break anywhere between the second paragraph's words, which makes it
  // the measure for the line distance.
  const std::string body = "<w:p>" + run("\xEA\xB0\x80 " + words_kept, korean) + "</w:p><w:p>" +
                           run(single_letters + single_letters, korean) + "</w:p>" + kLetterSection;
  const auto converted = convert(testing::word_package(body));
  ASSERT_TRUE(converted);
  std::vector<double> kept_lines;
  std::vector<double> plain_lines;
  double lone_letter = 0.0;
  for (const rt::Word& word : converted->words) {
    // A word cut between its syllables would not match as a whole, so only words that stayed in
    // one piece count as kept.
    const bool kept = word.text == "\xEB\x8C\x80\xED\x95\x9C\xEB\xAF\xBC\xEA\xB5\xAD";
    std::vector<double>& lines = kept ? kept_lines : plain_lines;
    // The first word that is not a kept one is the lone syllable opening the first paragraph. 0.0
    // marks that none was seen yet.
    if (!kept && lone_letter == 0.0) lone_letter = word.y_max;
    // Records a line once: a word opens a new entry only if its foot differs by more than 1 pt
    // from the last entry's in the same list.
    if (lines.empty() || std::abs(lines.back() - word.y_max) > 1.0) lines.push_back(word.y_max);
  }
  ASSERT_GE(kept_lines.size(), 2u);
  // The first entry is the lone syllable's line in the first paragraph. At least two more are
  // needed so that the last two both belong to the second paragraph, where the distance is
  // measured.
  ASSERT_GE(plain_lines.size(), 3u);
  // The lone syllable and the kept words of the first line share its baseline.
  EXPECT_NEAR(kept_lines[0], lone_letter, 0.5);
  // Both paragraphs set their lines the same distance apart.
  EXPECT_NEAR(kept_lines[1] - kept_lines[0], plain_lines.back() - plain_lines[plain_lines.size() - 2], 0.5);
}

TEST_F(WordFlow, LineBreaksAtTheSpaceBeforeAClosingMark) {
  // Courier New 10 pt: 6 pt a character, 78 to the 468 pt line. "zz" ends the line at 77
  // characters and " :" would pass the margin: Word breaks at that space, as at any other,
  // and the mark starts the next line.
  const std::string courier =
      "<w:rFonts w:ascii=\"Courier New\" w:hAnsi=\"Courier New\"/><w:sz w:val=\"20\"/>";
  const std::array<std::string, 4> marks{":", "!", ")", "\xC2\xBB"};
  // The index names the files, since the marks themselves are poor file names. The last mark takes
  // two bytes in UTF-8 but is still one character on the line.
  for (std::size_t k = 0; k < marks.size(); ++k) {
    const std::string& mark = marks[k];
    std::string text;
    // The numbers are padded to two digits, so each of the fifteen words is five characters with
    // its space: 75 in all.
    for (int i = 1; i <= 15; ++i) text += std::string(i < 10 ? "aa0" : "aa") + std::to_string(i) + " ";
    // "zz" brings the line to 77 characters, and the space and the mark would make 79 against the
    // 78 that fit.
    text += "zz " + mark + " end";
    const std::string body = "<w:p><w:pPr><w:spacing w:after=\"0\"/></w:pPr>" + run(text, courier) + "</w:p>" +
                             kLetterSection;
    const auto converted = convert(testing::word_package(body), "mark" + std::to_string(k));
    ASSERT_TRUE(converted) << mark;
    const rt::Word* first = find(converted->words, "aa01");
    const rt::Word* last = find(converted->words, "zz");
    const rt::Word* closing = find(converted->words, mark);
    ASSERT_TRUE(first && last && closing) << mark;
    // "zz" stays on the first line. If the mark were bound to the word before it, both would move
    // down together.
    EXPECT_NEAR(last->y_max, first->y_max, 0.5) << mark;
    EXPECT_GT(closing->y_max, first->y_max + 5.0) << mark;
    // The mark stands exactly at the left margin, so the space at the break does not indent the
    // new line.
    EXPECT_NEAR(closing->x_min, 72.0, 0.5) << mark;
  }
}

TEST_F(WordFlow, WordWithASlashGoesWholeToTheNextLine) {
  // Courier New 10 pt, 6 pt a character: a list item's text starts at 108 pt and holds 72
  // of them, a paragraph's 78. The engine would end the line after "aaaa/"; Word breaks
  // after no slash and carries the whole word over.
  const std::string courier =
      "<w:rFonts w:ascii=\"Courier New\" w:hAnsi=\"Courier New\"/><w:sz w:val=\"20\"/>";
  struct Case {
    const char* name;
    bool item;
    int before;      // characters on the line before " aaaa/bbbb"
    double start;    // pt, where the item's or paragraph's lines start
  };
  // For the list item 64 characters and " aaaa/" make 70 of 72, and for the paragraph 70 and "
  // aaaa/" make 76 of 78: the part up to the slash would fit. The whole word makes 74 and 80 and
  // does not, so each case breaks differently depending on whether a slash ends a line.
  for (const Case& c : {Case{"list item", true, 64, 108.0}, Case{"paragraph", false, 70, 72.0}}) {
    // "first " is six characters and the y's fill up the rest, so that exactly c.before characters
    // stand in front of " aaaa/bbbb".
    const std::string text = "first " + std::string(static_cast<std::size_t>(c.before - 6), 'y') + " aaaa/bbbb end";
    const std::string numbering = c.item ? "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>" : "";
    const std::string body = "<w:p><w:pPr>" + numbering + "<w:spacing w:after=\"0\"/></w:pPr>" + run(text, courier) +
                             "</w:p>" + kLetterSection;
    testing::Parts parts = testing::word_package(body);
    // Written in both rounds, but only the list item refers to it. Its indent of 720 twips, 36 pt,
    // added to the 72 pt margin, gives the start at 108 pt.
    parts["word/numbering.xml"] =
        "<?xml version=\"1.0\"?><w:numbering xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
        "<w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/>"
        "<w:lvlText w:val=\"%1.\"/><w:lvlJc w:val=\"left\"/><w:pPr><w:ind w:left=\"720\" w:hanging=\"360\"/></w:pPr>"
        "</w:lvl></w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num></w:numbering>";
    const auto converted = convert(parts, c.item ? "slash-item" : "slash-paragraph");
    ASSERT_TRUE(converted) << c.name;
    const rt::Word* first = find(converted->words, "first");
    const rt::Word* whole = find(converted->words, "aaaa/bbbb");
    // A word broken after the slash is extracted as two words, so find() gives nullptr and the
    // test ends here with its own message.
    ASSERT_TRUE(first && whole) << c.name << ": the word was cut";
    EXPECT_GT(whole->y_max, first->y_max + 5.0) << c.name;
    // The carried word starts where the lines of its paragraph start, for the item below its text
    // and not below its number.
    EXPECT_NEAR(whole->x_min, c.start, 0.5) << c.name;
  }
}

}  // namespace
}  // namespace word_flow_e2e_test
}  // namespace kestrevane::parser::docx
