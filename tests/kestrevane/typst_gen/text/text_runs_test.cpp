/*
 * Checks the markup written for runs and whole paragraphs: breaks, fields, footnotes, line edges
 * and inline text boxes. Most tests go through `paragraph`, so the rules for the first run and for
 * joins between runs take part in the result; the inline text box test calls the run writer
 * directly and sets those inputs by hand. Exact strings fix the form of small cases, and the
 * engine confirms that longer mixtures compile. The page-number format comes from a scope object
 * instead of an argument, so it holds for everything written while that object lives.
 */
#include "kestrevane/typst_gen/text/text_runs.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "../../markup/typeset.h"
#include "base/fmt_number.h"
#include "kestrevane/typst_gen/text/text_cells.h"

namespace kestrevane::typst_gen {
namespace text_runs_test {
namespace {

using Runs = std::vector<model::Run>;
using model::TextStyle;
using model::TriState;

model::Run run(std::string text, TextStyle style = {}) {
  model::Run r;
  r.text = std::move(text);
  r.style = std::move(style);
  return r;
}

TextStyle sized(double size) {
  TextStyle style;
  style.size = size;
  return style;
}

TextStyle bold() {
  TextStyle style;
  style.bold = TriState::On;
  return style;
}

// Writes without a chunk frame and with a fresh context. The default edge request asks for no line
// split, so a sized run gets no edge wrapper unless a test passes one.
std::string paragraph(const std::vector<model::Run>& runs, const LineEdgeRequest& edges = LineEdgeRequest{}) {
  TypstGenContext context;
  std::string out;
  const auto written = write_paragraph_runs(out, runs, nullptr, edges, {}, context);
  EXPECT_TRUE(written.ok());
  return out;
}

// The search resumes one character after each hit, so footnotes nested inside others are counted
// as well as neighbouring ones.
std::size_t count_footnotes(const std::string& markup) {
  std::size_t count = 0;
  for (std::size_t at = markup.find("#footnote["); at != std::string::npos; at = markup.find("#footnote[", at + 1)) {
    ++count;
  }
  return count;
}

// The markup first looks for restart marks on the current page. With none it shows Typst's page
// counter; otherwise the value of the last mark on the page wins. Both branches use the same
// pattern, here `I`.
const std::string kPageNumberUpperRoman =
    "#context { let restarts = query(<zvk-page-restart>).filter(restart => restart.location().page() == "
    "here().page()); if restarts.len() == 0 { counter(page).display(\"I\") } else { numbering(\"I\", "
    "restarts.last().value) } }";

TEST(TextRuns, UnstyledRunsAndPlaceholders) {
  struct Case {
    const char* name;
    std::vector<model::Run> runs;
    std::string markup;
  };
  // Control and private-use characters act as markers in the text: \v breaks the line, \x11 is the
  // page number, \x12 the total pages and U+E001 an automatic space. That space is a quarter of
  // the size, so 12 pt gives 3pt and a run without a size gets 0.25em. With U+E000 before it, it
  // is written as a no-break space, which still gives an otherwise empty line its height.
  const Case cases[] = {
      {"line break between pieces", {run("a\vb")}, "a#linebreak()b"},
      {"a leading space of the first run is kept", {run(" x")}, "#\" \";x"},
      {"the same run in second place", {run("y"), run(" x")}, "y x"},
      {"a first run with two leading spaces", {run("  x")}, "#\"  \";x"},
      {"markup characters", {run("*b* _i_ #f $m$ <l> @r")}, "\\*b\\* \\_i\\_ \\#f \\$m\\$ \\<l\\> \\@r"},
      {"repeated spaces", {run("a  b")}, "a#\"  \";b"},
      {"full stops", {run("...")}, "\\.\\.\\."},
      {"line feed", {run("x\ny")}, "x#linebreak();y"},
      {"zero-width space", {run("a\xE2\x80\x8B" "b")}, "a#box[]b"},
      {"automatic space with a size",
       {run("\xEE\x80\x81", sized(12))},
       "#metadata(\"kestrevane-docx-auto-space\")#text(size: 12pt, spacing: 3pt)[ ]"},
      {"automatic space without a size",
       {run("\xEE\x80\x81")},
       "#metadata(\"kestrevane-docx-auto-space\")#text(spacing: 0.25em)[ ]"},
      {"an empty line's height holds without a break",
       {run("\xEE\x80\x80\xEE\x80\x81", sized(12))},
       "#metadata(\"kestrevane-docx-auto-space\")#text(size: 12pt, spacing: 3pt)[\\u{00A0}]"},
      {"total pages in a bold run",
       {run("\x12", bold())},
       "#text(weight: \"bold\")[#context { let total = query(<zvk-page-total>); if total.len() > 0 { "
       "str(total.first().value) } else { let ends = query(<zvk-document-end>); if ends.len() > 0 { "
       "str(ends.last().location().page()) } else { str(counter(page).final().first()) } } }]"},
      {"a field outside headers counts in decimal",
       {run("\x11")},
       "#context { let restarts = query(<zvk-page-restart>).filter(restart => restart.location().page() == "
       "here().page()); if restarts.len() == 0 { counter(page).display(\"1\") } else { numbering(\"1\", "
       "restarts.last().value) } }"},
      {"footnote", {run("a"), [] {
                      // The note run has no text of its own; its content comes from the nested
                      // runs.
                      model::Run note;
                      note.footnote = std::vector<model::Run>{run("n")};
                      return note;
                    }()},
       "a#footnote[n]"},
      // The engine raises the mark itself: a superscript reference style would shrink it twice.
      {"footnote mark in the reference's size", {run("a"), [] {
                      model::Run note;
                      note.style = sized(10);
                      note.style.vertical_align = model::VerticalAlign::Superscript;
                      note.footnote = std::vector<model::Run>{run("n")};
                      return note;
                    }()},
       "a#text(size: 10pt)[#footnote[n]]"},
  };
  for (const Case& c : cases) EXPECT_EQ(paragraph(c.runs), c.markup) << c.name;
}

TEST(TextRuns, PageNumberFollowsTheHeaderFooterFormat) {
  {
    // Format code 2 selects upper-case Roman numerals. The inner braces end the scope, and the
    // check after them shows that the format does not outlive it.
    const PageNumberFormatScope roman(2);
    EXPECT_EQ(paragraph({run("\x11")}), kPageNumberUpperRoman);
  }
  EXPECT_NE(paragraph({run("\x11")}), kPageNumberUpperRoman);
}

TEST(TextRuns, TextEdgeWrappers) {
  TextStyle own_edges;
  // Edges set on the run itself win over the requested line split. The factors are distances from
  // the baseline, so the bottom one is written with a minus sign.
  own_edges.text_edges = model::TextEdges{0.9, 0.3};
  EXPECT_EQ(paragraph({run("x", own_edges)}, LineEdgeRequest{LineSplit{0.95, 1.0}}),
            "#text(top-edge: 0.9em, bottom-edge: -0.3em)[x]");
  // 1.2 em at 11 pt with the top on 10 pt.
  EXPECT_EQ(paragraph({run("x", sized(11))}, LineEdgeRequest{LineSplit{0.95, 1.0}}),
            "#text(top-edge: 10pt, bottom-edge: -" + qv::base::fmt_number((1.2 * 11 - 10) / 11 * 11) +
                "pt)[#text(size: 11pt)[x]]");
  // The split only applies to a run with a size; without one the text stays unwrapped.
  EXPECT_EQ(paragraph({run("x")}, LineEdgeRequest{LineSplit{0.95, 1.0}}), "x");
  TextStyle not_finite;
  // One edge that is not finite is enough to drop the whole wrapper, including the valid 0.3.
  not_finite.text_edges = model::TextEdges{std::numeric_limits<double>::quiet_NaN(), 0.3};
  EXPECT_EQ(paragraph({run("x", not_finite)}), "x");
}

model::Run text_box_run(double width, double inset) {
  model::InlineTextBox box;
  box.width = width;
  box.height = 20;
  // The values stand in the order top, right, bottom, left, so `inset` applies to both sides and
  // takes its share of the width twice.
  box.insets = model::Insets{1, inset, 2, inset};
  box.fill = model::Rgb{1, 2, 3};
  model::Paragraph inner;
  inner.runs = {run("in")};
  box.blocks.push_back(model::Block{inner});
  model::Run r;
  r.text_box = box;
  return r;
}

TEST(TextRuns, InlineTextBoxInItsSimpleForm) {
  std::string out;
  // Two insets of 60 pt in a box of 100 pt leave -20 pt for the content, so the inner block's
  // width is held at 0pt.
  write_text_run(out, text_box_run(100, 60), true, std::nullopt, LineEdgeRequest{});
  EXPECT_EQ(out,
            "#box(width: 100pt, height: 20pt, inset: (top: 1pt, right: 60pt, bottom: 2pt, left: 60pt), fill: rgb(1, 2, "
            "3))[#place(top + left)[#block(width: 0pt)[in]]]");
  EXPECT_TRUE(markup::testing::typeset_text(out).ok());

  // Paragraphs of the box stay apart; sizes from the file that make no box still compile.
  model::Run two = text_box_run(-5, 2);
  model::Paragraph second;
  second.runs = {run("next")};
  two.text_box->blocks.push_back(model::Block{second});
  two.text_box->height = std::numeric_limits<double>::quiet_NaN();
  std::string both;
  write_text_run(both, two, false, std::nullopt, LineEdgeRequest{});
  // Paragraphs inside the box are joined by a line break, since without one the two texts would
  // run together.
  EXPECT_NE(both.find("[in#linebreak()next]"), std::string::npos) << both;
  const auto typeset = markup::testing::typeset_text(both);
  ASSERT_TRUE(typeset.ok()) << typeset.error() << "\n" << both;
}

TEST(TextRuns, FootnoteWithATextBoxIsWrittenRunByRun) {
  model::Run note;
  note.footnote = Runs{text_box_run(50, 1)};
  // The search goes into the footnote's own runs: the note itself has no box, but a run inside it
  // does.
  EXPECT_TRUE(run_contains_text_box(note));
  model::Run plain_note;
  plain_note.footnote = Runs{run("n")};
  EXPECT_FALSE(run_contains_text_box(plain_note));
  // Run by run, the first run keeps its leading space; the box's text is not lost.
  const std::string markup = paragraph({run(" a"), note});
  EXPECT_TRUE(markup.starts_with("#\" \";a#footnote[")) << markup;
  EXPECT_NE(markup.find("in"), std::string::npos) << markup;
  EXPECT_TRUE(markup::testing::typeset_text(markup).ok()) << markup;
}

// Every form the run writers produce is markup the engine accepts.
TEST(TextRuns, AParagraphOfEveryFeatureCompiles) {
  TextStyle marked;
  marked.highlight = model::Rgb{255, 255, 0};
  marked.underline = TriState::On;
  TextStyle raised = sized(11);
  raised.baseline_shift = 0.3;
  TextStyle capitals;
  capitals.all_caps = TriState::On;
  capitals.strike = TriState::On;
  capitals.small_caps = TriState::On;
  TextStyle slanted;
  slanted.italic = TriState::On;
  TextStyle edged = sized(12);
  edged.text_edges = model::TextEdges{0.9, 0.3};
  model::Run link = run("link", marked);
  link.link = model::link_target::Url{"https://e.com/?a=\"b\\c&d"};
  model::Run note;
  note.footnote = Runs{run("note (1)")};
  // Brackets and semicolons come right after styled runs, links, notes and fields, the places
  // where bare text could be taken as part of the expression before it. The last run adds Korean
  // text with a space in it.
  const Runs runs{run("Note", bold()), run("; see (2) [1] *x* #set $y$ <a> @b \\ ...  two\v"), link, run("(after)"),
                  run("up", raised), run(" stra\xC3\x9F" "e", capitals), run(" slant", slanted), note,
                  run("(p)\x11(of)\x12"), run("\xEE\x80\x81(auto)\xE2\x80\x8B" "x", edged),
                  run("\xEA\xB0\x80\xEA\xB0\x80 \xED\x95\x9C", sized(10))};
  ChunkFrame frame;
  frame.edge_factors = model::TextEdges{0.8, 0.2};
  // The same runs are written once without a chunk frame and once with one, so both ways of
  // writing have to give markup that compiles.
  for (const ChunkFrame* chunking : std::vector<const ChunkFrame*>{nullptr, &frame}) {
    TypstGenContext context;
    std::string out;
    ASSERT_TRUE(write_paragraph_runs(out, runs, chunking, LineEdgeRequest{LineSplit{0.95, 1.15}}, {}, context).ok());
    const auto typeset = markup::testing::typeset_text(out);
    ASSERT_TRUE(typeset.ok()) << typeset.error() << "\n" << out;
    // The words are chosen at the joins between runs, where text could be lost to a preceding
    // expression. `STRASSE` also shows that the sharp s becomes two letters when capitals are
    // combined with small capitals.
    for (const char* word : {"Note;", "(after)", "STRASSE", "(auto)", "note(1)", "(of)"}) {
      // Spaces are removed on this side, so the words in the list must be given without them:
      // `note(1)` stands for `note (1)`.
      std::string compact;
      for (const char c : *typeset) {
        if (c != ' ') compact.push_back(c);
      }
      EXPECT_NE(compact.find(word), std::string::npos) << word << " in " << *typeset;
    }
  }
}

TEST(TextRuns, DeeplyNestedFootnotesStop) {
  model::Run nested = run("deep");
  // Builds the nesting from the inside out: each round moves the run so far into the footnote of a
  // new one, which leaves `deep` under 500 levels.
  for (int i = 0; i < 500; ++i) {
    model::Run outer;
    outer.footnote = Runs{std::move(nested)};
    nested = std::move(outer);
  }
  const std::string markup = paragraph({nested});
  // The writer gives up before it reaches the innermost text, and the paragraph still succeeds. At
  // most 64 footnotes may be written, so the depth of the recursion does not follow the depth of
  // the input.
  EXPECT_EQ(markup.find("deep"), std::string::npos);
  EXPECT_LE(count_footnotes(markup), 64u);
}

}  // namespace
}  // namespace text_runs_test
}  // namespace kestrevane::typst_gen
