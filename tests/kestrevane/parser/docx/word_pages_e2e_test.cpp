// Word packages through qv: where text stands on the page, as Word prints it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "../../render/test_support.h"
#include "docx_fixture.h"
#include "drawings_fixture.h"
#include "kestrevane/parser/docx/docx_parser.h"

namespace kestrevane::parser::docx {
namespace word_pages_e2e_test {
namespace {

namespace fs = std::filesystem;
namespace rt = kestrevane::render::testing;

using testing::kLetterSection;

// One conversion's yield: the words with their page and box, and pdfinfo's text. Positions are PDF
// points measured from the top left of the page, so a larger y_min stands lower, and pages count
// from zero. At 20 twips to the point, a 1440-twip margin puts text at x 72.
struct Converted {
  std::vector<rt::Word> words;
  std::string info;
};

// Packs the parts into a docx in a temporary directory, runs the qv binary on it and reads the PDF
// that qv leaves beside the input under the same stem. The result owns its words and text, so it
// outlives the directory. It is empty when either reading of the PDF fails, so callers assert on
// it before they dereference.
std::optional<Converted> convert(const testing::Parts& parts) {
  const rt::TempDir dir;
  rt::write_bytes(dir.path() / "x.docx", testing::zip_parts(parts));
  // Standard error is folded into the captured output so that a failed run can print its own
  // message. The path is quoted because it passes through a shell.
  const auto result =
      rt::run_command(std::string(QV_BIN) + "/qv convert '" + (dir.path() / "x.docx").string() + "' pdf 2>&1");
  // This check does not end the helper: a nonzero exit is recorded as a failure and the PDF is
  // read all the same. It is the caller's assertion on the returned optional that stops the test.
  EXPECT_EQ(result.exit_code, 0) << result.out;
  const auto pdf = rt::read_bytes(dir.path() / "x.pdf");
  auto words = rt::pdf_words(pdf);
  auto info = rt::pdf_info(pdf);
  if (!words || !info) return std::nullopt;
  return Converted{std::move(*words), std::move(*info)};
}

// Returns the first word whose text matches exactly, or null. Punctuation counts, so a list marker
// is looked up as "1." and not "1". The pointer leads into the caller's vector and is good only as
// long as that vector lives. Where a word is printed twice, as in a body and its footer, only the
// first is reachable this way, so those tests collect the words in loops of their own.
const rt::Word* find(const std::vector<rt::Word>& words, const std::string& text) {
  const auto found = std::find_if(words.begin(), words.end(), [&](const rt::Word& w) { return w.text == text; });
  return found == words.end() ? nullptr : &*found;
}

// Builds a whole styles part. `defaults_ppr` is a complete w:pPrDefault element or nothing, and is
// spliced in after the run defaults where the schema wants it; `extra_styles` holds complete
// w:style elements. The size of 22 half-points makes the default text 11 pt Carlito, which has
// Calibri's metrics, so a single line is about 13.43 pt.
std::string styles_with(const std::string& defaults_ppr, const std::string& extra_styles = "") {
  return "<?xml version=\"1.0\"?><w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
         "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Carlito\" w:hAnsi=\"Carlito\"/>"
         "<w:sz w:val=\"22\"/></w:rPr></w:rPrDefault>" +
         defaults_ppr +
         "</w:docDefaults><w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name "
         "w:val=\"Normal\"/></w:style>" +
         extra_styles + "</w:styles>";
}

class WordPages : public ::testing::Test {
 protected:
  // Skipping in SetUp keeps the test body from running at all. Tests that need further tools or
  // fonts, such as pdftoppm or a colour emoji face, check for them at the start of their own
  // bodies.
  void SetUp() override {
    if (!rt::tool_available("pdftotext") || !rt::tool_available("pdfinfo")) GTEST_SKIP() << "poppler-utils missing";
  }
};

// Each length here carries its unit instead of being a bare twip count. 612pt by 11in is 612 by
// 792 pt, 2.54cm is one inch or 72 pt, and the 2in top margin is 144 pt. A reader that took only
// the digits, as in 2 twips for "2in", would miss every one of these positions.
TEST_F(WordPages, LengthsWrittenWithUnitsShapeThePage) {
  const std::string body =
      testing::para("Alpha") + testing::para("Beta", "<w:spacing w:before=\"36pt\" w:after=\"0pt\"/><w:ind w:left=\"1in\"/>") +
      "<w:sectPr><w:pgSz w:w=\"612pt\" w:h=\"11in\"/><w:pgMar w:top=\"2in\" w:right=\"1in\" w:bottom=\"1in\" "
      "w:left=\"2.54cm\" w:header=\"0.5in\" w:footer=\"0.5in\" w:gutter=\"0\"/></w:sectPr>";
  const auto converted = convert(testing::word_package(body));
  ASSERT_TRUE(converted);
  EXPECT_NE(converted->info.find("612 x 792"), std::string::npos) << converted->info;
  const rt::Word* alpha = find(converted->words, "Alpha");
  const rt::Word* beta = find(converted->words, "Beta");
  ASSERT_TRUE(alpha && beta);
  EXPECT_NEAR(alpha->x_min, 72.0, 1.5);
  // The word's box begins a little under the line's top, so its position is held in a band: at or
  // past the 144 pt margin and less than 6 pt below it. The same kind of band serves the other
  // top-margin checks.
  EXPECT_GT(alpha->y_min, 144.0);
  EXPECT_LT(alpha->y_min, 150.0);
  // Beta's 1in left indent counts from the margin where Alpha stands, so the difference is 72 pt
  // whatever the margin itself is.
  EXPECT_NEAR(beta->x_min - alpha->x_min, 72.0, 1.0);
  // 8 pt after Alpha from the defaults, 36 pt before Beta: the larger gap wins.
  EXPECT_GT(beta->y_min - alpha->y_min, 36.0 + 10.0);
}

// Online editors write millimetre margins as fractional twips: Word keeps the whole twips,
// so the text stands at the 2-cm margin, not at the page edge.
TEST_F(WordPages, FractionalTwipsKeepTheirWholePart) {
  // The section writes 1133.858 twips, whose whole part gives 1133 / 20 = 56.65 pt. The other
  // values are ordinary numbers with rounding noise: 240.00000000000003 is a single line, and
  // 720.0000000000001 is a 36 pt indent. 479.99999999999994 loses its fraction and becomes 479
  // twips, 23.95 pt, not 24.
  const std::string body =
      testing::para("Alpha", "<w:spacing w:before=\"0\" w:after=\"0\" w:line=\"240.00000000000003\" w:lineRule=\"auto\"/>") +
      testing::para("Beta", "<w:spacing w:before=\"479.99999999999994\" w:after=\"0\"/>"
                            "<w:ind w:left=\"720.0000000000001\" w:hanging=\"0\"/>") +
      "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:bottom=\"1133.8582677165355\" "
      "w:top=\"1133.8582677165355\" w:left=\"1133.8582677165355\" w:right=\"1133.8582677165355\" "
      "w:header=\"720.0000000000001\" w:footer=\"453.5433070866142\"/></w:sectPr>";
  const auto converted = convert(testing::word_package(body));
  ASSERT_TRUE(converted);
  const rt::Word* alpha = find(converted->words, "Alpha");
  const rt::Word* beta = find(converted->words, "Beta");
  ASSERT_TRUE(alpha && beta);
  // With the margins dropped as unreadable, Alpha would stand near x 0, and with a default inch it
  // would stand at 72. The 1 pt tolerance tells both from 56.65.
  EXPECT_NEAR(alpha->x_min, 56.65, 1.0);
  EXPECT_GT(alpha->y_min, 56.6);
  EXPECT_LT(alpha->y_min, 62.0);
  EXPECT_NEAR(beta->x_min - alpha->x_min, 36.0, 1.0);
  // The bound sits at 23.9 and not 24 because the space before Beta is cut to 479 twips, or 23.95
  // pt. The further 10 pt stand for a line of text, which is taller than that.
  EXPECT_GT(beta->y_min - alpha->y_min, 23.9 + 10.0);
}


// A section that names no paper prints on the user's, as Word takes the printer's: A4 or
// Letter by the locale, A4 as before where none is set.
TEST_F(WordPages, ASectionWithoutPaperPrintsOnTheUsersPaper) {
  // The section gives margins but no w:pgSz, so nothing in the package settles the page size and
  // the environment of the qv process decides it.
  const std::string body = testing::para("Alpha") +
                           "<w:sectPr><w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" "
                           "w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/></w:sectPr>";
  // A locale category is looked up in LC_ALL first, then in its own variable, then in LANG. Each
  // case therefore unsets whatever outranks the variable it sets, or the settings of the machine
  // that runs the test would leak in. The last case clears all three and expects A4.
  const std::pair<const char*, const char*> cases[] = {
      {"env -u LC_ALL -u LANG LC_PAPER=en_US.UTF-8", "612 x 792"},
      {"env -u LC_ALL -u LC_PAPER LANG=de_DE.UTF-8", "595.28 x 841.89"},
      {"env -u LC_ALL -u LC_PAPER -u LANG", "595.28 x 841.89"},
  };
  for (const auto& [environment, size] : cases) {
    const rt::TempDir dir;
    rt::write_bytes(dir.path() / "x.docx", testing::zip_parts(testing::word_package(body)));
    // The command is built here rather than by convert() because the env prefix has to stand
    // before the binary. env changes the variables for this one child process, so no case affects
    // the next.
    const auto result = rt::run_command(std::string(environment) + " " + QV_BIN + "/qv convert '" +
                                        (dir.path() / "x.docx").string() + "' pdf 2>&1");
    ASSERT_EQ(result.exit_code, 0) << result.out;
    const auto info = rt::pdf_info(rt::read_bytes(dir.path() / "x.pdf"));
    ASSERT_TRUE(info);
    // The size is searched together with " pts" straight after it, so that the height has to end
    // where expected: "612 x 792" alone would also match a height such as 792.5.
    EXPECT_NE(info->find(std::string(size) + " pts"), std::string::npos) << environment << "\n" << *info;
  }
}

// The text goes into the XML as it is, so markup characters must come already escaped.
// xml:space="preserve" keeps spaces at either end of the run.
std::string run_text(const std::string& text) { return "<w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>"; }

// The distance from top to top of two words, positive when `lower` is further down. Between words
// of one face and size this is the line pitch plus any paragraph spacing, since both boxes begin
// at the same depth in their lines. Pages are not compared, so both words have to be on the same
// one. A missing word records a failure and yields 0.0, and the test goes on.
double gap(const std::vector<rt::Word>& words, const std::string& upper, const std::string& lower) {
  const rt::Word* a = find(words, upper);
  const rt::Word* b = find(words, lower);
  EXPECT_TRUE(a && b) << upper << " " << lower;
  return a && b ? b->y_min - a->y_min : 0.0;
}

// Paragraphs of one run in `font` at `half_points`, marks included, as Word writes code.
std::string font_para(const std::string& text, const std::string& font, int half_points, const std::string& ppr) {
  // The same properties go on the run and on the paragraph mark. The mark has a size of its own
  // that can take part in the line's height, so leaving it at the document default could alter the
  // pitch being measured. `half_points` is Word's unit: 20 is 10 pt.
  const std::string rpr = "<w:rPr><w:rFonts w:ascii=\"" + font + "\" w:hAnsi=\"" + font + "\" w:cs=\"" + font +
                          "\"/><w:sz w:val=\"" + std::to_string(half_points) + "\"/></w:rPr>";
  // The run properties of the mark follow `ppr` because the schema places w:rPr behind the
  // spacing, indents and numbering inside w:pPr.
  return "<w:p><w:pPr>" + ppr + rpr + "</w:pPr><w:r>" + rpr + "<w:t xml:space=\"preserve\">" + text +
         "</w:t></w:r></w:p>";
}

// A title section with a small top margin continued by a body section with a larger one:
// the page the body runs onto starts at the body's margin, the first page at the title's.
TEST_F(WordPages, PageAfterAContinuousBreakTakesItsSectionsTopMargin) {
  // Builds a section's properties. A non-empty `extra` serves two purposes: it is put ahead of the
  // page size, where the schema wants w:type, and it turns on two columns. The title's section
  // passes an empty string and so has one column and no stated break type.
  const auto section = [](const char* top, const char* extra) {
    return std::string("<w:sectPr>") + extra +
           "<w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"" + top +
           "\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" w:header=\"720\" w:footer=\"720\" "
           "w:gutter=\"0\"/>" + (std::string(extra).empty() ? "" : "<w:cols w:num=\"2\" w:space=\"720\"/>") +
           "</w:sectPr>";
  };
  struct Case {
    const char* body_top;  // twips
    double page_two_top;   // pt
  };
  // In the first case the sections differ: 1080 twips is 54 pt for page two against the title's
  // 540 twips, 27 pt. The second case gives both 540 and so checks that equal margins stay equal.
  const Case cases[] = {{"1080", 54.0}, {"540", 27.0}};
  for (const Case& c : cases) {
    // A w:sectPr inside a paragraph's properties ends the section with that paragraph, so these
    // settings rule the title. The section after it is described by the w:sectPr at the end of the
    // body, and its "continuous" type says how that section begins: on the page the title is on.
    std::string body = "<w:p><w:pPr>" + section("540", "") + "</w:pPr>" + run_text("Title") + "</w:p>";
    // The paragraphs have to overflow both columns of the first page, or there is no word on page
    // two to measure. Page one gives a column less than 700 pt, which holds about 50 single lines
    // of 11 pt, so 130 paragraphs are more than two columns can take.
    for (int i = 0; i < 130; ++i) body += testing::para("Body" + std::to_string(i));
    body += section(c.body_top, "<w:type w:val=\"continuous\"/>");
    const auto converted = convert(testing::word_package(body));
    ASSERT_TRUE(converted);
    const rt::Word* title = find(converted->words, "Title");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->page, 0u);
    EXPECT_GT(title->y_min, 27.0);
    EXPECT_LT(title->y_min, 33.0);
    // The words come in page order, so the first one with page index 1 opens the top of the first
    // column on the second page.
    const auto first_on_two = std::find_if(converted->words.begin(), converted->words.end(),
                                           [](const rt::Word& w) { return w.page == 1; });
    ASSERT_NE(first_on_two, converted->words.end()) << c.body_top;
    // The word's top must lie within 6 pt below the body section's margin. For the 54 pt case the
    // band is 54 to 60, which a page begun at the title's 27 pt would miss.
    EXPECT_GT(first_on_two->y_min, c.page_two_top) << c.body_top;
    EXPECT_LT(first_on_two->y_min, c.page_two_top + 6.0) << c.body_top;
  }
}

// A heading numbered through its style, that style based on List Paragraph: the level's
// indents outrank the half inch the base style gives, as for a paragraph numbered itself;
// only the paragraph's own indent moves it.
TEST_F(WordPages, LevelIndentsOutrankTheStyleOfAParagraphNumberedByItsStyle) {
  // Level 0 indents the text by 360 twips, 18 pt, and hangs the marker by the same amount, so the
  // marker stands at the margin. The level's w:pStyle and the w:numId in the Heading2 style point
  // at each other, which is how a paragraph gets its number by naming the style alone.
  const std::string numbering =
      "<?xml version=\"1.0\"?><w:numbering xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
      "<w:abstractNum w:abstractNumId=\"0\"><w:multiLevelType w:val=\"multilevel\"/><w:lvl w:ilvl=\"0\">"
      "<w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/><w:pStyle w:val=\"Heading2\"/><w:lvlText w:val=\"%1.\"/>"
      "<w:lvlJc w:val=\"left\"/><w:pPr><w:ind w:left=\"360\" w:hanging=\"360\"/></w:pPr></w:lvl></w:abstractNum>"
      "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num></w:numbering>";
  // List Paragraph's 720-twip indent reaches Heading2 through w:basedOn. Were it to win over the
  // level, the text would stand at 72 + 36 = 108 pt.
  const std::string styles = styles_with(
      "<w:pPrDefault><w:pPr><w:spacing w:after=\"160\" w:line=\"259\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault>",
      "<w:style w:type=\"paragraph\" w:styleId=\"ListParagraph\"><w:name w:val=\"List Paragraph\"/>"
      "<w:basedOn w:val=\"Normal\"/><w:pPr><w:ind w:left=\"720\"/><w:contextualSpacing/></w:pPr></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"Heading2\"><w:name w:val=\"heading 2\"/>"
      "<w:basedOn w:val=\"ListParagraph\"/><w:next w:val=\"Normal\"/><w:qFormat/><w:pPr><w:numPr><w:numId "
      "w:val=\"1\"/></w:numPr><w:outlineLvl w:val=\"1\"/></w:pPr></w:style>");
  struct Case {
    const char* ppr;
    double text_x;  // pt
  };
  // The first two cases number the paragraph by its style and by itself, and both put the text at
  // 72 + 18 = 90. In the third the paragraph's own left indent of 1440 twips replaces the level's
  // 360, giving 72 + 72 = 144, while the hanging part still comes from the level.
  const Case cases[] = {
      {"<w:pStyle w:val=\"Heading2\"/>", 90.0},
      {"<w:pStyle w:val=\"ListParagraph\"/><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>", 90.0},
      {"<w:pStyle w:val=\"Heading2\"/><w:ind w:left=\"1440\"/>", 144.0},
  };
  for (const Case& c : cases) {
    testing::Parts parts = testing::word_package(testing::para("Opening") + testing::para("Subject", c.ppr) +
                                                 testing::para("Closing") + kLetterSection);
    // Assigning puts these parts in the place of any that the base package has under the same
    // names, so the numbering and styles under test are exactly those built above.
    parts["word/numbering.xml"] = numbering;
    parts["word/styles.xml"] = styles;
    const auto converted = convert(parts);
    ASSERT_TRUE(converted);
    const rt::Word* marker = find(converted->words, "1.");
    const rt::Word* subject = find(converted->words, "Subject");
    ASSERT_TRUE(marker && subject) << c.ppr;
    // The marker stands one hanging indent of 18 pt left of the text in each case: at 72, 72 and
    // 126. The last value shows that a paragraph stating only w:left keeps the hanging indent of
    // its level.
    EXPECT_NEAR(marker->x_min, c.text_x - 18.0, 1.0) << c.ppr;
    EXPECT_NEAR(subject->x_min, c.text_x, 1.0) << c.ppr;
  }
}

// A floating table placed by an offset from the margin: before compatibility mode 15 Word
// measures the offset to the first cell's text, as it does a table's indent, so the
// table's edge stands out into the margin by the cell margin.
TEST_F(WordPages, FloatingTableOffsetCountsToItsTextInOlderLayouts) {
  struct Case {
    const char* mode;
    const char* x;    // the tblpX attribute, or none
    double text_x;    // pt
  };
  // The cell margin is 108 twips, 5.4 pt. In mode 15 the table's edge is placed at the offset and
  // the text starts 5.4 pt further in: 72 + 5.4 = 77.4. In mode 14 the text itself stands at the
  // offset, 72, and the edge lies at 66.6. An offset of 1440 twips moves both results by 72 pt.
  const Case cases[] = {
      {"14", "", 72.0},
      {"15", "", 77.4},
      {"14", " w:tblpX=\"1440\"", 144.0},
      {"15", " w:tblpX=\"1440\"", 149.4},
  };
  for (const Case& c : cases) {
    // A percentage width is written in fiftieths of a percent, so 2500 is half of the text width:
    // 4680 of 9360 twips, the same as the grid column and the cell.
    const std::string table =
        std::string("<w:tbl><w:tblPr><w:tblpPr w:leftFromText=\"187\" w:rightFromText=\"187\" "
                    "w:bottomFromText=\"720\" w:horzAnchor=\"margin\"") +
        c.x +
        " w:tblpYSpec=\"center\"/><w:tblW w:w=\"2500\" w:type=\"pct\"/></w:tblPr><w:tblGrid><w:gridCol "
        "w:w=\"4680\"/></w:tblGrid><w:tr><w:tc><w:tcPr><w:tcW w:w=\"4680\" w:type=\"dxa\"/></w:tcPr>" +
        testing::para("Cover") + "</w:tc></w:tr></w:tbl>";
    testing::Parts parts = testing::word_package(table + testing::para("Body") + kLetterSection);
    std::string& settings = parts["word/settings.xml"];
    // The replaced text, w:val="15", is ten characters long. It has to occur in the package's
    // settings, and its first occurrence has to be the compatibility mode; if it were absent,
    // replace() would throw std::out_of_range and the test would fail with that.
    settings.replace(settings.find("w:val=\"15\""), 10, std::string("w:val=\"") + c.mode + "\"");
    std::string& styles = parts["word/styles.xml"];
    // The default table style states the cell margins of 108 twips left and right, so the 5.4 pt
    // that the cases differ by comes from this test and not from a fallback in the converter.
    styles.insert(styles.find("</w:styles>"),
                  "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"TableNormal\"><w:name w:val=\"Normal "
                  "Table\"/><w:tblPr><w:tblInd w:w=\"0\" w:type=\"dxa\"/><w:tblCellMar><w:top w:w=\"0\" "
                  "w:type=\"dxa\"/><w:left w:w=\"108\" w:type=\"dxa\"/><w:bottom w:w=\"0\" w:type=\"dxa\"/>"
                  "<w:right w:w=\"108\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr></w:style>");
    const auto converted = convert(parts);
    ASSERT_TRUE(converted);
    const rt::Word* cover = find(converted->words, "Cover");
    ASSERT_TRUE(cover) << c.mode << c.x;
    // The two modes lie 5.4 pt apart, so a tolerance of 0.6 pt cannot confuse them.
    EXPECT_NEAR(cover->x_min, c.text_x, 0.6) << c.mode << c.x;
  }
}

// Word writes a text box's position twice: its own, here "at the margin, no percent in",
// and for older readers an offset from the page. The box stands where its own position
// says, at the margin, not 72 pt past it.
TEST_F(WordPages, TextBoxAtNoPercentOfTheMarginStandsAtTheMargin) {
  // This has to repeat the fixture's horizontal position character for character, since it is
  // searched for and swapped out below. If the two drift apart, the search fails and replace()
  // throws.
  const std::string column =
      R"(<wp:positionH relativeFrom="column"><wp:posOffset>3200400</wp:posOffset></wp:positionH>)";
  struct Case {
    const char* name;
    std::string horizontal;
    double text_x;  // the left margin, the offset and the box's 7.2 pt inset
  };
  // Drawing offsets are in EMU, 914400 to the inch. In the first case each position read as a
  // whole gives the same place: margin 72 plus 0, or page edge plus 72, then the 7.2 pt inset,
  // 79.2. Mixing them, the margin from one with the offset from the other, gives 151.2. The second
  // case states that offset from the margin outright and does expect 151.2, so an offset cannot
  // simply be ignored.
  const Case cases[] = {
      {"own position at the margin",
       R"(<mc:AlternateContent><mc:Choice Requires="wp14"><wp:positionH relativeFrom="margin">)"
       R"(<wp14:pctPosHOffset>0</wp14:pctPosHOffset></wp:positionH></mc:Choice><mc:Fallback>)"
       R"(<wp:positionH relativeFrom="page"><wp:posOffset>914400</wp:posOffset></wp:positionH>)"
       R"(</mc:Fallback></mc:AlternateContent>)",
       79.2},
      {"an inch from the margin",
       R"(<wp:positionH relativeFrom="margin"><wp:posOffset>914400</wp:posOffset></wp:positionH>)", 151.2},
  };
  for (const Case& c : cases) {
    std::string box = testing::anchored_text_box(testing::para("Placed"), "<wp:wrapNone/>");
    box.replace(box.find(column), column.size(), c.horizontal);
    const auto converted =
        convert(testing::drawing_package(testing::para("Body") + "<w:p>" + box + "</w:p>" + kLetterSection));
    ASSERT_TRUE(converted);
    const rt::Word* placed = find(converted->words, "Placed");
    ASSERT_TRUE(placed) << c.name;
    EXPECT_NEAR(placed->x_min, c.text_x, 1.0) << c.name;
  }
}

TEST_F(WordPages, SubstitutedFacesKeepWordsLinePitch) {
  struct Case {
    const char* font;
    int half_points;
    const char* line;  // w:line, auto rule
    double pitch;      // as Word prints it
  };
  // The pitches follow from the line of the named face, not of the one that prints it. Consolas at
  // 10 pt single is 11.70, or 1.17 em; at 8 pt with 276/240 = 1.15 lines it is 8 × 1.17 × 1.15,
  // about 10.8. Aptos takes 1.22 em, so 12 pt at 1.5 lines gives 21.96.
  const Case cases[] = {
      {"Consolas", 16, "276", 10.8},
      {"Consolas", 20, "240", 11.70},
      {"Aptos", 24, "360", 21.96},
  };
  for (const Case& c : cases) {
    // The space after is set to zero so that the distance between neighbouring paragraphs is the
    // line pitch and nothing else.
    const std::string ppr = std::string("<w:spacing w:after=\"0\" w:line=\"") + c.line + "\" w:lineRule=\"auto\"/>";
    testing::Parts parts = testing::word_package(font_para("first", c.font, c.half_points, ppr) +
                                                 font_para("second", c.font, c.half_points, ppr) +
                                                 font_para("third", c.font, c.half_points, ppr) + kLetterSection);
    const auto converted = convert(parts);
    ASSERT_TRUE(converted) << c.font;
    EXPECT_NEAR(gap(converted->words, "first", "second"), c.pitch, 0.5) << c.font << " " << c.half_points;
    EXPECT_NEAR(gap(converted->words, "second", "third"), c.pitch, 0.5) << c.font << " " << c.half_points;
  }
}

TEST_F(WordPages, AutomaticSpacingBelowSingleDrawsLinesCloser) {
  // Times New Roman at 10 pt: single lines 11.50 pt apart; 0.95 of them, 10.92 pt.
  for (const std::string line : {"228", "11.40pt"}) {
    // The loop's two values are one length: 11.40pt is 11.4 × 20 = 228 twips. Under the auto rule
    // the number counts 240ths of a line, so 228 is 0.95 of a line and not a fixed height of 11.4
    // pt.
    const std::string ppr = "<w:spacing w:after=\"0\" w:line=\"" + line + "\" w:lineRule=\"auto\"/>";
    // A list item has a marker on its line as well as text. The same pitch is asked of it to show
    // that the marker does not push the line back to its single height.
    const std::string listed = ppr + "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>"
                                     "<w:ind w:left=\"720\" w:hanging=\"360\"/>";
    testing::Parts parts = testing::word_package(
        font_para("first", "Times New Roman", 20, ppr) + font_para("second", "Times New Roman", 20, ppr) +
        font_para("third", "Times New Roman", 20, listed) + font_para("fourth", "Times New Roman", 20, listed) +
        kLetterSection);
    const auto converted = convert(parts);
    ASSERT_TRUE(converted) << line;
    EXPECT_NEAR(gap(converted->words, "first", "second"), 10.92, 0.5) << line;
    // This gap crosses from a plain paragraph into the list, and the next one lies wholly inside
    // the list.
    EXPECT_NEAR(gap(converted->words, "second", "third"), 10.92, 0.5) << line;
    EXPECT_NEAR(gap(converted->words, "third", "fourth"), 10.92, 0.5) << line;
  }
}

TEST_F(WordPages, EmptyParagraphTakesItsMarksSize) {
  // Times New Roman single lines: 13.80 pt at 12 pt, 20.70 pt for an 18 pt mark.
  const std::string single = "<w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/>";
  // The paragraph has no run, so the 36 half-points on its mark are the only statement of its
  // size. Its line is then 18 × 1.15 = 20.70 pt.
  const std::string empty = "<w:p><w:pPr>" + single +
                            "<w:rPr><w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\"/>"
                            "<w:sz w:val=\"36\"/></w:rPr></w:pPr></w:p>";
  testing::Parts parts = testing::word_package(font_para("Top", "Times New Roman", 24, single) + empty + empty +
                                               empty + font_para("Bottom", "Times New Roman", 24, single) +
                                               kLetterSection);
  const auto converted = convert(parts);
  ASSERT_TRUE(converted);
  // Top's own line counts once and the three empty ones follow: 13.80 + 62.10 = 75.90 pt. Were the
  // empty paragraphs 12 pt high like the text around them, the distance would be 55.20.
  EXPECT_NEAR(gap(converted->words, "Top", "Bottom"), 13.80 + 3 * 20.70, 0.5);
}

// The printed width of the first word with this text. A missing word records a failure and gives
// 0.0; used as a divisor that makes an infinite or undefined ratio, which fails the comparison it
// goes into instead of stopping the test.
double width_of(const std::vector<rt::Word>& words, const std::string& text) {
  const rt::Word* word = find(words, text);
  EXPECT_TRUE(word) << text;
  return word ? word->x_max - word->x_min : 0.0;
}

TEST_F(WordPages, NarrowAndListedFontNamesPrintInTheirTwins) {
  // The exit code is that of grep, the last command of the pipe, and is nonzero when the font is
  // not listed.
  if (rt::run_command("fc-list | grep -q 'Nimbus Sans Narrow'").exit_code != 0) {
    GTEST_SKIP() << "Nimbus Sans Narrow (fonts-urw-base35) missing";
  }
  const std::string single = "<w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/>";
  // "Quillpens" is set twice on purpose, once in Times New Roman and once in a semicolon list that
  // has it second. If the list is read name by name, both copies print alike.
  testing::Parts parts = testing::word_package(
      font_para("Narrowness", "Arial Narrow", 22, single) +
      font_para("Typesetting", "Arial Narrow", 22, single) + font_para("Quillpens", "Times New Roman", 22, single) +
      font_para("Quillpens", "Frutiger;Times New Roman", 22, single) + kLetterSection);
  const auto converted = convert(parts);
  ASSERT_TRUE(converted);
  // Arial Narrow is Arial at 82 % of its width, its lines as tall as Arial's (12.65 pt at 11 pt).
  testing::Parts wide_parts = testing::word_package(font_para("Narrowness", "Arial", 22, single) + kLetterSection);
  // Arial's sample is converted as a package of its own so that the same word can be measured in
  // both faces; in one document find() would return the first copy for both.
  const auto wide_converted = convert(wide_parts);
  ASSERT_TRUE(wide_converted);
  const double ratio = width_of(converted->words, "Narrowness") / width_of(wide_converted->words, "Narrowness");
  EXPECT_NEAR(ratio, 0.82, 0.03);
  EXPECT_NEAR(gap(converted->words, "Narrowness", "Typesetting"), 12.65, 0.5);
  // The first installed family of a listed name prints it.
  std::vector<const rt::Word*> quills;
  for (const rt::Word& word : converted->words) {
    if (word.text == "Quillpens") quills.push_back(&word);
  }
  ASSERT_EQ(quills.size(), 2u);
  // Equal widths show that both copies were set in the same face, since another family would give
  // the letters other advances. The size check before this guards the indexing.
  EXPECT_NEAR(quills[1]->x_max - quills[1]->x_min, quills[0]->x_max - quills[0]->x_min, 0.3);
  EXPECT_NEAR(quills[1]->y_min - quills[0]->y_min, 12.65, 0.5);
}

// The package with a footer of `paragraphs` (w:p elements) on every page.
testing::Parts with_footer(const std::string& body, const std::string& paragraphs) {
  // `body` must not end with section properties of its own, because the w:sectPr is added here.
  // The footer hangs together by three pieces that have to agree: the reference's id in the
  // section, the relationship with the same id, and that relationship's target, which is resolved
  // relative to the word folder.
  testing::Parts parts = testing::word_package(
      body + "<w:sectPr><w:footerReference w:type=\"default\" r:id=\"rIdFooter\"/><w:pgSz w:w=\"12240\" "
             "w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" "
             "w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/></w:sectPr>");
  parts["word/footer1.xml"] =
      "<?xml version=\"1.0\"?><w:ftr xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">" + paragraphs + "</w:ftr>";
  std::string& rels = parts["word/_rels/document.xml.rels"];
  // The relationship is inserted before the closing tag of the existing list, so those already
  // there keep working. The closing tag has to be present: insert() at npos throws.
  rels.insert(rels.rfind("</Relationships>"),
              "<Relationship Id=\"rIdFooter\" "
              "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer\" "
              "Target=\"footer1.xml\"/>");
  return parts;
}

TEST_F(WordPages, EmptyParagraphUnderABorderedFooterLiftsIt) {
  const std::string single = "<w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/>";
  // A footer is anchored by its distance from the bottom edge and grows upward, so whatever is
  // added beneath this paragraph must raise it. The border belongs to the text paragraph alone;
  // the empty one has none.
  const std::string ruled = font_para("Studios", "Carlito", 22,
                                      single + "<w:pBdr><w:top w:val=\"thinThickSmallGap\" w:sz=\"24\" w:space=\"1\" "
                                               "w:color=\"622423\"/></w:pBdr>");
  const std::string empty = "<w:p><w:pPr>" + single + "</w:pPr></w:p>";
  const auto alone = convert(with_footer(testing::para("Body"), ruled));
  const auto lifted = convert(with_footer(testing::para("Body"), ruled + empty));
  ASSERT_TRUE(alone && lifted);
  const rt::Word* low = find(alone->words, "Studios");
  const rt::Word* high = find(lifted->words, "Studios");
  ASSERT_TRUE(low && high);
  // One Calibri line of 11 pt: 13.43 pt.
  EXPECT_NEAR(low->y_min - high->y_min, 13.43, 0.5);
}

TEST_F(WordPages, RightTabPastTheMarginKeepsItsLine) {
  // A stop 21 pt into the right margin (9785 twips on a 9360-twip line), in the body and
  // in the footer: Word keeps each line whole; the footer's text ends at the stop, the
  // body's at the margin.
  const std::string tabbed = "<w:p><w:pPr><w:tabs><w:tab w:val=\"right\" w:pos=\"9785\"/></w:tabs></w:pPr>"
                             "<w:r><w:t>Project report version two</w:t></w:r><w:r><w:tab/></w:r>"
                             "<w:r><w:t xml:space=\"preserve\">Page 1 of 6</w:t></w:r></w:p>";
  // The same paragraph goes into the body and the footer, which lets one document show both rules
  // for a stop beyond the margin.
  const auto converted = convert(with_footer(testing::para("Body") + tabbed, tabbed));
  ASSERT_TRUE(converted);
  // Words come out in page order with the body above the footer, so index 0 is the body's line and
  // index 1 the footer's. "6" is the last word of the line, and its right edge is where the tabbed
  // text ends.
  std::vector<const rt::Word*> titles, ends;
  for (const rt::Word& word : converted->words) {
    if (word.text == "Project") titles.push_back(&word);
    if (word.text == "6") ends.push_back(&word);
  }
  ASSERT_EQ(titles.size(), 2u);
  ASSERT_EQ(ends.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    // Equal tops of the first and the last word mean the tab did not push the page number onto a
    // second line.
    EXPECT_NEAR(ends[i]->y_min, titles[i]->y_min, 0.5) << i;
  }
  // The body's line ends at the text margin, 540 pt, though its stop lies at 489.25 pt from the
  // left margin. The footer's ends at the stop itself, 561.25 pt.
  EXPECT_NEAR(ends[0]->x_max, 72.0 + 468.0, 0.5);
  EXPECT_NEAR(ends[1]->x_max, 72.0 + 489.25, 0.5);
}

// A contents style whose right stop stands 42 pt past the right margin (9912 twips on a
// 9072-twip line), entries in hyperlinks with page fields: Word takes the stop at the
// margin, each entry one line, its number ending at the margin.
TEST_F(WordPages, ContentsStopPastTheMarginIsTakenAtTheMargin) {
  const std::string toc_style =
      "<w:style w:type=\"paragraph\" w:styleId=\"Verzeichnis1\"><w:name w:val=\"toc 1\"/><w:basedOn "
      "w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:uiPriority w:val=\"39\"/><w:unhideWhenUsed/><w:pPr><w:tabs>"
      "<w:tab w:val=\"right\" w:leader=\"dot\" w:pos=\"9912\"/></w:tabs><w:spacing w:after=\"100\"/></w:pPr></w:style>"
      "<w:style w:type=\"character\" w:styleId=\"Hyperlink\"><w:name w:val=\"Hyperlink\"/><w:uiPriority "
      "w:val=\"99\"/><w:unhideWhenUsed/><w:rPr><w:color w:val=\"0563C1\" w:themeColor=\"hyperlink\"/><w:u "
      "w:val=\"single\"/></w:rPr></w:style>";
  // Builds an entry as Word stores it: title, tab and page number in one hyperlink, the number
  // being the stored result of a PAGEREF field between its "separate" and "end" marks. No bookmark
  // with the anchor's name is put into the body, so the number to be printed is that stored
  // result. The tab and the number are separate runs, so the stop has to work across runs.
  const auto entry = [](const std::string& anchor, const std::string& title, const std::string& page) {
    return "<w:p><w:pPr><w:pStyle w:val=\"Verzeichnis1\"/></w:pPr><w:hyperlink w:anchor=\"" + anchor +
           "\" w:history=\"1\"><w:r><w:rPr><w:rStyle w:val=\"Hyperlink\"/><w:noProof/></w:rPr><w:t>" + title +
           "</w:t></w:r><w:r><w:rPr><w:noProof/><w:webHidden/></w:rPr><w:tab/></w:r><w:r><w:rPr><w:noProof/>"
           "<w:webHidden/></w:rPr><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:rPr><w:noProof/><w:webHidden/>"
           "</w:rPr><w:instrText xml:space=\"preserve\"> PAGEREF " + anchor + " \\h </w:instrText></w:r><w:r><w:rPr>"
           "<w:noProof/><w:webHidden/></w:rPr><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:rPr><w:noProof/>"
           "<w:webHidden/></w:rPr><w:t>" + page + "</w:t></w:r><w:r><w:rPr><w:noProof/><w:webHidden/></w:rPr>"
           "<w:fldChar w:fldCharType=\"end\"/></w:r></w:hyperlink></w:p>";
  };
  // The two entries differ in how much of the line the title fills. The long one leaves little
  // room before the margin, and the short one leaves a wide gap for the leader.
  const std::string body =
      entry("_Toc1", "Einleitung und Zielsetzung des Projekts mit allen Anforderungen an die Software", "3") +
      entry("_Toc2", "Kurzer Titel", "17") +
      "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1417\" w:right=\"1417\" w:bottom=\"1134\" "
      "w:left=\"1417\" w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/><w:cols w:space=\"708\"/><w:docGrid "
      "w:linePitch=\"360\"/></w:sectPr>";
  testing::Parts parts = testing::word_package(body);
  parts["word/styles.xml"] = styles_with(
      "<w:pPrDefault><w:pPr><w:spacing w:after=\"160\" w:line=\"259\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault>",
      toc_style);
  const auto converted = convert(parts);
  ASSERT_TRUE(converted);
  // The right margin in points: left margin and line width, 10489 twips, give 524.45. The width is
  // what the margins leave of A4, 11906 - 2 × 1417 = 9072.
  const double margin = (1417.0 + 9072.0) / 20.0;
  for (const auto& [first, last] : {std::pair{"Einleitung", "3"}, std::pair{"Kurzer", "17"}}) {
    const rt::Word* title = find(converted->words, first);
    // find() compares whole words, so the number must come out as a word of its own, apart from
    // the dots that lead up to it.
    const rt::Word* number = find(converted->words, last);
    ASSERT_TRUE(title && number) << first;
    EXPECT_NEAR(number->y_min, title->y_min, 0.5) << first;
    EXPECT_NEAR(number->x_max, margin, 0.5) << first;
  }
}

// A Chinese template's line grid (15.6 pt): every line takes whole pitches, Latin text's
// too; a 16-pt bold heading two, centred in them; a paragraph that leaves the grid keeps
// its own line height.
TEST_F(WordPages, LineGridGivesEachLineWholePitches) {
  // The default paragraph style "a" sets Times New Roman at the defaults' 21 half-points, 10.5 pt,
  // and style "1" makes a bold 16 pt heading on top of it. The part replaces the package's own
  // styles, so no Latin template spacing remains to blur the pitch.
  const std::string styles =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:styles "
      "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:docDefaults><w:rPrDefault><w:rPr>"
      "<w:rFonts w:asciiTheme=\"minorHAnsi\" w:eastAsiaTheme=\"minorEastAsia\" w:hAnsiTheme=\"minorHAnsi\" "
      "w:cstheme=\"minorBidi\"/><w:kern w:val=\"2\"/><w:sz w:val=\"21\"/><w:szCs w:val=\"22\"/><w:lang "
      "w:val=\"en-US\" w:eastAsia=\"zh-CN\" w:bidi=\"ar-SA\"/></w:rPr></w:rPrDefault><w:pPrDefault/></w:docDefaults>"
      "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"a\"><w:name w:val=\"Normal\"/><w:qFormat/><w:pPr>"
      "<w:widowControl w:val=\"0\"/><w:jc w:val=\"both\"/></w:pPr><w:rPr><w:rFonts w:ascii=\"Times New Roman\" "
      "w:eastAsia=\"宋体\" w:hAnsi=\"Times New Roman\"/></w:rPr></w:style><w:style w:type=\"paragraph\" "
      "w:styleId=\"1\"><w:name w:val=\"heading 1\"/><w:basedOn w:val=\"a\"/><w:next w:val=\"a\"/><w:qFormat/>"
      "<w:pPr><w:keepNext/><w:outlineLvl w:val=\"0\"/></w:pPr><w:rPr><w:b/><w:sz w:val=\"32\"/></w:rPr></w:style>"
      "</w:styles>";
  // Two lines in one paragraph, parted by a break rather than a paragraph end, so their distance
  // is free of paragraph spacing. The second line's word is the first's with "Next" added, which
  // keeps the two apart for find().
  const auto lines = [](const std::string& first, const std::string& ppr) {
    return "<w:p><w:pPr>" + ppr + "</w:pPr><w:r><w:t>" + first + "</w:t></w:r><w:r><w:br/><w:t>" + first +
           "Next</w:t></w:r></w:p>";
  };
  // The section's grid is of type "lines" with a pitch of 312 twips, 15.6 pt. The "Natural"
  // paragraph opts out with w:snapToGrid set to 0, in the same section and on the same page.
  const std::string body =
      "<w:p><w:pPr><w:pStyle w:val=\"1\"/></w:pPr><w:r><w:rPr><w:rFonts w:hint=\"eastAsia\"/></w:rPr><w:t>"
      "实验目的</w:t></w:r></w:p>" +
      lines("Gridded", "") + lines("Natural", "<w:snapToGrid w:val=\"0\"/>") +
      "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" w:right=\"1800\" w:bottom=\"1440\" "
      "w:left=\"1800\" w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/><w:cols w:space=\"425\"/><w:docGrid "
      "w:type=\"lines\" w:linePitch=\"312\"/></w:sectPr>";
  testing::Parts parts = testing::word_package(body);
  parts["word/styles.xml"] = styles;
  const auto converted = convert(parts);
  ASSERT_TRUE(converted);
  // The Times line is naturally 12.07 pt, as the paragraph off the grid shows. On the grid it is
  // raised to one whole pitch of 15.6.
  EXPECT_NEAR(gap(converted->words, "Gridded", "GriddedNext"), 15.6, 0.3);
  // Times New Roman 10.5 pt: 12.07 pt a line.
  EXPECT_NEAR(gap(converted->words, "Natural", "NaturalNext"), 12.07, 0.3);
  // The heading's two pitches from the top margin, the next line one below them.
  const rt::Word* gridded = find(converted->words, "Gridded");
  ASSERT_TRUE(gridded);
  // Two pitches for the heading and one for this line give 72 + 31.2 + 15.6 = 118.8 pt as the
  // line's lower end, and the word's box ends a little above it. A heading squeezed into one pitch
  // would bring the word 15.6 pt higher, far outside the tolerance.
  EXPECT_NEAR(gridded->y_max, 72.0 + 31.2 + 15.6 - 3.2, 1.5);
}

// Chinese faces the system lacks keep Word's line: their em box widened by 1.3 (SimSun
// 15 pt at 1.5 lines 29.25 pt), not the taller box of the face that stands in for them.
TEST_F(WordPages, MissingChineseFaceKeepsWordsLineHeight) {
  struct Case {
    const char* face;
    double line;  // pt at 1.5 lines of 15 pt
  };
  // 15 pt × 1.3 × 1.5 is 29.25. The first two names are the Chinese and the English name of one
  // face, and both spellings have to lead to the same line height.
  const Case cases[] = {{"宋体", 29.25}, {"SimSun", 29.25}, {"黑体", 29.25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.face);
    const std::string rpr = std::string("<w:rPr><w:rFonts w:ascii=\"") + c.face + "\" w:eastAsia=\"" + c.face +
                            "\" w:hAnsi=\"" + c.face + "\" w:hint=\"eastAsia\"/><w:sz w:val=\"30\"/></w:rPr>";
    // The section's w:docGrid gives a pitch but no type, so lines are not snapped to it. On a real
    // grid of 15.6 pt this line would take two pitches, 31.2 instead of 29.25.
    const std::string body =
        "<w:p><w:pPr><w:spacing w:line=\"360\" w:lineRule=\"auto\"/>" + rpr + "</w:pPr><w:r>" + rpr +
        "<w:t>第一行</w:t></w:r><w:r>" + rpr + "<w:br/><w:t>第二行</w:t></w:r></w:p>" +
        "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" w:right=\"1800\" w:bottom=\"1440\" "
        "w:left=\"1800\" w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/><w:cols w:space=\"425\"/><w:docGrid "
        "w:linePitch=\"312\"/></w:sectPr>";
    const auto converted = convert(testing::word_package(body));
    ASSERT_TRUE(converted);
    EXPECT_NEAR(gap(converted->words, "第一行", "第二行"), c.line, 0.5);
  }
}

// Word cuts a Chinese face's widened line to whole units of its design grid: SimSun's
// 256 units give 332/256 em a single line, which over a page of lines is a line's
// descent short of 1.3 em and decides what the page holds.
TEST_F(WordPages, ChineseFaceLineIsCutToItsDesignUnits) {
  struct Case {
    const char* face;
    int half_points;
    int line;  // 240ths of a single line
  };
  // Three sizes and three line rules: 12 pt at 300/240 = 1.25 lines, 15 pt at 1.5 and 10.5 pt at
  // single. The expected pitch is worked out from these numbers below and not written into the
  // table.
  const Case cases[] = {{"宋体", 24, 300}, {"SimHei", 30, 360}, {"SimSun", 21, 240}};
  // A single pitch differs from the uncut one by only a few hundredths of a point, too little to
  // measure. Over 19 breaks the differences add up: for 12 pt at 1.25 lines the cut gives 369.6 pt
  // and a plain 1.3 em gives 370.5, and the tolerance is 0.25.
  constexpr int kBreaks = 19;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.face);
    const std::string rpr = std::string("<w:rPr><w:rFonts w:ascii=\"") + c.face + "\" w:eastAsia=\"" + c.face +
                            "\" w:hAnsi=\"" + c.face + "\" w:hint=\"eastAsia\"/><w:sz w:val=\"" +
                            std::to_string(c.half_points) + "\"/></w:rPr>";
    std::string runs = "<w:r>" + rpr + "<w:t>首行</w:t></w:r>";
    // The loop begins at 1 because the last line has its own text. One first line, 18 middle ones
    // and one last one make 20 lines with 19 breaks between them. The middle text repeats, but
    // find() is asked only for the two distinct ends.
    for (int i = 1; i < kBreaks; ++i) runs += "<w:r>" + rpr + "<w:br/><w:t>中行</w:t></w:r>";
    runs += "<w:r>" + rpr + "<w:br/><w:t>末行</w:t></w:r>";
    // The section does have a line grid, so the paragraph has to leave it with w:snapToGrid set to
    // 0. Otherwise each line would be rounded up to whole pitches and the fine difference would be
    // lost.
    const std::string body =
        "<w:p><w:pPr><w:snapToGrid w:val=\"0\"/><w:spacing w:line=\"" + std::to_string(c.line) +
        "\" w:lineRule=\"auto\"/>" + rpr + "</w:pPr>" + runs + "</w:p>" +
        "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" w:right=\"1800\" w:bottom=\"1440\" "
        "w:left=\"1800\" w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/><w:cols w:space=\"425\"/><w:docGrid "
        "w:type=\"lines\" w:linePitch=\"312\"/></w:sectPr>";
    const auto converted = convert(testing::word_package(body));
    ASSERT_TRUE(converted);
    // Size in points, times 332/256 for the widened line, times the line rule. 256 × 1.3 is 332.8,
    // cut to 332 units. For 12 pt at 300 this gives 12 × 1.296875 × 1.25 = 19.45 pt.
    const double pitch = c.half_points / 2.0 * 332.0 / 256.0 * c.line / 240.0;
    EXPECT_NEAR(gap(converted->words, "首行", "末行"), kBreaks * pitch, 0.25);
  }
}

