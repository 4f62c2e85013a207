// A contents page of dotted-leader lines ("Chapter N", a tab, the page number under a
// right stop): the tab code must grow linearly with the lines, and so must its layout.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "kestrevane/render/typst_engine.h"
#include "kestrevane/render/typst_world.h"
#include "kestrevane/typst_gen/text/tab_stops.h"

namespace {

namespace model = kestrevane::model;
namespace typst_gen = kestrevane::typst_gen;
namespace render = kestrevane::render;

// Returns an empty string as soon as one line cannot be written, so a caller never gets a partial
// page.
std::string contents_page(std::int64_t lines) {
  // The stop at 400 lies inside the 460pt of text width that a 500pt page leaves between two 20pt
  // margins.
  const std::vector<model::TabStop> stops = {model::TabStop{400, 2, 1}};
  // One context serves every line, as it would within a document, so anything it gathers grows
  // with the page.
  kestrevane::typst_gen::TypstGenContext context;
  // With automatic height the lines share one page that grows, and no page breaks enter the layout
  // time.
  std::string out = "#set page(width: 500pt, height: auto, margin: 20pt)\n";
  for (std::int64_t i = 0; i < lines; ++i) {
    model::Run run;
    run.text = "Chapter " + std::to_string(i + 1) + "\t" + std::to_string(3 * i + 1);
    const auto written = typst_gen::write_runs_with_tab_stops(out, std::span<const model::Run>(&run, 1),
                                                              std::span<const model::TabStop>(stops), 36,
                                                              typst_gen::TabLayout{}, nullptr, {}, {}, context);
    if (!written) return {};
    // The blank line ends the Typst paragraph, so each entry is laid out on its own.
    out += "\n\n";
  }
  return out;
}

void BM_ContentsPageMarkup(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(contents_page(state.range(0)));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ContentsPageMarkup)->RangeMultiplier(2)->Range(250, 2000)->Complexity(benchmark::oN);

void BM_ContentsPageLayout(benchmark::State& state) {
  // The markup is generated before the timing starts; building the world with its fonts is timed
  // along with the layout.
  const std::string markup = contents_page(state.range(0));
  for (auto _ : state) {
    render::TypstWorld::Builder builder(markup);
    for (const render::Font& font : render::bundled_fonts()) builder.add_font(font);
    auto world = std::move(builder).build();
    if (!world) state.SkipWithError("world");
    auto document = render::compile_document(*world);
    if (!document) state.SkipWithError("compile");
    benchmark::DoNotOptimize(document);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ContentsPageLayout)->RangeMultiplier(2)->Range(250, 2000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
