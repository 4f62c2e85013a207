// Block spacing on centred pages, picture blocks, chart blocks, the sheet drawing layer,
// paragraph decorations and the float-wrap split.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kestrevane/pictures/png_fallback.h"
#include "kestrevane/typst_gen/blocks/block_writer.h"
#include "kestrevane/typst_gen/blocks/paragraph_decorations.h"
#include "kestrevane/typst_gen/blocks/picture_blocks.h"
#include "tests/kestrevane/typst_gen/fixtures.h"

namespace kestrevane::typst_gen {
namespace {

using testing::paragraph;

// The same paragraph goes through write_block_spaced twice, first with page_not_top_aligned set
// and then without it. Spacing is written as #v calls, and carried over in the context, only in
// the first run.
TEST(BlockSpacing, CollapsesOnCentredPagesOnly) {
  model::Paragraph text = paragraph("Body");
  text.style.space_before = 12;
  text.style.space_after = 4;
  TypstGenContext context;
  context.flow_section = true;
  context.page_not_top_aligned = true;
  context.previous_space_after = 10;
  std::string out;
  ASSERT_TRUE(write_block_spaced(out, model::Block{text}, context).ok());
  // The block before already left 10pt, so of this paragraph's own 12pt only 12 - 10 = 2pt is
  // added. The gap ends up as the larger of the two, 12pt, not their sum of 22pt.
  EXPECT_TRUE(out.starts_with("#v(2pt, weak: true)\n")) << out;
  EXPECT_TRUE(out.ends_with("#v(0pt, weak: true)\n#v(4pt, weak: false)\n")) << out;
  // The space after is also kept in the context, where the next block finds it as
  // previous_space_after. Without this step the next gap would be reduced by a stale 10pt.
  EXPECT_EQ(context.previous_space_after, 4);

  context.page_not_top_aligned = false;
  // The first pass changed this to 4, so it goes back to 10. The last check can then tell "left
  // alone" from "overwritten with the paragraph's 4".
  context.previous_space_after = 10;
  out.clear();
  ASSERT_TRUE(write_block_spaced(out, model::Block{text}, context).ok());
  EXPECT_EQ(out.find("#v("), std::string::npos) << out;
  EXPECT_EQ(context.previous_space_after, 10);
}

// Either size may be absent, which selects between the sized, half-sized and unsized forms of
// #image. The bytes come from the placeholder PNG, so the cases need no picture file.
model::Image picture(std::optional<double> width, std::optional<double> height) {
  model::Image image;
  image.data = pictures::black_placeholder_png();
  image.width = width;
  image.height = height;
  return image;
}

// A fresh context for each call restarts the picture numbering, which is why every expected string
// names img-0.png. The status is checked with EXPECT because gtest's ASSERT macros return without
// a value and so cannot be used in a function that returns a string.
std::string image_block(const model::Image& image) {
  TypstGenContext context;
  std::string out;
  EXPECT_TRUE(write_image_block(out, image, context).ok());
  return out;
}

// Each case compares the complete markup, so a change in spacing, argument order or trailing line
// feed fails too. The plain rows show that fit: "stretch" appears only when both sizes are known;
// with one size it is left out.
TEST(PictureBlocks, ClipShapesInsetsAndSizes) {
  struct Case {
    const char* name;
    model::Image image;
    std::string expected;
  };
  model::Image ellipse = picture(80, 40);
  ellipse.corner_shape = model::CornerShape::Ellipse;
  model::Image rounded = picture(80, 40);
  rounded.corner_shape = model::CornerShape::RoundedRectangle;
  // The radius is a fraction of the picture's shorter side: 0.1 of 40pt gives the 4pt in the
  // expected box, where 0.1 of the 80pt width would give 8pt.
  rounded.corner_radius = 0.1;
  model::Image inset = picture(100, 50);
  // Insets are fractions of the frame, with the horizontal ones at index 0 and 2. The picture
  // starts at 0.1 * 100 = 10pt and keeps 100 * (1 - 0.1 - 0.1) = 80pt of width, while the clipping
  // box stays 100pt wide.
  inset.view_rect = std::array<double, 4>{0.1, 0, 0.1, 0};
  model::Image wider = picture(100, 50);
  // Negative insets make the picture larger than its frame: it starts at -25pt and is 100 * (1 +
  // 0.25 + 0.25) = 150pt wide, and the box cuts off what sticks out.
  wider.view_rect = std::array<double, 4>{-0.25, 0, -0.25, 0};
  model::Image empty_inset = picture(100, 50);
  // The two insets add up to the whole width, so no picture is left to place and the output is
  // empty.
  empty_inset.view_rect = std::array<double, 4>{0.5, 0, 0.5, 0};
  // With a corner shape the outer clipping box is still written, at its full 100pt by 50pt, around
  // empty content. The frame therefore keeps its room in the layout even though the picture has
  // vanished.
  model::Image clipped_empty = empty_inset;
  clipped_empty.corner_shape = model::CornerShape::Ellipse;
  // A fraction of an unknown height cannot be worked out, so the insets are dropped as a whole and
  // the picture is written as if it had none.
  model::Image width_only_inset = picture(100, std::nullopt);
  width_only_inset.view_rect = std::array<double, 4>{0.1, 0, 0.1, 0};
  // A NaN width must be treated like a missing one, since printed as a length it would not be
  // valid Typst.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"plain", picture(100, 50), "#image(\"img-0.png\", width: 100pt, height: 50pt, fit: \"stretch\")\n"},
      {"width only", picture(100, std::nullopt), "#image(\"img-0.png\", width: 100pt)\n"},
      {"height only", picture(std::nullopt, 50), "#image(\"img-0.png\", height: 50pt)\n"},
      {"no size", picture(std::nullopt, std::nullopt), "#image(\"img-0.png\")\n"},
      {"non-finite size is absent", picture(nan, 50), "#image(\"img-0.png\", height: 50pt)\n"},
      {"ellipse", ellipse,
       "#box(width: 80pt, height: 40pt, clip: true, radius: 50%)[#image(\"img-0.png\", width: 80pt, height: 40pt, "
       "fit: \"stretch\")]\n"},
      {"rounded", rounded,
       "#box(width: 80pt, height: 40pt, clip: true, radius: 4pt)[#image(\"img-0.png\", width: 80pt, height: 40pt, "
       "fit: \"stretch\")]\n"},
      {"insets", inset,
       "#box(width: 100pt, height: 50pt, clip: true)[#place(top + left, dx: 10pt, dy: 0pt)[#image(\"img-0.png\", "
       "width: 80pt, height: 50pt, fit: \"stretch\")\n]]\n"},
      {"negative insets", wider,
       "#box(width: 100pt, height: 50pt, clip: true)[#place(top + left, dx: -25pt, dy: 0pt)[#image(\"img-0.png\", "
       "width: 150pt, height: 50pt, fit: \"stretch\")\n]]\n"},
      {"insets leave nothing", empty_inset, ""},
      {"clip around nothing", clipped_empty, "#box(width: 100pt, height: 50pt, clip: true, radius: 50%)[]\n"},
      {"insets need both sizes", width_only_inset, "#image(\"img-0.png\", width: 100pt)\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(image_block(c.image), c.expected) << c.name;
}

// The category count drives the height estimate in the test below. The series list stays empty, so
// a caller that needs bars has to add one.
model::Chart chart_with(std::size_t categories, std::optional<std::string> font) {
  model::Chart chart;
  chart.categories.resize(categories, "c");
  chart.font_family = std::move(font);
  return chart;
}

// A chart without a given size is wrapped in an unbreakable block only while its estimated height
// fits the page; a taller one must stay breakable. The test pins the limit from both sides, at 33
// and 34 categories for the default kind.
TEST(ChartBlocks, UnbreakableByEstimateAndFontScope) {
  const auto wrapped = [](const model::Chart& chart, std::optional<Size2> size) {
    std::string out;
    write_chart_block(out, chart, size, std::nullopt);
    return out;
  };
  EXPECT_TRUE(wrapped(chart_with(33, std::nullopt), std::nullopt).starts_with("#block(breakable: false)[\n"));
  // Two closing brackets are expected: the first ends the chart's own block, the second the
  // unbreakable wrapper around it.
  EXPECT_TRUE(wrapped(chart_with(33, std::nullopt), std::nullopt).ends_with("]\n]\n"));
  EXPECT_TRUE(wrapped(chart_with(34, std::nullopt), std::nullopt).starts_with("#block(stroke: "));
  // An explicit size replaces the estimate: even three categories, far below the limit, get no
  // unbreakable wrapper, and the given width goes straight into the chart's block.
  EXPECT_TRUE(wrapped(chart_with(3, std::nullopt), Size2{100, 80})
                  .starts_with("#block(stroke: 1pt + rgb(100, 100, 100), radius: 4pt, inset: 10pt, width: 100pt)["));
  // Horizontal bars take 34 pt a category: 16 of them fit the page with the axis band, 17 do not.
  model::Chart bars = chart_with(16, std::nullopt);
  bars.kind = model::KnownChartKind::Bar;
  // One series with a value makes the writer draw bars, so the output opens with #box( and not
  // with the bordered #block(stroke: of the charts above that have no series.
  bars.series.emplace_back().values = {1};
  EXPECT_TRUE(wrapped(bars, std::nullopt).starts_with("#block(breakable: false)[\n#box(")) << wrapped(bars, std::nullopt);
  // The seventeenth category raises the bars from 16 * 34 = 544pt to 17 * 34 = 578pt, which is
  // enough to lose the wrapper.
  bars.categories.push_back("c");
  EXPECT_TRUE(wrapped(bars, std::nullopt).starts_with("#box(")) << wrapped(bars, std::nullopt);
  // A chart font is set inside a #[ ] scope of its own, so that it does not leak into the text
  // that follows. The scope is the outermost layer here, because the explicit size rules out the
  // unbreakable wrapper.
  const std::string scoped = wrapped(chart_with(40, "Arial"), Size2{100, 80});
  EXPECT_TRUE(scoped.starts_with("#[\n#set text(font: ")) << scoped;
  EXPECT_TRUE(scoped.ends_with("]\n]\n")) << scoped;
}

// Each kind of drawing gets the same two nested #place calls: the outer one carries the vertical
// origin passed in, the inner one the horizontal origin plus the drawing's own x. Here that is 40
// + 10 = 50pt across and 100pt down.
TEST(SheetDrawing, PlacesEachKind) {
  TypstGenContext context;
  model::SheetShape shape;
  shape.x = 10;
  std::string out;
  write_sheet_drawing(out, sheet_drawing::Shape{&shape}, 40, 100, context);
  EXPECT_TRUE(out.starts_with("#place(top + left, dy: 100pt)[#place(top + left, dx: 50pt)[")) << out;
  EXPECT_TRUE(out.ends_with("]]"));

  struct ScaleCase {
    double scale;
    std::string scale_line;
  };
  // Only a usable scale other than 1 gets a #scale wrapper. Zero and NaN are handled like 1, since
  // they would make the chart vanish or print an invalid percentage. A third shows that
  // percentages are cut to four decimals.
  const ScaleCase scales[] = {{0.85, "#scale(x: 85%, y: 85%, origin: top + left)["},
                              {1.0 / 3, "#scale(x: 33.3333%, y: 33.3333%, origin: top + left)["},
                              {1, ""},
                              {0, ""},
                              {std::numeric_limits<double>::quiet_NaN(), ""}};
  for (const ScaleCase& c : scales) {
    model::SheetChart chart;
    chart.chart = chart_with(3, std::nullopt);
    chart.width = 200;
    chart.height = 100;
    chart.scale = c.scale;
    out.clear();
    write_sheet_drawing(out, sheet_drawing::Chart{0, &chart}, 0, 0, context);
    EXPECT_EQ(out.find("#scale(") != std::string::npos, !c.scale_line.empty()) << c.scale;
    if (!c.scale_line.empty()) {
      EXPECT_NE(out.find(c.scale_line), std::string::npos) << out;
    }
    // The chart is laid out at its full 200pt whatever the scale; the wrapper alone shrinks it.
    // Scaling the width here as well would apply the factor twice.
    EXPECT_NE(out.find("inset: 10pt, width: 200pt)["), std::string::npos) << out;
    EXPECT_EQ(out.find("nan"), std::string::npos);
  }

  model::SheetTextBox box;
  // Vertical centring shows up as #align(horizon), which is written even though this box has
  // neither text nor size. The insets are the box's defaults, 3.6pt above and below and 7.2pt at
  // the sides.
  box.centred = true;
  out.clear();
  write_sheet_drawing(out, sheet_drawing::TextBox{&box}, 0, 0, context);
  EXPECT_EQ(out,
            "#place(top + left, dy: 0pt)[#place(top + left, dx: 0pt)[#box(width: 0pt, height: 0pt, inset: "
            "(top: 3.6pt, right: 7.2pt, bottom: 3.6pt, left: 7.2pt))[#align(horizon)[]]]]");

  model::SheetPicture unclipped;
  unclipped.image = picture(40, std::nullopt);
  // Clipping is asked for, but without a height there is no box to clip to, so the picture is
  // placed bare at 10 + 5 = 15pt.
  unclipped.clipped = true;
  unclipped.x = 5;
  out.clear();
  write_sheet_drawing(out, sheet_drawing::Picture{&unclipped}, 10, 0, context);
  EXPECT_TRUE(out.starts_with("#place(top + left, dy: 0pt)[#place(top + left, dx: 15pt)[#image(")) << out;
}

// These helpers append fragments of a Typst argument list, each beginning with a comma, so they
// can follow an earlier argument directly. The space below is left out when it is zero, while the
// space above is written even then.
TEST(ParagraphDecorations, SpacingInsetsAndBorderSides) {
  model::ParagraphStyle style;
  std::string out;
  write_block_vertical_spacing(out, style, 0);
  EXPECT_EQ(out, ", above: 0pt");
  out.clear();
  write_block_vertical_spacing(out, style, 2);
  EXPECT_EQ(out, ", above: 0pt, below: 2pt");
  out.clear();
  write_block_side_insets(out, std::pair{3.0, 4.5});
  EXPECT_EQ(out, ", inset: (left: 3pt, right: 4.5pt)");

  model::LineStyle single;
  single.width = 1;
  model::LineStyle twin = single;
  twin.dash = model::DashStyle::Double;
  BorderEntries left;
  // A BorderEntries collects strokes and insets separately, so one side can add to either list or
  // to both. A single left line adds a stroke only.
  push_paragraph_border_side(left, "left", single, 4);
  EXPECT_EQ(left.strokes, std::vector<std::string>{"left: 1pt + rgb(0, 0, 0)"});
  EXPECT_TRUE(left.insets.empty());
  BorderEntries doubled;
  push_paragraph_border_side(doubled, "left", twin, 4);
  EXPECT_TRUE(doubled.strokes.empty());
  // A double line gives no stroke, only room: the 4pt distance plus three line widths of 1pt
  // (line, gap, line) makes 7pt.
  EXPECT_EQ(doubled.insets, std::vector<std::string>{"left: 7pt"});
  BorderEntries top;
  push_paragraph_border_side(top, "top", single, 1);
  // At the top a single line does need room as well: 1pt of distance plus its own 1pt width.
  EXPECT_EQ(top.insets, std::vector<std::string>{"top: 2pt"});
  // Once the shading draws the top line, pushing the same side again must not add a second stroke,
  // so the count stays at the one from the first push.
  top.shading_draws_top = true;
  push_paragraph_border_side(top, "top", single, 1);
  EXPECT_EQ(top.strokes.size(), 1u);
}

TEST(ParagraphDecorations, ShadingStrutAndRule) {
  model::ParagraphStyle style;
  style.shading = model::Rgb{255, 255, 0};
  style.space_before = 12;
  std::string out;
  write_paragraph_shading(out, style, false, false);
  // The strut fills the space before the paragraph: it is moved up by the full 12pt and is 12pt
  // tall. It sticks out 1.44pt on the left, and twice that, 2.88pt, is added to the width so that
  // the right side matches.
  EXPECT_EQ(out, "#box(place(dx: -1.44pt, dy: -12pt, rect(width: 100% + 2.88pt, height: 12pt, fill: rgb(255, 255, 0))))");

  model::ParagraphStyle double_left;
  double_left.space_before = 12;
  model::LineStyle twin;
  twin.width = 1;
  twin.dash = model::DashStyle::Double;
  // The third entry is the left side. A double line there without any shading writes nothing,
  // although there is space before the paragraph.
  double_left.borders = model::ParagraphBorders{std::nullopt, std::nullopt, twin, std::nullopt};
  out.clear();
  write_paragraph_shading(out, double_left, false, false);
  EXPECT_EQ(out, "");

  model::HorizontalRule rule;
  // The width is a fraction of the line and becomes 50%, whereas the height is in points. The
  // expected rect is 1.1pt tall and raised by 0.2pt, and 1.1 + 2 * 0.2 gives back the 1.5pt.
  rule.width = 0.5;
  rule.height = 1.5;
  rule.alignment = 3;
  out.clear();
  write_bottom_rule(out, rule, 0);
  EXPECT_EQ(out, "#place(bottom + left, dy: -0.2pt, rect(width: 50%, height: 1.1pt, fill: none, stroke: 0.75pt + rgb(0, 0, 0)))");

  // A strut is needed when the text ends in a line feed, since the empty last line would otherwise
  // have no height. Empty runs after the line feed must not hide it, and a run that holds a text
  // box gets none.
  const auto strut = [](std::vector<model::Run> runs) {
    std::string text;
    write_line_strut(text, runs, model::ParagraphStyle{}, std::nullopt);
    return text;
  };
  model::Run broken;
  broken.text = "line\n";
  model::Run empty;
  EXPECT_NE(strut({broken}), "");
  EXPECT_NE(strut({broken, empty}), "");
  EXPECT_EQ(strut({paragraph("line").runs[0]}), "");
  model::Run boxed = broken;
  boxed.text_box = model::InlineTextBox{};
  EXPECT_EQ(strut({boxed}), "");
}

// Each record pairs a line feed's index, counted from zero over the whole paragraph, with a mode.
// The space before and after are set to nonzero values so that the split can be seen to clear
// them.
model::Paragraph wrapped(std::vector<std::string> texts, std::vector<model::ExtraRecord> breaks) {
  model::Paragraph p;
  for (auto& text : texts) {
    model::Run run;
    run.text = std::move(text);
    run.style.size = 9;
    p.runs.push_back(std::move(run));
  }
  p.style.extra_records = std::move(breaks);
  p.style.space_before = 6;
  p.style.space_after = 8;
  return p;
}

std::vector<std::string> texts_of(const model::Paragraph& p) {
  std::vector<std::string> out;
  for (const auto& run : p.runs) out.push_back(run.text);
  return out;
}

// The line feed at the split belongs to neither half, and a run that would be left empty by it is
// dropped. In the last case the count runs across runs: feed 0 ends the first run, feed 1 lies
// inside the third, so "c" and "d" part there.
TEST(FloatWrap, SplitsAtTheLineFeedOfTheFirstBreak) {
  struct Case {
    const char* name;
    model::Paragraph paragraph;
    std::vector<std::string> first, rest;
  };
  const Case cases[] = {
      {"second line feed", wrapped({"a\nb\nc\nd"}, {{1, 2}}), {"a\nb"}, {"c\nd"}},
      {"first line feed", wrapped({"a\nb"}, {{0, 2}}), {"a"}, {"b"}},
      {"run ends at the split", wrapped({"a\n", "b"}, {{0, 2}}), {"a"}, {"b"}},
      {"whole runs up to the count", wrapped({"a\n", "b", "c\nd"}, {{1, 2}}), {"a\n", "b", "c"}, {"d"}},
  };
  for (const Case& c : cases) {
    const auto split = split_paragraph_for_float_wrap(c.paragraph);
    ASSERT_TRUE(split) << c.name;
    EXPECT_EQ(texts_of(split->first), c.first) << c.name;
    EXPECT_EQ(texts_of(split->rest), c.rest) << c.name;
    EXPECT_EQ(split->mode, 2) << c.name;
    // The two halves are one paragraph on the page, so no spacing may appear at the seam.
    EXPECT_EQ(split->first.style.space_after, 0.0);
    EXPECT_EQ(split->rest.style.space_before, 0.0);
  }
  // A split at the very start leaves the first half without runs. The size of the run that was cut
  // moves into mark_style, as nothing else would give the empty line its height.
  const auto leading = split_paragraph_for_float_wrap(wrapped({"\nb"}, {{0, 2}}));
  ASSERT_TRUE(leading);
  EXPECT_TRUE(leading->first.runs.empty());
  ASSERT_TRUE(leading->first.style.mark_style);
  EXPECT_EQ(leading->first.style.mark_style->size, 9);

  const auto later = split_paragraph_for_float_wrap(wrapped({"1\n2\n3\n4\n5\n6"}, {{1, 0}, {4, 2}}));
  ASSERT_TRUE(later);
  // The remaining records are renumbered for the second half. The split at feed 1 uses up feeds 0
  // and 1, so the record at 4 moves to 4 - 2 = 2 and keeps its mode.
  EXPECT_EQ(later->rest.style.extra_records, (std::vector<model::ExtraRecord>{{2, 2}}));
  // The text has only feed 0, so a record for feed 1 has nowhere to split; no records at all give
  // no split either.
  EXPECT_FALSE(split_paragraph_for_float_wrap(wrapped({"a\nb"}, {{1, 2}})));
  EXPECT_FALSE(split_paragraph_for_float_wrap(wrapped({"a\nb"}, {})));
}

}  // namespace
}  // namespace kestrevane::typst_gen
