/*
 * Fills in chart series values and category labels from the workbook's own cells where the chart
 * carries none. Each reference is resolved to a sheet and a one-row or one-column range, whose
 * cells are then visited in order, gaps included, so that points and labels keep their positions.
 * A reference that cannot be resolved leaves the chart's data as it was.
 */
#include "kestrevane/parser/xlsx/xlsx_chart_cells.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/parser/user_number_separators.h"
#include "kestrevane/parser/xlsx/xlsx_cell_text.h"
#include "kestrevane/parser/xlsx/xlsx_cells.h"

namespace kestrevane::parser::xlsx {
namespace {

// As many points as a chart's cache may hold.
constexpr std::uint64_t kMaxReferencedCells = 1'048'576;

// `sheet` points into the workbook passed to the lookup, so it must not outlive that workbook.
struct ReferencedCells {
  const workbook::Worksheet* sheet = nullptr;
  CellRange range;
};

// "Sheet1!$B$2:$B$5" or "'My Sheet'!$B$2:$B$5"; one range of one row or one column.
std::optional<ReferencedCells> referenced_cells(const Workbook& book, std::string_view reference) {
  // The last "!" is the separator, since a quoted sheet name may contain one itself.
  const std::size_t bang = reference.rfind('!');
  if (bang == std::string_view::npos) return std::nullopt;
  std::string name(reference.substr(0, bang));
  if (name.size() >= 2 && name.front() == '\'' && name.back() == '\'') {
    name = name.substr(1, name.size() - 2);
    // A doubled apostrophe stands for one: "It''s" becomes "It's". The search resumes after the
    // one kept, so it is not paired again.
    for (std::size_t at = name.find("''"); at != std::string::npos; at = name.find("''", at + 1)) name.erase(at, 1);
  }
  const auto range = parse_cell_range(reference.substr(bang + 1));
  // Corners come as written; reversed ones must go before the unsigned subtractions below.
  if (!range || range->last_column < range->first_column || range->last_row < range->first_row) return std::nullopt;
  if (range->first_column != range->last_column && range->first_row != range->last_row) return std::nullopt;
  // One of the two differences is zero here, so B2:B5 counts 0 + 3 + 1 = 4.
  const std::uint64_t count = std::uint64_t{range->last_column} - range->first_column + std::uint64_t{range->last_row} - range->first_row + 1;
  if (count > kMaxReferencedCells) return std::nullopt;
  const auto sheet = std::find_if(book.sheets.begin(), book.sheets.end(), [&](const SheetModel& s) { return s.name == name; });
  if (sheet == book.sheets.end()) return std::nullopt;
  return ReferencedCells{&sheet->sheet, *range};
}

template <class Visit>
void each_referenced_cell(const ReferencedCells& cells, const Visit& visit) {
  const CellRange& r = cells.range;
  // 64-bit counters let the loop end even when the last row or column is the largest 32-bit
  // number.
  for (std::uint64_t row = r.first_row; row <= r.last_row; ++row) {
    for (std::uint64_t column = r.first_column; column <= r.last_column; ++column) {
      const auto found = cells.sheet->cells.find({static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(column)});
      visit(found != cells.sheet->cells.end() ? &found->second : nullptr);
    }
  }
}

// NaN marks a missing point, so a list that is empty or all NaN holds nothing.
bool holds_values(const std::vector<double>& values) {
  return std::any_of(values.begin(), values.end(), [](double v) { return !std::isnan(v); });
}

}  // namespace

void fill_uncached_chart_data(SheetDrawings& drawings, const Workbook& book) {
  const workbook::WorkbookNumberFormatter formatter(book.date1904, user_number_separators());
  for (auto& [sheet, records] : drawings.charts) {
    for (SheetChartRecord& record : records) {
      model::Chart& chart = record.chart;
      for (model::ChartSeries& series : chart.series) {
        if (holds_values(series.values) || !series.values_reference) continue;
        const auto cells = referenced_cells(book, *series.values_reference);
        if (!cells) continue;
        std::vector<double> values;
        each_referenced_cell(*cells, [&](const workbook::XlsxCell* cell) {
          const std::optional<double> v = cell ? cell_number(*cell) : std::nullopt;
          // Text, empty and absent cells become NaN instead of being skipped, which would shift
          // later points.
          values.push_back(v && std::isfinite(*v) ? *v : std::nan(""));
        });
        series.values = std::move(values);
      }
      // Labels belong to the whole chart and are read through the first series alone; existing
      // ones are kept.
      if (!chart.categories.empty() || chart.series.empty() || !chart.series.front().categories_reference) continue;
      const auto cells = referenced_cells(book, *chart.series.front().categories_reference);
      if (!cells) continue;
      each_referenced_cell(*cells, [&](const workbook::XlsxCell* cell) {
        chart.categories.push_back(cell ? format_cell_display_text(*cell, formatter) : std::string());
      });
    }
  }
}

}  // namespace kestrevane::parser::xlsx