// Chinese templates leave the theme's East Asian face empty and name one per script: Word
// takes the one of the defaults' East Asian language. 等线's 12 pt line is taller than the
// grid's pitch and takes two; SimSun's fits in one.
TEST_F(WordPages, ThemeEastAsianFaceFollowsTheDocumentLanguage) {
  struct Case {
    const char* language;
    const char* scheme_face;  // the scheme's own East Asian face, "" for none
    double pitches;           // of each 12 pt line
  };
  // The first two cases leave the scheme's East Asian face empty, so the language chooses: zh-CN
  // the "Hans" entry, zh-TW the "Hant" one. The third fills that face in, and it wins over the
  // "Hans" entry. A 12 pt SimSun line is 12 × 332/256 = 15.56 pt, just under the 15.6 pt pitch, so
  // one pitch holds it.
  const Case cases[] = {{"zh-CN", "", 2}, {"zh-TW", "", 2}, {"zh-CN", "SimSun", 1}};
  constexpr double kPitch = 15.6;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.scheme_face);
    const auto line = [](const char* text) {
      return std::string("<w:p><w:pPr><w:rPr><w:b/><w:sz w:val=\"24\"/></w:rPr></w:pPr><w:r><w:rPr><w:b/>"
                         "<w:sz w:val=\"24\"/></w:rPr><w:t>") +
             text + "</w:t></w:r></w:p>";
    };
    // Three one-line paragraphs give two distances to measure at once, from the first to the last.
    const std::string body = line("首行") + line("中行") + line("末行") +
                             "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" "
                             "w:right=\"1800\" w:bottom=\"1440\" w:left=\"1800\" w:header=\"851\" "
                             "w:footer=\"992\" w:gutter=\"0\"/><w:docGrid w:type=\"lines\" "
                             "w:linePitch=\"312\"/></w:sectPr>";
    testing::Parts parts = testing::word_package(body);
    // The run defaults point to the theme's minor fonts and carry the East Asian language. Neither
    // the paragraph style nor the runs name a face, so the theme is what decides the face of the
    // Chinese text.
    parts["word/styles.xml"] =
        std::string("<?xml version=\"1.0\"?><w:styles "
                    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:docDefaults>"
                    "<w:rPrDefault><w:rPr><w:rFonts w:asciiTheme=\"minorHAnsi\" w:eastAsiaTheme=\"minorEastAsia\" "
                    "w:hAnsiTheme=\"minorHAnsi\" w:cstheme=\"minorBidi\"/><w:kern w:val=\"2\"/><w:sz w:val=\"21\"/>"
                    "<w:lang w:val=\"en-US\" w:eastAsia=\"") +
        c.language +
        "\" w:bidi=\"ar-SA\"/></w:rPr></w:rPrDefault><w:pPrDefault/></w:docDefaults><w:style "
        "w:type=\"paragraph\" w:default=\"1\" w:styleId=\"a\"><w:name w:val=\"Normal\"/><w:pPr><w:widowControl "
        "w:val=\"0\"/><w:jc w:val=\"both\"/></w:pPr></w:style></w:styles>";
    // The theme lists SimSun for Japanese script next to the two Chinese entries. Were that entry
    // taken by mistake, the lines would fit one pitch and the first two cases would fail.
    parts["word/theme/theme1.xml"] =
        std::string("<?xml version=\"1.0\"?><a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                    "name=\"Office\"><a:themeElements><a:fontScheme name=\"Office\"><a:majorFont><a:latin "
                    "typeface=\"等线 Light\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/><a:font script=\"Hans\" "
                    "typeface=\"等线 Light\"/></a:majorFont><a:minorFont><a:latin typeface=\"Calibri\"/><a:ea "
                    "typeface=\"") +
        c.scheme_face +
        "\"/><a:cs typeface=\"\"/><a:font script=\"Jpan\" typeface=\"SimSun\"/><a:font script=\"Hans\" "
        "typeface=\"等线\"/><a:font script=\"Hant\" typeface=\"等线\"/></a:minorFont></a:fontScheme>"
        "</a:themeElements></a:theme>";
    const auto converted = convert(parts);
    ASSERT_TRUE(converted);
    // Two distances of `pitches` × 15.6 pt each: 62.4 pt for the first two cases and 31.2 for the
    // last.
    EXPECT_NEAR(gap(converted->words, "首行", "末行"), 2 * c.pitches * kPitch, 0.3);
  }
}

