/*
 * Reads a paragraph's runs for the traits they share and turns them into Typst settings and line
 * edges. For the edges, runs_text_edges takes the largest run size, gathers the family names, has
 * their extents measured and then splits either a fixed height or a multiple of the single line
 * around the baseline. No state is kept here, but the justification markup depends on the legacy
 * layout switch and the edges on the slide switch, so both must be set before the calls. Families
 * that cannot be measured give an empty optional, which the caller has to handle.
 */
#include "kestrevane/typst_gen/text/cjk_text.h"

#include <algorithm>
#include <cmath>

#include "base/utf8.h"
#include "kestrevane/fonts/family_style.h"
#include "kestrevane/fonts/line_metrics.h"
#include "kestrevane/markup/text_state.h"
#include "kestrevane/markup/text_style_args.h"
#include "kestrevane/typst_gen/lists/paragraph_settings.h"
#include "kestrevane/typst_gen/line_metrics.h"
#include "kestrevane/typst_gen/text/line_height.h"
#include "kestrevane/typst_gen/text/text_cells.h"

namespace kestrevane::typst_gen {
namespace {

using model::Run;
using model::TextStyle;

// Footnote runs and empty runs put no text of their own on the line, so their style must not take
// part in comparisons between runs.
bool is_text_run(const Run& run) { return !run.footnote && !run.text.empty(); }

// Two values of which neither is a From count as equal without a further look. From 8 against From
// 10 differs, and so does a From against any other kind.
bool kerning_equal(const model::Kerning& a, const model::Kerning& b) {
  const auto* from_a = std::get_if<model::kerning::From>(&a);
  const auto* from_b = std::get_if<model::kerning::From>(&b);
  if (!from_a && !from_b) return true;
  return from_a && from_b && from_a->min_size == from_b->min_size;
}

// Multiple 1 without a rule; none for a rule that is not a positive multiple.
std::optional<double> paragraph_multiple(const model::ParagraphStyle& paragraph) {
  if (!paragraph.line_spacing) return 1.0;
  const model::LineSpacing& rule = *paragraph.line_spacing;
  if (rule.rule != 0) return std::nullopt;
  // Tested before the sign, so that NaN and infinity both count as single spacing; 0 and negative
  // values fall through to none.
  if (!std::isfinite(rule.value)) return 1.0;
  if (rule.value > 0.0) return rule.value;
  return std::nullopt;
}

// The view borrows the paragraph's own string, so it must not outlive the paragraph.
std::optional<std::string_view> paragraph_family(const model::ParagraphStyle& paragraph) {
  if (!paragraph.line_font_family) return std::nullopt;
  return std::string_view(*paragraph.line_font_family);
}

}  // namespace

bool is_cjk_char(char32_t c) {
  // Punctuation and full-width forms count as well: the ideographic full stop U+3002 alone makes a
  // text East Asian.
  return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0x2FFF) || (c >= 0x3000 && c <= 0x303F) ||
         (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3130 && c <= 0x318F) || (c >= 0x31F0 && c <= 0x31FF) ||
         (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
}

bool runs_contain_cjk(std::span<const Run> runs) {
  // Asked several times of every paragraph: decoded in place from the first byte past
  // ASCII, without a copy of each run's text.
  for (const Run& run : runs) {
    const std::string_view text = run.text;
    // Skipping the ASCII prefix loses nothing, as the lowest range in is_cjk_char starts at
    // U+1100.
    for (std::string_view rest = text.substr(qv::base::first_non_ascii(text)); !rest.empty();) {
      const auto decoded = qv::base::decode_utf8_char(rest);
      if (is_cjk_char(decoded.code_point)) return true;
      rest.remove_prefix(decoded.length);
    }
  }
  return false;
}

void write_justify_settings(std::string& out, std::span<const Run> runs, bool lone_line_whole) {
  // Word fills a justified line first-fit, letting each space narrow to about three
  // quarters of its width before a word moves down. Breaking for the evenest paragraph
  // instead ends lines early that Word fills, and every page break after them moves.
  // Narrower spaces stretch back on every line but a paragraph's last. Documents laid
  // out as by Word 2010 and before keep their spaces whole.
  out += "  #set par(justify: true, linebreaks: \"simple\")\n";
  if (!markup::legacy_compat_layout()) {
    // A line that is the whole paragraph is its last: where it fits with whole spaces
    // Word keeps them whole. Measured only for text short enough to be one line.
    std::size_t length = 0;
    // The scan stops at the first run that is not plain, which leaves length too small; that does
    // no harm, because length counts only when plain is true.
    const bool plain = std::all_of(runs.begin(), runs.end(), [&](const Run& run) {
      length += run.text.size();
      return !run.footnote && !run.text_box && !run.math;
    });
    // The limit is in UTF-8 bytes, not characters: 160 ASCII letters pass, but only 53 ideographs
    // of three bytes each.
    if (lone_line_whole && plain && length <= 160) {
      // Whether the text fits is known only at layout time, so the choice goes into the markup:
      // the body is measured unwrapped against the available width and gets narrow spaces only
      // when it is wider.
      out += "  #show: body => layout(size => if measure(body).width <= size.width { body } else { set "
             "text(spacing: 75%); body })\n";
    } else {
      out += "  #set text(spacing: 75%)\n";
    }
  }
  write_justification_limits(out, runs);
}

// A field set on one side only is dropped: sizes 11 and 11 keep 11, while 11 and 12, or 11 and
// unset, leave it unset.
TextStyle intersect_text_styles(const TextStyle& a, const TextStyle& b) {
  TextStyle out;
  if (a.size && b.size && *a.size == *b.size) out.size = a.size;
  if (a.font_family && b.font_family && *a.font_family == *b.font_family) out.font_family = a.font_family;
  if (a.color && b.color && *a.color == *b.color) out.color = a.color;
  if (a.letter_spacing && b.letter_spacing && *a.letter_spacing == *b.letter_spacing) {
    out.letter_spacing = a.letter_spacing;
  }
  if (a.kerning && b.kerning && kerning_equal(*a.kerning, *b.kerning)) out.kerning = a.kerning;
  if (a.ligatures && b.ligatures && *a.ligatures == *b.ligatures) out.ligatures = a.ligatures;
  // Bold and italic need no presence check: two unset values compare equal and stay unset.
  if (a.bold == b.bold) out.bold = a.bold;
  if (a.italic == b.italic) out.italic = a.italic;
  return out;
}

std::optional<TextStyle> shared_text_style_of_runs(std::span<const Run> runs) {
  std::optional<TextStyle> shared;
  for (const Run& run : runs) {
    if (!is_text_run(run)) continue;
    // The first text run's style is taken whole, so with a single text run even fields that
    // intersect_text_styles ignores survive. From the second run on only the compared fields can
    // remain.
    shared = shared ? intersect_text_styles(*shared, run.style) : run.style;
  }
  if (!shared || !markup::text_style_has_text_settings(*shared)) return std::nullopt;
  return shared;
}

// The first spelling and position win: "Arial" followed by "arial" leaves just "Arial".
void push_unique_family(std::vector<std::string>& families, std::string_view name) {
  if (name.empty()) return;
  for (const std::string& present : families) {
    if (fonts::equal_ignoring_ascii_case(present, name)) return;
  }
  families.emplace_back(name);
}

std::vector<std::string> collect_run_font_families(std::span<const Run> runs,
                                                   std::optional<std::string_view> paragraph_family) {
  std::vector<std::string> families;
  // Footnote and empty runs are included here, unlike in shared_text_style_of_runs. The
  // paragraph's family comes last, after those of the runs.
  for (const Run& run : runs) {
    if (run.style.font_family) push_unique_family(families, *run.style.font_family);
  }
  if (paragraph_family) push_unique_family(families, *paragraph_family);
  if (families.empty()) families.emplace_back("Libertinus Serif");
  return families;
}

std::optional<double> runs_max_font_size(std::span<const Run> runs) {
  std::optional<double> largest;
  for (const Run& run : runs) {
    if (!run.style.size || !std::isfinite(*run.style.size)) continue;
    if (!largest || *run.style.size > *largest) largest = run.style.size;
  }
  return largest;
}

bool runs_are_plain(std::span<const Run> runs) {
  return std::all_of(runs.begin(), runs.end(), [](const Run& run) {
    if (run.style.vertical_align != model::VerticalAlign::NotSet) return false;
    if (run.style.baseline_shift && *run.style.baseline_shift != 0.0) return false;
    // A break inside the text means more than one line, so such runs are not plain; an empty span
    // is.
    return run.text.find_first_of("\n\r\v") == std::string::npos;
  });
}

std::optional<LineMultipleMetrics> runs_multiple_line_metrics(std::span<const Run> runs,
                                                              const model::ParagraphStyle& paragraph) {
  // Edges set on the paragraph itself take precedence over measured ones.
  if (paragraph.text_edges) return std::nullopt;
  const auto multiple = paragraph_multiple(paragraph);
  if (!multiple) return std::nullopt;
  const auto extents =
      fonts::measure_family_list_extents(collect_run_font_families(runs, paragraph_family(paragraph)));
  if (!extents) return std::nullopt;
  return LineMultipleMetrics{extents->above, *multiple};
}

std::optional<LineMultipleMetrics> mixed_size_line_metrics(std::span<const Run> runs,
                                                           const model::ParagraphStyle& paragraph) {
  std::optional<double> first_size;
  bool any = false;
  bool differs = false;
  for (const Run& run : runs) {
    if (!is_text_run(run)) continue;
    // One text run without a size makes the comparison impossible, so the whole paragraph gives
    // none.
    if (!run.style.size) return std::nullopt;
    if (!any) {
      any = true;
      first_size = run.style.size;
    } else if (!(std::fabs(*run.style.size - *first_size) <= 2.220446049250313e-16)) {
      // Comparing with the first size is enough, since any difference in the paragraph shows
      // against it. The negated test makes a NaN size count as different.
      differs = true;
    }
  }
  if (!any || !differs) return std::nullopt;
  return runs_multiple_line_metrics(runs, paragraph);
}

double bounded_line_multiple(double multiple, double line_pt) {
  if (!(line_pt > 0) || !(multiple * line_pt > kMaxLinePitchPt)) return multiple;
  // A multiple of 200 on a 13.2 pt line would reach 2640 pt, so it becomes 1584 / 13.2 = 120. A
  // 1600 pt line at multiple 2 gets 1, not 0.99.
  return std::max(1.0, kMaxLinePitchPt / line_pt);
}

model::TextEdges fixed_line_text_edges(double value, double size, double above) {
  const double line = std::max(value / (size * 1.2) * 1.2, 0.0);
  // At 18 pt spacing and size 10 the line is 1.8 em; with 0.95 em above, the top is 0.95 - 1.2 +
  // 1.8 = 1.55 em. The clamps keep the top between 0 and the whole line when the line is very
  // small.
  const double top = std::min(line, std::max(0.0, above - 1.2 + line));
  return snap_text_edges(line, top, size);
}

std::optional<model::TextEdges> runs_text_edges(std::span<const Run> runs, const model::ParagraphStyle& paragraph) {
  const double size = runs_max_font_size(runs).value_or(11.0);
  const auto& rule = paragraph.line_spacing;
  if (rule && (rule->rule == 1 || rule->rule == 2) && std::isfinite(rule->value) && rule->value > 0.0 &&
      !paragraph.text_edges) {
    // The size is a divisor in fixed_line_text_edges, so it has to be positive.
    if (!(size > 0.0)) return std::nullopt;
    const auto extents =
        fonts::measure_family_list_extents(collect_run_font_families(runs, paragraph_family(paragraph)));
    if (!extents) return std::nullopt;
    return fixed_line_text_edges(rule->value, size, extents->above);
  }
  // Rules 1 and 2 with an unusable value also arrive here and end as none, because
  // paragraph_multiple accepts only rule 0.
  const auto metrics = runs_multiple_line_metrics(runs, paragraph);
  if (!metrics) return std::nullopt;
  // Word's single line is the face's own (Aptos 1.2207 em, Arial 1.15 em); a slide's is 1.2 em.
  double single = 1.2;
  if (!slide_content_flag()) {
    const auto face = measure_runs_font_metrics(runs);
    if (face && face->line_height > 0 && std::isfinite(face->line_height)) single = face->line_height;
  }
  // The limit is in points, so the single line is converted from em with the largest size first.
  const double multiple = bounded_line_multiple(metrics->multiple, single * size);
  const LineHeightSplit split = split_line_height_for_multiple(metrics->above, multiple);
  // The taller line grows below the text: the first line's baseline stays where it was.
  return snap_text_edges(split.line * single / 1.2, split.top, size);
}

}  // namespace kestrevane::typst_gen
