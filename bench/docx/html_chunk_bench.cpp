// An HTML chunk of 20,000 style rules (by class, id and type) and 20,000 styled
// elements: every node's style looks only at the rules that can match it.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

#include "kestrevane/parser/docx/html/html_import.h"

namespace {

constexpr std::size_t kRules = 20'000;
constexpr std::size_t kElements = 20'000;

std::string chunk() {
  std::string out = "<html><head><style>";
  for (std::size_t i = 0; i < kRules; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 4) {
      case 0: out += ".c" + n + "{color:#0a0}"; break;
      case 1: out += "#e" + n + "{font-size:11pt}"; break;
      case 2: out += "p.c" + n + "{margin-top:3pt}"; break;
      // A few plain type rules, as exported documents have; most rules name a class.
      default:
        out += i < 64 ? std::string(i % 8 == 3 ? "span" : "td") + "{font-weight:bold}"
                      : "span.s" + n + "{font-style:italic}";
        break;
    }
  }
  out += "</style></head><body>";
  for (std::size_t i = 0; i < kElements; i += 2) {
    const std::string n = std::to_string(i);
    out += "<p class=\"c" + n + " c" + std::to_string(i + 2) + "\" id=\"e" + std::to_string(i + 1) +
           "\">text <span class=\"s" + std::to_string(i + 3) + "\">" + n + "</span></p>";
  }
  return out + "</body></html>";
}

void BM_ImportHtmlChunk(benchmark::State& state) {
  const std::string html = chunk();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto result = kestrevane::parser::docx::html::import_html_chunk(html);
    if (!result) state.SkipWithError("import failed");
    bytes = result ? result->wordprocessingml.size() : 0;
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["output_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ImportHtmlChunk)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
