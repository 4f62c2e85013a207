// A paragraph's runs as Typst markup: run by run, or through the chunked writer when
// the line width is known; fields, line breaks and automatic spaces in between.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>

#include "kestrevane/convert.h"
#include "kestrevane/model/paragraph.h"
#include "kestrevane/typst_gen/context.h"

namespace kestrevane::typst_gen {

// The edges follow the line height split, in pt, for runs with a size.
struct LineSplit {
  double top = 0.0;       // em above the baseline of a 1.2 em line
  double multiple = 1.0;  // the paragraph's line multiple
};

// How a run's text edges are set when its style has none; none by default.
struct LineEdgeRequest {
  std::variant<std::monostate, LineSplit> kind;
};

struct TextBoxLineLimits {
  std::optional<double> exact_height;                    // pt
  std::optional<std::pair<std::uint8_t, double>> rule;  // 0 multiple, 1 exact, 2 at least; value
};

// Per-word text-edge factors and the width of the line box.
struct ChunkFrame {
  std::optional<model::TextEdges> edge_factors;  // em; times a word's size
  bool width_known = false;
  double width = 0.0;  // pt
  // Words wider than the line broken between their letters; else only those the engine
  // would break after a slash.
  bool break_long_words = true;
};

// `frame` absent: run by run. Fails only with the error of a text box's or footnote's
// content; what was written stays.
// The numbering pattern of a page-number format code: "1", "i", "I", "a", "A".
const char* page_number_pattern(std::uint8_t format);

// Only for fixed field codes, never for file text: the code is written as it stands,
// inside the style's text call when the style sets anything.
void write_text_with_style(std::string& out, const model::TextStyle& style, std::string_view code);

ConvertOutcome<void> write_paragraph_runs(std::string& out, std::span<const model::Run> runs,
                                          const ChunkFrame* frame, const LineEdgeRequest& edges,
                                          const TextBoxLineLimits& limits, TypstGenContext& context);

// The run has an inline text box, or a footnote whose runs hold one at any depth.
bool run_contains_text_box(const model::Run& run);

// One run; `first`: it opens its paragraph. `skew_inset` (pt) goes to slanted italic.
void write_text_run(std::string& out, const model::Run& run, bool first, std::optional<double> skew_inset,
                    const LineEdgeRequest& edges);

ConvertOutcome<void> write_footnote_run(std::string& out, const model::Run& run, TypstGenContext& context);

}  // namespace kestrevane::typst_gen
