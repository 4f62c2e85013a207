/*
 * Measures paragraph lines and writes paragraphs with manual breaks as a stack of boxes of exact
 * height. write_measured_lines splits the runs at the breaks and has measure_lines_fit check that
 * each line fits the width unwrapped; if not, the runs go through write_run_tab_segments as
 * ordinary flowing text. Separately, measure_paragraph_line_box finds where the first baseline
 * falls, and snap_baseline_record repacks that result for its consumer. Widths and heights are in
 * points, edges in em of the line's size.
 */
#include "kestrevane/typst_gen/text/line_boxes.h"

#include <algorithm>
#include <cmath>

#include "base/fmt_number.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "kestrevane/fonts/line_metrics.h"
#include "kestrevane/markup/text_style_args.h"
#include "kestrevane/typst_gen/lists/paragraph_settings.h"
#include "kestrevane/typst_gen/text/line_height.h"
#include "kestrevane/typst_gen/text/tab_stops.h"

namespace kestrevane::typst_gen {
namespace {

using model::Run;
using qv::base::fmt_number;

// Each piece is a full copy of the run, so a text box left on it would appear once per piece.
Run line_piece(const Run& run, std::string_view text) {
  Run piece = run;
  piece.text = std::string(text);
  piece.text_box.reset();
  return piece;
}

bool is_on(model::TriState value) { return value == model::TriState::On; }

// The run's width in pt; none when it disqualifies the paragraph.
std::optional<double> measured_run_width(const Run& run) {
  const model::TextStyle& style = run.style;
  // The width is computed from family, boldness and size alone, so whatever else could change it
  // rules the run out. A baseline shift does so even when it is 0, unlike in runs_are_plain.
  if (run.footnote || run.math || run.text.find('\t') != std::string::npos || is_on(style.italic) || is_on(style.small_caps) ||
      style.vertical_align != model::VerticalAlign::NotSet || style.baseline_shift ||
      (style.letter_spacing && *style.letter_spacing != 0.0) || !style.font_family || !style.size ||
      !std::isfinite(*style.size)) {
    return std::nullopt;
  }
  // Capitals are wider than small letters, so the text is measured in the form in which it is
  // drawn.
  const std::string text = is_on(style.all_caps) ? qv::base::to_upper(run.text) : run.text;
  const auto weight = markup::typst_weight_name(style);
  // Every named weight other than light and regular is measured with bold widths; without a weight
  // name the run counts as not bold.
  const bool bold = weight && *weight != "light" && *weight != "regular";
  const std::string& latin = *style.font_family;
  // value_or returns a new string here, which the const reference keeps alive to the end of the
  // function.
  const std::string& east_asian = style.east_asian_family.value_or(latin);
  double sum = 0.0;
  std::size_t start = 0;
  bool piece_cjk = false;
  // Adds the width of the bytes from start up to end; an empty piece succeeds and adds nothing. A
  // piece 3.5 em wide at 12 pt adds 42 pt.
  const auto measure_piece = [&](std::size_t end) {
    if (end <= start) return true;
    const auto em = fonts::measure_text_width_em(piece_cjk ? east_asian : latin, bold,
                                                 std::string_view(text).substr(start, end - start));
    if (!em) return false;
    sum += *em * *style.size;
    return true;
  };
  for (std::size_t at = 0; at < text.size();) {
    const auto decoded = qv::base::decode_utf8_char(std::string_view(text).substr(at));
    const bool cjk = is_cjk_char(decoded.code_point);
    // A piece ends where the script changes: two Latin letters followed by two ideographs are
    // measured as bytes 0 to 2 and 2 to 8. Testing at against start keeps the first character from
    // closing an empty piece.
    if (at > start && cjk != piece_cjk) {
      if (!measure_piece(at)) return std::nullopt;
      start = at;
    }
    piece_cjk = cjk;
    at += decoded.length;
  }
  if (!measure_piece(text.size())) return std::nullopt;
  return sum;
}

// The letter spacing of the line's last run with text, when it is set and not 0.
std::optional<double> trailing_letter_spacing(const RunLine& line) {
  // Only the last run with text decides: if its spacing is 0 or unset, spacing on earlier runs
  // does not count.
  for (auto it = line.runs.rbegin(); it != line.runs.rend(); ++it) {
    if (it->text.empty()) continue;
    const auto& spacing = it->style.letter_spacing;
    if (spacing && *spacing != 0.0 && std::isfinite(*spacing)) return spacing;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

SnapBaseline snap_baseline_record(const ParagraphLineBox& box) {
  SnapBaseline record;
  record.nonfinal_seat = box.alt_baseline;
  record.size_seats = box.mixed_metrics;
  record.raw_seat = box.baseline;
  record.layout_seat = box.top_edge;
  // measure_paragraph_line_box does not fill with_paragraph_family, so a caller that needs it sets
  // it on the box before this call.
  record.round_position = box.with_paragraph_family;
  record.round_lines = box.plain_runs;
  return record;
}

std::optional<std::vector<RunLine>> split_runs_into_lines(std::span<const Run> runs) {
  const bool breaks = std::any_of(runs.begin(), runs.end(), [](const Run& run) {
    return run.text.find_first_of("\n\v") != std::string::npos;
  });
  if (!breaks) return std::nullopt;
  std::vector<RunLine> lines(1);
  for (const Run& run : runs) {
    // Empty runs stay on the current line, since they may still carry a footnote.
    if (run.text.empty()) {
      lines.back().runs.push_back(run);
      continue;
    }
    const std::string_view text = run.text;
    std::size_t start = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
      // Scanning byte by byte cannot cut a character, as every byte of a multi-byte UTF-8 sequence
      // is 0x80 or above.
      if (text[at] != '\n' && text[at] != '\v') continue;
      if (at > start) lines.back().runs.push_back(line_piece(run, text.substr(start, at - start)));
      // The new line remembers the size of the run that held the break, which gives it a height
      // even when no text follows. A text ending in a break therefore yields a last, empty line.
      lines.push_back(RunLine{run.style.size, {}});
      start = at + 1;
    }
    if (start < text.size()) lines.back().runs.push_back(line_piece(run, text.substr(start)));
  }
  return lines;
}

std::optional<LinesFit> measure_lines_fit(std::span<const RunLine> lines, std::span<const Run> runs,
                                          const model::ParagraphStyle& style, std::optional<double> available_width) {
  if (!available_width || !std::isfinite(*available_width)) return std::nullopt;
  const auto indent = [](const std::optional<double>& value) {
    return value && std::isfinite(*value) ? *value : 0.0;
  };
  // A positive first-line indent is taken off for all lines, a negative one is ignored: 400 pt
  // with indents of 20, 10 and 18 leaves 352, and with a first-line indent of -18 it leaves 370.
  const double width = *available_width - indent(style.indent_left) - indent(style.indent_right) -
                       std::max(indent(style.first_line_indent), 0.0);
  if (!(width > 0.0)) return std::nullopt;
  LinesFit fit;
  fit.available_width = width;
  // Without a spacing rule the multiple is kept, so that each line can get edges for its own size;
  // with a rule one pair of edges serves all lines.
  if (!style.line_spacing) {
    const auto metrics = runs_multiple_line_metrics(runs, style);
    if (!metrics) return std::nullopt;
    fit.metrics = *metrics;
  } else {
    const auto edges = runs_text_edges(runs, style);
    if (!edges) return std::nullopt;
    fit.metrics = *edges;
  }
  for (const RunLine& line : lines) {
    double sum = 0.0;
    for (const Run& run : line.runs) {
      const auto run_width = measured_run_width(run);
      if (!run_width) return std::nullopt;
      sum += *run_width;
    }
    // One point is kept in reserve, so 352 pt takes lines up to 351. The negated test also rejects
    // a NaN sum, and one line that is too wide rejects the whole paragraph.
    if (!(width >= sum + 1.0)) return std::nullopt;
  }
  return fit;
}

void write_measured_lines(std::string& out, std::span<const Run> runs, const model::ParagraphStyle& style,
                          std::optional<std::span<const model::TabStop>> stops, double interval,
                          const ChunkFrame* frame, std::optional<double> available_width) {
  const auto lines = split_runs_into_lines(runs);
  if (!lines) {
    LineEdgeRequest edges;
    if (const auto mixed = mixed_size_line_metrics(runs, style)) edges.kind = LineSplit{mixed->above, mixed->multiple};
    write_run_tab_segments(out, runs, stops, interval, frame, edges);
    return;
  }
  const auto fit = measure_lines_fit(*lines, runs, style, available_width);
  if (!fit) {
    const bool centred_or_right = style.alignment == 1 || style.alignment == 2;
    // The last line is left out because no break follows it. The list holds at least one line, so
    // end() - 1 is valid.
    const bool spaced_line_end =
        std::any_of(lines->begin(), lines->end() - 1, [](const RunLine& line) {
          return trailing_letter_spacing(line).has_value();
        });
    if (!(centred_or_right && spaced_line_end)) {
      write_run_tab_segments(out, runs, stops, interval, frame, LineEdgeRequest{});
      return;
    }
    for (std::size_t i = 0; i < lines->size(); ++i) {
      if (i > 0) out += "#linebreak()";
      write_run_tab_segments(out, (*lines)[i].runs, stops, interval, frame, LineEdgeRequest{});
      if (i + 1 < lines->size()) {
        if (const auto spacing = trailing_letter_spacing((*lines)[i])) out += "#h(" + fmt_number(*spacing) + "pt)";
      }
    }
    return;
  }
  const char* placement = style.alignment == 1 ? "top + center" : style.alignment == 2 ? "top + right" : "top + left";
  // The boxes touch, so their heights alone set the distance between lines.
  out += "#stack(dir: ttb, spacing: 0pt,\n";
  for (const RunLine& line : *lines) {
    std::string markup;
    write_run_tab_segments(markup, line.runs, stops, interval, frame, LineEdgeRequest{});
    std::optional<double> size;
    for (const Run& run : line.runs) {
      // An empty run still counts towards the line's size when it carries a footnote.
      if ((run.text.empty() && !run.footnote) || !run.style.size || !std::isfinite(*run.style.size)) continue;
      if (!size || *run.style.size > *size) size = run.style.size;
    }
    // A line without any sized run falls back to the size of the run that held its break, then to
    // 12 pt.
    if (!size && line.size && std::isfinite(*line.size)) size = line.size;
    const double line_size = size.value_or(12.0);
    model::TextEdges edges;
    if (const auto* fixed = std::get_if<model::TextEdges>(&fit->metrics)) {
      edges = *fixed;
    } else {
      const auto& multiple = std::get<LineMultipleMetrics>(fit->metrics);
      const LineHeightSplit split = split_line_height_for_multiple(multiple.above, multiple.multiple);
      edges = snap_text_edges(split.line, split.top, line_size);
    }
    // The bottom edge counts downwards from the baseline, so both edges add up: 0.95 and 0.25 em
    // at 12 pt give a height of 14.4 pt and a baseline 11.4 pt below the box's top.
    const double height = edges.bottom * line_size + edges.top * line_size;
    const double drop = edges.top * line_size;
    if (!std::isfinite(height) || !std::isfinite(drop)) continue;
    // With both text edges on the baseline the text has no height of its own, so dy places the
    // baseline itself, whatever the glyphs' extents.
    out += "  box(width: " + fmt_number(fit->available_width) + "pt, height: " + fmt_number(height) +
           "pt)[#place(" + placement + ", dy: " + fmt_number(drop) +
           "pt)[#text(top-edge: \"baseline\", bottom-edge: \"baseline\")[" + markup + "]]],\n";
  }
  out += ")";
}

std::optional<ParagraphLineBox> measure_paragraph_line_box(std::span<const Run> runs,
                                                           const model::ParagraphStyle& style) {
  const std::optional<double> size = runs_max_font_size(runs);
  // A real size is required here, whereas runs_text_edges would assume 11 pt.
  if (!size || !std::isfinite(*size) || !(*size > 0.0) || style.text_edges) return std::nullopt;
  double top = 0.0;
  const auto& rule = style.line_spacing;
  if (rule && (rule->rule == 1 || rule->rule == 2) && std::isfinite(rule->value) && rule->value > 0.0) {
    const auto extents = fonts::measure_family_list_extents(collect_run_font_families(
        runs, style.line_font_family ? std::optional<std::string_view>(*style.line_font_family) : std::nullopt));
    if (!extents) return std::nullopt;
    const double line = std::max(rule->value / (*size * 1.2) * 1.2, 0.0);
    // The same split as in fixed_line_text_edges but before snapping, since box.baseline holds the
    // raw position and box.top_edge the snapped one.
    top = std::min(line, std::max(0.0, extents->above - 1.2 + line));
  } else {
    const auto metrics = runs_multiple_line_metrics(runs, style);
    if (!metrics) return std::nullopt;
    top = split_line_height_for_multiple(metrics->above, metrics->multiple).top;
  }
  ParagraphLineBox box;
  box.baseline = top * *size;
  const auto edges = runs_text_edges(runs, style);
  if (!edges) return std::nullopt;
  box.top_edge = *size * edges->top;
  if (!std::isfinite(box.baseline) || !std::isfinite(box.top_edge)) return std::nullopt;
  box.plain_runs = runs_are_plain(runs);
  if (style.line_font_family && box.plain_runs) {
    box.alt_baseline = baseline_without_paragraph_family(style, runs, box.baseline);
  }
  if (const auto mixed = mixed_size_line_metrics(runs, style); mixed && box.baseline > 0.0) {
    const LineHeightSplit split = split_line_height_for_multiple(mixed->above, mixed->multiple);
    box.mixed_metrics = std::make_pair(split.line, split.top);
  }
  return box;
}

std::optional<double> baseline_without_paragraph_family(const model::ParagraphStyle& style,
                                                        std::span<const Run> runs, double baseline) {
  model::ParagraphStyle without = style;
  // Removing the family also ends the recursion: measure_paragraph_line_box calls back here only
  // when a paragraph family is set.
  without.line_font_family.reset();
  const auto box = measure_paragraph_line_box(runs, without);
  // A difference of up to 0.0001 pt is rounding noise, so the box then records no alternative
  // baseline.
  if (!box || !(std::abs(box->baseline - baseline) > 0.0001)) return std::nullopt;
  return box->baseline;
}

double style_line_height(const model::TextStyle& style, std::int64_t rule, double value) {
  Run probe;
  probe.style = style;
  double height = 0.0;
  if (const auto natural = runs_natural_line_height(std::span<const Run>(&probe, 1))) {
    height = *natural;
  } else {
    // The fallback is a 1.2 em line; 13.2 is that line at 11 pt.
    height = style.size && std::isfinite(*style.size) ? *style.size * 1.2 : 13.2;
  }
  // With a natural height of 14.4, rule 0 and value 1.5 give 21.6, while rule 1 and value 20 give
  // 20. A value that is not positive and finite leaves the natural height.
  const bool positive = std::isfinite(value) && value > 0.0;
  if (rule == 0) return positive ? height * value : height;
  if (rule == 1 || rule == 2) return positive ? value : height;
  return height;
}

}  // namespace kestrevane::typst_gen