// On the grid a line shorter than the pitch stands in the middle of it, as a taller one
// does in its pitches: off the grid the same line starts at the top of its height.
TEST_F(WordPages, GridCentresLinesShorterThanItsPitch) {
  const std::string rpr = "<w:rPr><w:rFonts w:ascii=\"SimSun\" w:eastAsia=\"SimSun\" w:hAnsi=\"SimSun\"/>"
                          "<w:sz w:val=\"21\"/></w:rPr>";
  // The two documents differ in the grid element alone, so any shift of the word between them is
  // due to the grid.
  const auto page = [&](const std::string& grid) {
    return "<w:p><w:pPr><w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/>" + rpr + "</w:pPr><w:r>" +
           rpr + "<w:t>正文</w:t></w:r></w:p>" +
           "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" w:right=\"1800\" "
           "w:bottom=\"1440\" w:left=\"1800\" w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/>" +
           grid + "</w:sectPr>";
  };
  const auto on_grid = convert(testing::word_package(page("<w:docGrid w:type=\"lines\" w:linePitch=\"312\"/>")));
  const auto off_grid = convert(testing::word_package(page("")));
  ASSERT_TRUE(on_grid && off_grid);
  const rt::Word* centred = find(on_grid->words, "正文");
  const rt::Word* top = find(off_grid->words, "正文");
  ASSERT_TRUE(centred && top);
  // SimSun's widened 10.5 pt line is 332/256 em, 13.62 pt, of the 15.6 pt pitch.
  const double line = 10.5 * 332.0 / 256.0;
  // The pitch leaves 15.6 - 13.62 = 1.98 pt over, and half of that, 0.99 pt, goes above the line.
  // The tolerance of 0.15 is small enough to tell this from a line standing at the top or at the
  // bottom of its pitch.
  EXPECT_NEAR(centred->y_min - top->y_min, (15.6 - line) / 2, 0.15);
}

