/*
 * Passes the runs straight on to write_paragraph_runs and returns its outcome. The unnamed
 * parameters, the tab stops, the interval and the tab layout, have no effect on what is written
 * here.
 */
#include "kestrevane/typst_gen/text_seams.h"

namespace kestrevane::typst_gen {

ConvertOutcome<void> write_runs_with_tab_stops(std::string& out, std::span<const model::Run> runs,
                                               std::optional<std::span<const model::TabStop>>, double,
                                               const TabLayout&, const ChunkFrame* frame, const LineEdgeRequest& edges,
                                               const TextBoxLineLimits& limits, TypstGenContext& context) {
  return write_paragraph_runs(out, runs, frame, edges, limits, context);
}

}  // namespace kestrevane::typst_gen
