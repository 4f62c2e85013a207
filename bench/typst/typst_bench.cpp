// Typst bridge benchmarks: compile and export of a 20-page text document with
// tables, resident memory over 200 compilations under the cache eviction rule, and the
// layout post-passes over a sheet piece.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "kestrevane/render/pdf_compile.h"
#include "kestrevane/render/typst_cache.h"
#include "kestrevane/render/typst_engine.h"
#include "kestrevane/render/typst_fonts.h"
#include "kestrevane/render/typst_world.h"

namespace {

namespace render = kestrevane::render;

constexpr const char* kWords[] = {"conversion", "document", "table", "paragraph", "layout", "engine",
                                  "quarterly", "figure", "summary", "margin", "section", "report",
                                  "value", "the", "of", "and", "with", "for", "each", "page"};

// Twenty pages of justified text, a table every fifth page. `variant` changes one
// number in the text, so that the engine cannot reuse the previous layout whole.
std::string twenty_page_document(int variant) {
  std::string doc =
      "#set page(paper: \"a4\", margin: 2cm)\n#set par(justify: true)\n#set text(size: 11pt)\n";
  std::uint32_t seed = 12345;
  auto word = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return kWords[(seed >> 16) % (sizeof(kWords) / sizeof(kWords[0]))];
  };
  for (int page = 1; page <= 20; ++page) {
    doc += "= Section " + std::to_string(page) + "\n";
    if (page == 1) doc += "Revision " + std::to_string(variant) + ".\n\n";
    const int paragraphs = page % 5 == 0 ? 3 : 6;
    for (int p = 0; p < paragraphs; ++p) {
      for (int w = 0; w < 70; ++w) {
        doc += word();
        doc += w % 12 == 11 ? ". " : " ";
      }
      doc += "\n\n";
    }
    if (page % 5 == 0) {
      doc += "#table(columns: 4, table.header([Item], [Q1], [Q2], [Q3]),\n";
      for (int row = 0; row < 10; ++row) {
        doc += "  [" + std::string(word()) + "], [" + std::to_string(row * 7 + page) + "], [" +
               std::to_string(row * 3) + "], [" + std::to_string(row + page * 2) + "],\n";
      }
      doc += ")\n";
    }
    if (page < 20) doc += "#pagebreak()\n";
  }
  return doc;
}

render::TypstWorld make_world(const std::string& markup) {
  render::TypstWorld::Builder builder(markup);
  for (const render::Font& font : render::bundled_fonts()) builder.add_font(font);
  auto world = std::move(builder).build();
  if (!world) std::abort();
  return std::move(*world);
}

struct Output {
  std::size_t pages = 0;
  std::size_t pdf_bytes = 0;
};

Output compile_and_export(const std::string& markup) {
  const render::TypstWorld world = make_world(markup);
  auto document = render::compile_document(world);
  if (!document) return {};
  auto pdf = render::export_pdf(*document, {});
  return Output{document->page_count(), pdf ? pdf->size() : 0};
}

double resident_mib() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t size = 0, resident = 0;
  statm >> size >> resident;
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The same markup every time: the engine's memoisation serves most of it.
void BM_CompileExport20PagesSameSource(benchmark::State& state) {
  const std::string markup = twenty_page_document(0);
  Output out = compile_and_export(markup);  // warm-up
  for (auto _ : state) benchmark::DoNotOptimize(out = compile_and_export(markup));
  state.counters["pages"] = static_cast<double>(out.pages);
  state.counters["pdf_kib"] = static_cast<double>(out.pdf_bytes) / 1024.0;
}

// One number changes per run, as between two versions of a document.
void BM_CompileExport20PagesEdited(benchmark::State& state) {
  int variant = 0;
  compile_and_export(twenty_page_document(variant++));
  for (auto _ : state) benchmark::DoNotOptimize(compile_and_export(twenty_page_document(variant++)));
}

// A warm process (fonts parsed, library built) with the engine's caches emptied
// before each run: the case of a document never seen before.
void BM_CompileExport20PagesEvicted(benchmark::State& state) {
  const std::string markup = twenty_page_document(0);
  compile_and_export(markup);
  for (auto _ : state) {
    state.PauseTiming();
    render::evict_engine_caches();
    state.ResumeTiming();
    benchmark::DoNotOptimize(compile_and_export(markup));
  }
}

// 200 compilations under the eviction rule; resident memory must stay flat once
// the caches have been emptied.
void BM_TwoHundredCompilesResidentMemory(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<double> rss;
    for (int n = 1; n <= 200; ++n) {
      const render::CompilationGuard guard = render::process_typst_cache_state().enter();
      benchmark::DoNotOptimize(compile_and_export(twenty_page_document(n)));
      rss.push_back(resident_mib());
    }
    state.counters["rss_mib_after_1"] = rss[0];
    state.counters["rss_mib_after_64"] = rss[63];
    state.counters["rss_mib_after_65"] = rss[64];
    state.counters["rss_mib_after_128"] = rss[127];
    state.counters["rss_mib_after_192"] = rss[191];
    state.counters["rss_mib_after_200"] = rss[199];
  }
}

// About a sheet piece: two pages of a bordered ten-column table with a filled header
// row, labelled as the sheet writer labels its tables.
std::string sheet_piece() {
  std::string doc =
      "#set page(paper: \"a4\", margin: 1cm)\n#set text(size: 9pt, kerning: false)\n"
      "#table(columns: 10, stroke: 0.5pt, fill: (x, y) => if y == 0 { silver },\n";
  for (int row = 0; row < 100; ++row) {
    for (int col = 0; col < 10; ++col) {
      doc += "  text(tracking: 0.1pt)[R" + std::to_string(row) + " C" + std::to_string(col) + "],";
    }
    doc += "\n";
  }
  doc += ") <zvk-excel-fill-1-0.75>\n";
  return doc;
}

// The passes over one laid-out piece: snapshot, passes, edits applied back.
void BM_SheetPieceLayoutPasses(benchmark::State& state) {
  const std::string markup = sheet_piece();
  const render::TypstWorld world = make_world(markup);
  auto document = render::compile_document(world);
  if (!document) std::abort();
  const render::LayoutPassSet passes = render::layout_passes_for(markup);
  for (auto _ : state) benchmark::DoNotOptimize(render::apply_layout_passes(*document, passes));
  state.counters["pages"] = static_cast<double>(document->page_count());
}

BENCHMARK(BM_CompileExport20PagesSameSource)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CompileExport20PagesEdited)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CompileExport20PagesEvicted)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TwoHundredCompilesResidentMemory)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_SheetPieceLayoutPasses)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
