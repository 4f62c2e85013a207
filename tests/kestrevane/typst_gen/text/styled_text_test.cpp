/*
 * Pins the exact Typst markup that styled runs turn into, and checks with the engine that such
 * markup compiles and sets the expected text. Small builders make runs and styles; `styled` hands
 * a single run to the style writer, while `runs_markup` sends a list through the paragraph writer,
 * where neighbours matter. String comparisons catch changes in nesting or escaping, and the
 * typeset and PDF checks catch markup that reads well but sets wrongly. Slide, link and text-box
 * rules are switched on by scope objects that last to the end of a test, so expectations without
 * them have to come first.
 */
#include "kestrevane/typst_gen/text/styled_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

#include "../../markup/typeset.h"
#include "../../render/test_support.h"
#include "kestrevane/render/typst_engine.h"
#include "kestrevane/render/typst_world.h"
#include "kestrevane/typst_gen/text/text_cells.h"
#include "kestrevane/typst_gen/text/text_runs.h"

namespace kestrevane::typst_gen {
namespace styled_text_test {
namespace {

using model::TextStyle;
using model::TriState;
using Runs = std::vector<model::Run>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

model::Run run(std::string text, TextStyle style = {}) {
  model::Run r;
  r.text = std::move(text);
  r.style = std::move(style);
  return r;
}

model::Run linked(std::string text, model::LinkTarget target, TextStyle style = {}) {
  model::Run r = run(std::move(text), std::move(style));
  r.link = std::move(target);
  return r;
}

// Passes the run's own text as the text to write, so the style and link wrap exactly that. `first`
// switches on the leading-space rule checked in FirstSpaceRule.
std::string styled(const model::Run& r, bool first = false) {
  std::string out;
  write_styled_run_text(out, r, r.text, first, std::nullopt);
  return out;
}

// Goes through the paragraph writer, which sees the neighbouring runs and can close off an
// expression before bare text. A failed write marks the test failed but still returns what was
// written.
std::string runs_markup(const Runs& runs) {
  TypstGenContext context;
  std::string out;
  EXPECT_TRUE(write_paragraph_runs(out, runs, nullptr, LineEdgeRequest{}, {}, context).ok());
  return out;
}

bool compiles(const std::string& markup) { return markup::testing::typeset_text(markup).ok(); }

// Takes a plain function pointer, so the lambdas handed in cannot capture; kNaN is usable in them
// because it is a constant at namespace scope.
TextStyle with(void (*set)(TextStyle&)) {
  TextStyle style;
  set(style);
  return style;
}

TEST(StyledText, ShiftCaseAndDecorations) {
  struct Case {
    const char* name;
    model::Run run;
    std::string markup;
  };
  // A positive shift raises the text while Typst's dy grows downwards: 0.3 at 10 pt becomes dy:
  // -3pt, and without a size the factor stays relative as -0.3em. A shift of 0 or NaN, or one
  // whose size is infinite, writes neither box nor move.
  const Case cases[] = {
      {"shift 0.3 at 10 pt", run("x", with([](TextStyle& s) { s.baseline_shift = 0.3; s.size = 10; })),
       "#box(height: 0pt, baseline: 0pt)[#move(dy: -3pt)[#text(top-edge: \"baseline\")[#text(size: 10pt)[x]]]]"},
      {"shift without a size", run("x", with([](TextStyle& s) { s.baseline_shift = 0.3; })),
       "#box(height: 0pt, baseline: 0pt)[#move(dy: -0.3em)[#text(top-edge: \"baseline\")[x]]]"},
      {"no shift of 0", run("x", with([](TextStyle& s) { s.baseline_shift = 0.0; s.size = 10; })),
       "#text(size: 10pt)[x]"},
      {"no shift of NaN", run("x", with([](TextStyle& s) { s.baseline_shift = kNaN; s.size = 10; })),
       "#text(size: 10pt)[x]"},
      {"no shift when the size is infinite",
       run("x", with([](TextStyle& s) { s.baseline_shift = 0.3; s.size = std::numeric_limits<double>::infinity(); })),
       "#text()[x]"},
      {"link, highlight and superscript",
       linked("x", model::link_target::Url{"https://example.com"}, with([](TextStyle& s) {
                s.highlight = model::Rgb{255, 255, 0};
                s.vertical_align = model::VerticalAlign::Superscript;
              })),
       "#link(\"https://example.com\")[#highlight(fill: rgb(255, 255, 0))[#super[x]]]"},
      {"all decorations in order", run("x", with([](TextStyle& s) {
                                         // The underline is written with evade: false, so it runs
                                         // straight through descenders instead of breaking around
                                         // them.
                                         s.strike = TriState::On;
                                         s.underline = TriState::On;
                                         s.vertical_align = model::VerticalAlign::Subscript;
                                         s.small_caps = TriState::On;
                                       })),
       "#strike[#underline(evade: false)[#sub[#smallcaps[x]]]]"},
      {"decorations set off count as absent",
       run("x", with([](TextStyle& s) { s.strike = TriState::Off; s.underline = TriState::Off; })), "x"},
      {"capitals with the full mapping", run("stra\xC3\x9F" "e", with([](TextStyle& s) { s.all_caps = TriState::On; })),
       "STRASSE"},
      {"empty text without settings", run(""), ""},
      {"empty text with settings", run("", with([](TextStyle& s) { s.size = 10; })), "#text(size: 10pt)[]"},
      {"an empty address links nothing", linked("x", model::link_target::Url{""}), "x"},
      {"an address over 8,000 bytes links nothing", linked("x", model::link_target::Url{std::string(8001, 'a')}),
       "x"},
      {"address characters stay in the string", linked("x", model::link_target::Url{"https://e.com/?a=\"b\\c&d"}),
       "#link(\"https://e.com/?a=\\\"b\\\\c&d\")[x]"},
  };
  for (const Case& c : cases) EXPECT_EQ(styled(c.run), c.markup) << c.name;
}

// Word tops in points from the top of the page.
std::map<std::string, double> word_tops(const std::string& markup) {
  // Keyed by the word itself, so a repeated word keeps only its last position and the texts must
  // use distinct words. A failed compile, export or extraction records a failure and returns an
  // empty map, which the caller has to check before it calls at().
  std::map<std::string, double> tops;
  const auto document = render::testing::compile_markup(markup);
  EXPECT_TRUE(document.ok());
  if (!document.ok()) return tops;
  const auto pdf = render::export_pdf(*document, {});
  EXPECT_TRUE(pdf.ok());
  if (!pdf.ok()) return tops;
  const auto words = render::testing::pdf_words(*pdf);
  EXPECT_TRUE(words);
  if (!words) return tops;
  for (const auto& word : *words) tops[word.text] = word.y_min;
  return tops;
}

TEST(StyledText, ShiftedTextMovesTheWayItsShiftSays) {
  const auto raised = with([](TextStyle& s) { s.baseline_shift = 0.3; s.size = 11; });
  const auto lowered = with([](TextStyle& s) { s.baseline_shift = -0.3; s.size = 11; });
  // The spaces around the plain words keep the four texts apart as separate words in the PDF.
  const auto tops = word_tops(runs_markup({run("base "), run("up", raised), run(" base2 "), run("down", lowered)}));
  if (tops.empty()) GTEST_SKIP() << "pdftotext is not available";
  ASSERT_EQ(tops.count("base"), 1u);
  // Tops grow downwards, so raised text has the smaller value. The full shift is 0.3 * 11 = 3.3
  // pt; a threshold of 2 pt allows for rounding and still tells a shift from none.
  EXPECT_LT(tops.at("up"), tops.at("base") - 2);
  EXPECT_GT(tops.at("down"), tops.at("base") + 2);
  EXPECT_NEAR(tops.at("base2"), tops.at("base"), 0.5);
}

TEST(StyledText, FirstSpaceRule) {
  // Typst drops a space at the very start of content, so the first run's leading spaces go into a
  // string expression. The semicolon ends that expression, which keeps the following text out of
  // it.
  EXPECT_EQ(styled(run(" x"), true), "#\" \";x");
  EXPECT_EQ(styled(run(" x"), false), " x");
  EXPECT_EQ(styled(run("  x"), true), "#\"  \";x");
  EXPECT_EQ(styled(run(" "), true), "#\" \";");
}

TEST(StyledText, InternalLinksOnlyToLeadingSlides) {
  // Slide indices count from 0 and Typst pages from 1. With two leading slides, index 1 links to
  // page 2, while index 2 is out of range and leaves the text unlinked.
  const LeadingSlideCountScope slides(2);
  EXPECT_EQ(styled(linked("x", model::link_target::Internal{1})), "#link((page: 2, x: 0pt, y: 0pt))[x]");
  EXPECT_EQ(styled(linked("x", model::link_target::Internal{2})), "x");
  // Adding 1 to the largest index would wrap to 0, so the range has to be checked before the page
  // number is formed.
  EXPECT_EQ(format_link_target(model::link_target::Internal{std::numeric_limits<std::uint64_t>::max()}), std::nullopt);
}

TEST(StyledText, SlideWordMode) {
  const SlideContentScope slide(true);
  // A hyphen ends a word, so `a-b` gives two word calls with an empty box between them. The space
  // becomes a call of its own that carries the characters on both sides of it.
  EXPECT_EQ(styled(run("a-b c")),
            "#zvk-pptx-word([a\\-], (\"a\",\"-\",))#box[]#zvk-pptx-word([b], (\"b\",))#zvk-pptx-space(\"b\", "
            "\"c\")#zvk-pptx-word([c], (\"c\",))");
  // A space at the start has no left neighbour, hence the empty first string.
  EXPECT_EQ(styled(run(" \"")), "#zvk-pptx-space(\"\", \"\\\"\")#zvk-pptx-word([\\\"], (\"\\\"\",))");
  // With no word after the hyphen, no empty box is written.
  EXPECT_EQ(styled(run("a-")), "#zvk-pptx-word([a\\-], (\"a\",\"-\",))");
  // Letter spacing and characters outside the slide set write the text as usual.
  EXPECT_EQ(styled(run("\xC3\xA9")), "\xC3\xA9");
}

TEST(StyledText, BareTextAfterAClosedExpressionIsNotItsArgument) {
  struct Case {
    const char* name;
    Runs runs;
    std::string markup;
  };
  const TextStyle strong = with([](TextStyle& s) { s.bold = TriState::On; });
  // Directly after a call such as #text(...)[...], Typst would read `(` as more arguments and
  // swallow `;` as the end of the expression, so the next text is wrapped in #[...]. An escaped
  // bracket leaves no expression open, and the text after it stays bare.
  const Case cases[] = {
      {"after a styled backslash", {run("C:\\", strong), run("(x)")}, "#text(weight: \"bold\")[C:\\\\]#[(x)]"},
      {"a semicolon after a styled word", {run("Note", strong), run("; see")},
       "#text(weight: \"bold\")[Note]#[; see]"},
      {"after a line break", {run("a\v(b)")}, "a#linebreak()#[(b)]"},
      {"after an escaped bracket", {run("a]"), run("(x)")}, "a\\](x)"},
  };
  for (const Case& c : cases) {
    const std::string markup = runs_markup(c.runs);
    EXPECT_EQ(markup, c.markup) << c.name;
    EXPECT_TRUE(compiles(markup)) << c.name;
  }
  // A field is written as a #context block, so text after it needs the same wrapping. Only the end
  // is compared, which keeps the test independent of the field's body.
  const std::string field = runs_markup({run("\x11(draft)")});
  EXPECT_TRUE(field.ends_with("}#[(draft)]")) << field;
  EXPECT_TRUE(compiles(field));
}

TEST(StyledText, TypesetTextIsTheDocumentText) {
  const TextStyle strong = with([](TextStyle& s) { s.bold = TriState::On; });
  const auto typeset =
      markup::testing::typeset_text(runs_markup({run("Note", strong), run("; see (2) [1] *x* #set $y$ <a> @b \\ ...")}));
  ASSERT_TRUE(typeset.ok()) << typeset.error();
  // Spaces are removed so that the check is about each markup character arriving as itself, not
  // about word spacing. The three full stops must stay three: unescaped, Typst would turn them
  // into one ellipsis.
  std::string got;
  for (const char c : *typeset) {
    if (c != ' ') got.push_back(c);
  }
  EXPECT_EQ(got, "Note;see(2)[1]*x*#set$y$<a>@b\\...");
}

TEST(StyledText, HighlightEdgesInTextBoxShapes) {
  TextStyle marked;
  marked.highlight = model::Rgb{255, 255, 0};
  marked.font_family = "Liberation Mono";
  EXPECT_TRUE(styled(run("x", marked)).starts_with("#highlight(fill: rgb(255, 255, 0))["));
  const TextBoxShapeScope shape(true);
  const std::string markup = styled(run("x", marked));
  // Inside the scope the edges depend on a face for the family; without one there is nothing to
  // compare. The numbers vary with the face, so only their form is checked, with a negative bottom
  // edge below the baseline.
  if (!markup.starts_with("#highlight(fill: rgb(255, 255, 0), top-edge: ")) GTEST_SKIP() << "no face for the family";
  EXPECT_NE(markup.find("em, bottom-edge: -0."), std::string::npos) << markup;
  EXPECT_TRUE(compiles(markup)) << markup;
}

// The engine itself refuses the addresses that are written unlinked.
TEST(StyledText, EngineRefusesEmptyAndOverlongAddresses) {
  EXPECT_FALSE(compiles("#link(\"\")[x]"));
  EXPECT_FALSE(compiles("#link(\"" + std::string(8001, 'a') + "\")[x]"));
  // The limit is inclusive: 8,000 bytes still compile and 8,001 do not, which is where the writer
  // stops linking too.
  EXPECT_TRUE(compiles("#link(\"" + std::string(8000, 'a') + "\")[x]"));
  EXPECT_TRUE(compiles(styled(linked("x", model::link_target::Url{"https://e.com/?a=\"b\\c&d"}))));
}

}  // namespace
}  // namespace styled_text_test
}  // namespace kestrevane::typst_gen
