/*
 * Finds what the text of a list has in common and how far apart its items stand, and writes marker
 * markup. Styles are folded run by run, each visible run narrowing the result to the settings it
 * shares. The gap between two items comes from the spacing where they meet, with a line pitch from
 * the line metrics added when the lines do not carry it themselves.
 */
#include "kestrevane/typst_gen/lists/common_run_style.h"

#include <algorithm>
#include <cmath>

#include "base/fmt_number.h"
#include "kestrevane/markup/list_markers.h"
#include "kestrevane/markup/text_style_args.h"
#include "kestrevane/typst_gen/line_metrics.h"
#include "kestrevane/typst_gen/text/cjk_text.h"
#include "kestrevane/typst_gen/text/run_fonts.h"

namespace kestrevane::typst_gen {
namespace {

using model::Run;

constexpr std::string_view kPlaceholder = "\xEE\x80\x80\xEE\x80\x81";  // U+E000 U+E001

double spacing_or_zero(const std::optional<double>& value) {
  return value && std::isfinite(*value) ? std::max(*value, 0.0) : 0.0;
}

// True for unset spacing or a positive multiple; text edges of the paragraph's own rule it out.
bool keeps_automatic_leading(const model::ParagraphStyle& style) {
  if (style.text_edges) return false;
  return !style.line_spacing || (style.line_spacing->rule == 0 && style.line_spacing->value > 0.0);
}

}  // namespace

bool run_has_visible_text(const Run& run) {
  return !run.footnote && !run.text.empty() && run.text != kPlaceholder;
}

bool is_empty_paragraph_placeholder_run(std::span<const Run> runs) {
  return runs.size() == 1 && !runs[0].footnote && runs[0].text == kPlaceholder;
}

model::TextStyle merge_run_into_common_style(model::TextStyle so_far, const Run& run) {
  // Footnote, empty and placeholder runs leave the style as it is, so text that does not print
  // cannot narrow it.
  if (!run_has_visible_text(run)) return so_far;
  return intersect_text_styles(so_far, run.style);
}

model::TextStyle common_run_style(model::TextStyle initial, std::span<const Run> runs) {
  for (const Run& run : runs) initial = merge_run_into_common_style(std::move(initial), run);
  return initial;
}

std::optional<std::string> runs_font_family_or_default(std::span<const Run> runs,
                                                       const model::ParagraphStyle& style) {
  if (auto family = runs_primary_font_family(runs)) return family;
  // The fallback family is only for a paragraph without runs under a multiple rule. Runs that name
  // no family give none, which the list writer takes as a paragraph needing a line box of its own.
  if (runs.empty() && style.line_spacing && style.line_spacing->rule == 0) {
    return style.line_font_family.value_or("Libertinus Serif");
  }
  return std::nullopt;
}

std::optional<double> list_items_have_spacing(bool skip_auto_line_pitch, const model::ListItem& earlier,
                                              const model::ListItem& later, bool lines_carry_pitch) {
  if (earlier.paragraphs.empty() || later.paragraphs.empty()) return std::nullopt;
  const model::Paragraph& a = earlier.paragraphs.back();
  const model::Paragraph& b = later.paragraphs.front();
  // None means that neither side sets spacing; an explicit zero still goes on and yields a number.
  if (!a.style.space_after && !b.style.space_before) return std::nullopt;
  // The larger of the two spacings counts, not their sum: 6 after and 10 before give 10.
  const double gap = std::max(spacing_or_zero(a.style.space_after), spacing_or_zero(b.style.space_before));
  if ((a.style.text_edges && b.style.text_edges) || lines_carry_pitch) return gap;
  if (skip_auto_line_pitch && keeps_automatic_leading(a.style) && keeps_automatic_leading(b.style)) return gap;
  // Here the spacing alone would leave out the line itself, so the taller pitch is added: a gap of
  // 10 with pitches of 12 and 14 gives 24.
  const double pitch = std::max(paragraph_line_pitch(a), paragraph_line_pitch(b));
  return std::isfinite(pitch) ? gap + pitch : gap;
}

void write_list_marker(std::string& out, const std::optional<model::NumberingFormat>& numbering,
                       const std::optional<model::TextStyle>& marker_style) {
  const bool styled = marker_style && markup::text_style_has_text_settings(*marker_style);
  if (styled) {
    out += "#text(";
    bool first = true;
    markup::write_text_style_args(out, first, *marker_style, markup::StyleTexts{std::nullopt, {}});
    out += ")[";
  }
  // The hash switches from markup to code, and is needed both at the top level and inside the
  // brackets of the styled call.
  out += "#";
  markup::write_list_numbering_expr(out, numbering, std::nullopt);
  if (styled) out += "]";
}

void write_fixed_width_box_open(std::string& out, double width) {
  // A width that is not finite becomes 0, so the markup always holds a valid length.
  out += "#box(width: " + qv::base::fmt_number(std::isfinite(width) ? width : 0.0) + "pt, align(left)[";
}

std::optional<model::TextStyle> common_run_style(const std::vector<model::Paragraph>& paragraphs) {
  std::optional<model::TextStyle> common;
  for (const model::Paragraph& paragraph : paragraphs) {
    for (const model::Run& run : paragraph.runs) {
      if (!run_has_visible_text(run)) continue;
      // The first visible run starts the result as it is, so none stays distinct from a style with
      // no shared settings.
      common = common ? merge_run_into_common_style(std::move(*common), run) : run.style;
    }
  }
  return common;
}

}  // namespace kestrevane::typst_gen
