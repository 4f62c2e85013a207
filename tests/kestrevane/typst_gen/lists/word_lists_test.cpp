/*
 * Checks the list writer that lays out markers and item bodies itself instead of handing them to
 * Typst's own list elements. The tests build small lists, write them and search the markup for
 * markers, gaps, insets and columns; some also typeset the result, to show that it is valid Typst.
 * The same writer has a flow mode, with separate vertical gaps, and a stacked mode, with one
 * shared spacing. The numeral, uniformity and baseline helpers are tested directly as well.
 */
#include "kestrevane/typst_gen/lists/word_lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../markup/typeset.h"

namespace kestrevane::typst_gen {
namespace word_lists_test {
namespace {

using Runs = std::vector<model::Run>;

model::Run run(std::string text, std::optional<double> size = std::nullopt) {
  model::Run r;
  r.text = std::move(text);
  r.style.size = size;
  return r;
}

model::ListItem item(std::string text, model::ParagraphStyle style = {}) {
  model::Paragraph paragraph;
  paragraph.style = std::move(style);
  paragraph.runs = {run(std::move(text), 10)};
  model::ListItem list_item;
  list_item.paragraphs = {paragraph};
  return list_item;
}

// Without a format the list keeps its default level 0, whose markers come out as "1. ", "2. " and
// so on.
model::List numbered(std::vector<model::ListItem> items, std::optional<model::NumberingFormat> format = {}) {
  model::List list;
  list.items = std::move(items);
  if (format) list.levels[0].numbering = std::move(format);
  return list;
}

// The 200 is the available width in points, which reappears as the width of the item block in the
// hanging indent test.
std::string written(const model::List& list, bool flow = true) {
  std::string out;
  write_list(out, list, flow, 200, false, 0);
  return out;
}

TEST(WordLists, Numerals) {
  struct Case {
    std::uint64_t n;
    const char* roman;
    const char* alpha;
  };
  // Letters count in base 26 without a zero digit: Z is 26, AA is 27, and 1994 is 2 × 676 + 24 ×
  // 26 + 18, or BXR. Roman numerals repeat M for each thousand, which is what makes them outgrow
  // the limit. Zero has no form in either system and gives an empty string.
  const Case cases[] = {
      {0, "", ""},
      {1, "I", "A"},
      {26, "XXVI", "Z"},
      {27, "XXVII", "AA"},
      {52, "LII", "AZ"},
      {53, "LIII", "BA"},
      {702, "DCCII", "ZZ"},
      {703, "DCCIII", "AAA"},
      {1994, "MCMXCIV", "BXR"},
      {4000, "MMMM", "EWV"},
      // Past 64 characters: decimal digits.
      {4294967295, "4294967295", "MWLQKWU"},
      {4294967296, "4294967296", "MWLQKWV"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_roman_numeral(c.n, true), c.roman) << c.n;
    EXPECT_EQ(format_alpha_numeral(c.n, true), c.alpha) << c.n;
  }
  EXPECT_EQ(format_roman_numeral(1994, false), "mcmxciv");
  EXPECT_EQ(format_alpha_numeral(28, false), "ab");
  // The largest 64-bit value needs 14 letters, so the letter form stays short without any limit.
  EXPECT_EQ(format_alpha_numeral(18446744073709551615ull, true).size(), 14u);
  EXPECT_EQ(format_roman_numeral(18446744073709551615ull, true), "18446744073709551615");
  // As a Roman numeral this would take 63 M and CMXCIX, 69 letters, so the bound has to hold
  // through the change to digits.
  EXPECT_LE(format_roman_numeral(63999, true).size(), kMaxNumeralLength);
  EXPECT_EQ(format_roman_numeral(64999, true), "64999");
}

TEST(WordLists, UniformityTest) {
  model::ParagraphStyle left;
  left.alignment = 0;
  model::ParagraphStyle exact;
  exact.line_spacing = model::LineSpacing{1, 12};
  model::ParagraphStyle at_least;
  at_least.line_spacing = model::LineSpacing{2, 12};
  model::ParagraphStyle indent_a;
  indent_a.indent_left = 36;
  model::ParagraphStyle indent_b;
  // Off by 0.00005, inside the tolerance of 0.0001, while the 36.001 below is off by ten times the
  // tolerance.
  indent_b.indent_left = 36.00005;
  model::ParagraphStyle indent_c;
  indent_c.indent_left = 36.001;
  struct Case {
    const char* name;
    model::List list;
    bool uniform;
  };
  // The next two lists are copies that change one field each, so the results show that "-" rules
  // out uniformity only in combination with the bullet flag.
  model::List dash_bullets = numbered({item("a"), item("b")});
  dash_bullets.list_flag = 1;
  dash_bullets.levels[0].marker_text = "-";
  model::List en_dash_bullets = dash_bullets;
  en_dash_bullets.levels[0].marker_text = "\u2013";
  model::List numbered_dash = dash_bullets;
  numbered_dash.list_flag = 0;
  model::List two_levels = numbered({item("a"), item("b")});
  two_levels.items[1].level = 1;
  model::List two_paragraphs = numbered({item("a"), item("b")});
  two_paragraphs.items[1].paragraphs.push_back(two_paragraphs.items[1].paragraphs[0]);
  // Exact and at-least spacing of the same 12 pt count as equal, and so do an unset alignment and
  // left. More than one level, a second paragraph in an item or no items at all rule uniformity
  // out.
  const Case cases[] = {
      {"unset and left alignment", numbered({item("a"), item("b", left)}), true},
      {"exact and at least", numbered({item("a", exact), item("b", at_least)}), true},
      {"indents within 0.0001", numbered({item("a", indent_a), item("b", indent_b)}), true},
      {"indents 36 and 36.001", numbered({item("a", indent_a), item("b", indent_c)}), false},
      {"bullet list of \"-\"", dash_bullets, false},
      {"bullet list of an en dash", en_dash_bullets, true},
      {"numbered level text \"-\"", numbered_dash, true},
      {"another level", two_levels, false},
      {"two paragraphs", two_paragraphs, false},
      {"empty", model::List{}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(list_items_share_paragraph_style(c.list), c.uniform) << c.name;
}

TEST(WordLists, MarkersPrefixSuffixStartAndSpace) {
  model::NumberingFormat parenthesised;
  parenthesised.pieces = {model::NumberingPiece{"(", 'a'}};
  parenthesised.suffix = ")";
  // The space after the marker is dropped when the item's text starts with one of its own, so "
  // three" gets "(c)" with nothing behind it.
  const std::string letters = written(numbered({item("one"), item("two"), item(" three")}, parenthesised));
  EXPECT_NE(letters.find("[(a) ]"), std::string::npos) << letters;
  EXPECT_NE(letters.find("[(b) ]"), std::string::npos);
  EXPECT_NE(letters.find("[(c)]"), std::string::npos);

  model::List restarted = numbered({item("a"), item("b"), item("c")});
  // An override restarts the count at its item, and later items go on from there: 1, 5, 6.
  restarted.items[1].start_override = 5;
  const std::string numbers = written(restarted);
  EXPECT_NE(numbers.find("[1\\. ]"), std::string::npos) << numbers;
  EXPECT_NE(numbers.find("[5\\. ]"), std::string::npos);
  EXPECT_NE(numbers.find("[6\\. ]"), std::string::npos);

  // A marker text from the document reaches markup escaped.
  model::NumberingFormat hostile;
  hostile.pieces = {model::NumberingPiece{"#panic(\"x\")[", '1'}};
  const std::string escaped = written(numbered({item("a")}, hostile));
  // Typst would read an unescaped # as the start of code and a bare [ as an open content block.
  // Typesetting the result confirms that the brackets balance.
  EXPECT_NE(escaped.find("[\\#panic(\\\"x\\\")\\[1 ]"), std::string::npos) << escaped;
  EXPECT_TRUE(markup::testing::typeset_text(escaped).ok());
}

TEST(WordLists, PlaceholderItemTakesNoNumber) {
  // The placeholder leaves an empty block of some height and does not advance the counter, so "b"
  // is number 2 rather than 3.
  model::List list = numbered({item("a"), item("\uE000\uE001"), item("b")});
  const std::string out = written(list);
  EXPECT_NE(out.find("#block(height: "), std::string::npos) << out;
  EXPECT_NE(out.find("pt)[]"), std::string::npos);
  EXPECT_NE(out.find("[2\\. ]"), std::string::npos);
  EXPECT_EQ(out.find("[3\\. ]"), std::string::npos);
}

TEST(WordLists, NumberedHangingIndentGetsAMarkerColumn) {
  model::ParagraphStyle hanging;
  hanging.indent_left = 36;
  hanging.first_line_indent = -18;
  // The left indent of 36 splits into an inset of 36 − 18 = 18 and a marker column as wide as the
  // 18 pt hang.
  const std::string out = written(numbered({item("a", hanging), item("b", hanging)}));
  EXPECT_NE(out.find("#grid(columns: (18pt, 1fr), gutter: 0pt,\n[#box(width: 18pt)["), std::string::npos) << out;
  EXPECT_NE(out.find("#block(width: 200pt, inset: (top: 0pt, right: 0pt, bottom: 0pt, left: 18pt))["),
            std::string::npos);
  // The inset and the column place the body; its later lines are not hung a second time.
  EXPECT_EQ(out.find("hanging-indent"), std::string::npos) << out;
  // A bullet level writes the bullet inline, its tab reaching the stop at the hang.
  model::List bullets = numbered({item("a", hanging)});
  bullets.list_flag = 1;
  bullets.levels[0].bullet = true;
  const std::string inline_bullet = written(bullets);
  EXPECT_EQ(inline_bullet.find("#grid("), std::string::npos);
  EXPECT_NE(inline_bullet.find("#par(hanging-indent: 18pt)[#context {"), std::string::npos) << inline_bullet;
  EXPECT_TRUE(markup::testing::typeset_text(out).ok());
  EXPECT_TRUE(markup::testing::typeset_text(inline_bullet).ok());
}

TEST(WordLists, StackSpacingIsTheUniformGapPlusTheItemGap) {
  const auto spaced = [](double after) {
    model::ParagraphStyle style;
    style.space_after = after;
    style.line_spacing = model::LineSpacing{1, 12};
    return style;
  };
  // Exact 12 pt over 10 pt text: the item gap G is 2.
  const std::string uniform = written(
      numbered({item("a", spaced(6)), item("b", spaced(6)), item("c", spaced(6.00005)), item("d", spaced(6))}),
      false);
  // The spacing of 8 is the item gap of 2 plus the 6 pt after each item; 6.00005 still counts as
  // 6. When the paragraph gaps differ, as with 6 and 8 below, the stack carries just the 2.
  EXPECT_NE(uniform.find("#stack(dir: ttb, spacing: 8pt,\n"), std::string::npos) << uniform;
  const std::string uneven = written(numbered({item("a", spaced(6)), item("b", spaced(8)), item("c")}), false);
  EXPECT_NE(uneven.find("#stack(dir: ttb, spacing: 2pt,\n"), std::string::npos) << uneven;
  EXPECT_TRUE(markup::testing::typeset_text(uniform).ok());
  // Flow mode: the item gap and the paragraph gap, each on its own.
  const std::string flow = written(numbered({item("a", spaced(6)), item("b", spaced(6))}), true);
  EXPECT_NE(flow.find("\n#v(2pt)\n#v(6pt)\n"), std::string::npos) << flow;
}

TEST(WordLists, JustifiedListInABlockWithExactSpacing) {
  model::ParagraphStyle style;
  style.alignment = 3;
  style.line_spacing = model::LineSpacing{1, 14};
  const std::string out = written(numbered({item("a", style), item("b", style)}));
  // Here the leading is the exact pitch less the text size, 14 − 10 = 4. The settings must come
  // first inside the block so that they cover the markers and bodies after them.
  EXPECT_EQ(out.rfind("#block()[\n  #set par(leading: 4pt)\n  #set par(justify: true, linebreaks: "
                      "\"simple\")\n  #set text(spacing: 75%)\n#context {",
                      0),
            0u)
      << out;
  EXPECT_TRUE(markup::testing::typeset_text(out).ok());
}

TEST(WordLists, HugeStartStaysSmall) {
  model::NumberingFormat roman;
  roman.pieces = {model::NumberingPiece{"", 'i'}};
  model::List list = numbered({item("a"), item("b")}, roman);
  // This is the largest 32-bit value, so the second item's number fits only if the counter is
  // wider. Written in letters, it would need over four million M.
  list.items[0].start_override = 4294967295u;
  const std::string out = written(list);
  EXPECT_LT(out.size(), 4096u);
  EXPECT_NE(out.find("[4294967295 ]"), std::string::npos) << out;
  EXPECT_NE(out.find("[4294967296 ]"), std::string::npos);
}

TEST(WordLists, SnapBaselines) {
  model::ListItem a = item("a");
  a.paragraphs[0].runs[0].style.font_family = "Noto Serif";
  model::ListItem bigger = a;
  bigger.paragraphs[0].runs[0].style.size = 20;
  model::ListItem deeper = a;
  deeper.level = 1;
  const model::Paragraph& p = a.paragraphs[0];
  // Mode 0 asks for no baseline at all, so the result is empty.
  EXPECT_FALSE(list_item_snap_baseline(0, p.runs, p.style));
  const auto first = list_item_snap_baseline(1, p.runs, p.style);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->with_paragraph_family);
  // Mode 2 measures again without the paragraph's own family.
  const auto without = list_item_snap_baseline(2, p.runs, p.style);
  ASSERT_TRUE(without);
  EXPECT_FALSE(without->with_paragraph_family);
  // Mode 2 keeps the family-based result of mode 1 as its alternative baseline, so both
  // measurements remain available.
  EXPECT_EQ(without->alt_baseline, first->baseline);

  const std::vector<model::ListItem> same = {a, a};
  // Items are compared against the given baseline: a larger size or another level makes them
  // differ. With no baseline to compare against, the answer is false even for the item on the
  // other level.
  EXPECT_FALSE(list_snap_baselines_differ(same, 0, 1, first));
  const std::vector<model::ListItem> sized = {a, bigger};
  EXPECT_TRUE(list_snap_baselines_differ(sized, 0, 1, first));
  const std::vector<model::ListItem> other_level = {deeper};
  EXPECT_TRUE(list_snap_baselines_differ(other_level, 0, 1, first));
  EXPECT_FALSE(list_snap_baselines_differ(other_level, 0, 1, std::nullopt));
}

TEST(WordLists, MarkerRunStyle) {
  model::ListLevel level;
  model::TextStyle marker_style;
  marker_style.size = 7;
  level.marker_style = marker_style;
  const Runs runs = {run("text", 10)};
  // The level's marker style wins over the text; without one the marker takes the style of the
  // item's run, and without runs the default style.
  EXPECT_EQ(list_marker_run(level, runs, "1. ").style.size, 7.0);
  EXPECT_EQ(list_marker_run(model::ListLevel{}, runs, "1. ").style.size, 10.0);
  EXPECT_EQ(list_marker_run(model::ListLevel{}, {}, "1. ").style, model::TextStyle{});
  EXPECT_EQ(list_marker_run(level, runs, "1. ").text, "1. ");
}

}  // namespace
}  // namespace word_lists_test
}  // namespace kestrevane::typst_gen