// A face the font table stands in with Microsoft JhengHei, as Word prints a traditional
// Chinese face it lacks: an empty paragraph of it is JhengHei's widened East Asian line.
TEST_F(WordPages, EmptyParagraphOfAStandInChineseFaceTakesItsEastAsianLine) {
  const std::string ppr = "<w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/>";
  // The face is named only on the mark of the empty paragraph. Nothing is printed in it, so its
  // height shows solely in how far apart the neighbouring lines stand.
  const std::string mark = "<w:rPr><w:rFonts w:ascii=\"TypeLand 康熙字典體\" w:eastAsia=\"TypeLand 康熙字典體\" "
                           "w:hAnsi=\"TypeLand 康熙字典體\" w:hint=\"eastAsia\"/><w:sz w:val=\"52\"/></w:rPr>";
  const std::string body = testing::para("Above", ppr) + "<w:p><w:pPr>" + ppr + mark + "</w:pPr></w:p>" +
                           testing::para("Below", ppr) + kLetterSection;
  testing::Parts parts = testing::word_package(body);
  // The entry's w:name has to match the face in the run properties exactly, since that is the link
  // between them. w:altName then gives the face whose metrics apply.
  parts["word/fontTable.xml"] =
      "<?xml version=\"1.0\"?><w:fonts xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
      "<w:font w:name=\"TypeLand 康熙字典體\"><w:altName w:val=\"Microsoft JhengHei\"/><w:panose1 "
      "w:val=\"00000000000000000000\"/><w:charset w:val=\"88\"/><w:family w:val=\"modern\"/><w:notTrueType/>"
      "<w:pitch w:val=\"variable\"/></w:font></w:fonts>";
  const auto converted = convert(parts);
  ASSERT_TRUE(converted);
  // Calibri's 11 pt line, then JhengHei's 2722/2048 em widened by 1.3 and cut to its units.
  const double jhenghei = 26 * std::floor(2722 * 1.3) / 2048;
  // Above's line, 11 × 2500 / 2048 = 13.43 pt, plus the empty one makes 58.34 pt.
  EXPECT_NEAR(gap(converted->words, "Above", "Below"), 11 * 2500.0 / 2048 + jhenghei, 0.3);
}

