// The cell writer's parts: measurement helpers, sheet-cell graphics, overflow and the
// pixel arithmetic of sheet paragraphs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "../../fonts/font_files.h"
#include "kestrevane/fonts/subst_context.h"
#include "kestrevane/markup/text_state.h"
#include "kestrevane/pictures/png_fallback.h"
#include "kestrevane/typst_gen/tables/cell_content.h"
#include "kestrevane/typst_gen/tables/cell_metrics.h"
#include "tests/kestrevane/typst_gen/fixtures.h"

namespace kestrevane::typst_gen {
namespace {

using testing::paragraph_block;

// Family names match without regard to case, but a trailing space is not trimmed. Sizes are looked
// up, not interpolated: Arial has an entry at 48 pixels and none at 47. A size a hair off, such as
// 11.005, still finds its entry.
TEST(CellMetrics, KnownFontTables) {
  struct Case {
    const char* family;
    double pixels;
    std::optional<double> line;
  };
  const Case cases[] = {
      {"Calibri", 15, 19},
      {"CALIBRI", 15, 19},
      {"Calibri ", 15, std::nullopt},
      {"Arial", 48, 56},
      {"Arial", 47, std::nullopt},
      {"\xEB\xA7\x91\xEC\x9D\x80 \xEA\xB3\xA0\xEB\x94\x95", 8, 13},
      {"Aptos Narrow", 11.005, 15},
      {"Unknown", 12, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(known_font_size_metric(c.family, c.pixels), c.line) << c.family << c.pixels;
  EXPECT_EQ(known_font_descent("Malgun Gothic", 12), 4);
  // The family is known, but not at this size, so the answer is empty and not a guess; the next
  // line finds it at 26.
  EXPECT_EQ(known_font_descent("Gulim", 12), std::nullopt);
  EXPECT_EQ(known_font_descent("gulim", 26), 5);
}

// Wrapped lines stand one default row of their font apart, printed: Calibri 11's 15 pt row
// prints 14.52 pt, Calibri 16's 21 pt 20.28, Arial 10's 12.75 pt 12.24 (whole dots of 600).
TEST(CellMetrics, ExcelLinePitchIsTheFontsPrintedRow) {
  // One dot of 600 to the inch is 72 / 600 = 0.12pt, so the expected pitches are 121, 169 and 102
  // whole dots. A size of 0 has no row to take a pitch from.
  struct Case {
    const char* family;
    double size;
    std::optional<double> pitch;
  };
  const Case cases[] = {
      {"Calibri", 11, 14.52}, {"Calibri", 16, 20.28}, {"Arial", 10, 12.24}, {"Calibri", 0, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto pitch = excel_line_pitch(c.family, c.size);
    ASSERT_EQ(pitch.has_value(), c.pitch.has_value()) << c.family << " " << c.size;
    if (pitch) {
      // The pitch is a product of dots, so it is compared with a tolerance.
      EXPECT_NEAR(*pitch, *c.pitch, 1e-6) << c.family << " " << c.size;
    }
  }
}

TEST(CellMetrics, GeometryHelpers) {
  // An odd width is moved by half a unit and an even one is not. A double line gives two offsets
  // that lie two widths apart, here -1.5 and 4.5 for a width of 3, which leaves a gap of one width
  // between the lines.
  EXPECT_EQ(stroke_line_offsets(1, model::DashStyle::Solid), std::vector<double>{0.5});
  EXPECT_EQ(stroke_line_offsets(2, model::DashStyle::Solid), std::vector<double>{0});
  EXPECT_EQ(stroke_line_offsets(3, model::DashStyle::Double), (std::vector<double>{-1.5, 4.5}));

  model::TableCell cell;
  model::LineStyle top, left;
  top.width = 1;
  left.width = 2;
  cell.borders = model::CellBorders{top, std::nullopt, left, std::nullopt};
  // The insets run top, right, bottom, left. The top border of 1 moves the text by 0.5 and the
  // left border of 2 by nothing, in step with the line offsets 0.5 and 0 checked above.
  EXPECT_EQ(cell_text_insets(cell, model::Insets{5, 5, 5, 5}), (model::Insets{5.5, 5, 5, 5}));

  std::vector<model::TableRow> rows(3);
  rows[0].exact_height = 10;
  rows[1].exact_height = 12;
  // A span of 0 counts as a single row.
  EXPECT_EQ(spanned_row_height(rows, 0, 0, true), 10);
  EXPECT_EQ(spanned_row_height(rows, 0, 2, true), 22);
  // The third row has no exact height, so the sum is unknown and nothing is returned, not the
  // partial 22.
  EXPECT_EQ(spanned_row_height(rows, 0, 3, true), std::nullopt);
  // A span far past the last row must end without a result and without reading beyond the rows.
  EXPECT_EQ(spanned_row_height(rows, 1, 4'000'000'000u, true), std::nullopt);
  EXPECT_EQ(spanned_row_height(rows, 0, 1, false), std::nullopt);
}

TEST(CellMetrics, NearestRunsForAnEmptyParagraph) {
  std::vector<model::Block> blocks = {model::Block{model::Paragraph{}}, paragraph_block("next")};
  // An empty paragraph has no runs to measure, so those of the nearest paragraph with text stand
  // in for it.
  const NearestRuns found = nearest_runs_for_metrics(blocks, 0, std::nullopt, false);
  ASSERT_EQ(nearest_runs_view(found).size(), 1u);
  EXPECT_EQ(nearest_runs_view(found)[0].text, "next");
  model::TextStyle style;
  style.size = 14;
  const NearestRuns made = nearest_runs_for_metrics(blocks, 0, style, false);
  // Given a style, the function builds a run of its own, and the result then holds a vector.
  // nearest_runs_view reads either form, so callers need not tell them apart.
  ASSERT_TRUE(std::holds_alternative<std::vector<model::Run>>(made));
  EXPECT_EQ(nearest_runs_view(made)[0].style.size, 14);
  EXPECT_TRUE(nearest_runs_view(made)[0].text.empty());
}

// A paragraph mark with its own style wins over the neighbours: it gives one empty run of size 6.
// Only without a mark is the text before it borrowed, which would otherwise give the empty line
// the wrong height.
TEST(CellMetrics, EmptyCellParagraphIsMeasuredByItsMark) {
  std::vector<model::Block> blocks = {paragraph_block("before"), model::Block{model::Paragraph{}}};
  model::TextStyle mark;
  mark.size = 6;
  const NearestRuns own = empty_cell_paragraph_runs(blocks, 1, mark, false);
  ASSERT_EQ(nearest_runs_view(own).size(), 1u);
  EXPECT_EQ(nearest_runs_view(own)[0].style.size, 6);
  EXPECT_TRUE(nearest_runs_view(own)[0].text.empty());
  const NearestRuns borrowed = empty_cell_paragraph_runs(blocks, 1, std::nullopt, false);
  ASSERT_EQ(nearest_runs_view(borrowed).size(), 1u);
  EXPECT_EQ(nearest_runs_view(borrowed)[0].text, "before");
}

TEST(CellMetrics, ParagraphWithFixedEdgesIsNotMeasured) {
  model::Paragraph paragraph = testing::paragraph("x");
  paragraph.runs[0].style.font_family = "Libertinus Serif";
  // Fixed edges already settle the line's height, so there is nothing to measure and the result is
  // empty.
  paragraph.style.text_edges = model::TextEdges{0.8, 0.2};
  EXPECT_FALSE(measure_cell_text(paragraph.runs, paragraph.style, {}).has_value());
}

// A kept measure must answer as a fresh one for whatever it was not asked about before:
// another family, size, spacing, alignment or row, or text with CJK in it.
TEST(CellMetrics, KeptMeasuresAnswerAsFreshOnes) {
  struct Case {
    const char* text;
    const char* family;
    double size;
    std::optional<double> space_after;
    std::uint8_t vertical_alignment;
    double row_height;
    double min_descent_px;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The first two rows differ only in their text, so one kept measure may serve both. The later
  // rows each change one input, and a memo that ignored that input would hand back the wrong
  // measure. Item 7 differs from Item 6 only in its row height.
  const Case cases[] = {
      {"Item 1", "Noto Sans", 11, std::nullopt, 2, 15, nan},
      {"Item 2", "Noto Sans", 11, std::nullopt, 2, 15, nan},
      {"Item 3", "Noto Sans", 14, std::nullopt, 2, 15, nan},
      {"Item 4", "Selawik", 11, std::nullopt, 2, 15, nan},
      {"Item 5", "Noto Sans", 11, 3.0, 2, 15, nan},
      {"Item 6", "Noto Sans", 11, std::nullopt, 1, 15, nan},
      {"Item 7", "Noto Sans", 11, std::nullopt, 1, 30, nan},
      {"Item 8", "Noto Sans", 11, std::nullopt, 2, 15, 1.0},
      {"\u65e5\u672c", "Noto Sans", 11, std::nullopt, 2, 15, nan},
  };
  struct Asked {
    model::Paragraph paragraph;
    MeasureSettings settings;
  };
  std::vector<Asked> asked;
  for (const Case& c : cases) {
    Asked a{testing::paragraph(c.text), {}};
    a.paragraph.runs[0].style.font_family = c.family;
    a.paragraph.runs[0].style.size = c.size;
    a.paragraph.style.space_after = c.space_after;
    a.settings.pixel_snapped = true;
    a.settings.vertical_alignment = c.vertical_alignment;
    a.settings.bottom_in_fixed_row = c.vertical_alignment == 2;
    a.settings.pixel_metrics.mode = 0;
    a.settings.pixel_metrics.spanned_height = c.row_height;
    a.settings.pixel_metrics.min_descent_px = c.min_descent_px;
    asked.push_back(std::move(a));
  }
  // The faces must stay registered through both phases below, or the fresh and the kept measures
  // would be taken with different fonts.
  const fonts::testing::FontScope faces(
      {fonts::testing::asset_font("NotoSans-Regular.ttf"), fonts::testing::asset_font("Selawik-Regular.ttf")});
  std::vector<std::optional<CellTextMetrics>> fresh;
  // These run before the memo scope opens, so each is computed from scratch. Opening the scope
  // first would compare kept answers with kept answers.
  for (const Asked& a : asked) fresh.push_back(measure_cell_text(a.paragraph.runs, a.paragraph.style, a.settings));
  // Without this check, fonts that failed to load would give empty results on both sides, and
  // every comparison would pass.
  ASSERT_TRUE(fresh.front().has_value());
  const CellMeasureMemoScope kept;
  // The first round fills the memo while it is being asked, and the second finds every entry
  // already there.
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < asked.size(); ++i) {
      const auto again = measure_cell_text(asked[i].paragraph.runs, asked[i].paragraph.style, asked[i].settings);
      ASSERT_EQ(again.has_value(), fresh[i].has_value()) << cases[i].text;
      if (!again) continue;
      EXPECT_EQ(again->top, fresh[i]->top) << cases[i].text;
      EXPECT_EQ(again->bottom, fresh[i]->bottom) << cases[i].text;
      EXPECT_EQ(again->leading, fresh[i]->leading) << cases[i].text;
      EXPECT_EQ(again->size, fresh[i]->size) << cases[i].text;
      EXPECT_EQ(again->overhang, fresh[i]->overhang) << cases[i].text;
    }
  }
}

// The percentage is held between 0 and 100, and NaN counts as 0. At 150 the bar is 104pt wide,
// which stays inside the 97 + 5 + 5 = 107pt that content and insets take up. Its height is the
// row's 20pt less 4; without a row height 1.2em stands in, and without a content width the bar's
// width is written in percent.
TEST(CellGraphics, DataBar) {
  struct Case {
    double percent;
    std::optional<double> content_width;
    std::optional<double> row_height;
    std::string expected;
  };
  const Case cases[] = {
      {150, 97, 20,
       "#place(left + horizon, dx: -3pt, box(width: 104pt, height: 16pt, fill: gradient.linear(rgb(0, 0, 255), rgb(0, "
       "0, 255).lighten(83%), space: rgb)))"},
      {-5, std::nullopt, std::nullopt,
       "#place(left + horizon, dx: 0pt, box(width: 0%, height: 1.2em - 4pt, fill: gradient.linear(rgb(0, 0, 255), "
       "rgb(0, 0, 255).lighten(83%), space: rgb)))"},
      {std::numeric_limits<double>::quiet_NaN(), std::nullopt, std::nullopt,
       "#place(left + horizon, dx: 0pt, box(width: 0%, height: 1.2em - 4pt, fill: gradient.linear(rgb(0, 0, 255), "
       "rgb(0, 0, 255).lighten(83%), space: rgb)))"},
  };
  for (const Case& c : cases) {
    model::TableCell cell;
    cell.data_bar = model::DataBar{c.percent, model::Rgb{0, 0, 255}};
    TableCellState state;
    state.content_width = c.content_width;
    std::string out;
    write_cell_data_bar(out, cell, model::Insets{5, 5, 5, 5}, state, c.row_height);
    EXPECT_EQ(out, c.expected);
  }
}

// Certain single glyphs are drawn as shapes, so they do not depend on a font. Anything else
// becomes bold text, including a known glyph that appears twice, and its Typst markup characters
// must be escaped. Without a colour the shapes are black.
TEST(CellGraphics, Icons) {
  const auto icon = [](std::string text, std::optional<model::Rgb> color) {
    model::TableCell cell;
    cell.icon = std::move(text);
    cell.icon_color = color;
    std::string out;
    write_cell_icon(out, cell, model::Insets{0, 0, 0, 0});
    return out;
  };
  EXPECT_EQ(icon("\xE2\x97\x8F", model::Rgb{255, 0, 0}),
            "#place(top + left, dx: 2pt, dy: 1pt, box(height: 11pt)[#place(left + horizon, circle(radius: 4.48pt, "
            "fill: rgb(255, 0, 0), stroke: none))])");
  EXPECT_NE(icon("\xE2\x97\x8F\xE2\x97\x8F", std::nullopt).find("text(weight: \"bold\")["), std::string::npos);
  EXPECT_NE(icon("#x[", std::nullopt).find("text(weight: \"bold\")[\\#x\\[]"), std::string::npos);
  const std::string arrow = icon("\xE2\x96\xB2", std::nullopt);
  // The first point sits above the middle of the base, 10.08 / 2 = 5.04pt, and the shoulder at
  // half of the 11pt box.
  EXPECT_NE(arrow.find("polygon(fill: black, stroke: none, (5.04pt, 0pt), (10.08pt, 5.5pt)"), std::string::npos)
      << arrow;
  EXPECT_NE(arrow.find("stroke: 0.9166666666666666pt + black.darken(30%)"), std::string::npos);
  EXPECT_NE(icon("\xE2\x97\xA5", std::nullopt).find("rotate(45deg, box(width: 11pt"), std::string::npos);
}

// The number must be taken only after the drawing has succeeded. A number spent on a refused
// sparkline would leave a gap between the counter and the files that were written.
TEST(CellGraphics, SparklineTakesAPictureNumberOnlyWhenDrawn) {
  // The context comes in by reference so that the counter and the file list carry over from one
  // call to the next.
  const auto sparkline = [](std::vector<std::optional<double>> values, double content_width, TypstGenContext& context) {
    model::TableCell cell;
    cell.sparkline = model::Sparkline{std::move(values), model::Rgb{0, 0, 0}};
    TableCellState state;
    state.content_width = content_width;
    std::string out;
    write_cell_sparkline(out, cell, model::Insets{2, 2, 2, 2}, state, context, std::nullopt, 20);
    return out;
  };
  TypstGenContext context;
  context.image_counter = 7;
  EXPECT_EQ(sparkline({1, 2, 3}, 1e9, context), "");
  // Both values stand next to a gap, so there is no segment to draw and no picture is made.
  EXPECT_EQ(sparkline({1, std::nullopt, 3}, 60, context), "");
  EXPECT_EQ(sparkline({1, 2}, std::numeric_limits<double>::infinity(), context), "");
  EXPECT_EQ(context.image_counter, 7u);
  EXPECT_TRUE(context.image_files.empty());
  // The picture reaches 1pt past the content on the left, and its width is 60 plus the two 2pt
  // insets less 1, or 63pt. Its height is the row's 20pt less 1.
  const std::string drawn = sparkline({1, 3, 2}, 60, context);
  EXPECT_EQ(drawn,
            "#place(top + left, dx: -1pt, dy: 0pt, image(\"img-7.png\", width: 63pt, height: 19pt, fit: \"stretch\"))");
  ASSERT_EQ(context.image_files.size(), 1u);
  EXPECT_EQ(context.image_files[0].name, "img-7.png");
  // A PNG file carries the letters PNG from its second byte on, so this tells real picture data
  // from an empty or raw buffer.
  EXPECT_EQ(context.image_files[0].bytes[1], 'P');
}

// Equal values have a range of zero, so scaling by the range would divide by zero. The line is
// drawn flat near the top instead of in the middle.
TEST(CellGraphics, EqualValuesDrawAFlatLineAtTheTopPadding) {
  const std::vector<std::optional<double>> values = {5, 5, 5};
  const auto raster = rasterise_sparkline(values, model::Rgb{0, 0, 0}, 40, 20);
  ASSERT_TRUE(raster);
  // The raster holds three bytes a pixel, row by row. Reading the red one is enough, because a
  // black line on white changes all three alike.
  const auto pixel = [&](std::uint32_t x, std::uint32_t y) { return raster->rgb[(y * raster->width + x) * 3]; };
  EXPECT_LT(pixel(20, 4), 255);  // the row holding y = 4.5
  EXPECT_EQ(pixel(20, 10), 255);
  EXPECT_EQ(pixel(20, 1), 255);
  // A value between two gaps draws nothing.
  const std::vector<std::optional<double>> isolated = {std::nullopt, 5, std::nullopt};
  const auto blank = rasterise_sparkline(isolated, model::Rgb{0, 0, 0}, 40, 20);
  ASSERT_TRUE(blank);
  EXPECT_TRUE(std::all_of(blank->rgb.begin(), blank->rgb.end(), [](std::uint8_t c) { return c == 255; }));
  // Sizes outside the accepted range, 20'000 pixels wide or only 1, give no raster.
  EXPECT_FALSE(rasterise_sparkline(values, model::Rgb{}, 20'000, 10));
  EXPECT_FALSE(rasterise_sparkline(values, model::Rgb{}, 1, 10));
}

// The engine centres the real width of 17.5 between the insets: 2 + (96 - 17.5) / 2 = 41.25. Excel
// centres 18 whole pixels in the full 100, which gives 41, and adds 0.96. The shift is 41.96 -
// 41.25 = 0.71.
TEST(CellParagraph, PixelCentringShift) {
  CellParagraphContext cell;
  cell.cell_width = 100;
  cell.left_inset = cell.right_inset = 2;
  // From the engine's 41.25 to Excel's 41 + 0.96, whatever the row's bottom border.
  for (const std::uint8_t parity : {0, 1}) {
    cell.centring_parity = parity;
    EXPECT_EQ(pixel_centring_dx(cell, 1, 18, 17.5), 0.71);
  }
  // At 72 % the offset stays 0.96 pt: 1.3333 pixels of 0.72 pt.
  EXPECT_EQ(pixel_centring_dx(cell, 0.72, 18 / 0.72, 17.5 / 0.72), 0.71);
  // A text 97 wide does not fit the 96 between the insets, so it is not centred and gets no shift.
  EXPECT_EQ(pixel_centring_dx(cell, 1, 18, 97), std::nullopt);
}

// A paragraph without settings of its own is written bare, and line spacing brings in the block
// wrapper. In a slide table the spacing goes into the text edges: a factor of 1.5 raises the top
// edge, while 1.0 leaves it alone and sets the leading to 0pt.
TEST(CellParagraph, WrapperAndSlideLineEdges) {
  TypstGenContext context;
  CellParagraphContext cell;
  model::Paragraph plain = testing::paragraph("x");
  std::string out;
  ASSERT_TRUE(write_cell_paragraph(out, plain, cell, context).ok());
  EXPECT_EQ(out, "x");

  model::Paragraph spaced = plain;
  spaced.style.line_spacing = model::LineSpacing{0, 1.0};
  out.clear();
  ASSERT_TRUE(write_cell_paragraph(out, spaced, cell, context).ok());
  EXPECT_EQ(out, "#block()[\n  #set par(leading: 0.65em)\nx\n]");

  cell.slide_table = true;
  model::Paragraph slide = testing::paragraph("x");
  slide.runs[0].style.size = 10;
  slide.runs[0].style.font_family = "Noto Sans";
  slide.style.line_spacing = model::LineSpacing{0, 1.5};
  out.clear();
  ASSERT_TRUE(write_cell_paragraph(out, slide, cell, context).ok());
  EXPECT_NE(out.find("#set text(top-edge: 14pt, bottom-edge: -"), std::string::npos) << out;
  // The same paragraph is used again with only its spacing changed, so the missing 14pt edge can
  // only come from the factor.
  slide.style.line_spacing = model::LineSpacing{0, 1.0};
  out.clear();
  ASSERT_TRUE(write_cell_paragraph(out, slide, cell, context).ok());
  EXPECT_NE(out.find("#set par(leading: 0pt)\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("top-edge: 14pt"), std::string::npos) << out;
}

// Text that spills over its cell is placed in a box as wide as the spill less the margin on the
// side it is aligned to: 100 - 3 = 97pt on the right and 100 - 4 = 96pt on the left. Centred text
// with equal margins keeps the full 100pt.
TEST(CellSpill, PlacementByAlignment) {
  struct Case {
    const char* name;
    std::uint8_t alignment;
    bool paragraph;
    std::uint8_t v;
    bool fixed;
    std::string expected;
  };
  const Case cases[] = {
      {"right", 2, true, 1, false, "]; place(right + horizon, box(width: 97pt, height: 1.3em, clip: true)["},
      {"centre", 1, true, 1, false, "]; place(center + horizon, box(width: 100pt, height: 1.3em"},
      {"bottom", 0, true, 2, true, "]; place(left + bottom, box(width: 96pt"},
      {"no paragraph", 0, false, 1, false, "#box(width: 0pt, height: 1.3em)"},
  };
  for (const Case& c : cases) {
    model::TableCell cell;
    cell.spill_width = 100;
    // The left margin differs from the right one except in the centred case, so mixing up the two
    // sides would show in the expected widths.
    cell.margins = model::Insets{0, 3, 0, c.alignment == 1 ? 3.0 : 4.0};
    if (c.paragraph) {
      model::Paragraph paragraph = testing::paragraph("long text");
      paragraph.style.alignment = c.alignment;
      cell.blocks.push_back(model::Block{paragraph});
    }
    TableCellState state;
    TypstGenContext context;
    std::string out;
    ASSERT_TRUE(write_spilled_cell_text(out, cell, model::Insets{}, c.v, c.fixed, std::nullopt, 0, state, context).ok());
    EXPECT_TRUE(out.starts_with("#{let zvk-spill = [")) << c.name;
    // The spill width is given, so the markup must not ask Typst to measure the text.
    EXPECT_EQ(out.find("measure("), std::string::npos) << c.name;
    EXPECT_NE(out.find(c.expected), std::string::npos) << c.name << "\n" << out;
  }
}

}  // namespace
}  // namespace kestrevane::typst_gen

namespace kestrevane::typst_gen {
namespace {

// The depth of 1 stands for a table being written already, as it is whenever cell blocks are
// produced.
std::string cell_blocks(const std::vector<model::Block>& blocks, double overhang = 0) {
  TableCellState state;
  TypstGenContext context;
  context.table_depth = 1;
  std::string out;
  EXPECT_TRUE(write_cell_blocks(out, blocks, state, context, overhang).ok());
  return out;
}

// A picture in front of the text is not written where it stands in the list. The writer holds it
// back until the next block or the end of the cell.
model::Block held_picture() {
  model::FloatingImage floating;
  floating.image.data = pictures::black_placeholder_png();
  floating.image.width = floating.image.height = 10;
  floating.wrap = model::WrapKind::InFrontOfText;
  floating.offset_y = 3;
  floating.anchor = 6;
  return model::Block{floating};
}

// Line feeds separate blocks and do not end them, so two paragraphs give "a\nb". A page break
// means nothing inside a cell and leaves only its separator behind.
TEST(CellBlocks, SeparatorsBreaksAndHeldPictures) {
  EXPECT_EQ(cell_blocks({testing::paragraph_block("a"), model::Block{model::block::PageBreak{}}}), "a\n");
  EXPECT_EQ(cell_blocks({testing::paragraph_block("a"), testing::paragraph_block("b")}), "a\nb");
  // An overhang moves the whole content down, and 2.00049 prints as 2pt because lengths are
  // rounded.
  EXPECT_EQ(cell_blocks({testing::paragraph_block("a")}, 2.00049), "#move(dx: 0pt, dy: 2pt)[a]");

  model::Table inner;
  inner.column_widths = {20};
  const std::string before_table = cell_blocks({held_picture(), model::Block{inner}});
  // The held picture goes into a box without width or height, so it takes no room and cannot push
  // the table or text after it.
  const auto picture = before_table.find("#box(width: 0pt, height: 0pt)[\n#place(left, dx: 0pt, dy: 3pt)");
  ASSERT_NE(picture, std::string::npos) << before_table;
  EXPECT_LT(picture, before_table.find("\n#table("));
  // No block follows here, so the picture has to be written at the end of the cell or it would be
  // lost.
  const std::string last = cell_blocks({testing::paragraph_block("a"), held_picture()});
  EXPECT_TRUE(last.starts_with("a\n#box(width: 0pt, height: 0pt)[\n")) << last;
  const std::string before_paragraph = cell_blocks({held_picture(), testing::paragraph_block("b")});
  EXPECT_TRUE(before_paragraph.starts_with("\n#box(width: 0pt, height: 0pt)[\n")) << before_paragraph;
  EXPECT_TRUE(before_paragraph.ends_with("]\nb")) << before_paragraph;
}

TEST(CellBlocks, DeepTablesAreLeftOut) {
  model::Table inner;
  inner.column_widths = {20};
  TableCellState state;
  TypstGenContext context;
  // The context is already at the depth limit. A table nested further is skipped without an error,
  // which bounds the recursion on deeply nested input and still lets the rest of the document be
  // written.
  context.table_depth = kMaxCellTableDepth;
  std::string out;
  const std::vector<model::Block> blocks = {model::Block{inner}};
  ASSERT_TRUE(write_cell_blocks(out, blocks, state, context, 0).ok());
  EXPECT_EQ(out, "");
}

TEST(CellBlocks, BoldHangulInAnUnavailableFamilyLosesBoldOnlyUnderGlyphPacing) {
  model::Paragraph paragraph = testing::paragraph("\xED\x95\x9C");
  paragraph.runs[0].style.bold = model::TriState::On;
  paragraph.runs[0].style.font_family = "Nonexistent Hangul Family";
  // Without the scopes below, the bold setting is written as it stands, whether or not the family
  // exists.
  EXPECT_NE(cell_blocks({model::Block{paragraph}}).find("bold"), std::string::npos);
  {
    // The scope takes a pointer to this object, so it is declared first and destroyed last.
    const fonts::FontSubstContext no_fonts;
    const fonts::FontSubstScope fonts_scope(&no_fonts);
    const markup::GlyphPacingScope pacing(1.0);
    EXPECT_TRUE(hangul_bold_needs_clearing(paragraph.runs[0]));
    EXPECT_EQ(cell_blocks({model::Block{paragraph}}).find("bold"), std::string::npos);
  }
  // The inner block has ended and its scopes with it, so the same run keeps its bold again. The
  // result depends on the active scopes and not on the run alone.
  EXPECT_FALSE(hangul_bold_needs_clearing(paragraph.runs[0]));
}

// The scan must go on past ASCII and accented letters, because CJK may stand at the very end. A
// lead byte without its following bytes counts as no match and must not make the scan read beyond
// the text.
TEST(CellMetrics, TextHasCjkFindsItAfterAnyOtherText) {
  struct Case {
    const char* text;
    bool cjk;
  };
  const Case cases[] = {
      {"", false},
      {"Item 42, $1,215.91", false},
      {"caf\u00e9 \u2014 na\u00efve", false},
      {"\xe0", false},  // a lead byte cut off
      {"Total \u5408\u8a08", true},
      {"\u3042", true},
      {"12\uac00", true},
      {"\u00e9\uff21", true},
  };
  for (const Case& c : cases) EXPECT_EQ(text_has_cjk(c.text), c.cjk) << c.text;
}

}  // namespace
}  // namespace kestrevane::typst_gen
