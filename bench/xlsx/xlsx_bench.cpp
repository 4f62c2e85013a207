// The sheet row builder and the column pagination on a large formatted sheet: 100,000 rows
// of 20 columns with number formats, fills, borders, merges and text that runs over its
// neighbours. Both must stay linear in the number of cells.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "kestrevane/model/number_format.h"
#include "kestrevane/parser/xlsx/xlsx_sheet_rows.h"
#include "kestrevane/parser/xlsx/xlsx_pagination.h"

namespace {

namespace parser = kestrevane::parser;
namespace model = kestrevane::model;

constexpr std::uint32_t kColumns = 20;

// Everything the row builder takes as input, kept in one object so that both benchmarks can borrow
// it by const reference.
struct BigSheet {
  parser::xlsx::workbook::Worksheet sheet;
  parser::xlsx::SheetCellContext context;
  parser::xlsx::workbook::WorkbookNumberFormatter formatter;
};

// Returns a shared pointer to const, so one style can serve a great many cells and none of them
// can change it. With both flags false, the fill and the border keep their defaults.
std::shared_ptr<const parser::xlsx::workbook::XlsxCellStyle> make_style(std::string code, bool filled, bool bordered) {
  auto style = std::make_shared<parser::xlsx::workbook::XlsxCellStyle>();
  style->number_format = std::move(code);
  if (filled) style->fill = parser::xlsx::workbook::XlsxFill{parser::xlsx::workbook::XlsxPatternFill{"solid", parser::xlsx::workbook::SpreadsheetColor{.rgb = "FFDDEEFF"}, {}}};
  if (bordered) style->border = parser::xlsx::workbook::XlsxBorder{.bottom = parser::xlsx::workbook::XlsxBorderSide{"thin", parser::xlsx::workbook::SpreadsheetColor{.rgb = "FF000000"}}};
  return style;
}

// The static is built once, by the first call, and its row count stays fixed from then on; later
// calls get the same sheet whatever they pass. Both benchmarks below therefore register the same
// 100'000 and share one build.
const BigSheet& big_sheet(std::uint32_t rows) {
  static BigSheet built = [&] {
    BigSheet b;
    const auto money = make_style("_(\\$* #,##0.00_);[Red]_(\\$* (#,##0.00);_(\\$* \"-\"??_)", false, true);
    const auto percent = make_style("0.0%", true, false);
    const auto plain = make_style("", false, false);
    for (std::uint32_t r = 1; r <= rows; ++r) {
      for (std::uint32_t c = 1; c <= kColumns; ++c) {
        parser::xlsx::workbook::XlsxCell cell{.column = c, .row = r};
        // Column 1 holds text in each row, but its neighbour in column 2 is a number. In rows
        // divisible by 3 a second text sits in column 11 and columns 12 to 20 are left out, so row
        // 3 stores 11 cells and row 4 stores 20.
        if (c == 1 || (c == 11 && r % 3 == 0)) {
          cell.kind = parser::xlsx::workbook::XlsxValueKind::Text;
          cell.text = "A note on row " + std::to_string(r) + " that runs well past its own column";
          cell.style = parser::xlsx::workbook::SharedCellStyle(plain);
        } else if (c > 11 && r % 3 == 0) {
          continue;  // empty neighbours for the overflow walk
        } else {
          cell.kind = parser::xlsx::workbook::XlsxValueKind::Number;
          cell.text = std::to_string((r * 37 + c * 11) % 100'000 - 20'000) + ".25";
          cell.style = parser::xlsx::workbook::SharedCellStyle(c % 2 ? money : percent);
        }
        b.sheet.cells[{r, c}] = std::move(cell);
      }
      // One merge for each fiftieth row: 2,000 of them at 100,000 rows.
      if (r % 50 == 0) b.context.add_merge({2, r, 4, r + 1});
    }
    b.context.first_column = 1;
    b.context.last_column = kColumns;
    b.context.column_count = kColumns;
    b.context.column_widths.assign(kColumns, 64);
    b.context.number_formatter = &b.formatter;
    return b;
  }();
  return built;
}

// Fetching the sheet before the loop keeps its construction out of the measured time.
void BM_BuildCellFormat(benchmark::State& state) {
  const std::uint32_t rows = static_cast<std::uint32_t>(state.range(0));
  const BigSheet& b = big_sheet(rows);
  for (auto _ : state) {
    auto built = parser::xlsx::build_cell_format(b.sheet, b.context, 1, rows);
    benchmark::DoNotOptimize(built);
  }
  // Counts grid positions, not stored cells: 100,000 x 20 is 2,000,000 items a pass, while the
  // gaps leave 1,700,003 cells in the map.
  state.SetItemsProcessed(state.iterations() * rows * kColumns);
}
BENCHMARK(BM_BuildCellFormat)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The rows are formatted once, ahead of the loop, so the time covers pagination alone. The page
// takes its column widths from the same context the row builder used, which keeps the two in step.
void BM_PaginateSheet(benchmark::State& state) {
  const std::uint32_t rows = static_cast<std::uint32_t>(state.range(0));
  const BigSheet& b = big_sheet(rows);
  model::SheetPage page;
  page.width = 612;
  page.height = 792;
  page.margins = {54, 54, 50, 50};
  page.table.column_widths = b.context.column_widths;
  page.table.rows = *parser::xlsx::build_cell_format(b.sheet, b.context, 1, rows);
  for (auto _ : state) {
    auto pages = parser::xlsx::paginate_sheet(page, {true, 0, 1}, {}, true);
    benchmark::DoNotOptimize(pages);
  }
  state.SetItemsProcessed(state.iterations() * rows * kColumns);
}
BENCHMARK(BM_PaginateSheet)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