// With the compatibility setting that balances single-byte and double-byte widths Word
// sets each space of two or more together half an em wide; a lone space keeps its width.
TEST_F(WordPages, BalancedWidthsSetDoubledSpacesHalfAnEm) {
  struct Case {
    bool balanced;
    const char* text;
    double spaces_em;
  };
  // A space in Times New Roman is a quarter em. At 12 pt the cases expect 4 × 6 = 24 pt, 4 × 3 =
  // 12 pt and a single 3 pt. The second shows that doubling needs the setting, the third that the
  // setting spares a lone space.
  const Case cases[] = {{true, "left    right", 4 * 0.5}, {false, "left    right", 4 * 0.25}, {true, "left right", 0.25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.balanced ? "balanced " : "") + c.text);
    const std::string body = font_para(c.text, "Times New Roman", 24, "") + kLetterSection;
    testing::Parts parts = testing::word_package(body);
    if (c.balanced) {
      // This replaces the whole settings part, so it also states the compatibility mode again.
      parts["word/settings.xml"] =
          "<?xml version=\"1.0\"?><w:settings xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
          "<w:defaultTabStop w:val=\"420\"/><w:compat><w:spaceForUL/><w:balanceSingleByteDoubleByteWidth/>"
          "<w:doNotLeaveBackslashAlone/><w:ulTrailSpace/><w:doNotExpandShiftReturn/><w:adjustLineHeightInTable/>"
          "<w:useFELayout/><w:compatSetting w:name=\"compatibilityMode\" w:uri=\"http://schemas.microsoft.com/office/word\" "
          "w:val=\"15\"/></w:compat></w:settings>";
    }
    const auto converted = convert(parts);
    ASSERT_TRUE(converted);
    const rt::Word* left = find(converted->words, "left");
    const rt::Word* right = find(converted->words, "right");
    ASSERT_TRUE(left && right);
    // Measured from the right edge of one word to the left edge of the next, so the result is the
    // width of the spaces alone. Multiplying by 12 turns ems into points at this size.
    EXPECT_NEAR(right->x_min - left->x_max, 12 * c.spaces_em, 0.3);
  }
}

// The Footer style of Word's templates: stops at 4680 (centre) and 9360 (right) twips. With
// 1.25-inch side margins the right stop lies 36 pt into the margin, and a line of left, centre
// and right text still prints whole: in the footer its last word ends at the stop, in the body
// at the margin, where Word takes a body stop past it.
TEST_F(WordPages, DefaultFooterStopsKeepLeftCentreAndRightOnOneLine) {
  const std::string footer_style =
      "<w:style w:type=\"paragraph\" w:styleId=\"Footer\"><w:name w:val=\"footer\"/><w:basedOn w:val=\"Normal\"/>"
      "<w:link w:val=\"FooterChar\"/><w:uiPriority w:val=\"99\"/><w:unhideWhenUsed/><w:pPr><w:tabs><w:tab "
      "w:val=\"center\" w:pos=\"4680\"/><w:tab w:val=\"right\" w:pos=\"9360\"/></w:tabs><w:spacing w:after=\"0\" "
      "w:line=\"240\" w:lineRule=\"auto\"/></w:pPr></w:style>";
  const std::string line = "<w:p><w:pPr><w:pStyle w:val=\"Footer\"/></w:pPr><w:r><w:t>Left</w:t></w:r><w:r><w:tab/>"
                           "<w:t>Centre</w:t></w:r><w:r><w:tab/><w:t>Right</w:t></w:r></w:p>";
  // 1440 is the control: a 72 pt margin leaves a 468 pt line and the right stop falls exactly on
  // the margin. With 1800 the margins are 90 pt and the line is 432 pt, so the stop at 468 lies 36
  // pt outside it.
  for (const int side : {1440, 1800}) {
    SCOPED_TRACE(side);
    const double margin = side / 20.0;
    testing::Parts parts = with_footer(testing::para("Body") + line, line);
    std::string& document = parts["word/document.xml"];
    // with_footer() writes fixed side margins, so they are changed in the finished document text.
    // The replacement keeps the attribute's name up to its opening quote and puts in the new
    // number: w:right="1440" becomes w:right="1800". The assertion catches a change in the
    // helper's wording that would leave the margins untouched.
    for (const std::string edge : {"w:right=\"1440\"", "w:left=\"1440\""}) {
      const std::size_t at = document.find(edge);
      ASSERT_NE(at, std::string::npos);
      document.replace(at, edge.size(), edge.substr(0, edge.find('"') + 1) + std::to_string(side) + "\"");
    }
    parts["word/styles.xml"] = styles_with(
        "<w:pPrDefault><w:pPr><w:spacing w:after=\"160\" w:line=\"259\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault>",
        footer_style);
    const auto converted = convert(parts);
    ASSERT_TRUE(converted);
    std::vector<const rt::Word*> lefts, centres, rights;
    for (const rt::Word& word : converted->words) {
      if (word.text == "Left") lefts.push_back(&word);
      if (word.text == "Centre") centres.push_back(&word);
      if (word.text == "Right") rights.push_back(&word);
    }
    ASSERT_EQ(lefts.size(), 2u);
    ASSERT_EQ(centres.size(), 2u);
    ASSERT_EQ(rights.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      SCOPED_TRACE(i == 0 ? "body" : "footer");
      EXPECT_NEAR(lefts[i]->x_min, margin, 0.5);
      EXPECT_NEAR(centres[i]->y_min, lefts[i]->y_min, 0.5);
      EXPECT_NEAR(rights[i]->y_min, lefts[i]->y_min, 0.5);
      // A centre stop places the middle of the text, so the midpoint of the word is compared with
      // the stop at 4680 twips, 234 pt from the left margin.
      EXPECT_NEAR((centres[i]->x_min + centres[i]->x_max) / 2, margin + 234.0, 0.5);
      // The smaller value applies in the body. With 90 pt margins the stop would be at 558 pt, but
      // the text margin at 612 - 90 = 522 holds the line; in the footer the word does end at 558.
      // With 72 pt margins both come to 540.
      const double right_end = i == 0 ? std::min(margin + 468.0, 612.0 - margin) : margin + 468.0;
      EXPECT_NEAR(rights[i]->x_max, right_end, 0.5);
    }
  }
}

