// The "#table(" call: its arguments, row sections, cell forms and the fill label.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "kestrevane/typst_gen/number_text.h"
#include "kestrevane/typst_gen/tables/table_fields.h"
#include "kestrevane/typst_gen/tables/table_writer.h"
#include "tests/kestrevane/typst_gen/fixtures.h"

namespace kestrevane::typst_gen {
namespace {

using testing::paragraph_block;

// A sheet's positions in twelve digits: binary noise gone, what was exact kept, and never
// the exponent form, which the markup does not read as a length.
TEST(SheetNumbers, TwelveDigits) {
  // The cases walk the edges of the short form: 123456789.123456 has nine digits before the point,
  // so three decimals remain, while 37.2815625 needs only nine digits in all and comes through
  // whole. NaN is written as 0, so no value that is not a number reaches the markup.
  const std::pair<double, std::string> cases[] = {
      {26.159609374999985, "26.159609375"}, {503.15999999999997, "503.16"},  {37.2815625, "37.2815625"},
      {1e-7, "0.0000001"},                  {-0.30000000000000004, "-0.3"},  {123456789.123456, "123456789.123"},
      {2.4, "2.4"},                         {std::nan(""), "0"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(short_num(value), text) << value;
  }
  // The length form is the short number with its unit added, so the same noise is gone:
  // 71.75999999999999 gives 71.76pt.
  EXPECT_EQ(short_pt(71.75999999999999), "71.76pt");
}

// One paragraph and nothing else: spans, fill, margins and borders keep their defaults, so each
// test sets just the field it examines.
model::TableCell text_cell(std::string_view text) {
  model::TableCell cell;
  cell.blocks.push_back(paragraph_block(text));
  return cell;
}

// Callers pass temporary strings such as "r" + std::to_string(i), which last only until the
// calling statement ends, so the row must not hold on to the views themselves.
model::TableRow row_of(std::initializer_list<std::string_view> texts) {
  model::TableRow row;
  for (const auto text : texts) row.cells.push_back(text_cell(text));
  return row;
}

// Takes the context by reference so that a counter moved on by one call is seen by the next. The
// check is an EXPECT because gtest's ASSERT macros need a function that returns void; after a
// failure the partial text still comes back for the message.
std::string written(const model::Table& table, TypstGenContext& context) {
  std::string out;
  EXPECT_TRUE(write_table(out, table, context).ok());
  return out;
}

// A fresh context for each call, so tables written this way cannot affect each other through the
// counter or the budget.
std::string written(const model::Table& table) {
  TypstGenContext context;
  return written(table, context);
}

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

TEST(TableFields, ModelFieldsReadUnderTheWritersNames) {
  model::Table table;
  // The tri-state carries the paint mode: unset is 0, On is 1 and Off is 2. The later tests rely
  // on this order, with On for painted lines and Off for the shifted content without a label.
  EXPECT_EQ(table_paint_mode(table), 0);
  table.tri_state = model::TriState::On;
  EXPECT_EQ(table_paint_mode(table), 1);
  table.tri_state = model::TriState::Off;
  EXPECT_EQ(table_paint_mode(table), 2);
  table.reserved_a = 4;
  EXPECT_EQ(table_header_offset(table), 4u);
  // The values alternate so that reading a neighbouring slot would show. By index the flags are:
  // leave out row heights, pixel snapping, gridlines, headings.
  table.flags = {1, 0, 1, 0};
  EXPECT_TRUE(table_omits_row_heights(table));
  EXPECT_FALSE(table_pixel_snapped(table));
  EXPECT_TRUE(table_prints_gridlines(table));
  EXPECT_FALSE(table_prints_headings(table));
  table.width = 0.75;
  EXPECT_EQ(table_pixel_size(table), 0.75);
  model::TableCell cell;
  // Two different values, so that swapping the two slots would fail.
  cell.cell_flags = {3, 1};
  EXPECT_EQ(cell_centring_parity(cell), 3);
  EXPECT_EQ(cell_pixel_metrics_mode(cell), 1);
  // A cell continues a spill once spill_left is set, and the same field then gives the offset.
  EXPECT_FALSE(cell_spill_continuation(cell));
  cell.spill_left = 12.5;
  EXPECT_TRUE(cell_spill_continuation(cell));
  EXPECT_EQ(cell_spill_offset(cell), 12.5);
  // An unset alignment has to stay distinguishable from an alignment of 0, hence the empty
  // optional.
  EXPECT_FALSE(cell_v_align(cell).has_value());
  cell.vertical_alignment = 2;
  EXPECT_EQ(cell_v_align(cell), 2);
  model::TableRow row;
  row.row_flag = 1;
  EXPECT_TRUE(row_cant_split(row));
}

TEST(TableWriter, TableLevelArguments) {
  // Even an empty table writes its stroke argument, because Typst draws a line round every cell by
  // default.
  EXPECT_EQ(written(model::Table{}), "#table(\n  stroke: none,\n)\n");

  struct Case {
    const char* name;
    model::Table table;
    std::string expected;
  };
  model::Table widths;
  widths.column_widths = {100, 50.5};
  model::Table heights;
  heights.rows = {row_of({"a"}), row_of({"b"})};
  // Only the first row has an exact height. The second must still take its place in the list as
  // auto, since Typst matches heights to rows by position.
  heights.rows[0].exact_height = 20;
  // Still holds the exact height of 20, so a missing "rows:" below can come only from the flag.
  model::Table omitted = heights;
  omitted.flags[0] = 1;
  // With no column widths the writer counts the cells of the row, here 3. The single-cell table
  // below gets no columns argument at all, as one column is Typst's default.
  model::Table counted;
  counted.rows = {row_of({"a", "b", "c"})};
  model::Table single;
  single.rows = {row_of({"a"})};
  model::Table aligned;
  // Alignment 1 is written as horizon, Typst's vertical centre. The four different margins pin the
  // order top, right, bottom, left.
  aligned.cell_vertical_alignment = 1;
  aligned.default_cell_margins = model::Insets{1, 2, 3, 4};
  const Case cases[] = {
      {"widths", widths, "  columns: (100pt, 50.5pt),\n"},
      {"heights", heights, "  rows: (20pt, auto),\n"},
      {"count", counted, "  columns: 3,\n"},
      {"align", aligned, "  align: horizon,\n  inset: (top: 1pt, right: 2pt, bottom: 3pt, left: 4pt),\n"},
  };
  for (const Case& c : cases) EXPECT_TRUE(contains(written(c.table), c.expected)) << c.name << "\n" << written(c.table);
  EXPECT_FALSE(contains(written(omitted), "rows:"));
  EXPECT_FALSE(contains(written(single), "columns"));
}

TEST(TableWriter, HeaderSections) {
  // Three settings share out the five rows: flags[3] makes r0 the repeated headings row, the
  // offset of 1 makes r1 a leading row that does not repeat, header_rows of 2 takes r2 and r3 as
  // titles, and r4 is left as the body. Each section gets its own header level.
  model::Table table;
  table.column_widths = {50};
  for (int i = 0; i < 5; ++i) table.rows.push_back(row_of({"r" + std::to_string(i)}));
  table.header_rows = 2;
  table.reserved_a = 1;
  table.flags[3] = 1;
  const std::string out = written(table);
  // Each pattern holds the section's opening and its first row together, so a row put in the wrong
  // section is not found.
  const auto headings = out.find("  table.header(repeat: true,\n    [r0");
  const auto leading = out.find("  table.header(repeat: false, level: 2,\n    [r1");
  const auto titles = out.find("  table.header(level: 3,\n    [r2");
  const auto body = out.find("  ),\n  [r4");
  // These must stop the test: npos is the largest value, so a missing section could otherwise pass
  // one of the order checks below.
  ASSERT_NE(headings, std::string::npos) << out;
  ASSERT_NE(leading, std::string::npos) << out;
  ASSERT_NE(titles, std::string::npos) << out;
  ASSERT_NE(body, std::string::npos) << out;
  EXPECT_LT(headings, leading);
  EXPECT_LT(leading, titles);
  EXPECT_LT(titles, body);
  EXPECT_TRUE(contains(out, "    [r3"));

  // With no headings row and no offset, the title row needs neither a level nor a repeat argument.
  model::Table plain;
  plain.column_widths = {50};
  plain.rows = {row_of({"t"}), row_of({"b"})};
  plain.header_rows = 1;
  EXPECT_TRUE(contains(written(plain), "  table.header(\n    [t"));
}

TEST(TableWriter, TitleRowsTakeInTheRowsAVerticalMergeCovers) {
  model::Table table;
  table.column_widths = {50, 50};
  for (int i = 0; i < 5; ++i) table.rows.push_back(row_of({"a" + std::to_string(i), "b" + std::to_string(i)}));
  // The first cell reaches down over rows 1 and 2, so those rows lose their own first cell, as a
  // merged grid stores them. header_rows asks for one row, yet the header must close after row 2,
  // or the merge would run across its end.
  table.rows[0].cells[0].rowspan = 3;
  table.rows[1].cells.erase(table.rows[1].cells.begin());
  table.rows[2].cells.erase(table.rows[2].cells.begin());
  table.header_rows = 1;
  const std::string out = written(table);
  // The first closing bracket at this indent ends the header: b2 has to stand before it and a3
  // after it.
  const auto close = out.find("  ),\n");
  ASSERT_NE(close, std::string::npos);
  EXPECT_LT(out.find("[b2"), close) << out;
  EXPECT_GT(out.find("[a3"), close) << out;
}

TEST(TableWriter, SpansAreClampedToTheGrid) {
  model::Table table;
  table.column_widths = {50, 50};
  for (int i = 0; i < 3; ++i) table.rows.push_back(row_of({"a", "b"}));
  // A span close to the top of the 32-bit range, far past the grid. It comes out as 3, the rows
  // there are, just as the colspan of 9 comes out as 2.
  table.rows[0].cells[0].rowspan = 4'000'000'000u;
  table.rows[0].cells[1].colspan = 7;
  table.rows[0].cells.resize(1);
  table.rows[0].cells[0].colspan = 9;
  const std::string out = written(table);
  EXPECT_TRUE(contains(out, "table.cell(colspan: 2, rowspan: 3)[")) << out;
  // The later rows' cells are pushed past the covered columns and dropped.
  EXPECT_EQ(out.find("[b]"), std::string::npos) << out;
}

TEST(TableWriter, CellForms) {
  struct Case {
    const char* name;
    model::TableCell cell;
    std::string expected;
  };
  // A cell with no properties of its own is written as bare content, without a table.cell call.
  model::TableCell plain = text_cell("x");
  model::TableCell filled = text_cell("x");
  filled.fill = model::Rgb{10, 20, 30};
  model::TableCell translucent = filled;
  // Opacity becomes an alpha byte: 0.5 of 255 is 127.5, written as 128.
  translucent.fill_opacity = 0.5;
  model::TableCell padded = text_cell("x");
  padded.margins = model::Insets{1, 2, 3, 4};
  model::TableCell bordered = text_cell("x");
  model::LineStyle solid;
  solid.width = 1;
  model::LineStyle dashed = solid;
  dashed.dash = model::DashStyle::Dash;
  // The first border is the top one and the third the left. The top inset grows by half the 1 pt
  // line, from Typst's default 5 pt to 5.5pt, while the left inset stays at 5pt. Borders that are
  // not set are left out of the stroke.
  bordered.borders = model::CellBorders{solid, std::nullopt, dashed, std::nullopt};
  model::TableCell doubled = text_cell("x");
  // A Typst stroke has no double style, so this border is drawn as lines placed in the cell's
  // content, and no stroke argument is written.
  model::LineStyle double_line = solid;
  double_line.dash = model::DashStyle::Double;
  doubled.borders = model::CellBorders{double_line, std::nullopt, std::nullopt, std::nullopt};
  model::TableCell bottom = text_cell("x");
  bottom.vertical_alignment = 2;
  const Case cases[] = {
      {"bare", plain, "  [x],\n"},
      {"fill", filled, "  table.cell(fill: rgb(10, 20, 30))[x],\n"},
      {"opacity", translucent, "  table.cell(fill: rgb(10, 20, 30, 128))[x],\n"},
      {"padding", padded, "  table.cell(inset: (top: 1pt, right: 2pt, bottom: 3pt, left: 4pt))[x],\n"},
      {"strokes", bordered,
       "  table.cell(inset: (top: 5.5pt, right: 5pt, bottom: 5pt, left: 5pt), stroke: (top: 1pt + rgb(0, 0, 0), "
       "left: (paint: rgb(0, 0, 0), thickness: 1pt, dash: \"dashed\")))[x],\n"},
      {"double", doubled, "  table.cell(inset: (top: 5.5pt, right: 5pt, bottom: 5pt, left: 5pt))[#place(top + left"},
      {"align", bottom, "  table.cell(align: bottom)[x],\n"},
  };
  // Each cell gets a table of its own with one fixed column, so the text found can come only from
  // that cell.
  for (const Case& c : cases) {
    model::Table table;
    table.column_widths = {80};
    model::TableRow row;
    row.cells.push_back(c.cell);
    table.rows.push_back(row);
    const std::string out = written(table);
    EXPECT_TRUE(contains(out, c.expected)) << c.name << "\n" << out;
  }
}

TEST(TableWriter, ShortRowsArePaddedExceptUnderAVerticalMerge) {
  model::Table table;
  table.column_widths = {30, 30, 30};
  table.rows = {row_of({"a", "b"}), row_of({"c"})};
  // The merge fills column 2 of the second row. That row holds "c" and needs one filler, for
  // column 3; a second filler would push cells past the grid. The first row also gets one filler,
  // for its missing third cell.
  table.rows[0].cells[1].rowspan = 2;
  const std::string out = written(table);
  EXPECT_TRUE(contains(out, "  [a],\n  table.cell(rowspan: 2)[b],\n  [],\n  [c],\n  [],\n)")) << out;
}

TEST(TableWriter, PaintedLinesGetTheFillLabelFromTheCounter) {
  model::Table table;
  table.column_widths = {40};
  table.rows = {row_of({"a"})};
  table.tri_state = model::TriState::On;
  TypstGenContext context;
  // The label joins the counter and a size: 3 gives 3-1 and moves the counter to 4. Once flags[1]
  // is set, the pixel size 0.75 takes the place of the 1.
  context.table_counter = 3;
  EXPECT_TRUE(written(table, context).ends_with(")<zvk-excel-fill-3-1>\n"));
  EXPECT_EQ(context.table_counter, 4u);
  table.flags[1] = 1;
  table.width = 0.75;
  EXPECT_TRUE(written(table, context).ends_with(")<zvk-excel-fill-4-0.75>\n"));
  // In the other paint mode no label is written and the counter stays at 5, so numbers are used up
  // by labelled tables alone.
  table.tri_state = model::TriState::Off;
  EXPECT_TRUE(written(table, context).ends_with(")\n"));
  EXPECT_EQ(context.table_counter, 5u);
}

// A sheet's row count comes from the file; its markup must stop at the budget rather than
// grow until the engine runs out of memory. Other tables are not sheets and keep going.
TEST(TableWriter, SheetTableStopsAtTheMarkupBudget) {
  // The 3000 rows hold 400 letters of note each, 1,200,000 bytes before any markup, which is more
  // than the 1,048,576 allowed.
  constexpr std::uint64_t kBudget = 1024 * 1024;
  model::Table table;
  table.column_widths = {60, 60};
  const std::string note(400, 'x');
  for (int r = 0; r < 3000; ++r) table.rows.push_back(row_of({"Item " + std::to_string(r), note}));
  // flags[1] is the only difference between the two passes, and it alone brings the table under
  // the budget.
  for (const bool sheet : {false, true}) {
    table.flags[1] = sheet ? 1 : 0;
    TypstGenContext context;
    context.sheet_markup_budget = kBudget;
    std::string out;
    const auto result = write_table(out, table, context);
    if (!sheet) {
      EXPECT_TRUE(result.ok());
      EXPECT_GT(out.size(), kBudget);
      continue;
    }
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().display(),
              "render error: Spreadsheet is too large to print: its pages exceed the safety limit of 1 MB of page "
              "markup.");
    EXPECT_LT(out.size(), kBudget + 2048) << "one row past the budget at most";
  }
  // The default budget leaves room for an ordinary sheet: a hundred of these rows come to a little
  // over 40,000 bytes.
  TypstGenContext roomy;
  table.rows.resize(100);
  EXPECT_TRUE(contains(written(table, roomy), "[Item 99]"));
}

TEST(TableWriter, PaintedBordersAndContentShift) {
  model::LineStyle solid;
  solid.width = 1;
  model::Table lines;
  lines.column_widths = {80};
  lines.tri_state = model::TriState::On;
  lines.rows = {row_of({"x"})};
  lines.rows[0].cells[0].borders = model::CellBorders{solid, std::nullopt, std::nullopt, std::nullopt};
  // A dot is 0.12 pt. The left inset of 5 less 4 dots gives dx -4.52pt; the top inset is 5.5, half
  // the border included, which gives dy -5.02pt. The length adds both side insets and one dot: 5 +
  // 5 + 0.12 = 10.12pt.
  const std::string painted = written(lines);
  // A thin line 8 dots (0.96 pt) wide, centred 4 dots past the cell's top and left edges,
  // reaching a dot past its right one (the top inset holds the content shift under it).
  EXPECT_TRUE(contains(painted,
                       "[#place(top + left, dx: -4.52pt, dy: -5.02pt, line(length: 100% + 10.12pt, angle: 0deg, stroke: "
                       "0.96pt + rgb(0, 0, 0)))x],\n"))
      << painted;
  // The border is already painted as a line, so a stroke as well would draw it twice.
  EXPECT_FALSE(contains(painted, "stroke: (top"));

  model::Table bands = lines;
  bands.tri_state = model::TriState::Off;
  // The paddings come in opposite pairs, so the content moves right and down while the space it
  // takes stays the same.
  EXPECT_TRUE(contains(written(bands), "#pad(left: 0.1pt, right: -0.1pt, top: 0.96pt, bottom: -0.96pt)[x]"))
      << written(bands);
  // With a minimum height the shift becomes a move around a grid whose first column has no width.
  // The box there is 20pt high, the 30 pt less 5 pt at top and bottom, and holds the row open
  // beside the text.
  bands.rows[0].min_height = 30;
  EXPECT_TRUE(contains(written(bands), "#move(dx: 0.1pt, dy: 0.96pt)[#grid(columns: (0pt, 1fr), rows: (auto,), "
                                       "box(width: 0pt, height: 20pt), [x])]"))
      << written(bands);
}

}  // namespace
}  // namespace kestrevane::typst_gen
