// A paragraph's runs as Typst markup: run by run, or through the chunked writer when
// the line width is known; fields, line breaks and automatic spaces in between.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "kestrevane/convert.h"
#include "kestrevane/model/paragraph.h"
#include "kestrevane/typst_gen/context.h"

namespace kestrevane::typst_gen {

// How a run's text edges are set when its style has none.
struct LineEdgeRequest {
  enum class Kind : std::uint8_t { None = 0, ParagraphMetrics = 1, LineSplit = 2 };

  static LineEdgeRequest none() { return {}; }
  static LineEdgeRequest paragraph_metrics(std::optional<double> min_line_height,
                                           const model::ParagraphStyle& paragraph) {
    LineEdgeRequest request;
    request.kind = Kind::ParagraphMetrics;
    request.min_line_height = min_line_height;
    request.paragraph = &paragraph;
    return request;
  }
  static LineEdgeRequest line_split(double top, double multiple) {
    LineEdgeRequest request;
    request.kind = Kind::LineSplit;
    request.top = top;
    request.multiple = multiple;
    return request;
  }

  Kind kind = Kind::None;
  // ParagraphMetrics: the paragraph's edges applied to the one run.
  std::optional<double> min_line_height;  // pt
  const model::ParagraphStyle* paragraph = nullptr;
  // LineSplit: the part of a 1.2 em line above the baseline, and the line multiple.
  double top = 0.0;
  double multiple = 1.0;
};

struct TextBoxLineLimits {
  std::optional<double> exact_height;          // pt
  std::optional<model::LineSpacing> line_rule;  // the paragraph's rule with its value
};

// Per-word text-edge factors and the width of the line box.
struct ChunkFrame {
  std::optional<model::TextEdges> edge_factors;  // em; times a word's size
  bool width_known = false;
  double width = 0.0;  // pt
};

// `frame` absent: run by run. Fails only with the error of a text box's or footnote's
// content; what was written stays.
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
