// The generator over a chain of continuous sections, each with a first-page header, a
// list and a table: the time must grow linearly with the number of sections.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "kestrevane/typst_gen/generate.h"

namespace {

namespace model = kestrevane::model;

model::Paragraph paragraph(const std::string& text) {
  model::Paragraph p;
  model::Run run;
  run.text = text;
  p.runs.push_back(run);
  return p;
}

// The index goes into the header and the first paragraph, so no two sections have the same header
// and one cannot stand in for another. The list and the table are the same in every section.
model::FlowPage section(std::size_t index) {
  model::FlowPage page;
  page.margin_top = page.margin_bottom = page.margin_left = page.margin_right = 72;
  model::HeaderFooter header;
  model::ParagraphFragment fragment;
  fragment.items.push_back(model::Run{"Header of section " + std::to_string(index), {}, {}, {}, {}});
  header.paragraphs.push_back(fragment);
  page.first_header = header;
  page.blocks.push_back(model::Block{paragraph("Section " + std::to_string(index))});
  model::List list;
  model::ListLevel level;
  level.numbering = model::NumberingFormat{{{"", '1'}}, "."};
  // Only the first level is defined; the items below leave their level at its default.
  list.levels[0] = level;
  for (int i = 0; i < 3; ++i) {
    model::ListItem item;
    item.paragraphs.push_back(paragraph("item"));
    list.items.push_back(item);
  }
  page.blocks.push_back(model::Block{list});
  model::Table table;
  table.column_widths = {100, 100};
  model::TableRow row;
  model::TableCell cell;
  cell.blocks.push_back(model::Block{paragraph("cell")});
  // The cell is copied twice to match the two column widths, and the row twice, which gives a
  // table of two by two.
  row.cells = {cell, cell};
  table.rows = {row, row};
  page.blocks.push_back(model::Block{table});
  return page;
}

void BM_ContinuousSections(benchmark::State& state) {
  model::Document document;
  const auto count = static_cast<std::size_t>(state.range(0));
  for (std::size_t i = 0; i < count; ++i) {
    // The first section has nothing to continue, so it opens the flow; each later one joins the
    // section before it, which makes a single chain as long as the count.
    if (i == 0) document.pages.push_back(model::Page{model::page::Flow{section(i)}});
    else document.pages.push_back(model::Page{model::page::FlowContinuous{section(i)}});
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto generated = kestrevane::typst_gen::generate_typst_document(document, {});
    // A failed generation counts as 0 bytes, so a markup_bytes of 0 in the report means the timing
    // is not of real output.
    bytes = generated.ok() ? generated->markup.size() : 0;
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["markup_bytes"] = static_cast<double>(bytes);
  state.SetComplexityN(state.range(0));
}
// The sizes are 250, 256, 512, 1024 and 2000 sections: both ends of the range and the powers of
// two between them.
BENCHMARK(BM_ContinuousSections)->RangeMultiplier(2)->Range(250, 2000)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
