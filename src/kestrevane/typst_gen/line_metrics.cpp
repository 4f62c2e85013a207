/*
 * Works out how tall a paragraph's lines stand and writes that as Typst text-edge settings. Face
 * metrics are kept in em of the largest run size; heights and pitches come from the run sizes and
 * the spacing rule, where rule 0 is a multiple and rules 1 and 2 give a length. The formatters
 * take the edges found for the runs and either pass the runs on or pass none, which leaves the
 * edges relative to each line's own size. The snap-baseline writer only opens its call.
 */
#include "kestrevane/typst_gen/line_metrics.h"

#include <algorithm>
#include <cmath>

#include "kestrevane/fonts/line_metrics.h"
#include "kestrevane/fonts/substitution.h"
#include "kestrevane/markup/text_state.h"
#include "kestrevane/typst_gen/blocks/paragraph.h"
#include "kestrevane/typst_gen/lists/paragraph_settings.h"
#include "kestrevane/typst_gen/number_text.h"
#include "kestrevane/typst_gen/text/cjk_text.h"
#include "kestrevane/typst_gen/text/text_cells.h"

namespace kestrevane::typst_gen {

std::optional<FontLineMetrics> measure_runs_font_metrics(std::span<const model::Run> runs) {
  std::optional<std::string> family = runs_primary_font_family(runs);
  if (!family) return std::nullopt;
  const bool cjk = runs_use_cjk_font(runs);
  const auto bold = [](const model::Run& run) { return run.style.bold == model::TriState::On; };
  bool lead_bold = false;
  // Word sizes a line by its text: a lead of spaces or tabs in another face does not.
  if (!cjk) {
    // The first run with visible text and a named family sets both the family and the weight to
    // measure. Without such a run the primary family stays, measured as not bold.
    const auto text = std::find_if(runs.begin(), runs.end(), [](const model::Run& run) {
      return !run.text.empty() && !run_holds_only_spaces(run) && run.style.font_family;
    });
    if (text != runs.end()) {
      family = text->style.font_family;
      lead_bold = bold(*text);
    }
  }
  const auto measured = fonts::measure_runs_font_metrics(*family, cjk, lead_bold);
  std::optional<FontLineMetrics> result;
  if (measured && measured->present) result = FontLineMetrics{measured->top, measured->descent, measured->line_height, measured->units_per_em};
  // East Asian text is measured by its primary family alone; the faces of the other runs are not
  // weighed in.
  if (cjk) return result;
  // Word's line stands as tall as the tallest face on it (check boxes of a symbol face
  // beside Times New Roman, a bold that stands taller than its regular): other faces count
  // at their runs' share of the largest size.
  const double largest = largest_run_size(runs);
  // Runs in the lead's own family and weight are skipped because they are already measured; blank
  // runs and runs without a family add nothing.
  for (const model::Run& run : runs) {
    if (run.text.empty() || run_holds_only_spaces(run) || !run.style.font_family ||
        (*run.style.font_family == *family && bold(run) == lead_bold)) {
      continue;
    }
    const auto other = fonts::measure_runs_font_metrics(*run.style.font_family, false, bold(run));
    if (!other || !other->present) continue;
    // Metrics are in em of the largest size, so a smaller run counts in proportion: a 12pt symbol
    // with ascent 1.0 beside 24pt text counts as 0.5. A run without a usable size counts in full.
    const double share = run.style.size && *run.style.size > 0 && largest > 0 ? *run.style.size / largest : 1.0;
    if (!std::isfinite(share)) continue;
    // The lead face may have no metrics; the first other face that has them then starts the
    // result, with units_per_em left at 0.
    if (!result) {
      result = FontLineMetrics{other->top * share, other->descent * share, other->line_height * share};
      continue;
    }
    result->ascent = std::max(result->ascent, other->top * share);
    result->descent = std::max(result->descent, other->descent * share);
    // Ascent and descent may now come from different faces, so the line must hold their sum:
    // ascent 1.1 with descent 0.2 raises a line height of 1.15 to 1.3.
    result->line_height = std::max(result->line_height, result->ascent + result->descent);
  }
  return result;
}

double east_asian_line_em(const FontLineMetrics& metrics) {
  return fonts::east_asian_line_em(metrics.line_height, metrics.units_per_em);
}

double paragraph_line_height(const model::Paragraph& paragraph) {
  const double natural = runs_natural_line_height(paragraph.runs).value_or(13.2);
  const auto& rule = paragraph.style.line_spacing;
  // Written as !(value > 0) so that NaN is turned away along with zero and negative values; the
  // natural height then stands.
  if (!rule || !(rule->value > 0) || !std::isfinite(rule->value)) return natural;
  // A multiple applies to the natural height: 1.5 on the fallback of 13.2 gives 19.8.
  if (rule->rule == 0) return natural * rule->value;
  if (rule->rule == 1 || rule->rule == 2) return rule->value;
  return natural;
}

// Unlike paragraph_line_height, this works from the largest font size and not from face metrics.
// Text edges win over the spacing rule: size 20 with edges 0.9 and 0.3 gives 24. Negative lengths
// and multiples count as zero.
double paragraph_line_pitch(const model::Paragraph& paragraph) {
  const double size = largest_run_size(paragraph.runs);
  const model::ParagraphStyle& style = paragraph.style;
  double pitch = size;
  if (style.text_edges) {
    pitch = size * (style.text_edges->top + style.text_edges->bottom);
  } else if (style.line_spacing && (style.line_spacing->rule == 1 || style.line_spacing->rule == 2)) {
    pitch = std::max(0.0, style.line_spacing->value);
  } else if (style.line_spacing && style.line_spacing->rule == 0) {
    pitch = std::max(0.0, size * style.line_spacing->value);
  }
  return finite_or(pitch, size);
}

namespace {

// Whether the lines a slide paragraph's breaks make hold different largest sizes.
bool line_sizes_differ(std::span<const model::Run> runs) {
  std::optional<double> first;
  std::optional<double> line;
  bool differ = false;
  // A line on which no sized text was seen leaves `line` empty and is passed over, so blank lines
  // never count as a different size.
  const auto end_line = [&] {
    if (!line) return;
    if (!first) first = line;
    else if (std::abs(*line - *first) > 0.001) differ = true;
    line.reset();
  };
  for (const model::Run& run : runs) {
    const bool sized = run.style.size && std::isfinite(*run.style.size) &&
                       run.text.find_first_not_of('\v') != std::string::npos;
    std::size_t from = 0;
    for (std::size_t at = run.text.find('\v'); ; at = run.text.find('\v', from)) {
      // Only a piece with characters in it gives the line its size: up to the next break, or to
      // the end of the run when there is none.
      if (sized && (at == std::string::npos ? from < run.text.size() : at > from)) {
        line = line ? std::max(*line, *run.style.size) : *run.style.size;
      }
      if (at == std::string::npos) break;
      end_line();
      from = at + 1;
    }
  }
  // The last line has no break after it, so it is closed here.
  end_line();
  return differ;
}

}  // namespace

std::optional<std::string> format_paragraph_text_edges(std::span<const model::Run> runs,
                                                       const model::ParagraphStyle& style) {
  const auto edges = runs_text_edges(runs, style);
  if (!edges) return std::nullopt;
  // PowerPoint sizes each line by the largest text on it: edges in em let each run carry
  // its own. A fixed pitch holds for every line, and a face drawn at another size would
  // scale em edges with it.
  const auto& rule = style.line_spacing;
  const bool fixed_pitch = rule && (rule->rule == 1 || rule->rule == 2);
  const bool rescaled = std::any_of(runs.begin(), runs.end(), [](const model::Run& run) {
    return run.style.font_family && fonts::substituted_size_factor(*run.style.font_family) != 1.0;
  });
  if (slide_content_flag() && !fixed_pitch && !rescaled && line_sizes_differ(runs)) {
    return write_fixed_text_edges({}, edges->top, edges->bottom);
  }
  return write_fixed_text_edges(runs, edges->top, edges->bottom);
}

std::optional<std::string> format_list_text_edges(const model::List& list, const model::Paragraph& first) {
  const double size = largest_run_size(first.runs);
  // Each paragraph of each item is compared by its largest run size with the list's first
  // paragraph, with 0.001 allowed for rounding.
  const bool same_size = std::all_of(list.items.begin(), list.items.end(), [&](const model::ListItem& item) {
    return std::all_of(item.paragraphs.begin(), item.paragraphs.end(), [&](const model::Paragraph& paragraph) {
      return std::abs(largest_run_size(paragraph.runs) - size) < 0.001;
    });
  });
  if (same_size) return format_paragraph_text_edges(first.runs, first.style);
  const auto edges = runs_text_edges(first.runs, first.style);
  if (!edges) return std::nullopt;
  // Without runs the edges stay relative: a top edge of 0.9 gives 16.2pt on an 18pt line and
  // 12.6pt on a 14pt one.
  return write_fixed_text_edges({}, edges->top, edges->bottom);
}

std::string text_edge_length(double em, double size, std::span<const model::Run> runs) {
  const bool scaled = std::any_of(runs.begin(), runs.end(), [](const model::Run& run) {
    return run.style.font_family && fonts::substituted_size_factor(*run.style.font_family) != 1.0;
  });
  // Sheet text prints at its size in whole printer dots, but stands in its row by the
  // size it was measured at, as the text placed over the table does.
  return (scaled || markup::glyph_advance_step()) && std::isfinite(size) ? pt(em * size) : num(em) + "em";
}

void write_text_edges(std::string& out, const std::optional<model::TextEdges>& edges) {
  if (!edges || !std::isfinite(edges->top) || !std::isfinite(edges->bottom)) return;
  // Typst measures both edges upwards from the baseline, so the bottom edge, kept as a positive
  // depth, is written negative.
  out += "#set text(top-edge: " + num(edges->top) + "em, bottom-edge: -" + num(edges->bottom) + "em)\n";
  // The edges already make up the whole pitch; Typst's default leading would come on top of it.
  out += "#set par(leading: 0pt)\n";
}

// Leaves a content bracket open: the caller writes the text and then the closing "]". The rounding
// and marker arguments are written only where they differ from the usual case.
void write_pptx_snap_baseline(std::string& out, const SnapBaseline& record, bool marker) {
  out += "#zvk-pptx-snap-baseline(" + pt(record.raw_seat) + ", " + pt(record.layout_seat);
  if (record.nonfinal_seat) out += ", nonfinal-seat: " + pt(*record.nonfinal_seat);
  out += ", origin: zvk-pptx-grid-origin";
  if (!record.round_position) out += ", round-position: false";
  if (record.round_lines) out += ", round-lines: true";
  if (record.size_seats) {
    const double w = record.nonfinal_seat.value_or(record.raw_seat);
    const auto [s1, s2] = *record.size_seats;
    // With s2 = 12, w = 9 and a raw seat of 10 this gives 10.8. Without a nonfinal seat w equals
    // the raw seat and s2 comes out unscaled; a raw seat of 0 gives 0 instead of a division by
    // zero.
    const double scaled = record.raw_seat != 0 ? s2 * w / record.raw_seat : 0.0;
    out += ", size-seats: (" + num(s2) + ", " + num(scaled) + ", " + num(s1) + ", " + num(record.layout_seat) +
           ", " + num(record.raw_seat) + ", " + num(w) + ")";
  }
  if (marker) out += ", marker: true";
  out += ")[";
}

}  // namespace kestrevane::typst_gen
