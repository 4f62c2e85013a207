// Conditional formats over a large sheet, and over a sheet built to make the rule work
// explode.
#include <benchmark/benchmark.h>

#include <string>

#include "kestrevane/parser/xlsx/cond_fmt_apply.h"

namespace kp = kestrevane::parser::xlsx;

namespace {

// Rows and columns count from 1, as in cell references. The values spread over 0 to 999, so a
// threshold in the middle splits them: A1 holds 7 + 13 = 20.
kp::workbook::Worksheet large_sheet(std::uint32_t rows, std::uint32_t columns) {
  kp::workbook::Worksheet ws;
  for (std::uint32_t r = 1; r <= rows; ++r) {
    for (std::uint32_t c = 1; c <= columns; ++c) {
      kp::workbook::XlsxCell cell;
      cell.row = r;
      cell.column = c;
      cell.kind = kp::workbook::XlsxValueKind::Number;
      cell.text = std::to_string((r * 7 + c * 13) % 1000);
      ws.cells.emplace(kp::workbook::CellKey{r, c}, std::move(cell));
    }
  }
  return ws;
}

kp::DifferentialFormat red() {
  kp::DifferentialFormat f;
  f.fill = kp::workbook::XlsxPatternFill{.pattern_type = "solid", .fg_color = kp::workbook::SpreadsheetColor{.rgb = "FFFF0000"}};
  return f;
}

void BM_LargeSheet(benchmark::State& state) {
  const auto rows = static_cast<std::uint32_t>(state.range(0));
  const kp::workbook::Worksheet ws = large_sheet(rows, 5);
  // Column E is the fifth, so the range must change together with the column count passed above.
  const std::string range = "A1:E" + std::to_string(rows);
  // This rule carries its formula itself, while the expression rule below gets its formula from
  // the extras.
  kp::CfRule cell_is{.type = "cellIs", .priority = 1, .format = red(), .formulas = {"500"}, .op = "greaterThan"};
  kp::CfRule expression{.type = "expression", .priority = 2, .format = red()};
  kp::CfRule scale{.type = "colorScale", .priority = 3};
  scale.color_scale = kp::CfColorList{.cfvos = {{"min", {}}, {"max", {}}},
                                      .colors = {kp::workbook::SpreadsheetColor{.rgb = "FFF8696B"}, kp::workbook::SpreadsheetColor{.rgb = "FF63BE7B"}}};
  const std::vector<kp::CfBlock> blocks = {{{range}, {cell_is, expression, scale}}};
  kp::CfRuleExtrasMap extras;
  // The key is the priority of the expression rule, which is what ties the formula to it. The
  // formula holds on even rows.
  extras[2].formulas = {"MOD(ROW(),2)=0"};
  const kp::DefinedNames names;
  for (auto _ : state) {
    auto out = kp::apply_conditional_formats(ws, blocks, &extras, names, nullptr);
    benchmark::DoNotOptimize(out);
  }
  // Counts cells, not cells times rules, though three rules cover each cell.
  state.SetItemsProcessed(state.iterations() * rows * 5);
}
BENCHMARK(BM_LargeSheet)->Arg(20'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

void BM_HostileSheet(benchmark::State& state) {
  // Only three cells exist, while the range below spans the whole sheet of 1048576 rows by 16384
  // columns, over 17 billion positions. The time stays small only if work follows the stored
  // cells.
  kp::workbook::Worksheet ws = large_sheet(3, 1);
  kp::DefinedNames names;
  for (char i = 'A'; i <= 'H'; ++i) {
    std::string body;
    // Each name is a sum of 50 references to the next, and DEEPH is a sum of 50 ones. Expanding
    // DEEPA in full would give 50 to the power 8, about 39 trillion terms, from eight short
    // definitions.
    for (int k = 0; k < 50; ++k) body += (k ? "+" : "") + (i < 'H' ? std::string("DEEP") + static_cast<char>(i + 1) : std::string("1"));
    names[std::string("DEEP") + i] = body;
  }
  kp::CfRule whole{.type = "expression", .priority = 1, .format = red()};
  kp::CfRule named{.type = "expression", .priority = 2, .format = red()};
  kp::CfRule deep{.type = "expression", .priority = 3, .format = red()};
  const std::vector<kp::CfBlock> blocks = {{{"A1:XFD1048576"}, {whole, named, deep}}};
  kp::CfRuleExtrasMap extras;
  extras[1].formulas = {"A1=0"};
  extras[2].formulas = {"DEEPA>0"};
  // Brackets nested 100,000 deep: a parser that recurses once per level would need that much stack
  // unless it limits the depth.
  extras[3].formulas = {std::string(100'000, '(') + "1" + std::string(100'000, ')')};
  for (auto _ : state) {
    auto out = kp::apply_conditional_formats(ws, blocks, &extras, names, nullptr);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_HostileSheet)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
