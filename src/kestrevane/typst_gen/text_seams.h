// Interim forms of the text-run services, until the text writers are merged. The names
// and signatures are the real ones; callers stay unchanged when this file goes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "kestrevane/convert.h"
#include "kestrevane/model/paragraph.h"
#include "kestrevane/typst_gen/context.h"

namespace kestrevane::typst_gen {

// Run text as markup: NFC, escaped, line feeds and vertical tabs as "#linebreak();",
// runs of two or more spaces as a Typst string of those spaces.
std::string nfc_string(std::string_view text);

// Handed through to the chunked run writer; unused by the interim form.
struct ChunkFrame {
  double width = 0.0;
};

struct ParagraphMetrics {
  std::optional<double> min_line_height;
  const model::ParagraphStyle* style = nullptr;
};

struct LineSplit {
  double top = 0.0;       // em above the baseline of a 1.2 em line
  double multiple = 1.0;  // the paragraph's line multiple
};

// How a run without text edges of its own gets them; none by default.
struct LineEdgeRequest {
  std::variant<std::monostate, ParagraphMetrics, LineSplit> kind;
};

struct TextBoxLineLimits {
  std::optional<double> exact_height;
  std::optional<std::pair<std::uint8_t, double>> rule;  // 0 multiple, 1 exact, 2 at least; value
};

// How the tab writer follows the pen: 0 prefix measurement, 1 line tracking, 2 plain prefix.
struct TabLayout {
  std::uint64_t mode = 0;
  double line_limit = 0.0;    // line tracking: the largest pen position of a line
  double origin = 0.0;        // where the first line starts
  double break_origin = 0.0;  // where a line begun by a tab break starts
  std::optional<std::string> origin_expr;  // a Typst length standing for the origin
};

ConvertOutcome<void> write_paragraph_runs(std::string& out, std::span<const model::Run> runs,
                                          const ChunkFrame* frame, const LineEdgeRequest& edges,
                                          const TextBoxLineLimits& limits, TypstGenContext& context);

// Interim: the runs as `write_paragraph_runs` writes them, tabs left to the engine.
ConvertOutcome<void> write_runs_with_tab_stops(std::string& out, std::span<const model::Run> runs,
                                               std::optional<std::span<const model::TabStop>> tab_stops,
                                               double default_interval, const TabLayout& layout,
                                               const ChunkFrame* frame, const LineEdgeRequest& edges,
                                               const TextBoxLineLimits& limits, TypstGenContext& context);

}  // namespace kestrevane::typst_gen
