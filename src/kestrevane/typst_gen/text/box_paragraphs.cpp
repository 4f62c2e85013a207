/*
 * Appends one text-box paragraph to `out` as Typst markup. Blank runs with a mark style become an
 * empty block of computed height and end the work early. Otherwise optional wrappers open from the
 * outside in (spacing block, snap baseline, alignment, indent), the runs are written either
 * wrapped to `width` or measured unbounded, and the wrappers close in reverse. The flags tested on
 * opening are tested again on closing, so the two sequences must change together.
 */
#include <algorithm>
#include <cmath>
#include <string_view>

#include "base/trim.h"
#include "kestrevane/typst_gen/blocks/paragraph.h"
#include "kestrevane/typst_gen/line_metrics.h"
#include "kestrevane/typst_gen/lists/paragraph_settings.h"
#include "kestrevane/typst_gen/lists/word_lists.h"
#include "kestrevane/typst_gen/number_text.h"
#include "kestrevane/typst_gen/text/cjk_text.h"
#include "kestrevane/typst_gen/text/nfc_string.h"
#include "kestrevane/typst_gen/text/line_boxes.h"
#include "kestrevane/typst_gen/text/tab_stops.h"
#include "kestrevane/typst_gen/text/text_cells.h"
#include "kestrevane/typst_gen/text/text_boxes.h"

namespace kestrevane::typst_gen {
namespace {

constexpr std::string_view kZeroWidthSpace = "\xE2\x80\x8B";

bool is_blank_run(const model::Run& run) {
  return !run.footnote && !run.text_box && !run.math && qv::base::trim_white_space(run.text).empty();
}

// Line breaks as the readers store them: U+000B from slides, U+000A from DOCX text boxes.
std::size_t line_break_count(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return c == '\v' || c == '\n'; }));
}

// The first code point of a UTF-8 text; 0 when the text is empty or malformed there.
char32_t first_code_point(std::string_view text) {
  if (text.empty()) return 0;
  const auto b = static_cast<unsigned char>(text[0]);
  const auto cont = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(text[i]) & 0x3F); };
  if (b < 0x80) return b;
  if ((b & 0xE0) == 0xC0 && text.size() >= 2) return (static_cast<char32_t>(b & 0x1F) << 6) | cont(1);
  // The bytes E2 80 9C give 0x2000 | 0 | 0x1C = U+201C, the left double quote.
  if ((b & 0xF0) == 0xE0 && text.size() >= 3) {
    return (static_cast<char32_t>(b & 0x0F) << 12) | (cont(1) << 6) | cont(2);
  }
  if ((b & 0xF8) == 0xF0 && text.size() >= 4) {
    return (static_cast<char32_t>(b & 0x07) << 18) | (cont(1) << 12) | (cont(2) << 6) | cont(3);
  }
  return 0;
}

// The first run with text decides; a text box met before it answers no.
bool opens_with_lead_punctuation(const std::vector<model::Run>& runs) {
  for (const model::Run& run : runs) {
    if (run.text_box) return false;
    if (run.text.empty()) continue;
    const char32_t c = first_code_point(run.text);
    return c == U'\u2018' || c == U'\u201C' || is_wide_opening_bracket(c);
  }
  return false;
}

std::string without_zero_width_spaces(std::string text) {
  // The search resumes at `at` itself, since erasing moves the next character there; adjacent
  // zero-width spaces are all caught.
  for (std::size_t at = text.find(kZeroWidthSpace); at != std::string::npos; at = text.find(kZeroWidthSpace, at)) {
    text.erase(at, kZeroWidthSpace.size());
  }
  return text;
}

}  // namespace

