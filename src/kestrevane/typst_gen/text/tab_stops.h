// Tab characters as layout-time Typst code: each tab-separated piece is bound as
// content, measured when Typst lays it out, and advanced to its stop with a plain
// space or a leader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrevane/convert.h"
#include "kestrevane/model/paragraph.h"
#include "kestrevane/typst_gen/context.h"
#include "kestrevane/typst_gen/text/text_runs.h"

namespace kestrevane::typst_gen {

// Stops past this many (by position) are ignored by the generated code.
inline constexpr std::size_t kMaxTabStops = 64;
// Tabs × stops of one block; past it each tab weighs fewer stops, so that one paragraph
// of thousands of tabs and stops stays a few megabytes of markup.
inline constexpr std::size_t kMaxTabClauses = 16384;
// The interval taken when the caller's is not finite and positive.
inline constexpr double kDefaultTabInterval = model::kDefaultTabInterval;

// Any other mode measures prefixes as `Prefix` does.
enum TabLayoutMode : std::uint64_t { Prefix = 0, Lines = 1, PlainPrefix = 2 };

struct TabLayout {
  std::uint64_t mode = TabLayoutMode::Prefix;
  double line_limit = 0.0;    // pt; `Lines`: the largest pen position of a line
  double origin = 0.0;        // pt; the pen position of the first line
  double break_origin = 0.0;  // pt; `Lines`: where a line begun by a tab break starts
  std::optional<std::string> origin_expr;
  // `Prefix`: the lines text wraps onto start at `break_origin` and end at `line_limit`,
  // so that a tab after wrapped text measures from where its line ends.
  bool wraps = false;
};

// Where the lines of a paragraph's wrapped text start and end, in pt.
struct TabWrap {
  double start = 0.0;
  double limit = 0.0;
};

struct TabSegmentState {
  double break_origin = 0.0;
  double line_limit = 0.0;
  bool has_prefix = true;
  std::uint8_t lead_state = 2;  // 0 lines without a lead word, 1 lines with one, 2 prefix
  // The segment holds a line break: the next tab measures from the text after the last one.
  bool line_restarts = false;
  // pt; text ending at a right, centre or decimal stop past it stays on the line and
  // stands in the margin, as Word sets a footer's page number at a stop there
  std::optional<double> line_end;
  // The pen of a tab after text that wrapped stands where the text's last line ends; the
  // block defined `tab_line_end` (`write_tab_line_end_helper`).
  std::optional<TabWrap> wrap;
};

// (leader kind, markup of its leader run), one entry per kind.
using LeaderMarkup = std::vector<std::pair<std::uint8_t, std::string>>;
using TabLeaderRuns = std::vector<std::pair<std::uint8_t, model::Run>>;

// The own text of some run holds a tab, footnote references and text-box runs included.
bool find_tab_in_runs(std::span<const model::Run> runs);

std::vector<std::vector<model::Run>> split_runs_on_tabs(std::span<const model::Run> runs);
std::vector<const model::Run*> collect_tab_runs(std::span<const model::Run> runs);
TabLeaderRuns build_tab_leader_runs(std::optional<std::span<const model::TabStop>> stops, const model::Run* tab_run);
// The part of the segment before its decimal separator; none when it has none or the
// separator groups digits ("1,234").
std::optional<std::vector<model::Run>> decimal_anchor_runs(std::span<const model::Run> segment);
std::string default_tab_advance_expr(std::string_view remainder, double interval);
// The `tab_leader` helper the fills of `write_tab_advance_code` call, when a stop has a
// leader; written once inside the block's "#context {".
void write_tab_leader_helper(std::string& out, std::span<const model::TabStop> stops);
// The `tab_line_end(body, start, rest, limit)` helper: the pen position where `body` ends,
// set from `start` on lines that end at `limit`, the lines it wraps onto starting at
// `rest`. Written once inside the block's "#context {".
void write_tab_line_end_helper(std::string& out);
// `stops` must hold only finite positions and `interval` be positive: the callers below
// make them so. `underlined`: the block defined `tab_ul_N`, the tab's run as one no-break
// space, whose underline the fill stretches over the tab.
void write_tab_advance_code(std::string& out, std::size_t n, std::span<const model::Run> segment,
                            std::optional<std::span<const model::TabStop>> stops, double interval,
                            std::optional<std::string_view> origin_expr, const TabSegmentState& state,
                            const LeaderMarkup& leaders, bool underlined = false);

// Without tabs: exactly `write_paragraph_runs`. Fails with its first error; what was
// written stays.
ConvertOutcome<void> write_runs_with_tab_stops(std::string& out, std::span<const model::Run> runs,
                                               std::optional<std::span<const model::TabStop>> stops,
                                               double interval, const TabLayout& layout, const ChunkFrame* frame,
                                               const LineEdgeRequest& edges, const TextBoxLineLimits& limits,
                                               TypstGenContext& context);

// The run-level form through `write_chunked_runs`, always prefix measurement.
void write_run_tab_segments(std::string& out, std::span<const model::Run> runs,
                            std::optional<std::span<const model::TabStop>> stops, double interval,
                            const ChunkFrame* frame, const LineEdgeRequest& edges);

}  // namespace kestrevane::typst_gen
