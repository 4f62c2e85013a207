// The tab-stop writer's entry, in its interim form until the tab writer lands. The run
// writers themselves live in text/.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "kestrevane/convert.h"
#include "kestrevane/model/paragraph.h"
#include "kestrevane/typst_gen/context.h"
#include "kestrevane/typst_gen/text/nfc_string.h"
#include "kestrevane/typst_gen/text/text_runs.h"

namespace kestrevane::typst_gen {

// How the tab writer follows the pen: 0 prefix measurement, 1 line tracking, 2 plain prefix.
struct TabLayout {
  std::uint64_t mode = 0;
  double line_limit = 0.0;    // line tracking: the largest pen position of a line
  double origin = 0.0;        // where the first line starts
  double break_origin = 0.0;  // where a line begun by a tab break starts
  std::optional<std::string> origin_expr;  // a Typst length standing for the origin
};

// Interim: the runs as `write_paragraph_runs` writes them, tabs left to the engine.
ConvertOutcome<void> write_runs_with_tab_stops(std::string& out, std::span<const model::Run> runs,
                                               std::optional<std::span<const model::TabStop>> tab_stops,
                                               double default_interval, const TabLayout& layout,
                                               const ChunkFrame* frame, const LineEdgeRequest& edges,
                                               const TextBoxLineLimits& limits, TypstGenContext& context);

}  // namespace kestrevane::typst_gen