// Emoji in a paragraph and in a table cell are drawn from the colour face's pictures.
TEST_F(WordPages, EmojiPrintInColourInParagraphsAndCells) {
  if (!rt::tool_available("pdffonts") || !rt::tool_available("fc-list")) GTEST_SKIP() << "poppler-utils missing";
  if (rt::run_command("fc-list 'Noto Color Emoji' family").out.empty()) GTEST_SKIP() << "fonts-noto-color-emoji missing";
  for (const bool in_cell : {false, true}) {
    SCOPED_TRACE(in_cell ? "cell" : "paragraph");
    const std::string text = testing::para("Launch \U0001F680 done \u2705");
    // The cell's table is followed by an empty paragraph, because a body has to go on with a
    // paragraph after a table. The text is the same paragraph in both cases.
    const std::string body =
        in_cell ? "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"4000\"/>"
                  "</w:tblGrid><w:tr><w:tc><w:tcPr><w:tcW w:w=\"4000\" w:type=\"dxa\"/></w:tcPr>" + text +
                      "</w:tc></w:tr></w:tbl>" + testing::para("")
                : text;
    // The PDF file itself is needed here, for pdffonts, and convert() hands back only words and
    // info. So the run is spelled out and the directory kept until the checks are done.
    const rt::TempDir dir;
    rt::write_bytes(dir.path() / "x.docx", testing::zip_parts(testing::word_package(body + kLetterSection)));
    const auto result =
        rt::run_command(std::string(QV_BIN) + "/qv convert '" + (dir.path() / "x.docx").string() + "' pdf 2>&1");
    ASSERT_EQ(result.exit_code, 0) << result.out;
    const std::string fonts = rt::run_command("pdffonts '" + (dir.path() / "x.pdf").string() + "' 2>&1").out;
    // The pictures of a colour face go into the PDF as a Type 3 font, and pdffonts names the type
    // of each font it lists.
    EXPECT_NE(fonts.find("Type 3"), std::string::npos) << fonts;
    const auto words = rt::pdf_words(rt::read_bytes(dir.path() / "x.pdf"));
    ASSERT_TRUE(words);
    // The words around the emoji must still be found as text, so the pictures do not take their
    // neighbours with them.
    EXPECT_TRUE(find(*words, "Launch") && find(*words, "done"));
  }
}

// Pixels of the sun's and the smile's yellow and orange just right of a word on page 1.
int warm_pixels_after(const fs::path& pdf, const rt::Word& word, const fs::path& dir) {
  // At 72 dpi one pixel is one point, so the word's coordinates serve as pixel coordinates
  // unchanged. The crop starts at the word's right edge, is 24 pixels wide and reaches 2 pixels
  // above and below its box. Just page 1 is drawn, so the word has to be on it.
  const auto crop = rt::run_command("pdftoppm -r 72 -f 1 -l 1 -x " + std::to_string(static_cast<int>(word.x_max)) +
                                    " -y " + std::to_string(static_cast<int>(word.y_min) - 2) + " -W 24 -H " +
                                    std::to_string(static_cast<int>(word.y_max - word.y_min) + 4) + " '" +
                                    pdf.string() + "' '" + (dir / "crop").string() + "' && cat '" +
                                    (dir / "crop-1.ppm").string() + "'");
  // A failure gives -1 and not 0, because 0 is a real answer: no coloured pixels. Callers check
  // for a negative result first.
  if (crop.exit_code != 0) return -1;
  // A binary PPM header ends with the largest sample value and a newline, here "255\n". The pixel
  // data begins four bytes after the place where that is found.
  const std::size_t header_end = crop.out.find("255\n");
  if (header_end == std::string::npos) return -1;
  int warm = 0;
  // Three bytes make a pixel: red, green, blue. The bound on i + 2 keeps a cut-off last pixel from
  // being read past the end.
  for (std::size_t i = header_end + 4; i + 2 < crop.out.size(); i += 3) {
    // The bytes go through unsigned char because plain char may be signed, and a bright 255 would
    // then read as -1.
    const int r = static_cast<unsigned char>(crop.out[i]), b = static_cast<unsigned char>(crop.out[i + 2]);
    // Red must be strong, blue weak and the two far apart. White fails on blue and black on red,
    // while green is left out so that yellow and orange both count. A pixel with red 255 and blue
    // 60 passes, with a difference of 195.
    warm += r > 180 && b < 120 && r - b > 100;
  }
  return warm;
}

// A character drawn as text by default that asks for its emoji look (U+FE0F after it) is
// drawn from the colour face, though the paragraph's own face has a glyph for it.
TEST_F(WordPages, EmojiSelectorAsksForTheColourPicture) {
  if (rt::run_command("fc-list 'Noto Color Emoji' family").out.empty()) GTEST_SKIP() << "fonts-noto-color-emoji missing";
  // The same sun is set three ways: with the emoji selector, bare, and with the text selector
  // U+FE0E. The smile has an emoji look by default and needs no selector. Each paragraph begins
  // with a label of its own, which find() uses to locate the character after it.
  const struct {
    const char* label;
    const char* text;
    bool colour;
  } cases[] = {
      {"Asked", "Asked \u2600\uFE0F", true},
      {"Plain", "Plain \u2600", false},
      {"Text", "Text \u2600\uFE0E", false},
      {"Smile", "Smile \U0001F600", true},
  };
  std::string body;
  for (const auto& c : cases) body += testing::para(c.text);
  const rt::TempDir dir;
  rt::write_bytes(dir.path() / "x.docx", testing::zip_parts(testing::word_package(body + kLetterSection)));
  const auto result = rt::run_command(std::string(QV_BIN) + "/qv convert '" + (dir.path() / "x.docx").string() + "' pdf 2>&1");
  ASSERT_EQ(result.exit_code, 0) << result.out;
  const auto words = rt::pdf_words(rt::read_bytes(dir.path() / "x.pdf"));
  ASSERT_TRUE(words);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const rt::Word* word = find(*words, c.label);
    ASSERT_TRUE(word);
    const int warm = warm_pixels_after(dir.path() / "x.pdf", *word, dir.path());
    // This tells a failed drawing from a character without colour; without it, -1 would turn up in
    // the branches below as if it were a count.
    ASSERT_GE(warm, 0);
    if (c.colour) {
      // A colour picture covers many pixels at this size, and more than 10 are asked for. A glyph
      // in the text's black gives none, so the other branch can ask for exactly zero.
      EXPECT_GT(warm, 10);
    } else {
      EXPECT_EQ(warm, 0);
    }
  }
}

TEST_F(WordPages, NumberedHeadingsWithExactSpacingStandOneLineApart) {
  testing::Parts parts = testing::word_package(
      testing::para("Intro") +
      testing::para("First", "<w:pStyle w:val=\"Heading3\"/>") + testing::para("Second", "<w:pStyle w:val=\"Heading3\"/>") +
      testing::para("Third", "<w:pStyle w:val=\"Heading3\"/>") + kLetterSection);
  // The heading style states its line as "12pt" with the rule "exact", so the height is fixed
  // whatever the bold 10 pt text or its number would need. Its zero spacing before and after
  // overrides the 8 pt after from the defaults, and the gap is the 12 pt line alone.
  parts["word/styles.xml"] = styles_with(
      "<w:pPrDefault><w:pPr><w:spacing w:after=\"160\" w:line=\"259\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault>",
      "<w:style w:type=\"paragraph\" w:styleId=\"Heading3\"><w:name w:val=\"heading 3\"/><w:basedOn "
      "w:val=\"Normal\"/><w:pPr><w:keepNext/><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>"
      "<w:spacing w:before=\"0\" w:after=\"0\" w:line=\"12pt\" w:lineRule=\"exact\"/><w:ind w:left=\"720\" "
      "w:hanging=\"360\"/><w:outlineLvl w:val=\"2\"/></w:pPr><w:rPr><w:b/><w:sz w:val=\"20\"/></w:rPr></w:style>");
  const auto converted = convert(parts);
  ASSERT_TRUE(converted);
  EXPECT_NEAR(gap(converted->words, "First", "Second"), 12.0, 0.5);
  EXPECT_NEAR(gap(converted->words, "Second", "Third"), 12.0, 0.5);
}

TEST_F(WordPages, HeadingWithHangingIndentIsPrinted) {
  // Left and hanging indent are equal at 720 twips, so the first line goes back to the margin: 72
  // + 36 - 36 = 72 pt. The paragraph's own indent is given beside the heading style.
  testing::Parts parts = testing::word_package(
      testing::para("Overview of findings", "<w:pStyle w:val=\"Heading1\"/><w:ind w:left=\"720\" w:hanging=\"720\"/>") +
      testing::para("Body text follows.") + kLetterSection);
  const auto converted = convert(parts);
  ASSERT_TRUE(converted);
  const rt::Word* heading = find(converted->words, "Overview");
  ASSERT_TRUE(heading) << "the heading vanished";
  EXPECT_NEAR(heading->x_min, 72.0, 1.5);
  const rt::Word* body = find(converted->words, "Body");
  ASSERT_TRUE(body);
  // Comparing the body's top with the heading's bottom shows that the two do not overlap, beyond
  // the body merely being lower.
  EXPECT_GT(body->y_min, heading->y_max);
}

TEST_F(WordPages, TrailingLineBreakKeepsItsEmptyLine) {
  struct Case {
    const char* name;
    std::string ppr;
  };
  const Case cases[] = {
      {"plain paragraphs", ""},
      {"list items", "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr><w:ind w:left=\"720\" "
                     "w:hanging=\"360\"/>"},
  };
  for (const Case& c : cases) {
    testing::Parts parts = testing::word_package(
        "<w:p><w:pPr>" + c.ppr + "</w:pPr>" + run_text("Apple") + "<w:r><w:br/></w:r></w:p>" +
        testing::para("Banana", c.ppr) + testing::para("Cherry", c.ppr) + testing::para("Damson", c.ppr) +
        kLetterSection);
    // With no space after any paragraph, the distances below are made of lines alone, and the
    // extra line from the break can be counted.
    parts["word/styles.xml"] = styles_with("<w:pPrDefault><w:pPr><w:spacing w:after=\"0\"/></w:pPr></w:pPrDefault>");
    const auto converted = convert(parts);
    ASSERT_TRUE(converted) << c.name;
    // The height of a line is measured in the same document between two ordinary paragraphs, so
    // the check does not depend on the font's metrics or on the package's line rule.
    const double line = gap(converted->words, "Cherry", "Damson");
    // Without this, words missing or printed on top of each other could give a line of 0, and
    // twice 0 would then match a gap of 0.
    EXPECT_GT(line, 10.0) << c.name;
    // Apple's own line and the empty one after its break make two lines before Banana. A dropped
    // trailing break would leave one.
    EXPECT_NEAR(gap(converted->words, "Apple", "Banana"), 2 * line, 1.0) << c.name;
  }
}

TEST_F(WordPages, StyleSheetWithoutParagraphDefaultsSetsSingleLinesAndNoSpaceAfter) {
  // List items are measured beside the plain paragraphs, since their indents and markers come by
  // another path than the text's style.
  const auto list = [](const std::string& text) {
    return testing::para(text, "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>"
                               "<w:ind w:left=\"720\" w:hanging=\"360\"/>");
  };
  const std::string body = testing::para("Plain") + testing::para("Second") + list("Item") + list("Next") +
                           testing::para("Last") + kLetterSection;
  struct Case {
    const char* name;
    std::string defaults;
  };
  // Word sets Carlito 11 pt single (13.4 pt) with nothing after, whether the sheet has an
  // empty pPrDefault or none at all.
  const Case cases[] = {
      {"empty paragraph defaults", "<w:pPrDefault/>"},
      {"no paragraph defaults", ""},
  };
  for (const Case& c : cases) {
    testing::Parts parts = testing::word_package(body);
    parts["word/styles.xml"] = styles_with(c.defaults);
    const auto converted = convert(parts);
    ASSERT_TRUE(converted) << c.name;
    // Word's newer templates state 1.08 lines and 8 pt after; a converter that assumed these when
    // the sheet is silent would give about 22.5 pt here instead of 13.4.
    EXPECT_NEAR(gap(converted->words, "Plain", "Second"), 13.4, 0.3) << c.name;
    EXPECT_NEAR(gap(converted->words, "Item", "Next"), 13.4, 0.3) << c.name;
  }
}

TEST_F(WordPages, AutomaticSpacingIsFourteenPoints) {
  // The stated 100 twips, 5 pt, stand beside the autospacing flags. With a flag on, the stated
  // number has no say and the automatic 14 pt apply.
  const std::string automatic = "<w:spacing w:before=\"100\" w:beforeAutospacing=\"1\" w:after=\"100\" "
                                "w:afterAutospacing=\"1\"/>";
  testing::Parts parts = testing::word_package(testing::para("First", automatic) + testing::para("Second", automatic) +
                                               testing::para("Third", "<w:spacing w:after=\"0\"/>") +
                                               testing::para("Fourth") + kLetterSection);
  parts["word/styles.xml"] = styles_with("<w:pPrDefault/>");
  const auto converted = convert(parts);
  ASSERT_TRUE(converted);
  // Third has no space after and Fourth states none before, so this gap is one bare line and
  // serves as the measure for the one above.
  const double line = gap(converted->words, "Third", "Fourth");
  // First's space after meets Second's space before, both automatic. The bound asks for at least
  // one of them, 14 pt, on top of the line, with 0.6 pt allowed for rounding.
  EXPECT_GE(gap(converted->words, "First", "Second"), line + 14.0 - 0.6);
  // No automatic space above the first paragraph of the body.
  EXPECT_LT(find(converted->words, "First")->y_min, 72.0 + 4.0);
}

