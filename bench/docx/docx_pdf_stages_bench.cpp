// Where a Word to PDF conversion spends its time: the office package's own stage times
// (read, generate, compile and export) for the documents named in QV_BENCH_DOCX
// (colon-separated paths; bench/docx_pdf/run.sh writes them).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kestrevane/convert.h"
#include "kestrevane/setup/office_components.h"

namespace {

// Converts each listed document repeatedly and reports the mean seconds spent in each stage. main
// splits the path list and registers one benchmark a path, and convert_stages reads the file
// before its loop, so disk time stays out. The stage figures come from the conversion's own
// metrics, not the benchmark's clock. The office components are registered first, ahead of any
// conversion.
std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

double seconds(const kestrevane::Duration& d) {
  return static_cast<double>(d.seconds) + static_cast<double>(d.nanoseconds) * 1e-9;
}

void convert_stages(benchmark::State& state, const std::string& path) {
  const std::vector<std::uint8_t> bytes = read_file(path);
  double parse = 0, generate = 0, compile = 0, total = 0;
  for (auto _ : state) {
    auto result = kestrevane::convert_office_bytes(bytes, kestrevane::Format::Docx, kestrevane::ConvertOptions{});
    if (!result) {
      // A failed conversion ends this document's run with its error text and leaves the stage
      // counters unset.
      state.SkipWithError(result.error().display().c_str());
      return;
    }
    const auto& m = result.value().metrics;
    parse += seconds(m.parse_time);
    generate += seconds(m.codegen_time);
    compile += seconds(m.compile_time);
    total += seconds(m.total_time);
    state.counters["pages"] = m.page_count;
  }
  // Divides each sum by the number of iterations: 6 s of parsing over 3 runs shows as 2.
  const auto per_run = benchmark::Counter::kAvgIterations;
  state.counters["read_s"] = benchmark::Counter(parse, per_run);
  state.counters["generate_s"] = benchmark::Counter(generate, per_run);
  state.counters["compile_export_s"] = benchmark::Counter(compile, per_run);
  state.counters["total_s"] = benchmark::Counter(total, per_run);
}

}  // namespace

int main(int argc, char** argv) {
  kestrevane::setup::register_office_components();
  const char* paths = std::getenv("QV_BENCH_DOCX");
  std::string list = paths ? paths : "";
  for (std::size_t start = 0; start < list.size();) {
    // With no further colon, find returns npos and min turns it into the list's length. For
    // "a.docx:b.docx" the ends are 6 and 13, and start becomes 14, which stops the loop.
    const std::size_t end = std::min(list.find(':', start), list.size());
    const std::string path = list.substr(start, end - start);
    // Empty entries, as from a doubled colon, are passed over.
    if (!path.empty()) benchmark::RegisterBenchmark(path.c_str(), convert_stages, path)->Unit(benchmark::kMillisecond);
    start = end + 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
