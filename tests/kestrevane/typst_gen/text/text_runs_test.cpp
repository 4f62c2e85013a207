#include "kestrevane/typst_gen/text/text_runs.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "../../markup/typeset.h"
#include "base/fmt_number.h"
#include "kestrevane/typst_gen/text/text_cells.h"

namespace kestrevane::typst_gen {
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

std::string paragraph(const std::vector<model::Run>& runs, const LineEdgeRequest& edges = LineEdgeRequest::none()) {
  TypstGenContext context;
  std::string out;
  const auto written = write_paragraph_runs(out, runs, nullptr, edges, {}, context);
  EXPECT_TRUE(written.ok());
  return out;
}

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
       "#metadata(\"kestrevane-docx-auto-space\")#text(size: 12pt, spacing: 3pt)[\\u{00A0}]"},
      {"automatic space without a size",
       {run("\xEE\x80\x81")},
       "#metadata(\"kestrevane-docx-auto-space\")#text(spacing: 0.25em)[\\u{00A0}]"},
      {"total pages in a bold run",
       {run("\x12", bold())},
       "#text(weight: \"bold\")[#context counter(page).final().first()]"},
      {"a field outside headers counts in decimal",
       {run("\x11")},
       "#context { let restarts = query(<zvk-page-restart>).filter(restart => restart.location().page() == "
       "here().page()); if restarts.len() == 0 { counter(page).display(\"1\") } else { numbering(\"1\", "
       "restarts.last().value) } }"},
      {"footnote", {run("a"), [] {
                      model::Run note;
                      note.footnote = std::vector<model::Run>{run("n")};
                      return note;
                    }()},
       "a#footnote[n]"},
  };
  for (const Case& c : cases) EXPECT_EQ(paragraph(c.runs), c.markup) << c.name;
}

TEST(TextRuns, PageNumberFollowsTheHeaderFooterFormat) {
  {
    const PageNumberFormatScope roman(2);
    EXPECT_EQ(paragraph({run("\x11")}), kPageNumberUpperRoman);
  }
  EXPECT_NE(paragraph({run("\x11")}), kPageNumberUpperRoman);
}

TEST(TextRuns, TextEdgeWrappers) {
  TextStyle own_edges;
  own_edges.text_edges = model::TextEdges{0.9, 0.3};
  EXPECT_EQ(paragraph({run("x", own_edges)}, LineEdgeRequest::line_split(0.95, 1.0)),
            "#text(top-edge: 0.9em, bottom-edge: -0.3em)[x]");
  // 1.2 em at 11 pt with the top on 10 pt.
  EXPECT_EQ(paragraph({run("x", sized(11))}, LineEdgeRequest::line_split(0.95, 1.0)),
            "#text(top-edge: 10pt, bottom-edge: -" + qv::base::fmt_number((1.2 * 11 - 10) / 11 * 11) +
                "pt)[#text(size: 11pt)[x]]");
  EXPECT_EQ(paragraph({run("x")}, LineEdgeRequest::line_split(0.95, 1.0)), "x");
  TextStyle not_finite;
  not_finite.text_edges = model::TextEdges{std::numeric_limits<double>::quiet_NaN(), 0.3};
  EXPECT_EQ(paragraph({run("x", not_finite)}), "x");
}

}  // namespace
}  // namespace kestrevane::typst_gen
