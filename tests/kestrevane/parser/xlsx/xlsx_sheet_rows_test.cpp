/*
 * Builds small worksheets in memory, turns them into table rows with build_cell_format, and checks
 * the text, colours, margins, borders, spans, spill widths and heights that come out. Sheet holds
 * the worksheet, the context and a number formatter; a test fills the first two, then asks for
 * rows or a single cell, and each request builds anew from the state at that moment. Settings must
 * therefore be in place before the call whose result they should affect. Other tests call the
 * measuring, text, style and sheet-choice helpers directly, without building rows. Columns and
 * rows count from 1 on the sheet, while the vectors in the results count from 0.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "kestrevane/model/block.h"
#include "kestrevane/model/sheet_grid.h"
#include "kestrevane/parser/xlsx/xlsx_cell_text.h"
#include "kestrevane/model/number_format.h"
#include "kestrevane/parser/xlsx/xlsx_sheet_rows.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser {
namespace {

namespace grid = model::sheet_grid;

// Hands back a fixed text for every value, as a formatter under test.
class FixedFormatter final : public xlsx::workbook::XlsxNumberFormatter {
 public:
  // Ignoring both the value and the format code means that a difference between this text and the
  // shown text must come from the code that calls the formatter.
  explicit FixedFormatter(std::string text) : text_(std::move(text)) {}
  std::string format(double, std::string_view) const override { return text_; }

 private:
  std::string text_;
};

// Wraps the style in a new shared, read-only record. Copies of a cell made afterwards can hold the
// same record, so a style has to be complete before it is passed in.
xlsx::workbook::SharedCellStyle style_with(xlsx::workbook::XlsxCellStyle style) { return xlsx::workbook::SharedCellStyle(std::make_shared<const xlsx::workbook::XlsxCellStyle>(std::move(style))); }

// The value travels as text, so 5 is stored as "5.000000" and has to be parsed again before it is
// formatted. A style is attached even when the code is empty, unlike in text_cell, which sets
// none.
xlsx::workbook::XlsxCell number_cell(std::uint32_t column, std::uint32_t row, double value, std::string code = {}) {
  xlsx::workbook::XlsxCell cell{.column = column, .row = row, .kind = xlsx::workbook::XlsxValueKind::Number, .text = std::to_string(value)};
  xlsx::workbook::XlsxCellStyle style;
  style.number_format = std::move(code);
  cell.style = style_with(std::move(style));
  return cell;
}

xlsx::workbook::XlsxCell text_cell(std::uint32_t column, std::uint32_t row, std::string text) {
  return xlsx::workbook::XlsxCell{.column = column, .row = row, .kind = xlsx::workbook::XlsxValueKind::Text, .text = std::move(text)};
}

// The context points at the formatter inside the same object. A copy of a Sheet would still point
// at the formatter of the one it was copied from, so the tests make each Sheet in place and do not
// copy it.
struct Sheet {
  xlsx::workbook::Worksheet sheet;
  xlsx::SheetCellContext context;
  kestrevane::parser::xlsx::workbook::WorkbookNumberFormatter formatter;

  // The columns run from 1 to the given count and start with equal widths. The width vector counts
  // from 0, so column 2 has its width at index 1.
  explicit Sheet(std::uint32_t columns, double width = 64) {
    context.first_column = 1;
    context.last_column = columns;
    context.column_count = columns;
    context.column_widths.assign(columns, width);
    context.number_formatter = &formatter;
  }
  // The key puts the row before the column, and is taken from the cell's own fields, so a copied
  // cell needs its new row or column set before it is put. A second cell at the same place
  // replaces the first. std::move only casts here, so the key is read before the cell is emptied.
  void put(xlsx::workbook::XlsxCell cell) { sheet.cells[{cell.row, cell.column}] = std::move(cell); }
  // A refused build is recorded as a failure and gives an empty vector, so code that goes on to
  // index the result should use at() or check the size first.
  std::vector<model::TableRow> rows(std::uint32_t first, std::uint32_t last) const {
    auto built = xlsx::build_cell_format(sheet, context, first, last);
    EXPECT_TRUE(built.has_value());
    return built.value_or(std::vector<model::TableRow>{});
  }
  // Builds just the one row and picks the cell by its position in it. Position and column agree
  // only while no merge to the left has swallowed cells, which is why the merge tests read whole
  // rows instead. If the build failed, at(0) throws rather than reading past the end.
  model::TableCell cell(std::uint32_t column, std::uint32_t row) const { return rows(row, row).at(0).cells.at(column - 1); }
};

// The reference points into the given cell. A cell returned by value must be kept in a local if
// the paragraph is used beyond the same statement. A first block that is not a paragraph makes
// std::get throw.
const model::Paragraph& paragraph_of(const model::TableCell& cell) { return std::get<model::Paragraph>(cell.blocks.at(0).kind); }

// Joins the runs of all blocks with nothing between them, so text split into several runs or
// blocks reads as one string.
std::string text_of(const model::TableCell& cell) {
  std::string out;
  for (const model::Block& b : cell.blocks) {
    for (const model::Run& r : std::get<model::Paragraph>(b.kind).runs) out += r.text;
  }
  return out;
}

TEST(XlsxCellMeasures, WidthsPaddingAndIndentSteps) {
  const xlsx::workbook::Worksheet empty;
  EXPECT_EQ(xlsx::sheet_max_digit_width(empty, nullptr), 7.0);
  const SheetDefaultFont calibri{.name = "Calibri", .size = 11};
  const SheetDefaultFont arial10{.name = "Arial", .size = 10};
  EXPECT_EQ(xlsx::sheet_max_digit_width(empty, &calibri), 7.0);
  EXPECT_EQ(xlsx::sheet_max_digit_width(empty, &arial10), 7.0);
  EXPECT_EQ(xlsx::default_indent_step_width(nullptr), 6.0);
  EXPECT_EQ(xlsx::indent_step_width("Arial", 10), 9.0);
  // Font names are matched without regard to case.
  EXPECT_EQ(xlsx::indent_step_width("Segoe UI", 11), xlsx::indent_step_width("segoe ui", 11));
  // A size that is not a number falls back to the same step as no default font at all.
  EXPECT_EQ(xlsx::indent_step_width("Calibri", std::numeric_limits<double>::quiet_NaN()), 6.0);
  SheetDefaultFont aptos{.name = "Aptos", .size = 10};
  EXPECT_EQ(xlsx::font_padding_pt(&aptos), 4.0);
  aptos.size = 11;
  EXPECT_EQ(xlsx::font_padding_pt(&aptos), 3.0);
  SheetDefaultFont arial{.name = "Arial", .size = 11};
  EXPECT_EQ(xlsx::font_padding_pt(&arial), 0.0);
  EXPECT_EQ(xlsx::font_padding_pt(nullptr), 3.0);
  const model::Insets pad = xlsx::default_cell_text_padding(nullptr);
  EXPECT_EQ(pad.top, 1.0);
  EXPECT_EQ(pad.bottom, 1.5);
  // Calibri 11: a quarter of its 47-dot digit, and 8 dots more on the left.
  EXPECT_NEAR(pad.left, 20 * 0.12, 1e-9);
  // A quarter of 47 dots is 11.75, rounded up to 12. With the 8 extra dots the left side has 20.
  // One dot is 0.12 points, so the sides are 1.44 and 2.4 points.
  EXPECT_NEAR(pad.right, 12 * 0.12, 1e-9);
  // Set at a print scale, it is the padding of the printed size, before the scale.
  EXPECT_NEAR(xlsx::default_cell_text_padding(nullptr, 0.72).left * 0.72, 17 * 0.12, 1e-9);

  // Without a default font the most used cell font decides; a tie goes to the first name.
  xlsx::workbook::Worksheet ws;
  for (std::uint32_t r = 1; r <= 3; ++r) {
    // Each name gets three cells, so the counts tie at three to three. Courier New is added first
    // in each row, so the order of insertion would give the other answer.
    for (const char* name : {"Courier New", "Arial"}) {
      xlsx::workbook::XlsxCellStyle s;
      s.font = xlsx::workbook::XlsxFont{.name = name};
      ws.cells[{r, name[0] == 'A' ? 1u : 2u}] = xlsx::workbook::XlsxCell{.column = 1, .row = r, .style = style_with(s)};
    }
  }
  SheetDefaultFont arial11{.name = "Arial", .size = 11};
  EXPECT_EQ(xlsx::sheet_max_digit_width(ws, nullptr), xlsx::sheet_max_digit_width(xlsx::workbook::Worksheet{},
                                                                                  &arial11));
}

// The formatter's text is fixed per case, so the table shows what is corrected afterwards: an
// empty zero section blanks the text, a minus sign moves in front of a quoted currency sign, and a
// missing quoted prefix is added.
TEST(XlsxCellText, DisplayTextCorrectsTheFormatter) {
  struct Case {
    double value;
    std::string code;
    std::string formatted;  // what the workbook's formatter gives
    std::string shown;
  };
  // With the code "$"0 and the value -5, "$-5" becomes "-$5", and text that is already "-$5" is
  // left alone. The last two rows add no prefix: one section carries a condition, and the other
  // has a dollar sign without quotes.
  const std::vector<Case> cases = {
      {0, "0;-0;;@", "0", ""},
      {0, "0;-0;\"nil\"", "0", "nil"},
      {0, "0", "0", "0"},
      {-5, "\"$\"0", "$-5", "-$5"},
      {-5, "\"$\"0", "-$5", "-$5"},
      {5, "\"USD \"0", "5", "USD 5"},
      {5, "[>1]\"USD \"0", "5", "5"},
      {5, "$0", "5", "5"},
  };
  for (const Case& c : cases) {
    const FixedFormatter formatter(c.formatted);
    EXPECT_EQ(xlsx::format_cell_display_text(number_cell(1, 1, c.value, c.code), formatter), c.shown) << c.code;
  }
  // Quoted text and a backslash-escaped character both count as literal, so "kr" followed by an
  // escaped space gives "kr " with the space kept. A bare dollar sign yields no prefix.
  EXPECT_EQ(xlsx::number_format_literal_prefix("\"kr\"\\ #"), "kr ");
  EXPECT_EQ(xlsx::number_format_literal_prefix("$#"), std::nullopt);
}

TEST(XlsxCellText, FontStyleAlignmentAndColour) {
  xlsx::workbook::XlsxFont black{.name = "Arial"};
  // Black reached through palette index 8 leaves the colour unset, while the same black written
  // out as ARGB below is kept as an explicit colour.
  black.color.indexed = 8;
  EXPECT_EQ(xlsx::build_cell_text_style(black, nullptr, nullptr).color, std::nullopt);
  black.color = xlsx::workbook::SpreadsheetColor{.rgb = "ff000000"};
  EXPECT_EQ(xlsx::build_cell_text_style(black, nullptr, nullptr).color, (model::Rgb{0, 0, 0}));
  SheetDefaultFont ten{.name = "Calibri", .size = 10};
  // A size of zero or infinity is unusable and gives way to the default font's size. With no
  // default font the size stays unset instead of becoming zero.
  xlsx::workbook::XlsxFont zero{.size = 0.0};
  EXPECT_EQ(xlsx::build_cell_text_style(zero, &ten, nullptr).size, 10.0);
  EXPECT_EQ(xlsx::build_cell_text_style(zero, nullptr, nullptr).size, std::nullopt);
  xlsx::workbook::XlsxFont infinite{.size = std::numeric_limits<double>::infinity()};
  EXPECT_EQ(xlsx::build_cell_text_style(infinite, &ten, nullptr).size, 10.0);
  xlsx::workbook::XlsxFont under{.underline = xlsx::workbook::XlsxUnderline::None};
  // An explicit underline of None maps to NotSet, not Off.
  EXPECT_EQ(xlsx::build_cell_text_style(under, nullptr, nullptr).underline, model::TriState::NotSet);
  under.underline = xlsx::workbook::XlsxUnderline::SingleAccounting;
  EXPECT_EQ(xlsx::build_cell_text_style(under, nullptr, nullptr).underline, model::TriState::On);

  // 255 stands for no alignment of its own. "fill" and "bottom" give it as well, while both kinds
  // of centring give 1.
  EXPECT_EQ(xlsx::cell_alignment_codes(std::nullopt), (std::pair<std::uint8_t, std::uint8_t>{255, 255}));
  EXPECT_EQ(xlsx::cell_alignment_codes(xlsx::workbook::XlsxAlignment{false, "fill", "bottom"}),
            (std::pair<std::uint8_t, std::uint8_t>{255, 255}));
  EXPECT_EQ(xlsx::cell_alignment_codes(xlsx::workbook::XlsxAlignment{false, "centerContinuous", "center"}),
            (std::pair<std::uint8_t, std::uint8_t>{1, 1}));
}

// The colour comes from the section that applies to the value: 1 takes red from the first section
// and -1 takes blue from the second. A space is accepted inside "[Color 3]" but not around a
// colour name, the numbers 0 and 57 are out of range, and a bracket inside quotes is plain text.
TEST(XlsxSheetRows, NumberFormatColourBrackets) {
  struct Case {
    std::string code;
    double value;
    std::optional<model::Rgb> color;
  };
  const model::Rgb red{255, 0, 0}, blue{0, 0, 255};
  const std::vector<Case> cases = {
      {"[Red]0.00;[Blue]-0.00", 1, red},  {"[Red]0.00;[Blue]-0.00", -1, blue}, {"[RED]0", 1, red},
      {"[ Red ]0", 1, std::nullopt},      {"[Color3]0", 1, red},               {"[Color 3]0", 1, red},
      {"[Color57]0", 1, std::nullopt},    {"[Color0]0", 1, std::nullopt},      {"[$-409][Red]0", 1, red},
      {"\"[Red]\"0", 1, std::nullopt},
  };
  for (const Case& c : cases) {
    Sheet s(1, 200);
    s.put(number_cell(1, 1, c.value, c.code));
    const model::TableCell cell = s.cell(1, 1);
    EXPECT_EQ(paragraph_of(cell).runs.at(0).style.color, c.color) << c.code << " " << c.value;
  }
  // A palette of the workbook's own: [Color13] is its entry 20.
  Sheet s(1, 200);
  // Twenty entries end at index 19, so entry 20 is just past the end. The lookup must then leave
  // the colour unset.
  s.context.indexed_palette = std::vector<std::optional<model::Rgb>>(20, model::Rgb{1, 2, 3});
  s.put(number_cell(1, 1, 1, "[Color13]0"));
  EXPECT_EQ(paragraph_of(s.cell(1, 1)).runs.at(0).style.color, std::nullopt);
  // A text cell keeps its font colour whatever the format says.
  Sheet t(1, 200);
  xlsx::workbook::XlsxCell cell = text_cell(1, 1, "x");
  xlsx::workbook::XlsxCellStyle style;
  style.number_format = "[Red]@";
  cell.style = style_with(style);
  t.put(cell);
  EXPECT_EQ(paragraph_of(t.cell(1, 1)).runs.at(0).style.color, std::nullopt);
}

// The star in the format asks for fill between the sign and the number. The text "$ 1,234.00" is
// therefore cut into two runs, "$" and "1,234.00", and the space between them is dropped. The
// characters after the underscores, which only reserve their width, go to lead_text and aux_text.
TEST(XlsxSheetRows, AccountingFormatsSplitTheCurrencySign) {
  Sheet s(1, 400);
  const FixedFormatter formatter("$ 1,234.00");
  // The context keeps only a pointer, so this formatter has to live until the cell has been built.
  s.context.number_formatter = &formatter;
  s.put(number_cell(1, 1, 1234, "_(\\$* #,##0.00_)"));
  const model::TableCell cell = s.cell(1, 1);
  const model::Paragraph& p = paragraph_of(cell);
  ASSERT_EQ(p.runs.size(), 2u);
  EXPECT_EQ(p.runs[0].text, "$");
  EXPECT_EQ(p.runs[1].text, "1,234.00");
  EXPECT_EQ(p.style.lead_text, "(");
  EXPECT_EQ(p.style.aux_text, ")");
  EXPECT_EQ(p.style.alignment, 2);

  Sheet plain(1, 400);
  // Only the positive section counts for 1234. Its "_)" gives the trailing ")", while the brackets
  // of the negative section add nothing, so lead_text stays unset.
  plain.put(number_cell(1, 1, 1234, "#,##0_);(#,##0)"));
  const model::TableCell plain_cell = plain.cell(1, 1);
  const model::Paragraph& q = paragraph_of(plain_cell);
  EXPECT_EQ(q.runs.size(), 1u);
  EXPECT_EQ(q.style.lead_text, std::nullopt);
  EXPECT_EQ(q.style.aux_text, ")");
}

TEST(XlsxSheetRows, NumbersThatDoNotFitShowHashes) {
  Sheet s(1, 20);
  s.put(number_cell(1, 1, 1234567, "0"));
  const std::string shown = text_of(s.cell(1, 1));
  // An empty string would also pass the next check, because find_first_not_of finds nothing in it,
  // so emptiness is ruled out first.
  EXPECT_FALSE(shown.empty());
  EXPECT_EQ(shown.find_first_not_of('#'), std::string::npos) << shown;
  // General gives up digits for the scientific form first, and shows "#" only when even
  // that does not fit.
  Sheet general(1, 20);
  general.put(number_cell(1, 1, 1234567, "General"));
  EXPECT_EQ(text_of(general.cell(1, 1)), "###");
  // At width 32 the scientific form fits once it is cut to a single digit, so 1234567 shows as
  // "1E+06"; at width 20 even that is too wide.
  Sheet wider(1, 32);
  wider.put(number_cell(1, 1, 1234567, "General"));
  EXPECT_EQ(text_of(wider.cell(1, 1)), "1E+06");
}

// The leading 2 in 2000401 asks for Arabic-Indic digits. The language 401 alone, or with a leading
// 1, keeps the usual digits, and a locale that is not a number is ignored. 12.5 under 0.00 becomes
// 12.50, written with the Arabic decimal separator as well.
TEST(XlsxSheetRows, ArabicIndicDigitsFollowTheLocale) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"[$-2000401]0.00", true}, {"[$-401]0.00", false}, {"[$-1000401]0.00", false}, {"[$-+]0.00", false}};
  for (const auto& [code, arabic] : cases) {
    Sheet s(1, 400);
    s.put(number_cell(1, 1, 12.5, code));
    const std::string shown = text_of(s.cell(1, 1));
    EXPECT_EQ(shown == "\u0661\u0662\u066B\u0665\u0660", arabic) << code << " " << shown;
  }
}

TEST(XlsxSheetRows, MarginsFollowAlignmentIconAndIndent) {
  xlsx::workbook::XlsxCellStyle big;
  big.font = xlsx::workbook::XlsxFont{.size = 28.0, .name = "Calibri"};
  big.alignment = xlsx::workbook::XlsxAlignment{false, "center", std::nullopt};
  Sheet s(1, 400);
  xlsx::workbook::XlsxCell cell = text_cell(1, 1, "x");
  cell.style = style_with(big);
  s.put(cell);
  // A failed ASSERT leaves only this lambda, so the test goes on with its next check.
  const auto near = [](const std::optional<model::Insets>& got, const model::Insets& want) {
    ASSERT_TRUE(got);
    EXPECT_NEAR(got->top, want.top, 1e-9);
    EXPECT_NEAR(got->right, want.right, 1e-9);
    EXPECT_NEAR(got->bottom, want.bottom, 1e-9);
    EXPECT_NEAR(got->left, want.left, 1e-9);
  };
  // Calibri 28 prints at 233 dots, its digit 118: 30 dots right, 38 left.
  near(xlsx::cell_text_padding(xlsx::build_cell_text_style(big.font, nullptr, nullptr), nullptr),
       model::Insets{1, 3.6, 1.5, 4.56});
  // Centred text stands between the two.
  near(s.cell(1, 1).margins, model::Insets{1, 4.08, 1.5, 4.08});
  // The icon adds 9.6 points on the left only: 4.08 becomes 13.68, and the right margin stays as
  // it was.
  s.context.conditional_formats[{1, 1}].icon_glyph = "●";
  near(s.cell(1, 1).margins, model::Insets{1, 4.08, 1.5, 13.68});

  Sheet indented(2, 400);
  indented.context.indent_unit = 9;
  // These keys put the column before the row, the reverse of the keys in the sheet's cell map: {2,
  // 1} is the second column of row 1.
  indented.context.indents[{1, 1}] = 2;
  indented.context.indents[{2, 1}] = 2;
  indented.put(text_cell(1, 1, "left"));
  xlsx::workbook::XlsxCell right = text_cell(2, 1, "right");
  xlsx::workbook::XlsxCellStyle right_style;
  right_style.alignment = xlsx::workbook::XlsxAlignment{false, "right", std::nullopt};
  right.style = style_with(right_style);
  indented.put(right);
  const auto row = indented.rows(1, 1).at(0);
  const model::Insets plain = xlsx::default_cell_text_padding(nullptr);
  // Two steps of 9 add 18 on the side the text is aligned to, the left for the first cell and the
  // right for the second.
  EXPECT_EQ(row.cells[0].margins->left, plain.left + 18);
  EXPECT_EQ(row.cells[1].margins->right, plain.right + 18);
  // Margins equal to the table's default are left to the table.
  Sheet simple(1);
  simple.put(text_cell(1, 1, "x"));
  EXPECT_EQ(simple.cell(1, 1).margins, std::nullopt);
}

TEST(XlsxSheetRows, MergedRangesMakeOneCell) {
  Sheet s(4);
  // The numbers are first column, first row, last column and last row, so this merge covers B2 to
  // C3.
  s.context.add_merge({2, 2, 3, 3});
  xlsx::workbook::XlsxCellStyle bordered;
  bordered.border = xlsx::workbook::XlsxBorder{.top = xlsx::workbook::XlsxBorderSide{"thin", xlsx::workbook::SpreadsheetColor{.rgb = "FFFF0000"}}};
  xlsx::workbook::XlsxCell c2 = text_cell(3, 2, "");
  c2.style = style_with(bordered);
  s.put(text_cell(2, 2, "merged"));
  s.put(c2);
  const auto rows = s.rows(1, 3);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].cells.size(), 4u);
  // Row 2 holds A2, the merged cell and D2, and row 3 holds only A3 and D3. Covered cells leave no
  // placeholder, so D2 is at index 2 rather than 3.
  ASSERT_EQ(rows[1].cells.size(), 3u);
  EXPECT_EQ(rows[2].cells.size(), 2u);
  const model::TableCell& anchor = rows[1].cells[1];
  EXPECT_EQ(anchor.colspan, 2u);
  EXPECT_EQ(anchor.rowspan, 2u);
  EXPECT_EQ(text_of(anchor), "merged");
  // The top border of C2 stands over the whole merged cell.
  ASSERT_TRUE(anchor.borders.has_value());
  ASSERT_TRUE(anchor.borders->top.has_value());
  EXPECT_EQ(anchor.borders->top->color, (model::Rgb{255, 0, 0}));
  EXPECT_FALSE(anchor.borders->bottom.has_value());
}

// Rows built in blocks side by side are the rows built in one go, with merges and their
// bordered edges across the blocks' ends, text running into empty neighbours and numbers.
TEST(XlsxSheetRows, RowsBuiltInBlocksAreTheSameRows) {
  Sheet s(4, 40);
  xlsx::workbook::XlsxCellStyle bordered;
  bordered.border = xlsx::workbook::XlsxBorder{
      .bottom = xlsx::workbook::XlsxBorderSide{"thin", xlsx::workbook::SpreadsheetColor{.rgb = "FF0000FF"}}};
  for (std::uint32_t r = 1; r <= 40; ++r) {
    if (r % 4 == 1) s.put(text_cell(1, r, "a text longer than its column " + std::to_string(r)));
    s.put(number_cell(3, r, r * 1.5, "0.00"));
    if (r % 5 == 0) s.put(text_cell(4, r, "end"));
  }
  // With blocks of three rows the first merge is cut between rows 6 and 7, and the second several
  // times. The merged cell belongs to row 5, but its bottom border comes from the cell in row 9,
  // which lies in a later block.
  s.context.add_merge({2, 5, 3, 9});
  s.context.add_merge({1, 17, 1, 26});
  xlsx::workbook::XlsxCell lower = text_cell(2, 9, "");
  lower.style = style_with(bordered);
  s.put(lower);
  // Only the last argument differs between the two calls. A block of 1000 rows takes in all 40 at
  // once, while 3 makes many short blocks.
  const auto whole = xlsx::build_cell_format(s.sheet, s.context, 1, 40, xlsx::kMaxSheetCells, nullptr, 1000);
  const auto blocks = xlsx::build_cell_format(s.sheet, s.context, 1, 40, xlsx::kMaxSheetCells, nullptr, 3);
  ASSERT_TRUE(whole && blocks);
  ASSERT_EQ(whole->size(), 40u);
  EXPECT_TRUE(*whole == *blocks);
  // Given the sheet's own cells, the built rows' cells go and the rest stay.
  xlsx::workbook::Worksheet copy = s.sheet;
  // Handing over the cells lets the build consume them, so it works on a copy. Rows 1 to 30 are
  // used up, and since the map is ordered by row, the first cell left is in row 31.
  const auto spent = xlsx::build_cell_format(copy, s.context, 1, 30, xlsx::kMaxSheetCells, &copy.cells, 3);
  ASSERT_TRUE(spent);
  EXPECT_TRUE(std::equal(spent->begin(), spent->end(), whole->begin()));
  ASSERT_FALSE(copy.cells.empty());
  EXPECT_EQ(copy.cells.begin()->first.row, 31u);
}

TEST(XlsxSheetRows, AMergeAsLargeAsTheSheetCostsOneRange) {
  Sheet s(16384);
  s.context.column_widths.assign(3, 64);  // spans sum only the widths that exist
  s.context.add_merge({1, 1, 16384, 1048576});
  s.put(text_cell(1, 1, "all"));
  const auto rows = s.rows(1, 200);
  ASSERT_EQ(rows.size(), 200u);
  ASSERT_EQ(rows[0].cells.size(), 1u);
  // The spans give the full size of the merge, not just the 200 rows that were asked for. The
  // following rows are still returned, but with no cells.
  EXPECT_EQ(rows[0].cells[0].colspan, 16384u);
  EXPECT_EQ(rows[0].cells[0].rowspan, 1048576u);
  EXPECT_TRUE(rows[1].cells.empty());
  // Past the cell budget nothing is built.
  EXPECT_FALSE(xlsx::build_cell_format(s.sheet, s.context, 1, 1'048'576).has_value());
}

// Row 1 is the header, rows 2 to 4 are data and row 5 is the totals row. Rows 2, 4 and 5 have no
// cells on the sheet and still get the fill of the region.
TEST(XlsxSheetRows, TableRegionsBoldTheirHeaderAndStripeTheirRows) {
  Sheet s(1);
  xlsx::SheetTableRegion region;
  region.first_column = 1;
  region.last_column = 1;
  region.first_row = 1;
  region.first_data_row = 2;
  region.last_row = 5;
  region.totals_rows = 1;
  region.lines = xlsx::TableLines{.header_line = 1.0, .row_line = 0.5, .line_color = {9, 9, 9}};
  region.stripe_fill = model::Rgb{1, 1, 1};
  region.body_fill = model::Rgb{2, 2, 2};
  region.totals_fill = model::Rgb{3, 3, 3};
  // The first colour fills the header and the second is for its text.
  region.header_colors = std::pair{model::Rgb{4, 4, 4}, model::Rgb{5, 5, 5}};
  s.context.table_regions.push_back(region);
  s.put(text_cell(1, 1, "Head"));
  xlsx::workbook::XlsxCell own = text_cell(1, 3, "own");
  xlsx::workbook::XlsxCellStyle filled;
  filled.fill = xlsx::workbook::XlsxFill{xlsx::workbook::XlsxPatternFill{"solid", xlsx::workbook::SpreadsheetColor{.rgb = "FF00FF00"}, std::nullopt}};
  own.style = style_with(filled);
  s.put(own);
  const auto rows = s.rows(1, 5);
  const model::TableCell& head = rows[0].cells[0];
  EXPECT_EQ(paragraph_of(head).runs[0].style.bold, model::TriState::On);
  EXPECT_EQ(paragraph_of(head).runs[0].style.color, (model::Rgb{5, 5, 5}));
  EXPECT_EQ(head.fill, (model::Rgb{4, 4, 4}));
  EXPECT_EQ(head.borders->bottom->width, 1.0);
  EXPECT_EQ(rows[1].cells[0].fill, (model::Rgb{1, 1, 1}));
  // The stripes start with the first data row, so rows 2 and 4 take the stripe fill. The cell in
  // row 3 has its own green, which wins over the body fill.
  EXPECT_EQ(rows[2].cells[0].fill, (model::Rgb{0, 255, 0}));
  EXPECT_EQ(rows[3].cells[0].fill, (model::Rgb{1, 1, 1}));
  EXPECT_EQ(rows[4].cells[0].fill, (model::Rgb{3, 3, 3}));
  EXPECT_EQ(rows[1].cells[0].borders->bottom->width, 0.5);
  EXPECT_EQ(rows[1].cells[0].borders->bottom->color, (model::Rgb{9, 9, 9}));
  // A long sheet's cells of one look hold one record between them, each still its own look.
  EXPECT_TRUE(rows[3].cells[0].borders.shares_with(rows[1].cells[0].borders));
  // The header's line is 1.0 wide and the data rows' is 0.5, so the two cannot share one record.
  EXPECT_FALSE(head.borders.shares_with(rows[1].cells[0].borders));
}

TEST(XlsxSheetRows, ConditionalResultsOverrideTheCell) {
  Sheet s(1, 400);
  xlsx::workbook::XlsxCell cell = number_cell(1, 1, 5, "0");
  xlsx::workbook::XlsxCellStyle filled;
  filled.number_format = "[Red]0";
  filled.fill = xlsx::workbook::XlsxFill{xlsx::workbook::XlsxPatternFill{"solid", xlsx::workbook::SpreadsheetColor{.rgb = "FF00FF00"}, std::nullopt}};
  cell.style = style_with(filled);
  s.put(cell);
  // Indexing the map creates the entry, and the reference lets the following lines fill it in
  // place before the cell is built.
  xlsx::ConditionalCellFormat& cf = s.context.conditional_formats[{1, 1}];
  cf.fill = model::Rgb{7, 7, 7};
  cf.font_color = model::Rgb{8, 8, 8};
  // An explicit false must come out as Off, which differs from leaving bold unset.
  cf.bold = false;
  cf.data_bar = xlsx::DataBarFill{40, {1, 2, 3}};
  cf.icon_gradient = std::array<model::Rgb, 3>{model::Rgb{1, 1, 1}, model::Rgb{2, 2, 2}, model::Rgb{3, 3, 3}};
  const model::TableCell out = s.cell(1, 1);
  EXPECT_EQ(out.fill, (model::Rgb{7, 7, 7}));
  EXPECT_EQ(paragraph_of(out).runs[0].style.color, (model::Rgb{8, 8, 8}));
  EXPECT_EQ(paragraph_of(out).runs[0].style.bold, model::TriState::Off);
  EXPECT_EQ(out.data_bar, (xlsx::DataBarFill{40, {1, 2, 3}}));
  EXPECT_EQ(out.icon_paint, (model::IconPaint{{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}));
}

// Text runs over empty cells until a filled one stops it. In row 1 that is column 4, which leaves
// three columns of 40, or 120. In row 2 nothing stops it, so it passes even the sheet's five
// columns, 200 in all. Hebrew text with no alignment of its own is set to the right.
TEST(XlsxSheetRows, TextRunsIntoEmptyNeighbours) {
  Sheet s(5, 40);
  s.put(text_cell(1, 1, "a text far wider than its own narrow column"));
  s.put(text_cell(4, 1, "stop"));
  s.put(text_cell(1, 2, "another text far wider than its own narrow column, never stopped"));
  s.put(text_cell(1, 3, "\u05e9\u05dc\u05d5\u05dd"));
  const auto rows = s.rows(1, 3);
  EXPECT_EQ(rows[0].cells[0].spill_width, 120.0);
  EXPECT_NE(rows[0].cells[0].cell_extent.code, 2);
  EXPECT_GT(*rows[1].cells[0].spill_width, 200.0);
  // "stop" fits its own column, so it has no spill width although the cell next to it is empty.
  EXPECT_EQ(rows[0].cells[3].spill_width, std::nullopt);
  EXPECT_EQ(paragraph_of(rows[2].cells[0]).style.alignment, 2);
  EXPECT_EQ(paragraph_of(rows[0].cells[0]).style.alignment, 255);
}

// A hidden column has no width: text runs on over it as if it were not there, whatever the
// hidden cell holds, left to right and right to left.
TEST(XlsxSheetRows, TextRunsOnOverAHiddenColumn) {
  Sheet s(4, 40);
  // Index 1 is column 2. Both rows put text there to show that a filled hidden cell does not stop
  // the run.
  s.context.column_widths[1] = 0.0;
  xlsx::workbook::XlsxCellStyle right;
  right.alignment = xlsx::workbook::XlsxAlignment{false, std::string("right"), std::nullopt};
  s.put(text_cell(1, 1, "a text far wider than its own narrow column"));
  s.put(text_cell(2, 1, "hidden"));
  s.put(text_cell(4, 1, "stop"));
  s.put(text_cell(2, 2, "hidden"));
  xlsx::workbook::XlsxCell right_text = text_cell(3, 2, "a right-aligned text wider than its column");
  right_text.style = style_with(right);
  s.put(std::move(right_text));
  const auto rows = s.rows(1, 2);
  // Column 1, the hidden column and column 3 add up to 40 + 0 + 40, and column 4 stops the text.
  // In row 2 the right-aligned text in column 3 runs the other way, over the hidden column into
  // column 1, with the same sum.
  EXPECT_EQ(rows[0].cells[0].spill_width, 80.0);
  EXPECT_EQ(rows[1].cells[2].spill_width, 80.0);
}

// Each tab moves the text on to the next half inch: three short words set apart by tabs
// pass a narrow column, and are clipped at a filled neighbour as other wide text is.
TEST(XlsxSheetRows, TabsCarryTextPastItsColumn) {
  Sheet s(3, 40);
  s.put(text_cell(1, 1, "a\tb\tc"));
  s.put(text_cell(2, 1, "stop"));
  s.put(text_cell(1, 2, "a\tb"));
  s.put(text_cell(1, 3, "a b c"));
  const auto rows = s.rows(1, 3);
  EXPECT_EQ(rows[0].cells[0].spill_width, 40.0);
  // Half an inch is 36 points, so "b" starts at 36 and "c" at 72, and the whole text is wider than
  // 72. The filled neighbour still limits the spill to the column's own 40.
  EXPECT_GT(rows[0].cells[0].cell_extent.value, 72.0);
  ASSERT_TRUE(rows[1].cells[0].spill_width.has_value());
  EXPECT_GT(*rows[1].cells[0].spill_width, 40.0);
  // The same letters set apart by spaces fit in the column, which shows that the tabs cause the
  // spill in the rows above.
  EXPECT_EQ(rows[2].cells[0].spill_width, std::nullopt);
}

TEST(XlsxSheetRows, WrappedTextLetsTheRowGrow) {
  Sheet s(1, 100);
  xlsx::workbook::XlsxCellStyle wrap;
  wrap.alignment = xlsx::workbook::XlsxAlignment{true, std::nullopt, std::nullopt};
  xlsx::workbook::XlsxCell two_lines = text_cell(1, 1, "one\ntwo");
  two_lines.style = style_with(wrap);
  xlsx::workbook::XlsxCell fits = text_cell(1, 2, "fits");
  fits.style = style_with(wrap);
  s.put(two_lines);
  s.put(fits);
  // A height set by hand stays exact even though row 3 holds the same two lines as row 1. Of the
  // other two, only the row whose wrapped text needs more than one line is left free to grow.
  s.sheet.rows[3].custom_height = true;
  s.sheet.rows[3].ht = 20;
  xlsx::workbook::XlsxCell fixed = two_lines;
  // The copy still carries row 1, and put takes its key from this field, so without the change it
  // would replace the first cell.
  fixed.row = 3;
  s.put(fixed);
  const auto rows = s.rows(1, 3);
  EXPECT_EQ(rows[0].exact_height, std::nullopt);
  EXPECT_TRUE(rows[1].exact_height.has_value());
  EXPECT_TRUE(rows[2].exact_height.has_value());
  EXPECT_EQ(rows[0].cells[0].cell_flags[grid::kWrapText], 1);
  EXPECT_EQ(rows[0].cells[0].spill_width, std::nullopt);
}

// A list of names decides alone: a listed sheet is taken even when hidden, and the match is
// case-sensitive. With default options, hidden and very hidden sheets are left out, and a sheet
// with no stated visibility counts as visible.
TEST(XlsxSheetRows, SheetsChosenByNameOrVisibility) {
  ConvertOptions only_data;
  only_data.sheet_names = std::vector<std::string>{"Data"};
  EXPECT_TRUE(xlsx::sheet_selected_by_options("Data", xlsx::workbook::SheetState::Hidden, only_data));
  EXPECT_FALSE(xlsx::sheet_selected_by_options("data", xlsx::workbook::SheetState::Visible, only_data));
  EXPECT_TRUE(xlsx::sheet_selected_by_options("Any", std::nullopt, {}));
  EXPECT_FALSE(xlsx::sheet_selected_by_options("Any", xlsx::workbook::SheetState::Hidden, {}));
  EXPECT_FALSE(xlsx::sheet_selected_by_options("Any", xlsx::workbook::SheetState::VeryHidden, {}));
}

}  // namespace
}  // namespace kestrevane::parser
