// The chart renderer over a column chart of 1,000 categories by 50 series, and over one
// whose long rotated labels are cut with an ellipsis; the time should grow with the
// number of bars and the length of the labels, nothing else.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

#include "kestrevane/charts/render_chart.h"

namespace {

using kestrevane::model::Chart;

Chart column_chart(std::size_t categories, std::size_t series, std::size_t label_words) {
  Chart chart;
  chart.kind = kestrevane::model::KnownChartKind::Column;
  chart.font_family = "Calibri";
  chart.legend_visible = true;
  chart.gridlines = kestrevane::model::chart_line::Unspecified{};
  chart.category_axis_style.ellipsis = true;
  for (std::size_t c = 0; c < categories; ++c) {
    std::string label = "Category " + std::to_string(c);
    for (std::size_t w = 0; w < label_words; ++w) label += " word" + std::to_string(w);
    chart.categories.push_back(std::move(label));
  }
  for (std::size_t s = 0; s < series; ++s) {
    kestrevane::model::ChartSeries one;
    one.name = "Series " + std::to_string(s);
    for (std::size_t c = 0; c < categories; ++c) one.values.push_back(static_cast<double>((c * 7 + s * 13) % 101));
    one.data_labels.show_value = s == 0;
    chart.series.push_back(std::move(one));
  }
  return chart;
}

void BM_RenderColumnChart(benchmark::State& state) {
  const Chart chart = column_chart(static_cast<std::size_t>(state.range(0)), 50, 0);
  for (auto _ : state) {
    std::string out;
    kestrevane::charts::render_chart(out, chart, kestrevane::charts::FrameSize{800, 500}, std::nullopt);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * 50);
}

void BM_RenderLongRotatedLabels(benchmark::State& state) {
  const Chart chart = column_chart(40, 2, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::string out;
    kestrevane::charts::render_chart(out, chart, kestrevane::charts::FrameSize{400, 300}, std::nullopt);
    benchmark::DoNotOptimize(out);
  }
}

BENCHMARK(BM_RenderColumnChart)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderLongRotatedLabels)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
