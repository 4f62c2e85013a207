// Questions about a paragraph's runs asked before it is written: East Asian text, the
// style all runs share, and how far its lines reach around the baseline.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/model/paragraph.h"
#include "kestrevane/model/text_style.h"

namespace kestrevane::typst_gen {

// Word's largest line pitch. A line spaced past it only spreads over empty pages, and the
// engine's work grows with the square of its height: a damaged file could hold a
// conversion for hours. A line whose glyphs are taller keeps its natural height.
inline constexpr double kMaxLinePitchPt = 1584.0;

// The spacing multiple that keeps a line of `line_pt` at most `kMaxLinePitchPt`, never
// below single spacing.
double bounded_line_multiple(double multiple, double line_pt);

struct LineMultipleMetrics {
  double above = 0.0;  // em, of the runs' line extents
  double multiple = 1.0;
};

bool is_cjk_char(char32_t c);
// Only the runs' own text, not their footnotes.
bool runs_contain_cjk(std::span<const model::Run> runs);
// `lone_line_whole`: a Word paragraph short enough to stand on one line keeps whole
// spaces where they fit.
void write_justify_settings(std::string& out, std::span<const model::Run> runs, bool lone_line_whole = false);

// Keeps size, family, colour, letter spacing, kerning, ligatures, bold and italic where
// both agree; every other field is unset.
model::TextStyle intersect_text_styles(const model::TextStyle& a, const model::TextStyle& b);
std::optional<model::TextStyle> shared_text_style_of_runs(std::span<const model::Run> runs);

// Skips an empty name and one already listed (ignoring ASCII case).
void push_unique_family(std::vector<std::string>& families, std::string_view name);
// Never empty: "Libertinus Serif" when nothing names a family.
std::vector<std::string> collect_run_font_families(std::span<const model::Run> runs,
                                                   std::optional<std::string_view> paragraph_family);
std::optional<double> runs_max_font_size(std::span<const model::Run> runs);
bool runs_are_plain(std::span<const model::Run> runs);

std::optional<LineMultipleMetrics> runs_multiple_line_metrics(std::span<const model::Run> runs,
                                                              const model::ParagraphStyle& paragraph);
std::optional<LineMultipleMetrics> mixed_size_line_metrics(std::span<const model::Run> runs,
                                                           const model::ParagraphStyle& paragraph);
std::optional<model::TextEdges> runs_text_edges(std::span<const model::Run> runs,
                                                const model::ParagraphStyle& paragraph);

// The edges of an exact or at-least line of `value` pt at `size` pt, the difference to
// the natural 1.2 em line going to the top.
model::TextEdges fixed_line_text_edges(double value, double size, double above);

}  // namespace kestrevane::typst_gen
