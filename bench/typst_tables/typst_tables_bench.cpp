// The table writer on a large bordered sheet grid with painted lines, and the sparkline
// raster of a long series in one sheet cell: both must stay linear in their size.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "kestrevane/typst_gen/context.h"
#include "kestrevane/typst_gen/tables/cell_content.h"
#include "kestrevane/typst_gen/tables/table_writer.h"

namespace {

namespace model = kestrevane::model;
namespace gen = kestrevane::typst_gen;

// Builds a grid where each cell has its own text, four borders and sometimes a fill, so the writer
// meets borders on both sides of each inner edge.
model::Table bordered_sheet(std::size_t rows, std::size_t columns) {
  model::Table table;
  table.tri_state = model::TriState::On;  // painted lines
  table.flags[1] = 1;
  table.flags[2] = 1;
  table.width = 0.75;
  table.column_widths.assign(columns, 48);
  model::LineStyle line;
  line.width = 0.75;
  for (std::size_t r = 0; r < rows; ++r) {
    model::TableRow row;
    row.exact_height = 15;
    for (std::size_t c = 0; c < columns; ++c) {
      model::TableCell cell;
      model::Paragraph paragraph;
      model::Run run;
      // Numbers the cells row by row, so no two texts are equal: with 20 columns, row 2, column 3
      // holds 43.
      run.text = std::to_string(r * columns + c);
      paragraph.runs.push_back(run);
      cell.blocks.push_back(model::Block{paragraph});
      cell.borders = model::CellBorders{line, line, line, line};
      // The fill falls on diagonals: columns 0, 7 and 14 in row 0, then 6 and 13 in row 1. Filled
      // cells are therefore never direct neighbours in a row or column.
      if ((r + c) % 7 == 0) cell.fill = model::Rgb{221, 235, 247};
      row.cells.push_back(std::move(cell));
    }
    table.rows.push_back(std::move(row));
  }
  return table;
}

void BM_WriteTable(benchmark::State& state) {
  const model::Table table = bordered_sheet(static_cast<std::size_t>(state.range(0)), 20);
  for (auto _ : state) {
    gen::TypstGenContext context;
    std::string out;
    benchmark::DoNotOptimize(gen::write_table(out, table, context));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetComplexityN(state.range(0));
}
// The argument is the number of rows; at 20 columns, 500 rows are 10,000 cells. Without a named
// order, Complexity() picks the curve that fits best, so growth worse than linear shows up in the
// report.
BENCHMARK(BM_WriteTable)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_SparklineRaster(benchmark::State& state) {
  std::vector<std::optional<double>> values;
  // One wave takes about 126 points, so 250 points hold two waves and 1000 hold eight, with values
  // on both sides of zero. The other raster arguments stay fixed, so only the series length
  // varies.
  for (int i = 0; i < state.range(0); ++i) values.emplace_back(std::sin(i * 0.05) * 10);
  for (auto _ : state) {
    benchmark::DoNotOptimize(gen::rasterise_sparkline(values, model::Rgb{0, 0, 200}, 400, 20));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SparklineRaster)->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
