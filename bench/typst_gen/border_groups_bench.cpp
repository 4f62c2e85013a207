// Long runs of indented, equally bordered paragraphs: the group search must stay linear
// in the number of paragraphs.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "kestrevane/typst_gen/blocks/block_sequence.h"

namespace {

namespace model = kestrevane::model;
namespace typst_gen = kestrevane::typst_gen;

std::vector<model::Block> bordered_paragraphs(std::int64_t count) {
  model::Paragraph paragraph;
  model::Run run;
  run.text = "A bordered paragraph";
  paragraph.runs.push_back(run);
  model::LineStyle side;
  side.width = 0.5;
  // Same line on the four sides and, below, the same indent: with every block a copy of this
  // paragraph, nothing breaks the run into smaller groups.
  paragraph.style.borders = model::ParagraphBorders{side, side, side, side};
  paragraph.style.indent_left = 10;
  return std::vector<model::Block>(static_cast<std::size_t>(count), model::Block{paragraph});
}

void BM_BorderedParagraphs(benchmark::State& state) {
  const auto blocks = bordered_paragraphs(state.range(0));
  for (auto _ : state) {
    // Context and output start empty in each iteration, so no run inherits state or text from the
    // one before.
    typst_gen::TypstGenContext context;
    std::string out;
    benchmark::DoNotOptimize(
        typst_gen::write_block_sequence(out, blocks, context, typst_gen::PendingSpace{}, false, false, false));
  }
  state.SetComplexityN(state.range(0));
}
// The library fills a range with powers of the multiplier between its ends, so the sizes are 1250,
// 4096, 16384 and 20000. The linear fit is reported, not enforced.
BENCHMARK(BM_BorderedParagraphs)->RangeMultiplier(4)->Range(1250, 20000)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
