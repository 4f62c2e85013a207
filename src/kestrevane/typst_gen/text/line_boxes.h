// Paragraphs whose lines the document breaks by hand, written as a stack of fixed line
// boxes when every line fits the box they sit in; and the measured line box of a
// paragraph that the list writer compares between items.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "kestrevane/model/paragraph.h"
#include "kestrevane/typst_gen/line_metrics.h"
#include "kestrevane/typst_gen/text/cjk_text.h"
#include "kestrevane/typst_gen/text/text_runs.h"

namespace kestrevane::typst_gen {

struct RunLine {
  std::optional<double> size;  // pt; of the run whose break opened the line
  std::vector<model::Run> runs;
};

struct LinesFit {
  double available_width = 0.0;  // pt, indents taken off
  // Text edges with a line rule, the line multiple without one.
  std::variant<model::TextEdges, LineMultipleMetrics> metrics;
};

struct ParagraphLineBox {
  std::optional<double> alt_baseline;                   // pt; without the paragraph's own family
  std::optional<std::pair<double, double>> mixed_metrics;  // em: line height and top
  double baseline = 0.0;                                // pt below the line top
  double top_edge = 0.0;                                // pt, snapped
  bool with_paragraph_family = true;
  bool plain_runs = true;
  bool operator==(const ParagraphLineBox&) const = default;
};

// The slide snapping record the page writer's snapping call takes.
SnapBaseline snap_baseline_record(const ParagraphLineBox& box);

// None when no run holds U+000A or U+000B.
std::optional<std::vector<RunLine>> split_runs_into_lines(std::span<const model::Run> runs);
std::optional<LinesFit> measure_lines_fit(std::span<const RunLine> lines, std::span<const model::Run> runs,
                                          const model::ParagraphStyle& style, std::optional<double> available_width);
void write_measured_lines(std::string& out, std::span<const model::Run> runs, const model::ParagraphStyle& style,
                          std::optional<std::span<const model::TabStop>> stops, double interval,
                          const ChunkFrame* frame, std::optional<double> available_width);

std::optional<ParagraphLineBox> measure_paragraph_line_box(std::span<const model::Run> runs,
                                                           const model::ParagraphStyle& style);
std::optional<double> baseline_without_paragraph_family(const model::ParagraphStyle& style,
                                                        std::span<const model::Run> runs, double baseline);
// `rule`: -1 none, 0 multiple, 1 exact, 2 at least. pt.
double style_line_height(const model::TextStyle& style, std::int64_t rule, double value);

}  // namespace kestrevane::typst_gen