void write_text_box_paragraph(std::string& out, const model::Paragraph& paragraph, double width, bool no_wrap,
                              std::uint8_t snap_mode, bool word_lines) {
  const model::ParagraphStyle& style = paragraph.style;
  // -1 stands for a paragraph without line spacing.
  const std::int64_t rule = style.line_spacing ? style.line_spacing->rule : -1;
  const double rule_value = style.line_spacing ? style.line_spacing->value : 0.0;
  const double before = finite_or(style.space_before.value_or(0.0), 0.0);
  const double after = finite_or(style.space_after.value_or(0.0), 0.0);

  // `all_of` holds for an empty list, so a paragraph without runs comes here too if it has a mark
  // style.
  if (style.mark_style && std::all_of(paragraph.runs.begin(), paragraph.runs.end(), is_blank_run)) {
    double height = style_line_height(*style.mark_style, rule, rule_value);
    // The mark gives one line and each break adds one in its run's style: two breaks make three
    // lines.
    for (const model::Run& run : paragraph.runs) {
      height += static_cast<double>(line_break_count(run.text)) * style_line_height(run.style, rule, rule_value);
    }
    out += "#block(above: " + pt(before) + ", below: " + pt(after) + ", height: " + pt(height) + ")[]\n";
    return;
  }

  const model::Insets insets = paragraph_side_insets(style);
  const bool has_inset = insets.left > 0 || insets.right > 0;
  const std::optional<double> hanging = paragraph_hanging_indent(style);
  // Tested by magnitude, so negative indents count while rounding residue does not.
  const bool has_first_line = style.first_line_indent && std::abs(*style.first_line_indent) > 0.0001;
  // Word sets a text box's lines as the body's: the first line's baseline one ascent down
  // and what a multiple of single spacing adds below it. A slide's lines share it out.
  std::optional<std::string> edges =
      word_lines ? format_first_line_text_edges(paragraph.runs, style, std::nullopt) : std::nullopt;
  // Also the fallback when the Word form yields no edges.
  if (!edges) edges = format_paragraph_text_edges(paragraph.runs, style);
  const auto snap = list_item_snap_baseline(snap_mode, paragraph.runs, style);
  const auto shared = shared_text_style_of_runs(paragraph.runs);

  const bool wrapper = shared || paragraph_has_layout_settings(style) || edges || has_inset;
  if (wrapper) {
    out += "#block(above: " + pt(before) + ", below: " + pt(after);
    if (has_inset) out += ", width: 100%, inset: " + format_insets(insets);
    out += ")[\n";
    if (edges) {
      // The edges were computed from the full style, so line spacing is dropped from this copy to
      // keep the paragraph settings from applying it again.
      model::ParagraphStyle plain = style;
      plain.line_spacing.reset();
      write_paragraph_settings(out, plain, paragraph.runs);
      write_common_text_settings(out, paragraph.runs, "  ");
      out += *edges;
    } else {
      write_paragraph_settings(out, style, paragraph.runs);
      write_common_text_settings(out, paragraph.runs, "  ");
      write_default_leading(out, style.text_edges.has_value(), style.line_spacing, paragraph.runs, "  ");
    }
  }
  if (snap) write_pptx_snap_baseline(out, snap_baseline_record(*snap), false);
  // The bound keeps the index within the three names, 1 giving "center"; larger values get no
  // align block.
  const bool aligned = style.alignment <= 2;
  if (aligned) {
    static constexpr const char* kNames[] = {"left", "center", "right"};
    out += std::string("#block(width: 100%)[#set align(") + kNames[style.alignment] + ")\n";
  }
  const bool indented = hanging || has_first_line;
  // A hanging indent wins over a first-line indent. At most one `#par` opens, so a single closer
  // serves both.
  if (hanging) {
    out += "#par(hanging-indent: " + pt(*hanging) + ")[";
  } else if (has_first_line) {
    out += "#par(first-line-indent: (amount: " + pt(*style.first_line_indent) + ", all: true))[";
  }

  const bool lead = opens_with_lead_punctuation(paragraph.runs);
  std::optional<std::span<const model::TabStop>> stops;
  if (style.tab_stops) stops = std::span<const model::TabStop>(*style.tab_stops);
  // Unset, zero, negative and non-finite widths all fall back to 36.
  const double interval =
      style.default_tab_width && *style.default_tab_width > 0 && std::isfinite(*style.default_tab_width)
          ? *style.default_tab_width
          : 36.0;
  if (!no_wrap) {
    if (lead) out += "#box[]";
    // Must stay a named local: its line width has to be in force throughout the call below.
    const SlideLineWidthScope lines(paragraph_line_width(width, style));
    write_measured_lines(out, paragraph.runs, style, stops, interval, nullptr, width);
  } else {
    // A box takes the width its container offers and wraps in it; sized to the text's own
    // width, measured without a bound, the line runs past the shape as PowerPoint draws it.
    out += "#context { let unwrapped = box[";
    if (lead) out += "#box[]";
    // Edited on a copy because the paragraph is const. Zero-width spaces permit line breaks, which
    // an unwrapped line must not have; footnote runs keep their text.
    std::vector<model::Run> runs = paragraph.runs;
    for (model::Run& run : runs) {
      if (!run.footnote) run.text = without_zero_width_spaces(std::move(run.text));
    }
    write_run_tab_segments(out, runs, stops, interval, nullptr, LineEdgeRequest{});
  }

  // Trailing space shifts only centred and right-aligned lines: a spacing of 2 moves right-aligned
  // text 2pt left, centred text 1pt. Empty runs at the end are skipped to find the last one with
  // text.
  if (style.alignment == 1 || style.alignment == 2) {
    const auto last = std::find_if(paragraph.runs.rbegin(), paragraph.runs.rend(),
                                   [](const model::Run& run) { return !run.text.empty(); });
    if (last != paragraph.runs.rend() && last->style.letter_spacing && *last->style.letter_spacing != 0 &&
        std::isfinite(*last->style.letter_spacing)) {
      out += "#h(" + pt(*last->style.letter_spacing) + ")";
    }
  }
  // Comes after the trailing spacing so that the measured width includes it.
  if (no_wrap) out += "]; box(width: measure(unwrapped).width, unwrapped) }";
  // Innermost first: indent, alignment, snap baseline, then the outer block.
  if (indented) out += "]";
  if (aligned) out += "]";
  if (snap) out += "]";
  if (wrapper) out += "\n]";
  out += "\n";
}

}  // namespace kestrevane::typst_gen