TEST_F(WordPages, AutomaticSpacingStaysOutFromBetweenItemsOfOneList) {
  const std::string automatic = "<w:spacing w:before=\"100\" w:beforeAutospacing=\"1\" w:after=\"100\" "
                                "w:afterAutospacing=\"1\"/>";
  const std::string web_style =
      "<w:style w:type=\"paragraph\" w:styleId=\"NormalWeb\"><w:name w:val=\"Normal (Web)\"/><w:basedOn "
      "w:val=\"Normal\"/><w:pPr>" + automatic + "</w:pPr></w:style>";
  // `ppr` goes in ahead of the numbering so that the same automatic spacing reaches list items as
  // reaches plain paragraphs, whether it is stated directly or through a style. `list` is the
  // w:numId that decides which items belong together.
  const auto item = [](const std::string& text, int list, const std::string& ppr) {
    return testing::para(text, ppr + "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"" + std::to_string(list) +
                                   "\"/></w:numPr><w:ind w:left=\"720\" w:hanging=\"360\"/>");
  };
  struct Case {
    const char* name;
    std::string ppr;  // of every paragraph
  };
  // The two ways of stating the spacing are expected to give identical layouts: once the values
  // sit on each paragraph, once they are inherited from the NormalWeb style.
  const Case cases[] = {
      {"stated on the paragraphs", automatic},
      {"from the paragraph style", "<w:pStyle w:val=\"NormalWeb\"/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::Parts parts = testing::word_package(
        testing::para("Intro", c.ppr) + item("Apple", 1, c.ppr) + item("Banana", 1, c.ppr) + item("Cherry", 2, c.ppr) +
        testing::para("After", c.ppr) + testing::para("Tight", "<w:spacing w:after=\"0\"/>") +
        testing::para("Below") + kLetterSection);
    // Another abstract definition: a list of its own.
    parts["word/numbering.xml"].insert(parts["word/numbering.xml"].rfind("<w:num "),
                                       "<w:abstractNum w:abstractNumId=\"1\"><w:lvl w:ilvl=\"0\"><w:start "
                                       "w:val=\"1\"/><w:numFmt w:val=\"bullet\"/><w:lvlText w:val=\"-\"/></w:lvl>"
                                       "</w:abstractNum>");
    // Number 2 points to the abstract definition 1 added just above, so Cherry's list shares
    // nothing with the one that Apple and Banana are in. The search texts matter: the space in
    // "<w:num " keeps it from matching w:numFmt or w:numId.
    parts["word/numbering.xml"].insert(parts["word/numbering.xml"].rfind("</w:numbering>"),
                                       "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"1\"/></w:num>");
    parts["word/styles.xml"] = styles_with("<w:pPrDefault/>", web_style);
    const auto converted = convert(parts);
    ASSERT_TRUE(converted);
    // Tight drops its space after and Below asks for none, which leaves a plain line to measure
    // the others against.
    const double line = gap(converted->words, "Tight", "Below");
    // Both paragraphs carry automatic spacing on either side, yet nothing is added between them
    // because they belong to the same list.
    EXPECT_NEAR(gap(converted->words, "Apple", "Banana"), line, 0.6);
    // Into the list, out of it and into another list the 14 pt stay.
    EXPECT_NEAR(gap(converted->words, "Intro", "Apple"), line + 14.0, 0.6);
    // Neighbouring items of different lists count as a change of list and keep the 14 pt, though
    // both are list items at the same level.
    EXPECT_NEAR(gap(converted->words, "Banana", "Cherry"), line + 14.0, 0.6);
    EXPECT_NEAR(gap(converted->words, "Cherry", "After"), line + 14.0, 0.6);
  }
}

TEST_F(WordPages, ContentsEntriesSpacedInLinesWithATinyAtLeastLine) {
  // Word writes "before: 1 line" as beforeLines with its points beside it; the lines win.
  // An "at least" line below the text's own height is that height.
  struct Case {
    const char* name;
    const char* spacing;
    const char* grid;
    double before;
  };
  // w:beforeLines counts hundredths of a line. Without a grid a line is 12 pt, so 100 gives 12 and
  // 50 gives 6, although the w:before beside it says 240 twips, 12 pt, in both. On a grid the line
  // is its pitch, 312 twips or 15.6 pt. In the first case both attributes agree; the other two
  // show which one is used.
  const Case cases[] = {
      {"a line beside its points", "w:beforeLines=\"100\" w:before=\"240\"", "", 12.0},
      {"half a line, other points", "w:beforeLines=\"50\" w:before=\"240\"", "", 6.0},
      {"a line of the page's grid", "w:beforeLines=\"100\" w:before=\"240\"",
       "<w:docGrid w:type=\"lines\" w:linePitch=\"312\"/>", 15.6},
  };
  const std::string entry_tabs = "<w:pStyle w:val=\"TOC1\"/><w:tabs><w:tab w:val=\"right\" w:leader=\"dot\" "
                                 "w:pos=\"9350\"/></w:tabs>";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The line of 23 twips is 1.15 pt, a minimum far below the text's own 13.43 pt height. Taken
    // as an exact height it would pile the lines on top of each other.
    const std::string toc_style = std::string("<w:style w:type=\"paragraph\" w:styleId=\"TOC1\"><w:name w:val=\"toc "
                                              "1\"/><w:basedOn w:val=\"Normal\"/><w:pPr><w:spacing ") +
                                  c.spacing + " w:line=\"23\" w:lineRule=\"atLeast\"/></w:pPr></w:style>";
    const std::string body =
        testing::para("Contents") + testing::para("First entry", entry_tabs) +
        testing::para("Second entry whose title runs on so long that Word has to wrap it onto another line of "
                      "the page before Closing", entry_tabs) +
        testing::para("Third entry", entry_tabs) + "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar "
        "w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" w:header=\"720\" w:footer=\"720\" "
        "w:gutter=\"0\"/>" + c.grid + "</w:sectPr>";
    testing::Parts parts = testing::word_package(body);
    parts["word/styles.xml"] = styles_with("<w:pPrDefault/>", toc_style);
    const auto converted = convert(parts);
    ASSERT_TRUE(converted);
    // Second and Closing are the first and last words of one wrapped entry, so this is the pitch
    // inside a paragraph. The title has to run to exactly two lines for that: shortening or
    // lengthening it would break the measure.
    const double line = gap(converted->words, "Second", "Closing");
    EXPECT_GT(line, 13.0);
    // From the last line of the second entry to the third is one line plus the space before.
    // Taking the line away leaves that space, in the grid case as well, where the line itself is
    // 15.6 pt.
    EXPECT_NEAR(gap(converted->words, "Closing", "Third") - line, c.before, 0.6);
  }
}

TEST_F(WordPages, LargerRunOfSpacesLeavesTheLinePitchToTheText) {
  // Arial 10 pt with a run of three spaces at 11 pt in the default font between its words:
  // Word sets the lines at the text's pitch (11.5 pt), as without the spaces.
  const std::string text_rpr = "<w:rPr><w:rFonts w:ascii=\"Liberation Sans\" w:hAnsi=\"Liberation Sans\"/>"
                               "<w:sz w:val=\"20\"/></w:rPr>";
  // The spaces name no face, so they fall back to the defaults' Carlito at 11 pt, whose line is
  // 13.43 pt. If they counted towards the height, their line would be nearly 2 pt taller than its
  // neighbours.
  const std::string spaces_rpr = "<w:rPr><w:sz w:val=\"22\"/></w:rPr>";
  std::string first;
  std::string last;
  // Fifty numbered words on either side fill several lines each, so the spaces fall in the middle
  // of the paragraph, well away from the lines at its two ends.
  for (int i = 0; i < 50; ++i) first += " alpha" + std::to_string(i);
  for (int i = 0; i < 50; ++i) last += " omega" + std::to_string(i);
  const std::string body = "<w:p><w:pPr><w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/></w:pPr><w:r>" +
                           text_rpr + "<w:t xml:space=\"preserve\">" + first + "</w:t></w:r><w:r>" + spaces_rpr +
                           "<w:t xml:space=\"preserve\">   </w:t></w:r><w:r>" + text_rpr +
                           "<w:t xml:space=\"preserve\">" + last + "</w:t></w:r></w:p>" + kLetterSection;
  testing::Parts parts = testing::word_package(body);
  parts["word/styles.xml"] = styles_with("<w:pPrDefault/>");
  const auto converted = convert(parts);
  ASSERT_TRUE(converted);
  // The first two lines and the last two hold no spaces run.
  std::vector<double> tops;
  // Turns the words into a list of line tops: a word more than 1 pt below the last top starts a
  // new line. The point of slack keeps small differences between boxes on one line from counting
  // as lines.
  for (const rt::Word& word : converted->words) {
    if (tops.empty() || word.y_min > tops.back() + 1.0) tops.push_back(word.y_min);
  }
  // At least five lines are needed so that the first two and the last two are different lines with
  // one between them; it also makes the indexing below valid.
  ASSERT_GE(tops.size(), 5u);
  EXPECT_NEAR(tops[1] - tops[0], 11.5, 0.3);
  EXPECT_NEAR(tops.back() - tops[tops.size() - 2], 11.5, 0.3);
}

TEST_F(WordPages, TextInsideSideBordersStaysAtTheIndent) {
  // The side borders stand 4 pt from the text. They are drawn outside it, into the margin, so that
  // text with and without a box lines up.
  const std::string box = "<w:pBdr><w:left w:val=\"single\" w:sz=\"4\" w:space=\"4\" w:color=\"auto\"/>"
                          "<w:right w:val=\"single\" w:sz=\"4\" w:space=\"4\" w:color=\"auto\"/>"
                          "<w:bottom w:val=\"double\" w:sz=\"12\" w:space=\"1\" w:color=\"auto\"/></w:pBdr>";
  testing::Parts parts =
      testing::word_package(testing::para("Unboxed") + testing::para("Boxed", box) + kLetterSection);
  const auto converted = convert(parts);
  ASSERT_TRUE(converted);
  const rt::Word* plain = find(converted->words, "Unboxed");
  const rt::Word* boxed = find(converted->words, "Boxed");
  ASSERT_TRUE(plain && boxed);
  // Moving the text in by the border's space would show as a shift of 4 pt or more, well beyond
  // the half point allowed.
  EXPECT_NEAR(boxed->x_min, plain->x_min, 0.5);
}

TEST_F(WordPages, LongWordsStayOnThePage) {
  // At 11 pt, 220 letters w are several times wider than the 468 pt line and offer no place to
  // break, so the word has to be split between letters.
  const std::string word(220, 'w');
  testing::Parts parts = testing::word_package(testing::para("Start " + word + " end") + kLetterSection);
  const auto converted = convert(parts);
  ASSERT_TRUE(converted);
  std::size_t letters = 0;
  for (const rt::Word& w : converted->words) {
    // The right margin of a Letter page with one-inch margins is 540 pt, and one point is allowed
    // for rounding. The check covers each piece of the split word.
    EXPECT_LE(w.x_max, 612.0 - 72.0 + 1.0) << w.text;
    letters += std::count(w.text.begin(), w.text.end(), 'w');
  }
  // Neither "Start" nor "end" contains a w, so the count over the page must be exactly 220. Fewer
  // would mean letters lost at a split, more would mean letters printed twice.
  EXPECT_EQ(letters, word.size());
}

// An address too long for its line breaks after a hyphen, as Word breaks it, and not after
// one of its slashes; a piece that fits is not cut between letters.
TEST_F(WordPages, LongAddressBreaksAfterItsHyphens) {
  // This part has slashes but no hyphen, so the last hyphen of the whole address stands right
  // before it. That is where the line is expected to end.
  const std::string tail = "Practicum/blob/master/Code/Example%20Code/Accelerometer/MMA8452Q_BasicExample.ino";
  const std::string address = "https://github.com/hsean/ECE-411-" + tail;
  testing::Parts parts = testing::word_package(
      "<w:p><w:pPr><w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/><w:ind w:left=\"720\"/></w:pPr>"
      "<w:r><w:t xml:space=\"preserve\">Arduino example code: </w:t></w:r><w:r><w:rPr><w:u w:val=\"single\"/>"
      "</w:rPr><w:t>" + address + "</w:t></w:r></w:p>" + kLetterSection);
  const auto converted = convert(parts);
  ASSERT_TRUE(converted);
  std::vector<std::string> lines;
  // A start far above the page makes the first word open the first line, so lines.back() is not
  // reached while the list is empty.
  double top = -100;
  for (const rt::Word& w : converted->words) {
    // A word more than 1 pt lower than the line so far begins a new line; otherwise it is joined
    // to the current one with a space. Taking the larger top below keeps words of slightly
    // different height on the same line.
    if (w.y_min > top + 1.0) lines.emplace_back();
    else lines.back() += " ";
    top = std::max(top, w.y_min);
    lines.back() += w.text;
  }
  // Exactly two lines are expected. A third would mean that the second piece, which fits on a
  // line, was cut again.
  ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0], "Arduino example code: https://github.com/hsean/ECE-411-");
  EXPECT_EQ(lines[1], tail);
}

