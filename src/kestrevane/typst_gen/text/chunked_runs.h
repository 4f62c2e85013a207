// A paragraph's runs cut into words when the line width is known: Korean words kept
// whole in boxes, and Latin words wider than the line broken into lines of characters.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/model/paragraph.h"
#include "kestrevane/typst_gen/text/text_runs.h"

namespace kestrevane::typst_gen {

// One piece of a run's text with that run's style and link, or a whole footnote
// reference, and the index of its run in the paragraph.
struct RunToken {
  model::Run run;
  std::uint64_t source = 0;
};

// A word (also across runs), one space piece or one footnote reference.
using RunUnit = std::vector<RunToken>;

// A token's characters with their widths in pt.
struct MeasuredChar {
  std::string text;
  double width = 0.0;
};
using TokenMeasure = std::vector<MeasuredChar>;

// While one lives on this thread, the widths of the Latin words measured for line boxes
// are kept for the rest of the generation: a document measures the same words in the same
// few styles again and again.
class LatinMeasureScope {
 public:
  LatinMeasureScope();
  LatinMeasureScope(const LatinMeasureScope&) = delete;
  LatinMeasureScope& operator=(const LatinMeasureScope&) = delete;
  ~LatinMeasureScope();

  struct Kept;

 private:
  std::unique_ptr<Kept> kept_;
  Kept* outer_ = nullptr;
};

// `frame` absent or a run with a text box: run by run.
void write_chunked_runs(std::string& out, std::span<const model::Run> runs, const ChunkFrame* frame,
                        const LineEdgeRequest& edges);

// The estimated line height of the runs in pt.
std::optional<double> runs_line_height(std::span<const model::Run> runs);

// Tab, line feed, line break, space, no-break space and the automatic space.
bool is_token_space(char32_t c);

// A space piece ends the current word and becomes a unit of its own.
void push_run_token(std::vector<RunUnit>& units, RunUnit& current, std::uint64_t source, const model::Run& run,
                    std::string_view piece, bool space);

// Adjacent tokens of one run joined again, each through `write_text_run`.
void write_token_runs(std::string& out, std::span<const RunToken> tokens, std::optional<double> skew_inset,
                      const LineEdgeRequest& edges,
                      bool first = false);

// Lines of a word wider than `width`: a line is full when the next character would
// pass the width, so a character wider than the line stands alone. `measures[i]` holds
// the characters of `tokens[i]`; an unmeasured token goes whole onto the current line.
std::vector<std::vector<RunToken>> fill_word_lines(std::span<const RunToken> tokens,
                                                   std::span<const std::optional<TokenMeasure>> measures,
                                                   double width);

}  // namespace kestrevane::typst_gen
