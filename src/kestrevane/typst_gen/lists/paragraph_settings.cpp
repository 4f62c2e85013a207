/*
 * Turns a paragraph's style and runs into Typst markup: set rules for text, leading, justification
 * and direction, and a complete par call for an indented paragraph. Set rules affect only what
 * comes after them, so they are appended ahead of the paragraph body. The hanging indent, the left
 * inset and the extra tab stop all follow from paragraph_hanging_indent, so a change there shifts
 * them together. Indents that are NaN or infinite count as absent.
 */
#include "kestrevane/typst_gen/lists/paragraph_settings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/fmt_number.h"
#include "kestrevane/fonts/line_metrics.h"
#include "kestrevane/markup/text_state.h"
#include "kestrevane/markup/text_style_args.h"
#include "kestrevane/typst_gen/text/cjk_text.h"
#include "kestrevane/typst_gen/text/tab_stops.h"

namespace kestrevane::typst_gen {
namespace {

using model::Run;
using qv::base::fmt_number;

constexpr std::string_view kAutomaticSpace = "\xEE\x80\x81";  // U+E001

std::optional<double> finite(const std::optional<double>& value) {
  return value && std::isfinite(*value) ? value : std::nullopt;
}

// Absent, non-finite and negative values all become 0, so the sums built on it need no further
// checks.
double settings_non_negative(const std::optional<double>& value) { return std::max(finite(value).value_or(0.0), 0.0); }

// Plain positional decimal, never an exponent.
std::string plain_decimal(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.10f", value);
  // 0.5 prints as 0.5000000000 and is trimmed to 0.5; a whole number such as 2 loses its zeros and
  // then the bare point.
  std::string text = buffer;
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

}  // namespace

// Rule, shading and borders count here although write_paragraph_settings writes nothing for them.
// Alignment 3 is the value that function justifies.
bool paragraph_has_layout_settings(const model::ParagraphStyle& style) {
  return style.horizontal_rule || style.space_before || style.space_after || style.shading || style.borders ||
         style.line_spacing || style.text_edges || style.alignment == 3 ||
         style.right_to_left == model::TriState::On;
}

void write_paragraph_settings(std::string& out, const model::ParagraphStyle& style, std::span<const Run> runs,
                              bool leading_set_next, bool lone_line_whole) {
  if (!leading_set_next && style.line_spacing && std::isfinite(style.line_spacing->value)) {
    const model::LineSpacing& spacing = *style.line_spacing;
    // Rules 1 and 2 carry a leading in points. Any other rule is a multiple of Typst's default
    // 0.65em, so 1.5 gives 0.975em.
    if (spacing.rule == 1 || spacing.rule == 2) {
      out += "  #set par(leading: " + fmt_number(spacing.value) + "pt)\n";
    } else {
      out += "  #set par(leading: " + fmt_number(spacing.value * 0.65) + "em)\n";
    }
  }
  if (style.alignment == 3) write_justify_settings(out, runs, lone_line_whole);
  if (style.right_to_left == model::TriState::On) out += "  #set text(dir: rtl)\n";
}

void write_justification_limits(std::string& out, std::span<const Run> runs) {
  const bool automatic_space = std::any_of(runs.begin(), runs.end(), [](const Run& run) {
    return run.text.find(kAutomaticSpace) != std::string::npos;
  });
  // Without an automatic space in some run, nothing is written and the limits already in force
  // stay.
  if (!automatic_space) return;
  // Where Word squeezes a line to hold one more character, its spaces narrow with the marks,
  // down to half their width.
  const char* narrowest = markup::squeezes_punctuation() ? "50%" : "80%";
  out += std::string("  #set par(justification-limits: (spacing: (min: ") + narrowest + ", max: " + plain_decimal(0.0001) +
         "% + " + plain_decimal(0.5) + "em)))\n";
}

// The first run that names a font decides for the whole paragraph, and the largest size scales it.
// Typst's own defaults, Libertinus Serif at 11pt, fill in what the runs lack. Extents are per unit
// of size: 0.9 above and 0.3 below at 10pt give 12pt.
std::optional<double> runs_natural_line_height(std::span<const Run> runs) {
  std::string family = "Libertinus Serif";
  for (const Run& run : runs) {
    if (run.style.font_family) {
      family = *run.style.font_family;
      break;
    }
  }
  const std::vector<std::string> families{family};
  const auto extents = fonts::measure_family_list_extents(families);
  if (!extents) return std::nullopt;
  const double height = (extents->above + extents->below) * runs_max_font_size(runs).value_or(11.0);
  return std::isfinite(height) ? std::optional<double>(height) : std::nullopt;
}

std::optional<double> paragraph_hanging_indent(const model::ParagraphStyle& style) {
  const double first = finite(style.first_line_indent).value_or(0.0);
  if (first >= -0.0001) return std::nullopt;
  const double left = settings_non_negative(style.indent_left);
  // The first line cannot start left of the edge, which caps the hang. Left 36 with first -18
  // starts at 18 and hangs 18; left 10 with first -18 starts at 0 and hangs only 10.
  const double start = std::max(left + first, 0.0);
  const double amount = std::max(left - start, 0.0);
  return amount > 0.0001 ? std::optional<double>(amount) : std::nullopt;
}

model::Insets paragraph_side_insets(const model::ParagraphStyle& style) {
  model::Insets insets;
  insets.right = settings_non_negative(style.indent_right);
  insets.left = settings_non_negative(style.indent_left);
  if (paragraph_hanging_indent(style)) {
    // With a hang the inset stops where the first line starts, and the par call's hanging indent
    // brings the other lines back to the left indent: 18 + 18 = 36 for left 36 and first -18.
    insets.left = std::max(insets.left + finite(style.first_line_indent).value_or(0.0), 0.0);
  }
  return insets;
}

std::optional<double> paragraph_line_width(double width, const model::ParagraphStyle& style) {
  const double left = settings_non_negative(style.indent_left);
  const double first = std::max(left + finite(style.first_line_indent).value_or(0.0), 0.0);
  // Measures the narrowest line, whichever of the first or later lines is indented further. Width
  // 400, left 36, first 18 and right 20 leave 400 - 54 - 20 = 326. No room left gives no value.
  const double line = width - std::max(left, first) - settings_non_negative(style.indent_right);
  return std::isfinite(line) && line > 0 ? std::optional<double>(line) : std::nullopt;
}

void write_indented_paragraph(std::string& out, const model::ParagraphStyle& style, std::span<const Run> runs,
                              bool skip_default_leading) {
  write_common_text_settings(out, runs, "");
  if (!skip_default_leading) write_default_leading(out, style.text_edges.has_value(), style.line_spacing, runs, "");
  const std::optional<double> hang = paragraph_hanging_indent(style);
  std::vector<model::TabStop> stops = style.tab_stops.value_or(std::vector<model::TabStop>{});
  if (hang) {
    const bool near = std::any_of(stops.begin(), stops.end(), [&](const model::TabStop& stop) {
      return std::abs(stop.position - *hang) <= 0.0001;
    });
    // The hanging indent acts as a tab stop, so a tab after a marker reaches the body text. A stop
    // already there within the tolerance is kept instead of doubled.
    if (!near) stops.push_back(model::TabStop{*hang, 0, 0});
    if (stops.size() >= 2) {
      std::stable_sort(stops.begin(), stops.end(), [](const model::TabStop& a, const model::TabStop& b) {
        return a.position < b.position;
      });
    }
  }
  const std::optional<double> first = finite(style.first_line_indent);
  if (hang) {
    // The hang and the first-line indent exclude each other. A negative first line with no left
    // indent has no hang and so takes the next branch; "all: true" there makes Typst indent the
    // paragraph even when it follows no other.
    out += "#par(hanging-indent: " + fmt_number(*hang) + "pt)[";
  } else if (first && std::abs(*first) > 0.0001) {
    out += "#par(first-line-indent: (amount: " + fmt_number(*first) + "pt, all: true))[";
  } else {
    out += "#par[";
  }
  const std::optional<double> own = finite(style.default_tab_width);
  const double interval = own && *own > 0.0 ? *own : kDefaultTabInterval;
  std::optional<std::span<const model::TabStop>> stop_list;
  // The span points into the local stops vector, so the vector must not change from here until the
  // segments are written.
  if (!stops.empty()) stop_list = std::span<const model::TabStop>(stops);
  write_run_tab_segments(out, runs, stop_list, interval, nullptr, LineEdgeRequest{});
  out += "]";
}

void write_common_text_settings(std::string& out, std::span<const Run> runs, std::string_view prefix) {
  const std::optional<model::TextStyle> shared = shared_text_style_of_runs(runs);
  if (!shared) return;
  out += prefix;
  out += "#set text(";
  bool first = true;
  markup::write_text_style_args(out, first, *shared, markup::StyleTexts{std::string_view(), std::string_view()});
  out += ")\n";
}

void write_default_leading(std::string& out, bool has_text_edges,
                           const std::optional<model::LineSpacing>& line_spacing, std::span<const Run> runs,
                           std::string_view prefix) {
  // Explicit text edges or line spacing take precedence over the default leading.
  if (has_text_edges || line_spacing) return;
  std::optional<double> size;
  // A non-finite shared size is dropped too, so the largest run size takes over. At 12pt the
  // leading is 7.8pt.
  if (const auto shared = shared_text_style_of_runs(runs)) size = finite(shared->size);
  if (!size) size = runs_max_font_size(runs);
  if (!size) return;
  out += prefix;
  out += "#set par(leading: " + fmt_number(*size * 0.65) + "pt)\n";
}

// Both edges are distances from the baseline in units of the font size, with bottom counted
// downwards, hence the minus sign. Top 0.8 and bottom 0.2 at 10pt give 8pt and -2pt; with zero
// leading the lines then sit 10pt apart.
std::string write_fixed_text_edges(std::span<const Run> runs, double top, double bottom) {
  if (!std::isfinite(top) || !std::isfinite(bottom)) return {};
  if (const std::optional<double> size = runs_max_font_size(runs)) {
    return "#set text(top-edge: " + fmt_number(top * *size) + "pt, bottom-edge: -" + fmt_number(bottom * *size) +
           "pt)\n#set par(leading: 0pt)\n";
  }
  // With no known size the edges stay in em and follow whatever text size is in force.
  return "#set text(top-edge: " + fmt_number(top) + "em, bottom-edge: -" + fmt_number(bottom) +
         "em)\n#set par(leading: 0pt)\n";
}

void write_paragraph_settings(std::string& out, const model::Paragraph& paragraph, TypstGenContext& context,
                              bool leading_set_next) {
  write_paragraph_settings(out, paragraph.style, paragraph.runs, leading_set_next, context.flow_page_mode);
  // Records in the shared context that right-to-left text was set, which the overload taking only
  // a style cannot do.
  if (paragraph.style.right_to_left == model::TriState::On) context.wrote_right_to_left = true;
}

}  // namespace kestrevane::typst_gen