// Word never ends a line after a slash: an address that fits on a line goes whole to the
// next one, wherever the line before it ends, also after a run of spaces and beside a
// run in another font.
TEST_F(WordPages, AddressThatFitsMovesWholeToTheNextLine) {
  const std::string address = "https://baltazarstudios.com/arduino/zilog";
  const std::string link_run = "<w:r><w:rPr><w:u w:val=\"single\"/></w:rPr><w:t>" + address + "</w:t></w:r>";
  const std::string mono =
      "<w:r><w:rPr><w:rFonts w:ascii=\"Liberation Mono\" w:hAnsi=\"Liberation Mono\"/></w:rPr><w:t>dir</w:t></w:r>";
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  };
  const std::vector<Case> cases = {
      {"plain", "", ""},
      {"after spaces", "<w:r><w:t xml:space=\"preserve\">:                    </w:t></w:r>", ""},
      {"beside another font", "", "<w:r><w:t xml:space=\"preserve\"> in </w:t></w:r>" + mono},
  };
  for (const Case& c : cases) {
    std::string body;
    // Lead-ins of growing length put the line's edge at each part of the address.
    for (int words = 8; words <= 22; ++words) {
      std::string lead;
      for (int i = 0; i < words; ++i) lead += i % 3 == 0 ? "alpha " : "be ";
      body += "<w:p><w:r><w:t xml:space=\"preserve\">" + lead + "</w:t></w:r>" + c.before + link_run + c.after +
              "</w:p>";
    }
    const auto converted = convert(testing::word_package(body + kLetterSection));
    ASSERT_TRUE(converted) << c.name;
    std::size_t whole = 0;
    for (const rt::Word& w : converted->words) {
      // A break after a slash would leave a piece that ends with one. The address does not end
      // with a slash, so such a word can only be a fragment.
      EXPECT_FALSE(w.text.size() > 1 && w.text.back() == '/') << c.name << ": a line ends with " << w.text;
      if (w.text == address) ++whole;
    }
    // One whole address for each of the fifteen lead-ins. Any break inside the address, not just
    // one at a slash, lowers the count.
    EXPECT_EQ(whole, 15u) << c.name;
  }
}

// In a narrow table column as on the page: a word with slashes that fits the cell's line
// goes whole to the next line, and one wider than the line breaks between its letters and
// stays inside the cell.
TEST_F(WordPages, TableCellsKeepWordsWholeAfterTheirSlashes) {
  struct Case {
    std::string word;
    bool fits;
  };
  const std::vector<Case> cases = {
      {"/api/auth/login", true},
      {"(EC2/ECS)", true},
      {"/srv/releases/current/public/index.html", false},
  };
  for (const Case& c : cases) {
    // The rows share one table, a row for each lead-in. The grid column and cells are 2160 twips,
    // 108 pt, and the table's layout is fixed so that the column cannot grow to suit a long word.
    std::string rows;
    // Lead-ins of growing length put the line's edge at each part of the word.
    for (int words = 1; words <= 8; ++words) {
      std::string lead;
      for (int i = 0; i < words; ++i) lead += i % 2 == 0 ? "run " : "go ";
      rows += "<w:tr><w:tc><w:tcPr><w:tcW w:w=\"2160\" w:type=\"dxa\"/></w:tcPr>" + testing::para(lead + c.word) +
              "</w:tc></w:tr>";
    }
    const std::string table =
        "<w:tbl><w:tblPr><w:tblW w:w=\"2160\" w:type=\"dxa\"/><w:tblLayout w:type=\"fixed\"/></w:tblPr>"
        "<w:tblGrid><w:gridCol w:w=\"2160\"/></w:tblGrid>" + rows + "</w:tbl>";
    const auto converted = convert(testing::word_package(table + testing::para("") + kLetterSection));
    ASSERT_TRUE(converted) << c.word;
    std::size_t whole = 0;
    std::string letters;
    for (const rt::Word& w : converted->words) {
      // The column's left edge and width, the cell margins inside them.
      EXPECT_LE(w.x_max, 72.0 + 108.0) << c.word << ": " << w.text;
      if (w.text == c.word) ++whole;
      // Gathers what is left when the lead-in words are taken out: the tested word, whole or in
      // pieces, row after row in reading order. None of the tested words has a piece expected to
      // read exactly "run" or "go", which would be dropped here.
      if (w.text != "run" && w.text != "go") letters += w.text;
    }
    if (c.fits) {
      EXPECT_EQ(whole, 8u) << c.word;
    } else {
      // The wide word may be cut anywhere between its letters, so the pieces are not checked one
      // by one. Joined together they must give the word eight times over, with nothing lost, added
      // or out of order.
      std::string expected;
      for (int i = 0; i < 8; ++i) expected += c.word;
      EXPECT_EQ(letters, expected);
    }
  }
}

// Word sets a full-width opening bracket that starts a line at its full width: the line
// starts at the margin, as every other line does, and does not reach half an em into it.
TEST_F(WordPages, OpeningBracketsStartTheirLinesAtTheMargin) {
  const std::string chinese = "<w:rPr><w:rFonts w:ascii=\"SimSun\" w:eastAsia=\"SimSun\" w:hAnsi=\"SimSun\"/>"
                              "<w:lang w:eastAsia=\"zh-CN\"/></w:rPr>";
  const auto paragraph = [&](const std::string& text) {
    return "<w:p><w:r>" + chinese + "<w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
  };
  // Four kinds of full-width opening bracket, each beginning a paragraph and so a line. Their
  // first characters differ from one another, which is what the search below relies on.
  const char* openings[] = {"【实验内容】", "（1）成员函数通常指定为公用", "「引用」的文字", "《书名》"};
  std::string body = paragraph("实验报告");
  for (const char* text : openings) body += paragraph(text);
  const auto converted = convert(testing::word_package(body + kLetterSection));
  ASSERT_TRUE(converted);
  const rt::Word* plain = find(converted->words, "实验报告");
  ASSERT_TRUE(plain);
  for (const char* text : openings) {
    const auto found = std::find_if(converted->words.begin(), converted->words.end(), [&](const rt::Word& w) {
      // Each of these brackets takes three bytes in UTF-8, so the first three bytes of a printed
      // word are compared with the start of the line. This still finds the bracket when the text
      // reader splits the line into several words.
      return std::string_view(text).starts_with(std::string_view(w.text).substr(0, 3));
    });
    ASSERT_NE(found, converted->words.end()) << text;
    // The ink of such a bracket fills the right half of its square. Trimming the empty half would
    // bring the start of the line half an em into the margin, about 5 pt at this size.
    EXPECT_NEAR(found->x_min, plain->x_min, 0.5) << text;
  }
}

TEST_F(WordPages, KoreanWordsBreakBetweenWords) {
  std::string text;
  // Twelve copies of the sentence fill several lines, so line ends fall at different points in it.
  for (int i = 0; i < 12; ++i) text += "한국어 문장은 단어 사이에서 줄바꿈되어야 합니다. ";
  testing::Parts parts = testing::word_package(
      "<w:p><w:r><w:rPr><w:rFonts w:eastAsia=\"Malgun Gothic\"/><w:lang w:eastAsia=\"ko-KR\"/></w:rPr>"
      "<w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>" + kLetterSection);
  const auto converted = convert(parts);
  ASSERT_TRUE(converted);
  std::size_t whole = 0;
  for (const rt::Word& w : converted->words) {
    // The word looked for is six syllables long, and this is its first half. Found alone, it means
    // that the line was broken after a syllable, as Chinese text may be, and not at a space.
    EXPECT_NE(w.text, "줄바꿈") << "a word broke inside";
    if (w.text == "줄바꿈되어야") ++whole;
  }
  EXPECT_EQ(whole, 12u);
}

// This test looks at the parsed model instead of a printed page. It uses neither qv nor the PDF
// tools, so it stands outside the fixture and runs where poppler is missing.
TEST(WordColours, AutomaticRunColourUndoesTheStyleColour) {
  testing::Parts parts = testing::word_package(
      "<w:p><w:pPr><w:pStyle w:val=\"Title\"/></w:pPr><w:r><w:rPr><w:color w:val=\"auto\"/></w:rPr>"
      "<w:t>Plain</w:t></w:r><w:r><w:t>Blue</w:t></w:r></w:p>");
  parts["word/styles.xml"] = styles_with("", "<w:style w:type=\"paragraph\" w:styleId=\"Title\"><w:name w:val=\"Title\"/>"
                                             "<w:rPr><w:color w:val=\"2F5496\"/></w:rPr></w:style>");
  auto parsed = parse_docx(testing::zip_parts(parts));
  ASSERT_TRUE(parsed) << parsed.error().display();
  // With the section read as flowing text, the first block of the first page must be the
  // paragraph. at() and std::get throw if the shape differs, and the test fails on the exception.
  const auto& page = std::get<model::page::Flow>(parsed->document.pages.at(0).kind).section;
  const auto& runs = std::get<model::Paragraph>(page.blocks.at(0).kind).runs;
  ASSERT_EQ(runs.size(), 2u);
  // "auto" is more than the lack of a statement: it cancels the style's colour and leaves the run
  // with none. The second run says nothing and takes the style's 2F5496, which shows that the
  // style does reach the paragraph.
  EXPECT_FALSE(runs[0].style.color.has_value());
  EXPECT_EQ(runs[1].style.color, (model::Rgb{0x2F, 0x54, 0x96}));
}

// Automatic text turns white only on a truly dark fill; on the mid-dark fills Word keeps
// it black.
TEST_F(WordPages, AutomaticTextTurnsLightOnlyOnDarkCells) {
  if (!rt::tool_available("pdftoppm")) GTEST_SKIP() << "pdftoppm missing";
  struct Case {
    const char* fill;
    bool light;
  };
  for (const Case c : {Case{"000000", true}, Case{"2E74B5", false}, Case{"538135", false}, Case{"00B050", false}}) {
    // The cell's fill is given by w:shd with the pattern "clear", which shows the w:fill colour
    // plain. The text states no colour of its own, so it is automatic.
    const std::string cell = std::string("<w:tc><w:tcPr><w:tcW w:w=\"4000\" w:type=\"dxa\"/><w:shd w:val=\"clear\" "
                                         "w:color=\"auto\" w:fill=\"") +
                             c.fill + "\"/></w:tcPr>" + testing::para("Hidden") + "</w:tc>";
    testing::Parts parts = testing::word_package("<w:tbl><w:tblPr><w:tblW w:w=\"4000\" w:type=\"dxa\"/></w:tblPr>"
                                                 "<w:tblGrid><w:gridCol w:w=\"4000\"/></w:tblGrid><w:tr>" +
                                                 cell + "</w:tr></w:tbl>" + testing::para("") + kLetterSection);
    const rt::TempDir dir;
    rt::write_bytes(dir.path() / "x.docx", testing::zip_parts(parts));
    ASSERT_EQ(
        rt::run_command(std::string(QV_BIN) + "/qv convert '" + (dir.path() / "x.docx").string() + "' pdf").exit_code,
        0);
    const auto words = rt::pdf_words(rt::read_bytes(dir.path() / "x.pdf"));
    ASSERT_TRUE(words);
    const rt::Word* word = find(*words, "Hidden");
    ASSERT_TRUE(word) << c.fill;
    // Draws just the word's box in grey at 72 dpi, where one pixel is one point, so the word's
    // coordinates can be used as they are. The crop shows only fill and letters.
    const auto crop = rt::run_command(
        "pdftoppm -r 72 -gray -x " + std::to_string(static_cast<int>(word->x_min)) + " -y " +
        std::to_string(static_cast<int>(word->y_min)) + " -W " +
        std::to_string(static_cast<int>(word->x_max - word->x_min)) + " -H " +
        std::to_string(static_cast<int>(word->y_max - word->y_min)) + " '" + (dir.path() / "x.pdf").string() +
        "' '" + (dir.path() / "crop").string() + "' && cat '" + (dir.path() / "crop-1.pgm").string() + "'");
    ASSERT_EQ(crop.exit_code, 0);
    // A grey PGM image has the same kind of header as a colour one, ending in "255\n", but one
    // byte for each pixel after it.
    const std::size_t header_end = crop.out.find("255\n");
    ASSERT_NE(header_end, std::string::npos);
    // Pixels far lighter or darker than every one of these fills are the letters'.
    std::size_t light = 0;
    std::size_t dark = 0;
    for (std::size_t i = header_end + 4; i < crop.out.size(); ++i) {
      const auto grey = static_cast<unsigned char>(crop.out[i]);
      if (grey > 200) ++light;
      if (grey < 40) ++dark;
    }
    // On the black cell the fill itself counts as dark, so only the light pixels of the letters
    // say anything there. The other fills come out at a grey of roughly 100 to 115, between the
    // two limits, so both counts belong to the letters: enough dark pixels and next to no light
    // ones.
    if (c.light) {
      EXPECT_GT(light, 10u) << c.fill;
    } else {
      EXPECT_GT(dark, 10u) << c.fill;
      EXPECT_LT(light, 5u) << c.fill;
    }
  }
}

}  // namespace
}  // namespace word_pages_e2e_test
}  // namespace kestrevane::parser::docx
