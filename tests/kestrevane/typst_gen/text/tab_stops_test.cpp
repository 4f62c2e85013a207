/*
 * Checks how a paragraph with tabs becomes a Typst #context block that measures the text before
 * each tab and adds the space up to the next stop. `tabbed` gives the generated markup for string
 * checks, and `typeset` compiles such markup on a page without margins, so that a text item's x is
 * directly the position its stop should give. Other tests call the building blocks alone:
 * splitting on tabs, finding decimal anchors and making leader runs. The limits on stop count and
 * output size are checked in the markup without compiling it.
 */
#include "kestrevane/typst_gen/text/tab_stops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kestrevane/fonts/builtin_faces.h"
#include "kestrevane/render/typst_engine.h"
#include "kestrevane/render/typst_frames.h"
#include "kestrevane/render/typst_world.h"
#include "kestrevane/typst_gen/text/chunked_runs.h"

namespace kestrevane::typst_gen {
namespace tab_stops_test {
namespace {

using model::Run;
using model::TabStop;
using Runs = std::vector<Run>;
using Stops = std::vector<TabStop>;

Run run(std::string text, model::TextStyle style = {}) {
  Run r;
  r.text = std::move(text);
  r.style = std::move(style);
  return r;
}

// Writes one paragraph with a fresh context. The tests look for fixed names such as tab_segment_1,
// which works because the numbering starts at 0 for the paragraph.
std::string tabbed(const Runs& runs, const Stops& stops, double interval, const TabLayout& layout = {}) {
  TypstGenContext context;
  std::string out;
  const auto written = write_runs_with_tab_stops(out, runs, std::span<const TabStop>(stops), interval, layout,
                                                 nullptr, {}, {}, context);
  EXPECT_TRUE(written.ok());
  return out;
}

std::string plain(const Runs& runs) {
  TypstGenContext context;
  std::string out;
  EXPECT_TRUE(write_paragraph_runs(out, runs, nullptr, {}, {}, context).ok());
  return out;
}

// Removes the last line feed because the generated block ends at its closing brace. The list must
// not be empty, since pop_back on an empty string is undefined.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  text.pop_back();
  return text;
}

struct PlacedText {
  std::string text;
  double x = 0;
  double y = 0;
};

// Walks the frame tree depth-first and hands each group's position plus the translation of its
// transform down to its children; other parts of a transform are not applied. Offsets stay in raw
// layout units and are divided by kRawPerPoint only when a text item is stored.
void collect(const render::LayoutSnapshot& snapshot, std::size_t frame, double dx, double dy,
             std::vector<PlacedText>& out) {
  for (const std::size_t id : snapshot.frames().at(frame).items) {
    const render::LayoutItem& item = snapshot.item(id);
    if (item.kind == render::ItemKind::Group) {
      collect(snapshot, item.child_frame, dx + item.x + item.transform.tx, dy + item.y + item.transform.ty, out);
    } else if (item.kind == render::ItemKind::Text) {
      out.push_back({item.text, (dx + item.x) / render::kRawPerPoint, (dy + item.y) / render::kRawPerPoint});
    }
  }
}

// The text items of the first page with their positions in pt from the page's corner.
std::vector<PlacedText> typeset(const std::string& body) {
  // Without margins the text starts at the page's corner, so positions need no correction. The
  // width of 400 pt leaves room for the stop at 300 pt used below.
  const std::string markup = "#set page(width: 400pt, height: 200pt, margin: 0pt)\n#set text(size: 10pt)\n" + body;
  render::TypstWorld::Builder builder(markup);
  // The bundled faces are added so that the text is measured with known fonts.
  for (const render::Font& font : render::bundled_fonts()) builder.add_font(font);
  auto world = std::move(builder).build();
  EXPECT_TRUE(world.ok());
  // Each stage that fails records a failure and returns an empty list; find_text then gives null,
  // and callers assert on that before they read a position.
  if (!world) return {};
  auto document = render::compile_document(*world);
  EXPECT_TRUE(document.ok()) << document.error() << "\n" << markup;
  if (!document) return {};
  auto snapshot = render::LayoutSnapshot::take(*document);
  EXPECT_TRUE(snapshot.ok());
  if (!snapshot) return {};
  std::vector<PlacedText> placed;
  collect(*snapshot, 0, 0, 0, placed);
  return placed;
}

// Matches part of an item, since the engine may set several words as one item; the first match in
// layout order wins. The result points into `placed`, so that vector has to outlive it.
const PlacedText* find_text(const std::vector<PlacedText>& placed, std::string_view text) {
  for (const PlacedText& item : placed) {
    if (item.text.find(text) != std::string::npos) return &item;
  }
  return nullptr;
}

TEST(TabStops, WorkedExampleLineByLine) {
  // Before the stop, the advance is what remains up to 72 pt. From there on it runs to the next
  // multiple of 36: a prefix of 80 pt leaves a remainder of 8 and advances 28 pt to 108. On an
  // exact multiple it advances a full 36 pt, so a tab past the stops always takes up room.
  const std::string out = tabbed({run("Name\tValue")}, {TabStop{72, 0, 0}}, 36);
  EXPECT_EQ(out, joined({
                     "#context {",
                     "  let tab_segment_0 = [Name]",
                     "  let tab_prefix_0 = tab_segment_0",
                     "  let tab_segment_1 = [Value]",
                     "  let tab_prefix_width_1 = measure(tab_prefix_0).width",
                     "  let tab_segment_width_1 = measure(tab_segment_1).width",
                     "  let tab_default_remainder_1 = calc.rem-euclid(tab_prefix_width_1.abs.pt(), 36)",
                     "  let tab_advance_1 = if tab_prefix_width_1 < 72pt { calc.max(0pt, 72pt - tab_prefix_width_1 "
                     "- 0pt) } else { if tab_default_remainder_1 == 0 { 36pt } else { (36 - "
                     "tab_default_remainder_1) * 1pt } }",
                     "  let tab_fill_1 = if tab_prefix_width_1 < 72pt { h(tab_advance_1) } else { h(tab_advance_1) }",
                     "  let tab_prefix_1 = [#tab_prefix_0#tab_fill_1#tab_segment_1]",
                     "  tab_prefix_1",
                     "}",
                 }));
}

TEST(TabStops, StopsPlaceTheTextAfterTheTabWhenCompiled) {
  struct Case {
    const char* name;
    Stops stops;
    double interval;
    std::string text;
    const char* placed;
    double x;        // where the placed text starts
    bool right_end;  // `x` is where it ends instead (measured by the next text)
  };
  // In the second case `Name` is already wider than the stop at 10 pt, so the default grid applies
  // and its first multiple, 50, is used. In the last case the text before the tab is empty and the
  // whole 100 pt is filled.
  const std::vector<Case> cases = {
      {"left stop", {TabStop{72, 0, 0}}, 36, "Name\tValue", "Value", 72, false},
      {"past the stops: next default", {TabStop{10, 0, 0}}, 50, "Name\tValue", "Value", 50, false},
      {"interval 0 counts as 36", {}, 0, "Name\tValue", "Value", 36, false},
      {"leading tab", {TabStop{100, 0, 0}}, 36, "\tValue", "Value", 100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string body = tabbed({run(c.text)}, c.stops, c.interval);
    const auto placed = typeset(body);
    const PlacedText* item = find_text(placed, c.placed);
    ASSERT_NE(item, nullptr) << body;
    EXPECT_NEAR(item->x, c.x, 0.05) << body;
  }
}

TEST(TabStops, RightStopWithDotLeaderEndsTheNumberAtTheStop) {
  // Also under text edges that reach below the baseline: the leader stays on it.
  for (const std::string settings : {"", "#set text(top-edge: 1.069em, bottom-edge: -0.5em)\n"}) {
    SCOPED_TRACE(settings);
    // The stop at 300 pt is right-aligned with a dot leader. An item only knows where it starts,
    // so the zero-width box after the number marks the number's end: `12` ends at the stop when
    // `End` starts there.
    const std::string body =
        settings + tabbed({run("Chapter\t12")}, {TabStop{300, 2, 1}}, 36) + "#box(width: 0pt)[End]";
    const auto placed = typeset(body);
    const PlacedText* number = find_text(placed, "12");
    const PlacedText* end = find_text(placed, "End");
    const PlacedText* chapter = find_text(placed, "Chapter");
    const PlacedText* dots = find_text(placed, ".");
    ASSERT_TRUE(number && end && chapter && dots) << body;
    EXPECT_NEAR(end->x, 300, 0.05);
    EXPECT_LT(number->x, 300);
    EXPECT_NEAR(number->y, chapter->y, 0.01);  // one line
    EXPECT_NEAR(dots->y, chapter->y, 0.01);
    // The dots may be spread over several text items, so they are counted across all of them. The
    // gap between `Chapter` and the number is well over 200 pt, which makes 20 a low bound.
    std::size_t count = 0;
    for (const PlacedText& item : placed) {
      for (const char c : item.text) count += c == '.';
    }
    EXPECT_GT(count, 20u);
  }
}

TEST(TabStops, RunsWithoutTabsAreThePlainRunWriterOutput) {
  // Without a tab nothing is measured: the stops are ignored and the output must equal the plain
  // writer's byte for byte. The segment writer is held to the same rule against the chunked
  // writer.
  const Runs runs = {run("no tabs here"), run(" more", model::TextStyle{.size = 14.0})};
  EXPECT_EQ(tabbed(runs, {TabStop{72, 0, 0}}, 36), plain(runs));
  std::string chunked;
  write_chunked_runs(chunked, runs, nullptr, {});
  std::string segments;
  write_run_tab_segments(segments, runs, std::nullopt, 36, nullptr, {});
  EXPECT_EQ(segments, chunked);
}

TEST(TabStops, TabOnlyInsideAFootnoteDividesNothing) {
  // The tab stands in the text of a run that carries a footnote. Such text does not divide the
  // paragraph, so segment 0 is the only one.
  model::Run note = run("a\tb");
  note.footnote = Runs{run("inner")};
  const std::string out = tabbed({run("x"), note}, {}, 36);
  // The searched ending is 16 characters long: two spaces, the 12 of tab_prefix_0, a line feed and
  // the brace. Finding it at size - 16 means that the output ends with it.
  EXPECT_EQ(out.rfind("  tab_prefix_0\n}"), out.size() - 16) << out;
  EXPECT_EQ(out.find("tab_segment_1"), std::string::npos);
}

TEST(TabStops, LineTrackingOfContentThatBeginsWithATab) {
  TabLayout layout;
  layout.mode = TabLayoutMode::Lines;
  layout.line_limit = 200;
  const std::string out = tabbed({run("\tA\tB word")}, {TabStop{72, 0, 0}}, 36, layout);
  // Segment 0 is empty here, so there is no earlier text on the line to break away from: the first
  // tab's break is fixed to false and the line origin to 0pt.
  EXPECT_NE(out.find("  let tab_break_1 = false\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  let tab_line_origin_0 = 0pt\n"), std::string::npos);
  // Only the first word after a tab decides whether the line breaks, so the lead of `B word` is
  // `B`; the rest can wrap by itself.
  EXPECT_NE(out.find("  let tab_lead_2 = [B]\n"), std::string::npos);
  // The limit of 200 is compared as 200.01pt, so rounding cannot break a line that fits exactly.
  // With the pen at 60 pt, the stop at 72 pt plus the lead's width is tested; past the stop, the
  // next default position takes its place.
  EXPECT_NE(out.find("  let tab_break_2 = tab_pen_2 <= 200.01pt and (if tab_pen_2 < 72pt { 72pt + "
                     "measure(tab_lead_2).width > 200.01pt } else { tab_pen_2 + (if tab_pen_remainder_2 == 0 { 36pt "
                     "} else { (36 - tab_pen_remainder_2) * 1pt }) + measure(tab_lead_2).width > 200.01pt })\n"),
            std::string::npos)
      << out;
  // Wraps at a break: the text after the second tab starts a new line at the break origin.
  layout.line_limit = 90;
  // Beta starts at 50, so the next default stop is at 72 or later, and Gamma placed there would
  // run past 90. It therefore moves to a new line.
  const auto placed = typeset(tabbed({run("Alpha\tBeta\tGamma")}, {TabStop{50, 0, 0}}, 36, layout));
  const PlacedText* beta = find_text(placed, "Beta");
  const PlacedText* gamma = find_text(placed, "Gamma");
  ASSERT_TRUE(beta && gamma);
  EXPECT_NEAR(beta->x, 50, 0.05);
  EXPECT_GT(gamma->y, beta->y + 5);
  EXPECT_NEAR(gamma->x, 50, 0.05);  // the new line starts at 0: the stop applies again
}

TEST(TabStops, OriginExpression) {
  TabLayout layout;
  // The origin is added to the measured width of the text before the tab. The line feed in each
  // searched string pins the end of the expression, so an extra term would fail the check.
  layout.origin = 12.5;
  EXPECT_NE(tabbed({run("a\tb")}, {}, 36, layout).find("measure(tab_prefix_0).width + 12.5pt\n"), std::string::npos);
  // An origin this close to zero is left out instead of adding a term that changes nothing.
  layout.origin = 0.00005;
  EXPECT_NE(tabbed({run("a\tb")}, {}, 36, layout).find("measure(tab_prefix_0).width\n"), std::string::npos);
  // In PlainPrefix mode the numeric origin is ignored, and only origin_expr is added to the width.
  layout.origin = 12.5;
  layout.mode = TabLayoutMode::PlainPrefix;
  EXPECT_NE(tabbed({run("a\tb")}, {}, 36, layout).find("measure(tab_prefix_0).width\n"), std::string::npos);
  layout.origin_expr = "start_x";
  EXPECT_NE(tabbed({run("a\tb")}, {}, 36, layout).find("measure(tab_prefix_0).width + start_x\n"),
            std::string::npos);
}

TEST(TabStops, SplitKeepsEmptySegmentsAndDropsEmptyRuns) {
  // Three tabs give four segments: `a`, empty, `b`, empty. Empty segments have to stay, because a
  // tab is paired by number with the segment after it; the empty run adds nothing and is dropped.
  const auto segments = split_runs_on_tabs(Runs{run(""), run("a\t\tb\t")});
  ASSERT_EQ(segments.size(), 4u);
  EXPECT_EQ(segments[0].size(), 1u);
  EXPECT_TRUE(segments[1].empty());
  EXPECT_EQ(segments[2].at(0).text, "b");
  EXPECT_TRUE(segments[3].empty());
  EXPECT_EQ(collect_tab_runs(Runs{run("a\t\tb\t")}).size(), 3u);
}

TEST(TabStops, DecimalAnchors) {
  struct Case {
    Runs runs;
    std::optional<std::string> anchor;  // the joined anchor text
  };
  // The anchor is the text before the decimal sign. Commas followed by groups of three digits
  // count as grouping, so `1,234` has no anchor, while `1,5` has a decimal comma and `1.234,56`
  // uses its last sign. The full stop that ends `12.5 kg.` is not taken as the sign. Runs are read
  // as one text, so `$1` and `2.75` give `$12`, and the sign may open a later run.
  const std::vector<Case> cases = {
      {{run("1,234")}, std::nullopt},
      {{run("1,234,567")}, std::nullopt},
      {{run("12.5 kg.")}, "12"},
      {{run("1.234,56")}, "1.234"},
      {{run("1,5")}, "1"},
      {{run("abc")}, std::nullopt},
      {{run("")}, std::nullopt},
      {{run("$1"), run("2.75")}, "$12"},
      {{run("12"), run(".5")}, "12"},
  };
  for (const Case& c : cases) {
    const auto anchor = decimal_anchor_runs(c.runs);
    ASSERT_EQ(anchor.has_value(), c.anchor.has_value()) << c.runs.at(0).text;
    if (!anchor) continue;
    std::string text;
    for (const model::Run& r : *anchor) text += r.text;
    EXPECT_EQ(text, *c.anchor);
  }
}

TEST(TabStops, LeaderRunsOnePerKindKeepingTheTextLook) {
  model::TextStyle style;
  style.size = 9;
  style.font_family = "Noto Serif";
  style.color = model::Rgb{1, 2, 3};
  style.bold = model::TriState::On;
  style.italic = model::TriState::On;
  style.highlight = model::Rgb{255, 255, 0};
  style.underline = model::TriState::On;
  style.strike = model::TriState::On;
  const model::Run tab_run = run("\t", style);
  // The leader codes are 1, 3, 1 and 2. The repeated 1 adds no second entry, which leaves three
  // leaders in order of first use.
  const Stops stops = {TabStop{10, 0, 1}, TabStop{20, 2, 3}, TabStop{30, 0, 1}, TabStop{40, 0, 2}};
  const auto leaders = build_tab_leader_runs(std::span<const TabStop>(stops), &tab_run);
  ASSERT_EQ(leaders.size(), 3u);
  EXPECT_EQ(leaders[0].second.text, ".");
  EXPECT_EQ(leaders[1].second.text, "_");
  EXPECT_EQ(leaders[2].second.text, "-");
  // Size, family, colour, bold and italic carry over to the leader, while highlight, underline and
  // strike are removed.
  model::TextStyle expected = style;
  expected.highlight.reset();
  expected.underline = model::TriState::NotSet;
  expected.strike = model::TriState::NotSet;
  EXPECT_EQ(leaders[0].second.style, expected);
  // Without a tab run to copy from, the leader gets the default style.
  EXPECT_EQ(build_tab_leader_runs(std::span<const TabStop>(stops), nullptr)[0].second.style, model::TextStyle{});
}

TEST(TabStops, NonPositiveOrNonFiniteIntervalIs36) {
  // The fallback has to apply before the number is formatted, since `nan` or `inf` in the markup
  // would be a name and not a number.
  for (const double interval : {0.0, -5.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
    const std::string out = tabbed({run("a\tb")}, {}, interval);
    EXPECT_NE(out.find("calc.rem-euclid(tab_prefix_width_1.abs.pt(), 36)"), std::string::npos) << out;
    EXPECT_EQ(out.find("nan"), std::string::npos);
    EXPECT_EQ(out.find("inf"), std::string::npos);
  }
}

TEST(TabStops, OnlyTheFirst64StopsByPositionAndNoNonFiniteOnes) {
  Stops stops;
  // Positions are added in falling order, from 300 down to 3, so the limit has to apply after
  // sorting. The 64th smallest is 64 * 3 = 192, and 195 is the first one left out.
  for (int i = 100; i > 0; --i) stops.push_back(TabStop{i * 3.0, 0, 0});
  stops.push_back(TabStop{std::nan(""), 0, 0});
  const std::string out = tabbed({run("a\tb")}, stops, 36);
  EXPECT_NE(out.find("< 192pt"), std::string::npos);  // the 64th
  EXPECT_EQ(out.find("< 195pt"), std::string::npos);
  EXPECT_EQ(out.find("nan"), std::string::npos);
}

TEST(TabStops, HostileParagraphStaysSmallAndFast) {
  Stops stops;
  for (int i = 0; i < 10000; ++i) stops.push_back(TabStop{i * 1.5, static_cast<std::uint8_t>(i % 4), 1});
  std::string text;
  // The text holds 10,000 tabs and so 10,001 segments, the last numbered 10000.
  for (int i = 0; i < 10000; ++i) text += "x\t";
  const std::string out = tabbed({run(text)}, stops, 36);
  // 8 MiB leaves about 838 bytes per tab, too little for a branch for each of the 64 stops that
  // are kept at every tab. The output must therefore not grow with tabs times stops.
  EXPECT_LT(out.size(), 8u << 20);
  EXPECT_NE(out.find("tab_prefix_10000\n}"), std::string::npos);
}

}  // namespace
}  // namespace tab_stops_test
}  // namespace kestrevane::typst_gen
