// The chart-space reader over a generated line chart of 20 series by 50,000 points, each
// series with a string category cache and a number cache; the time should grow with the
// part's size and nothing else.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

#include "kestrevane/parser/chart/chart_space.h"

namespace {

// Builds one large chart part as a string, then times only its reading. The builder writes
// `series` c:ser elements, each holding `points` category strings and as many numbers, so its
// length follows series times points. The benchmark hands that same string to read_chart_space
// each round and turns the bytes read into a rate.
std::string chart_part(std::size_t series, std::size_t points) {
  std::string out =
      "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><c:chart><c:plotArea><c:lineChart>";
  for (std::size_t s = 0; s < series; ++s) {
    out += "<c:ser><c:idx val=\"" + std::to_string(s) + "\"/><c:tx><c:strRef><c:strCache><c:pt idx=\"0\"><c:v>S" +
           std::to_string(s) + "</c:v></c:pt></c:strCache></c:strRef></c:tx><c:cat><c:strRef><c:strCache>";
    out += "<c:ptCount val=\"" + std::to_string(points) + "\"/>";
    for (std::size_t p = 0; p < points; ++p) {
      out += "<c:pt idx=\"" + std::to_string(p) + "\"><c:v>C" + std::to_string(p) + "</c:v></c:pt>";
    }
    out += "</c:strCache></c:strRef></c:cat><c:val><c:numRef><c:numCache><c:formatCode>0.0</c:formatCode>";
    out += "<c:ptCount val=\"" + std::to_string(points) + "\"/>";
    // The values repeat after 997 points, from 0.5 to 996.5, so point 997 reads 0.5 again and no
    // number grows past five characters.
    for (std::size_t p = 0; p < points; ++p) {
      out += "<c:pt idx=\"" + std::to_string(p) + "\"><c:v>" + std::to_string(p % 997) + ".5</c:v></c:pt>";
    }
    out += "</c:numCache></c:numRef></c:val></c:ser>";
  }
  // The line chart names axes 1 and 2, and the two axis elements after it must carry the same ids
  // to be matched with it.
  out += "<c:axId val=\"1\"/><c:axId val=\"2\"/></c:lineChart><c:catAx><c:axId val=\"1\"/></c:catAx>"
         "<c:valAx><c:axId val=\"2\"/></c:valAx></c:plotArea></c:chart></c:chartSpace>";
  return out;
}

void BM_ReadChartSpace(benchmark::State& state) {
  // Built outside the timed loop. At 50,000 points the 20 series hold 1,000,000 categories and
  // 1,000,000 values.
  const std::string part = chart_part(20, static_cast<std::size_t>(state.range(0)));
  const kestrevane::parser::ThemeColorMap theme;
  const kestrevane::parser::ColorMap color_map;
  for (auto _ : state) {
    auto chart = kestrevane::parser::chart::read_chart_space(part, theme, color_map, {});
    benchmark::DoNotOptimize(chart);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(part.size()));
}

// The sizes are a factor of four apart, so a linear reader takes about four times as long on the
// second.
BENCHMARK(BM_ReadChartSpace)->Arg(12'500)->Arg(50'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
