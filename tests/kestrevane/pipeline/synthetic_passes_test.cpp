/*
 * Builds small layout trees by hand, runs the layout passes over them and checks how the items
 * were changed in place. The trees imitate Excel tables, a justified Word line and slide lists,
 * and marker items or labels in the tree tell the passes what to work on. Many tests pair a case
 * that must change with a neighbour that must stay as laid out. A few call the label, mark and
 * rounding helpers directly, without a tree.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "kestrevane/render/excel_fill_paint.h"
#include "kestrevane/render/excel_glyph_pacing.h"
#include "kestrevane/render/layout_passes.h"
#include "kestrevane/render/slide_list_markers.h"
#include "kestrevane/render/word_justified_gaps.h"
#include "tests/kestrevane/pipeline/layout_builder.h"

namespace kestrevane::testing {
namespace {

using render::ItemKind;

// Given both to the table's start and to its rects, which ties the fills to their table.
constexpr std::uint64_t kTable = 77;

// Positions and sizes in the tree are raw units, kRaw to the point. Glyph advances are in em and
// do not go through this.
double pt(double raw) { return raw / kRaw; }

// ---- cell fills ---------------------------------------------------------------------

TEST(ExcelFillPaint, MovesFillsPastTheirGridLinesAndPaintsRowByRow) {
  LayoutBuilder b;
  b.add(0, table_start(10, 20, kTable, "zvk-excel-fill-1-0.75", 1));
  // Listed column by column, as the engine paints them.
  const auto r00 = b.add(0, rect(10, 20, 50, 15, kTable));
  const auto r10 = b.add(0, rect(10, 35, 50, 15, kTable));
  // A text placed among the fills, to show that reordering them does not disturb other items.
  const auto between = b.add(0, text(12, 30, 10, "x", {0.5}));
  const auto r01 = b.add(0, rect(60, 20, 50, 15, kTable));
  const auto r11 = b.add(0, rect(60, 35, 50, 15, kTable));
  const auto border = b.add(0, rect(10, 20, 100, 30, kTable, false, true));

  render::run_layout_passes(b.tree);

  const auto& t = b.tree;
  // Excel's 4 dots (0.48 pt) at the table's 0.75 scale as at any other, at the table's
  // edges as inside it; each fill ends a dot (0.12 pt) past its next grid lines.
  EXPECT_NEAR(pt(t.item(r00).x), 10.48, 1e-9);
  // The left edge moves by 0.48 and the right edge by 0.6, from 60 to 60.6. The next fill starts
  // at 60.48, so the two overlap by 0.12 pt and leave no seam.
  EXPECT_NEAR(pt(t.item(r00).width), 50.12, 1e-9);
  EXPECT_NEAR(pt(t.item(r00).y), 20.48, 1e-9);
  EXPECT_NEAR(pt(t.item(r00).height), 15.12, 1e-9);
  EXPECT_NEAR(pt(t.item(r01).x), 60.48, 1e-9);
  EXPECT_NEAR(pt(t.item(r01).width), 50.12, 1e-9);
  EXPECT_NEAR(pt(t.item(r11).y), 35.48, 1e-9);
  EXPECT_NEAR(pt(t.item(r11).height), 15.12, 1e-9);
  EXPECT_DOUBLE_EQ(pt(t.item(border).width), 100);  // stroked: a border, not a fill
  // Fills take their slots again row by row; the text keeps its slot between them.
  const std::vector<std::size_t> expected = {0, r00, r01, between, r10, r11, border};
  // Slots 1, 2, 4 and 5 held r00, r10, r01, r11 and now hold r00, r01, r10, r11.
  EXPECT_EQ(t.frame(0).items, expected);
}

TEST(ExcelFillPaint, LabelSteps) {
  struct Case {
    const char* label;
    std::optional<double> step;
  };
  // An empty, zero, non-numeric or infinite step, or a foreign prefix, gives no step at all rather
  // than a default.
  const Case cases[] = {
      {"zvk-excel-fill-3-1", 1.0}, {"zvk-excel-fill-3-0.5", 0.5}, {"zvk-excel-fill-3-", std::nullopt},
      {"zvk-excel-fill-3-0", std::nullopt}, {"zvk-excel-fill-3-abc", std::nullopt}, {"other-1", std::nullopt},
      {"zvk-excel-fill-3-inf", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(render::excel_label_step(c.label), c.step) << c.label;
}

// A Mac sheet's label names its fills' longer reach before the step; anything else keeps
// the 600-to-the-inch dot.
TEST(ExcelFillPaint, LabelReach) {
  struct Case {
    const char* label;
    double reach;
  };
  // A reach counts only when it is finite, above zero and followed by a step: "r0.24-" holds a
  // good reach but still falls back to the printer dot.
  const Case cases[] = {
      {"zvk-excel-fill-3-r0.24-1", 0.24}, {"zvk-excel-fill-3-r0.24-0.5", 0.24},
      {"zvk-excel-fill-3-1", render::kExcelPrinterDot}, {"zvk-excel-fill-3-r-1", render::kExcelPrinterDot},
      {"zvk-excel-fill-3-r0-1", render::kExcelPrinterDot}, {"zvk-excel-fill-3-rinf-1", render::kExcelPrinterDot},
      {"zvk-excel-fill-3-r0.24-", render::kExcelPrinterDot}, {"zvk-excel-fill-3-x0.24-1", render::kExcelPrinterDot},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(render::excel_label_reach(c.label), c.reach) << c.label;
}

// With a step of 1.5 the fill keeps x 0 and width 50, where the usual shift would give 0.48 and
// 50.12.
TEST(ExcelFillPaint, StepAboveOneLeavesFillsAlone) {
  LayoutBuilder b;
  b.add(0, table_start(0, 0, kTable, "zvk-excel-fill-1-1.5", 1));
  const auto fill = b.add(0, rect(0, 0, 50, 15, kTable));
  render::run_layout_passes(b.tree);
  EXPECT_DOUBLE_EQ(pt(b.tree.item(fill).width), 50);
  EXPECT_DOUBLE_EQ(pt(b.tree.item(fill).x), 0);
}

// ---- glyph pacing -------------------------------------------------------------------

// Nominal advances of font 0 in em by glyph id.
render::NominalAdvance advances(std::vector<double> by_id) {
  // Glyph ids count from 1, so glyph 1 reads by_id[0]. Id 0 and ids past the list have no nominal
  // advance, and the font argument is ignored.
  return [by_id](std::uint32_t, std::uint16_t glyph) -> std::optional<double> {
    if (glyph == 0 || glyph > by_id.size()) return std::nullopt;
    return by_id[glyph - 1];
  };
}

// Laid out as the writer asks: each natural advance plus one uniform spacing.
render::LayoutItem spaced_text(std::vector<double> natural_pt, double spacing_pt, double size_pt = 10) {
  // Advances are stored in em: 5.2 pt with a spacing of -0.02 at 10 pt becomes 0.518.
  std::vector<double> em;
  for (double a : natural_pt) em.push_back((a + spacing_pt) / size_pt);
  return text(1, 5, size_pt, std::string(natural_pt.size(), 'a'), em);
}

TEST(ExcelGlyphPacing, SnapsAllButTheLastGlyphInsideTheTable) {
  LayoutBuilder b;
  b.tree.nominal_advance = advances({0.52, 0.54, 0.31});
  b.add(0, table_start(0, 0, kTable, "zvk-excel-fill-1-0.75", 9));
  // Natural 5.2, 5.4 and 3.1 pt: in whole printer dots of 0.12 pt 5.16 and 5.4, whatever
  // the table's step, so the writer's spacing is -0.02.
  const auto inside = b.add(0, spaced_text({5.2, 5.4, 3.1}, -0.02));
  // The only glyph of a text is also its last, so it must keep its advance even inside the table.
  const auto single = b.add(0, text(1, 5, 10, "a", {0.515}));
  // The 9 matches the one given to table_start, so this tag closes that table and the text after
  // it lies outside.
  b.add(0, tag_end(9));
  const auto after = b.add(0, spaced_text({5.2, 5.4, 3.1}, -0.02));

  render::run_layout_passes(b.tree);

  // 5.2 pt is 43.33 dots and snaps to 43, or 5.16 pt; 5.4 pt is exactly 45 dots. The laid-out
  // advances 5.18 and 5.38 add up to 10.56 pt, as do 5.16 and 5.4, so the last glyph starts where
  // it did before.
  const auto& g = b.tree.item(inside).glyphs;
  EXPECT_NEAR(g[0].x_advance, 0.516, 1e-12);
  EXPECT_NEAR(g[1].x_advance, 0.54, 1e-12);
  EXPECT_NEAR(g[2].x_advance, 0.308, 1e-12);  // the last keeps its advance
  EXPECT_NEAR(b.tree.item(single).glyphs[0].x_advance, 0.515, 1e-12);
  EXPECT_NEAR(b.tree.item(after).glyphs[0].x_advance, 0.518, 1e-12);  // pacing ended with the table
}

TEST(ExcelGlyphPacing, LeavesTextsThatDoNotFitTheWritersSpacing) {
  struct Case {
    const char* name;
    double spacing;   // laid-out spacing
    double y_advance;
  };
  // The first case has a spacing other than the -0.02 that snapping calls for. The second has the
  // right spacing, but its middle glyph also moves vertically. Either one must leave the whole
  // text unpaced.
  const Case cases[] = {{"own letter spacing", 0.4, 0}, {"vertical advance", -0.02, 0.1}};
  for (const Case& c : cases) {
    LayoutBuilder b;
    b.tree.nominal_advance = advances({0.52, 0.54, 0.31});
    b.add(0, table_start(0, 0, kTable, "zvk-excel-fill-1-0.75", 9));
    render::LayoutItem item = spaced_text({5.2, 5.4, 3.1}, c.spacing);
    item.glyphs[1].y_advance = c.y_advance;
    const auto id = b.add(0, item);
    render::run_layout_passes(b.tree);
    // The laid-out advance has to survive: 0.56 em in the first case and 0.518 in the second,
    // where pacing would give 0.516.
    EXPECT_NEAR(b.tree.item(id).glyphs[0].x_advance, (5.2 + c.spacing) / 10, 1e-12) << c.name;
  }
}

TEST(ExcelGlyphPacing, PageWithoutTableStartIsNotPaced) {
  LayoutBuilder b;
  b.tree.nominal_advance = advances({0.52, 0.54, 0.31});
  // No table start comes before this text, so it keeps 0.518 although an end tag follows.
  const auto id = b.add(0, spaced_text({5.2, 5.4, 3.1}, -0.02));
  b.add(0, tag_end(9));  // a table continued from an earlier page
  render::run_layout_passes(b.tree);
  EXPECT_NEAR(b.tree.item(id).glyphs[0].x_advance, 0.518, 1e-12);
}

// ---- justified gaps -----------------------------------------------------------------

// One line at 10 pt, stretched at phase 0.4: "a b c" with two ordinary spaces, then an
// automatic space and "d". Every gap's natural width is a quarter em (2.5 pt).
struct JustifiedLine {
  LayoutBuilder b;
  std::size_t words, mark, auto_space, tail, underline;
  // Comes to about 3.5 pt, so each gap holds about 1 pt of stretch above its natural 2.5.
  static constexpr double kStretched = 2.5 + 0.4 * (5 - 0.999999 * 2.5);  // pt

  JustifiedLine() {
    const double w = kStretched / 10;
    words = b.add(0, text(0, 50, 10, "a b c", {0.5, w, 0.5, w, 0.5}));
    // Three letters of 5 pt and two stretched gaps, about 22 pt. The mark and the automatic space
    // both stand at this x.
    const double after_words = 15 + 2 * kStretched;
    mark = b.add(0, metadata(str_value("kestrevane-docx-auto-space"), after_words, 50));
    // The two bytes are the UTF-8 form of the no-break space.
    auto_space = b.add(0, text(after_words, 50, 10, "\xC2\xA0", {w}));
    tail = b.add(0, text(after_words + kStretched, 50, 10, "d", {0.5}));
    // Ends 8 pt along, inside the first gap, which runs from 5 to about 8.5 pt.
    underline = b.add(0, line(0, 52, 8));  // under "a" and the first gap
  }
};

TEST(JustifiedGaps, OrdinarySpacesTakeTheStretchFirst) {
  JustifiedLine l;
  render::run_layout_passes(l.b.tree);
  const auto& t = l.b.tree;
  // Three gaps with about 1 pt of stretch make 3 pt, so each ordinary space gets 1.5 and widens
  // from 3.5 to 4 pt.
  const double share = (3 * (JustifiedLine::kStretched - 2.5)) / 2;  // all of it, over the two spaces
  EXPECT_NEAR(t.item(l.words).glyphs[1].x_advance, (2.5 + share) / 10, 1e-9);
  EXPECT_NEAR(t.item(l.words).glyphs[3].x_advance, (2.5 + share) / 10, 1e-9);
  EXPECT_NEAR(t.item(l.auto_space).glyphs[0].x_advance, 0.25, 1e-9);  // back to a quarter em
  // The automatic space follows both widened gaps, each about 0.5 pt wider, so it moves right by
  // about 1 pt. It also loses 1 pt of its own width, which is why "d" stays in place.
  const double moved = 2 * (2.5 + share - JustifiedLine::kStretched);
  EXPECT_NEAR(pt(t.item(l.auto_space).x), 15 + 2 * JustifiedLine::kStretched + moved, 1e-6);
  EXPECT_NEAR(pt(t.item(l.tail).x), 15 + 3 * JustifiedLine::kStretched, 1e-5);  // the line keeps its width
  // The underline crosses only the first gap, so it grows by that gap's 0.5 pt and not by the
  // whole shift.
  EXPECT_NEAR(pt(t.item(l.underline).width), 8 + (2.5 + share - JustifiedLine::kStretched), 1e-6);
}

TEST(JustifiedGaps, ImageAcrossAChangedGapKeepsTheLine) {
  JustifiedLine l;
  // Covers x from 4 to 6 pt, so it straddles the point at 5 pt where the first gap begins. With
  // its top at 40 and a height of 10, its lower edge lies at the text's y of 50.
  render::LayoutItem image = at(ItemKind::Image, 4, 40);
  image.width = 2 * kRaw;
  image.height = 10 * kRaw;  // its reference y is the line's
  l.b.add(0, image);
  // Painted first, so that it starts the line; it stands across the first gap.
  auto& items = l.b.tree.frames[0].items;
  // The builder appends, so the image is moved from the back of the list to the front by hand.
  items.insert(items.begin(), items.back());
  items.pop_back();
  // A full copy taken before the passes, so that the comparisons below can ask for exactly equal
  // values.
  const render::LayoutTree before = l.b.tree;
  render::run_layout_passes(l.b.tree);
  EXPECT_EQ(l.b.tree.item(l.words).glyphs[1].x_advance, before.item(l.words).glyphs[1].x_advance);
  EXPECT_EQ(l.b.tree.item(l.tail).x, before.item(l.tail).x);
}

// The automatic space already has its natural quarter em, so there is no stretch to hand over. The
// ordinary space stays at 0.3 em although that is wider than natural.
TEST(JustifiedGaps, UnstretchedAutomaticSpaceChangesNothing) {
  LayoutBuilder b;
  const auto words = b.add(0, text(0, 50, 10, "a b", {0.5, 0.3, 0.5}));
  b.add(0, metadata(str_value("kestrevane-docx-auto-space"), 13, 50));
  const auto space = b.add(0, text(13, 50, 10, "\xC2\xA0", {0.25}));
  render::run_layout_passes(b.tree);
  EXPECT_EQ(b.tree.item(words).glyphs[1].x_advance, 0.3);
  EXPECT_EQ(b.tree.item(space).glyphs[0].x_advance, 0.25);
}

TEST(JustifiedGaps, GroupsAreHandledInTheirOwnFrame) {
  LayoutBuilder b;
  const std::size_t child = b.frame(100, 20);
  render::LayoutItem group = at(ItemKind::Group, 5, 5);
  // The line lives in the child frame and its coordinates start from that frame's own origin; the
  // root frame holds nothing but the group.
  group.child_frame = static_cast<std::uint32_t>(child);
  b.add(0, group);
  const double w = JustifiedLine::kStretched / 10;
  const auto words = b.add(child, text(0, 10, 10, "a b", {0.5, w, 0.5}));
  b.add(child, metadata(str_value("kestrevane-docx-auto-space"), 10 + JustifiedLine::kStretched, 10));
  b.add(child, text(10 + JustifiedLine::kStretched, 10, 10, "\xC2\xA0", {w}));
  render::run_layout_passes(b.tree);
  // One ordinary space takes the stretch of both gaps, about 2 pt, and reaches about 4.5 pt or
  // 0.45 em.
  EXPECT_NEAR(b.tree.item(words).glyphs[1].x_advance, (2.5 + 2 * (JustifiedLine::kStretched - 2.5)) / 10, 1e-9);
}

// ---- slide lines and list markers ---------------------------------------------------

render::MetaValue paragraph_mark(double delta, std::optional<render::MetaValue> grid = std::nullopt) {
  // The mark is an array of its kind, the delta and, when given, the grid as third element.
  std::vector<render::MetaValue> parts = {str_value("kestrevane-pptx-paragraph-mark"), num_value(delta)};
  if (grid) parts.push_back(*grid);
  return array_value(std::move(parts));
}

TEST(SlideListMarkers, MarkValidity) {
  struct Case {
    const char* name;
    render::MetaValue value;
    bool valid;
  };
  const auto marker = str_value("kestrevane-pptx-list-marker");
  // Six numbers of which only the third varies, so the two seat cases differ in nothing but its
  // sign.
  const auto seats = [](double third) {
    return array_value({num_value(1), num_value(1), num_value(third), num_value(0), num_value(0), num_value(0)});
  };
  // Marks of two, three and four elements are accepted here and one of five is not. A none value
  // holds the grid's place so that the seats can come fourth. A grid needs three numbers, and the
  // delta must be a number, not text.
  const Case cases[] = {
      {"two elements", paragraph_mark(2), true},
      {"with grid", paragraph_mark(2, array_value({num_value(1), num_value(2), num_value(3)})), true},
      {"grid of two", paragraph_mark(2, array_value({num_value(1), num_value(2)})), false},
      {"delta as text", array_value({marker, str_value("2")}), false},
      {"five elements", array_value({marker, num_value(1), none_value(), none_value(), none_value()}), false},
      {"seats", array_value({marker, num_value(1), none_value(), seats(1)}), true},
      {"negative third seat", array_value({marker, num_value(1), none_value(), seats(-1)}), false},
      {"other kind", array_value({str_value("kestrevane-pptx-other"), num_value(1)}), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(render::read_slide_mark(metadata(c.value)).has_value(), c.valid) << c.name;
  }
}

TEST(SlideListMarkers, LinesMoveByDeltaExceptTheLastAndBulletsFollowTheFirstLine) {
  LayoutBuilder b;
  // Makes a new item on each call, as both the bullet and the paragraph need an end mark.
  const auto end_mark = [] { return metadata(str_value("kestrevane-pptx-paragraph-end")); };
  b.add(0, metadata(str_value("kestrevane-pptx-list-start")));
  // The bullet's own delta is 0, so any movement it shows comes from the paragraph after it.
  b.add(0, metadata(array_value({str_value("kestrevane-pptx-list-marker"), num_value(0)})));
  const auto bullet = b.add(0, text(5, 10, 10, "-", {0.3}));
  b.add(0, end_mark());
  b.add(0, metadata(paragraph_mark(2)));
  const auto l0 = b.add(0, text(10, 10, 10, "one", {0.5, 0.5, 0.5}));
  // A y that differs by 0.0005 pt and a larger font size must not start a new line. Both texts
  // move by the same 2 pt.
  const auto l0b = b.add(0, text(30, 10.0005, 12, "two", {0.5, 0.5, 0.5}));  // same line
  const auto l1 = b.add(0, text(10, 24, 10, "three", {0.5, 0.5, 0.5, 0.5, 0.5}));
  const auto l2 = b.add(0, text(10, 38, 10, "four", {0.5, 0.5, 0.5, 0.5}));
  b.add(0, end_mark());
  b.add(0, metadata(str_value("kestrevane-pptx-list-end")));
  // Outside any bracket, a marker is not moved.
  b.add(0, metadata(array_value({str_value("kestrevane-pptx-list-marker"), num_value(0)})));
  const auto stray = b.add(0, text(5, 60, 10, "-", {0.3}));
  b.add(0, end_mark());

  render::run_layout_passes(b.tree);

  const auto& t = b.tree;
  EXPECT_DOUBLE_EQ(pt(t.item(bullet).y), 12);
  EXPECT_DOUBLE_EQ(pt(t.item(l0).y), 12);
  EXPECT_NEAR(pt(t.item(l0b).y), 12.0005, 1e-9);
  // The first two lines keep their distance of 14 pt. The last line stays at 38, so the distance
  // before it shrinks to 12.
  EXPECT_DOUBLE_EQ(pt(t.item(l1).y), 26);
  EXPECT_DOUBLE_EQ(pt(t.item(l2).y), 38);
  EXPECT_DOUBLE_EQ(pt(t.item(stray).y), 60);
}

// The only line is also the last one, so the delta of 2 does not apply to it.
TEST(SlideListMarkers, SingleLineParagraphStays) {
  LayoutBuilder b;
  b.add(0, metadata(paragraph_mark(2)));
  const auto only = b.add(0, text(10, 10, 10, "one", {0.5, 0.5, 0.5}));
  b.add(0, metadata(str_value("kestrevane-pptx-paragraph-end")));
  render::run_layout_passes(b.tree);
  EXPECT_DOUBLE_EQ(pt(b.tree.item(only).y), 10);
}

TEST(SlideListMarkers, GridOffsetsRoundToWholePoints) {
  render::SlideLineMark mark;
  // The third number serves all lines but the last, and the first number serves the last line.
  // Here rel is the distance from the first line: 0, 12.4 and 24.8.
  mark.grid = std::array<double, 3>{0.3, 0.0, 0.6};
  const std::vector<render::ParagraphLine> lines = {{10.0, 10}, {22.4, 10}, {34.8, 10}};
  // Non-final lines: round(0.6 + rel) - rel; the last: round(0.3 + rel) - rel.
  const auto offsets = render::snap_line_offsets(mark, lines);
  ASSERT_EQ(offsets.size(), 3u);
  // In turn, 0.6 rounds to 1, 0.6 + 12.4 is already 13, and 0.3 + 24.8 = 25.1 rounds to 25.
  // Subtracting rel leaves offsets of 1, 0.6 and 0.2.
  EXPECT_NEAR(offsets[0], 1.0, 1e-9);
  EXPECT_NEAR(offsets[1], 13.0 - 12.4, 1e-9);
  EXPECT_NEAR(offsets[2], 25.0 - 24.8, 1e-9);
}

}  // namespace
}  // namespace kestrevane::testing
