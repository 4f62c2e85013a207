#include <algorithm>
#include <cmath>

#include "base/unicode.h"
#include "base/utf8.h"
#include "kestrevane/fonts/line_metrics.h"
#include "kestrevane/markup/text_state.h"
#include "kestrevane/markup/text_style_args.h"
#include "kestrevane/typst_gen/tables/cell_metrics.h"
#include "kestrevane/typst_gen/blocks/paragraph_decorations.h"
#include "kestrevane/typst_gen/line_metrics.h"
#include "kestrevane/typst_gen/lists/paragraph_settings.h"
#include "kestrevane/typst_gen/number_text.h"
#include "kestrevane/typst_gen/tables/cell_content.h"
#include "kestrevane/typst_gen/tables/cell_strokes.h"
#include "kestrevane/typst_gen/tables/sheet_cell_tabs.h"
#include "kestrevane/typst_gen/text/cjk_text.h"
#include "kestrevane/typst_gen/text/nfc_string.h"
#include "kestrevane/typst_gen/text/styled_text.h"
#include "kestrevane/typst_gen/text/tab_stops.h"
#include "kestrevane/typst_gen/text/text_runs.h"

namespace kestrevane::typst_gen {
namespace {

bool has_break_characters(std::string_view text) { return text.find_first_of("\t\n\v") != std::string_view::npos; }

// Advances in em, the text upper-cased first for all caps; none for small caps.
std::optional<std::vector<double>> run_advances(const model::Run& run, std::string_view text) {
  if (run.style.small_caps == model::TriState::On) return std::nullopt;
  const std::string shown = run.style.all_caps == model::TriState::On ? qv::base::to_upper(text) : std::string(text);
  auto advances = markup::text_style_advances(run.style, shown);
  if (!advances || advances->empty()) return std::nullopt;
  return advances;
}

double rnd(double value) { return std::round(value); }

// A placed line asks for its runs' advances more than once: each is worked out once.
class RunAdvances {
 public:
  explicit RunAdvances(std::size_t runs) { known_.reserve(runs); }

  const std::optional<std::vector<double>>& of(const model::Run& run) {
    for (const auto& [at, advances] : known_) {
      if (at == &run) return advances;
    }
    known_.emplace_back(&run, run_advances(run, run.text));
    return known_.back().second;
  }

 private:
  std::vector<std::pair<const model::Run*, std::optional<std::vector<double>>>> known_;
};


// The size the run prints at.
std::optional<double> positive_size(const model::Run& run) {
  if (!run.style.size || !std::isfinite(*run.style.size) || *run.style.size <= 0) return std::nullopt;
  return markup::printed_text_size(*run.style.size);
}

std::optional<double> shared_run_size(std::span<const model::Run> runs) {
  std::optional<double> shared;
  for (const model::Run& run : runs) {
    if (!run.style.size) continue;
    if (shared && *shared != *run.style.size) return std::nullopt;
    shared = run.style.size;
  }
  return shared;
}

// Fixed edges of a slide line: in points when the runs share one size, else in em.
std::string fixed_text_edges(std::span<const model::Run> runs, double top, double bottom) {
  if (const auto size = shared_run_size(runs); size && std::isfinite(*size)) {
    return "#set text(top-edge: " + pt(top * *size) + ", bottom-edge: -" + pt(bottom * *size) +
           ")\n#set par(leading: 0pt)\n";
  }
  return "#set text(top-edge: " + num(top) + "em, bottom-edge: -" + num(bottom) + "em)\n#set par(leading: 0pt)\n";
}

// The line multiple to two places; 0 without a finite multiple.
double line_multiple(const model::ParagraphStyle& style) {
  if (!style.line_spacing || style.line_spacing->rule != 0 || !std::isfinite(style.line_spacing->value)) return 0.0;
  return rnd(rnd(std::max(style.line_spacing->value, 0.0) * 100000) / 1000) / 100;
}
bool multiple_above_one(const model::ParagraphStyle& style) { return line_multiple(style) > 1.0; }

// A slide line under a line multiple above one: the extra space goes above the text.
std::optional<std::string> slide_multiple_edges(std::span<const model::Run> runs, const model::ParagraphStyle& style) {
  if (!multiple_above_one(style)) return std::nullopt;
  const double m = line_multiple(style);
  std::vector<std::string> families;
  const auto add = [&](const std::string& family) {
    if (!family.empty() && std::find(families.begin(), families.end(), family) == families.end()) {
      families.push_back(family);
    }
  };
  for (const model::Run& run : runs) {
    if (run.style.font_family) add(*run.style.font_family);
  }
  if (style.line_font_family) add(*style.line_font_family);
  if (families.empty()) families.push_back("Libertinus Serif");
  const auto extents = fonts::measure_family_list_extents(families);
  if (!extents) return std::nullopt;
  double size = 11.0;
  bool any = false;
  for (const model::Run& run : runs) {
    if (!run.style.size || !std::isfinite(*run.style.size)) continue;
    size = any ? std::max(size, *run.style.size) : *run.style.size;
    any = true;
  }
  if (!(size > 0)) return std::nullopt;
  const double extra = 0.9 * m;
  // The pitch is the multiple of a single line, as in a text box.
  const double H = std::max(extents->below + extra, 1.2 * m) * size;
  const double top = std::clamp(rnd(extra * size), 0.0, H);
  return fixed_text_edges(runs, top / size, (H - top) / size);
}

}  // namespace

std::optional<double> pixel_centring_shift(const model::ParagraphStyle& paragraph, std::span<const model::Run> runs,
                                           const CellParagraphContext& cell) {
  const std::optional<double> px = markup::glyph_pacing_step();
  if (cell.centring_parity == 2 || cell.spill_content || !px || paragraph.alignment != 1 ||
      paragraph.right_to_left == model::TriState::On || std::abs(cell.left_inset - cell.right_inset) > 1e-6) {
    return std::nullopt;
  }
  double rounded = 0.0;
  double exact_end = 0.0;
  bool any = false;
  for (const model::Run& run : runs) {
    if (run.text.empty()) continue;
    if (has_break_characters(run.text)) return std::nullopt;
  }
  for (const model::Run& run : runs) {
    if (run.text.empty()) continue;
    any = true;
    const auto size = positive_size(run);
    if (!size) return std::nullopt;
    const auto advances = run_advances(run, run.text);
    if (!advances) return std::nullopt;
    const double dot = markup::glyph_advance_step().value_or(*px);
    for (std::size_t i = 0; i < advances->size(); ++i) {
      const double step = rnd((*advances)[i] * *size / dot) * dot / *px;
      rounded += step;
      exact_end += i + 1 < advances->size() ? step : (*advances)[i] * *size / *px;
    }
  }
  if (!any) return std::nullopt;
  return pixel_centring_dx(cell, *px, rounded, exact_end);
}

// A project plan's and a Gantt chart's centred cells at 100 %, a test plan's at 72 %, each
// within a dot.
constexpr double kCentredLineOffset = kSheetCentredLineOffset;

std::optional<double> pixel_centring_dx(const CellParagraphContext& cell, double px, double rounded_width,
                                        double exact_end_width) {
  const double avail = (cell.cell_width - cell.left_inset - cell.right_inset) / px;
  if (avail <= 0 || exact_end_width > avail) return std::nullopt;
  const double start = (cell.cell_width / px - rounded_width) * 0.5 + kCentredLineOffset / px;
  const double dx = (start - (cell.left_inset / px + (avail - exact_end_width) * 0.5)) * px;
  if (!std::isfinite(dx) || std::abs(dx) <= 1e-9) return std::nullopt;
  return round3(dx);
}

namespace {

std::optional<double> trailing_adjustment(const model::ParagraphStyle& paragraph, std::span<const model::Run> runs,
                                          RunAdvances& known) {
  const std::optional<double> px = markup::glyph_pacing_step();
  if (!px || paragraph.alignment != 2) return std::nullopt;
  for (const model::Run& run : runs) {
    if (has_break_characters(run.text)) return std::nullopt;
  }
  const model::Run* last = nullptr;
  for (const model::Run& run : runs) {
    if (!run.text.empty()) last = &run;
  }
  if (!last) return std::nullopt;
  const auto size = positive_size(*last);
  if (!size) return std::nullopt;
  const std::optional<std::vector<double>>& advances = known.of(*last);
  if (!advances) return std::nullopt;
  const double l = advances->back();
  const double dot = markup::glyph_advance_step().value_or(*px);
  double o = rnd(l * *size / dot) * dot - *size * l;
  if (paragraph.aux_text) {
    if (const auto reserved = run_advances(*last, *paragraph.aux_text)) {
      for (const double a : *reserved) o += rnd(*size / dot * a) * dot;
    }
  }
  if (o == 0 || !std::isfinite(o)) return std::nullopt;
  return o;
}

}  // namespace

std::optional<double> right_trailing_pixel_adjustment(const model::ParagraphStyle& paragraph,
                                                      std::span<const model::Run> runs) {
  RunAdvances known(1);
  return trailing_adjustment(paragraph, runs, known);
}

namespace {

// What the placed form leaves to the table: text whose line the engine would set apart
// from the runs' own metrics, or that is more than plain runs.
bool run_can_be_placed(const model::Run& run) {
  const model::TextStyle& style = run.style;
  return !run.footnote && !run.text_box && !run.math && !style.text_edges && !style.highlight &&
         style.vertical_align == model::VerticalAlign::NotSet && !style.baseline_shift &&
         (!style.letter_spacing || *style.letter_spacing == 0) && style.small_caps != model::TriState::On &&
         !has_break_characters(run.text);
}

bool paragraph_can_be_placed(const model::ParagraphStyle& style, std::span<const model::Run> runs,
                             const CellParagraphContext& cell, bool spilled) {
  if (!cell.pixel_snapped || cell.slide_table || cell.spill_content != spilled || cell.several_paragraphs ||
      cell.cjk_text_row || cell.in_text_frame || runs.empty()) {
    return false;
  }
  if (style.alignment == 3 || style.right_to_left == model::TriState::On || style.text_edges || style.lead_text ||
      (style.tab_stops && !style.tab_stops->empty()) || style.space_before || style.space_after ||
      (style.first_line_indent && *style.first_line_indent != 0)) {
    return false;
  }
  return std::all_of(runs.begin(), runs.end(), run_can_be_placed);
}

// Inside a clipping box, text wider than the box reaches past the side its alignment
// holds it to.
std::string spill_alignment(const model::ParagraphStyle& style) {
  if (style.alignment == 1) return "#set align(center)\n";
  if (style.alignment == 2) return "#set align(right)\n";
  return "";
}

// Latin letters and the punctuation of figures and prose: characters the line's own face
// draws, so that its measured width is the engine's.
bool measured_as_drawn(std::string_view text) {
  while (!text.empty()) {
    const auto decoded = qv::base::decode_utf8_char(text);
    const char32_t c = decoded.code_point;
    const bool latin = (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c < 0x250);
    const bool punctuation = (c >= 0x2013 && c <= 0x201E) || c == 0x2026 || c == 0x20AC;
    if (!latin && !punctuation) return false;
    text.remove_prefix(std::max<std::size_t>(decoded.length, 1));
  }
  return true;
}

// The engine trims spaces at a line's ends, and draws a no-break space as wide as a
// space: a line placed by its measured widths must have neither.
bool edges_hold_no_space(std::span<const model::Run> runs) {
  const model::Run* first = nullptr;
  const model::Run* last = nullptr;
  for (const model::Run& run : runs) {
    if (run.text.empty()) continue;
    if (run.text.find("\u00A0") != std::string::npos) return false;
    if (!first) first = &run;
    last = &run;
  }
  if (!first) return false;
  const auto is_space = [](char c) { return c == ' ' || c == '\t'; };
  return !is_space(first->text.front()) && !is_space(last->text.back());
}

bool one_text_run(std::span<const model::Run> runs) {
  return std::count_if(runs.begin(), runs.end(), [](const model::Run& run) { return !run.text.empty(); }) == 1;
}

// The runs' text where `body` writes it as the escaped text alone and a string of it
// draws the same: printable ASCII, which the text writer rewrites in no other way.
std::optional<std::string> plain_text_of(std::span<const model::Run> runs, std::string_view body,
                                         const UntrackedTextScope& written) {
  std::string text;
  for (const model::Run& run : runs) text += run.text;
  const bool printable = std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
  if (!printable) return std::nullopt;
  const std::optional<std::string_view> composed = written.composed(text);
  if (composed ? *composed != body : nfc_string(text) != body) return std::nullopt;
  return text;
}

struct PlacedLineWidth {
  double width = 0.0;
  // What the measure may leave out.
  double margin = 0.0;
};

// The line's width as the engine sets it, bare or paced, the wider. The pacing's tracking
// follows every glyph of a run but its last, so the paced line ends on the last glyph's own
// advance.
std::optional<PlacedLineWidth> placed_line_width(std::span<const model::Run> runs, RunAdvances& known) {
  const std::optional<double> px = markup::glyph_advance_step();
  double exact = 0.0;
  double paced = 0.0;
  double margin = 0.1;
  for (const model::Run& run : runs) {
    if (run.text.empty()) continue;
    const auto size = positive_size(run);
    if (!size || !measured_as_drawn(run.text)) return std::nullopt;
    const std::optional<std::vector<double>>& advances = known.of(run);
    if (!advances) return std::nullopt;
    for (std::size_t i = 0; i < advances->size(); ++i) {
      const double a = (*advances)[i] * *size;
      exact += a;
      paced += px && i + 1 < advances->size() ? rnd(a / *px) * *px : a;
    }
    // The engine draws a no-break space as wide as a space, whatever the face gives it.
    if (run.text.find("\u00A0") != std::string::npos) margin = 1.0;
  }
  const double width = std::max(exact, paced);
  if (!std::isfinite(width)) return std::nullopt;
  return PlacedLineWidth{width, margin};
}

// A no-break space as the engine draws the line's text: as wide as a space of its face.
double separator_width(std::span<const model::Run> runs, double size) {
  for (const model::Run& run : runs) {
    if (run.text.empty()) continue;
    const auto space = run_advances(run, " ");
    const double width = space ? space->front() * size : 0.0;
    return std::isfinite(width) && width > 0 ? width : 0.0;
  }
  return 0.0;
}

}  // namespace

ConvertOutcome<bool> write_placed_cell_line(std::string& out, const model::Paragraph& paragraph,
                                            const PlacedCellBox& box, double overhang,
                                            const CellParagraphContext& cell, TypstGenContext& context,
                                            std::optional<PlacedLine>* placed) {
  const model::ParagraphStyle& style = paragraph.style;
  const std::span<const model::Run> runs = paragraph.runs;
  if (!paragraph_can_be_placed(style, runs, cell, box.spilled) ||
      (cell.vertical_alignment > 2 && cell.vertical_alignment != 255)) {
    return false;
  }
  const std::optional<CellTextMetrics> measured = measure_cell_text(runs, style, measure_settings(cell));
  if (!measured || !(measured->size > 0)) return false;
  // One size throughout: the line's edges are then the measured ones, whatever unit they
  // are written in.
  const std::optional<double> size = shared_run_size(runs);
  if (!size || *size != measured->size) return false;
  const double top = measured->top * measured->size;
  const double line = (measured->top + measured->bottom) * measured->size;
  // Taller than the box, the line overflows it the way the cell's alignment lets it.
  if (!std::isfinite(line) || !(line > 0) || !std::isfinite(box.height)) return false;

  const double left = std::max(finite_or(style.indent_left.value_or(0.0), 0.0), 0.0);
  const double right = std::max(finite_or(style.indent_right.value_or(0.0), 0.0), 0.0);
  const double room = box.width - left - right;
  RunAdvances known(runs.size());
  const std::optional<double> trailing = trailing_adjustment(style, runs, known);
  const std::optional<PlacedLineWidth> width = placed_line_width(runs, known);
  // A line that might break stays in the table, and spilled text that might reach past
  // its box is clipped there.
  const bool fits = width && width->width + (trailing ? round3(*trailing) : 0.0) + width->margin <= room;
  if (!fits && (!box.spilled || left > 0 || right > 0)) return false;
  if (!fits) {
    const double y = box.y + (overhang > 0 && std::isfinite(overhang) ? round3(overhang) : 0.0);
    out += "place(top + left, dx: " + pt(box.x) + ", dy: " + pt(y) + ", box(width: " + pt(box.width) +
           ", height: " + pt(line) + ", clip: true)[" + spill_alignment(style) +
           "#box(width: 10000000pt)[#set text(top-edge: " + pt(top) +
           ", bottom-edge: " + pt(-measured->bottom * measured->size) + ")\n";
    if (auto written = write_paragraph_runs(out, runs, nullptr, {}, {}, context); !written) return written.error();
    if (trailing) out += "#h(" + r3(*trailing) + "pt)";
    out += "]])\n";
    return true;
  }

  double baseline = box.y + top;
  if (!box.spilled && cell.vertical_alignment == 1) baseline = box.y + (box.height - line) / 2 + top;
  if (!box.spilled && cell.vertical_alignment == 2) baseline = box.y + box.height - line + top;
  if (overhang > 0 && std::isfinite(overhang)) baseline += round3(overhang);

  const char* side = "left";
  double dx = box.x + left;
  if (style.alignment == 1) {
    side = "center";
    dx = box.x + left + room / 2 - box.table_width / 2;
  } else if (style.alignment == 2) {
    side = "right";
    dx = box.x + box.width - right - box.table_width;
    // The pixel adjustment moves the line's right end, which the offset can do alone.
    if (trailing) dx -= round3(*trailing);
  }
  if (const auto shift = pixel_centring_shift(style, runs, cell)) dx += *shift;
  if (!std::isfinite(dx) || !std::isfinite(baseline)) return false;

  // The pacing moves the glyphs of one text: a line of several runs keeps its spacing in
  // the markup, so that the runs after the first follow the paced ones.
  if (placed && edges_hold_no_space(runs) && one_text_run(runs)) {
    std::string body;
    UntrackedTextScope untracked;
    if (auto written = write_paragraph_runs(body, runs, nullptr, {}, {}, context); !written) return written.error();
    if (const std::optional<UntrackedTextScope::Widths> widths = untracked.widths()) {
      // Where the engine would have aligned the paced line.
      double x = dx;
      if (style.alignment == 1) x = box.table_width / 2 + dx - widths->paced / 2;
      if (style.alignment == 2) x = box.table_width + dx - widths->paced;
      if (std::isfinite(x)) {
        std::optional<std::string> plain = widths->bare ? plain_text_of(runs, body, untracked) : std::nullopt;
        *placed = PlacedLine{x, baseline, widths->natural, box.table_width, std::move(body), widths->bare,
                             separator_width(runs, markup::printed_text_size(*size)), std::move(plain)};
        return true;
      }
    }
  }
  out += std::string("place(top + ") + side + ", dx: " + pt(dx) + ", dy: " + pt(baseline) + ")[";
  if (auto written = write_paragraph_runs(out, runs, nullptr, {}, {}, context); !written) return written.error();
  out += "]\n";
  return true;
}

ConvertOutcome<void> write_cell_paragraph(std::string& out, const model::Paragraph& paragraph,
                                          const CellParagraphContext& cell, TypstGenContext& context) {
  const model::ParagraphStyle& style = paragraph.style;
  const std::span<const model::Run> runs = paragraph.runs;
  const MeasureSettings settings = measure_settings(cell);
  const char* align_word = style.alignment == 0   ? "left"
                           : style.alignment == 1 ? "center"
                           : style.alignment == 2 ? "right"
                                                  : nullptr;
  const bool aligned = style.alignment <= 3;

  const std::optional<CellTextMetrics> measured = measure_cell_text(runs, style, settings);
  std::optional<std::string> edges;
  if (cell.slide_table) {
    edges = slide_multiple_edges(runs, style);
    if (!edges && !multiple_above_one(style)) {
      if (const auto own = runs_text_edges(runs, style)) edges = fixed_text_edges(runs, own->top, own->bottom);
    }
  } else if (measured) {
    edges = "#set text(top-edge: " + text_edge_length(measured->top, measured->size, runs) +
            ", bottom-edge: " + text_edge_length(-measured->bottom, measured->size, runs) + ")\n#set par(leading: " +
            num(measured->leading) + "pt)\n";
  }
  std::optional<double> strut;
  const std::span<const model::Run> nearest = nearest_runs_view(cell.nearest_runs);
  if (runs.empty() && !nearest.empty()) {
    if (cell.slide_table) {
      strut = runs_natural_line_height(nearest);
    } else if (const auto m = measure_cell_text(nearest, style, settings)) {
      strut = (m->top + m->bottom) * m->size;
    }
  }
  std::optional<double> leading_after;
  if (cell.content_follows && !cell.slide_table && !cell.cell_font && cell.pixel_metrics.mode == 2 &&
      !cell.pixel_snapped && cell.centring_parity == 2 && (!runs.empty() || !nearest.empty())) {
    const auto p = measure_cell_text(runs.empty() ? nearest : runs, style, settings);
    if (p && p->leading > 0.0001) leading_after = p->leading;
  }
  const bool zero_spacing = cell.several_paragraphs && (edges || strut);
  // Word lets a negative indent take the text out past the cell's margin.
  const double left = finite_or(style.indent_left.value_or(0.0), 0.0);
  const double right = finite_or(style.indent_right.value_or(0.0), 0.0);
  const bool side_insets = std::abs(left) > 0.0001 || std::abs(right) > 0.0001;
  const bool first_line = style.first_line_indent && std::isfinite(*style.first_line_indent) && !runs.empty() &&
                          std::abs(*style.first_line_indent) > 0.0001;
  // Word draws a cell paragraph's borders as a body paragraph's, within the cell's padding.
  const bool bordered = !cell.slide_table && !cell.pixel_snapped && has_paragraph_border(style);
  const bool wrapper = style.line_spacing.has_value() || edges || zero_spacing ||
                       style.right_to_left == model::TriState::On || aligned || side_insets || style.text_edges ||
                       bordered;

  const std::optional<double> shift = pixel_centring_shift(style, runs, cell);
  // A Word cell's line breaks after no slash: such a word that fits the cell goes whole
  // to the next line, a longer one breaks where the line is full. Other words wider than
  // the cell are left to the engine, whose faces may be wider than Word's.
  // Only a paragraph with such a word takes the line box; tab rows keep their own layout.
  std::string all_text;
  for (const model::Run& run : runs) all_text += run.text;
  const std::size_t first_slash = all_text.find('/');
  const bool slash_inside = first_slash != std::string::npos && first_slash + 1 < all_text.size();
  std::optional<ChunkFrame> line_box;
  if (slash_inside && !find_tab_in_runs(runs) && !cell.slide_table && !cell.pixel_snapped && !cell.spill_content &&
      cell.content_width && measured && context.flow_page_mode) {
    ChunkFrame frame;
    frame.edge_factors = model::TextEdges{measured->top, measured->bottom};
    frame.width = *cell.content_width - left - right;
    frame.width_known = std::isfinite(frame.width) && frame.width > 0;
    frame.break_long_words = false;
    if (frame.width_known) line_box = frame;
  }

  if (shift) out += "#move(dx: " + pt(*shift) + ")[";
  if (wrapper) {
    std::string args;
    bool first = true;
    if (aligned && !cell.spill_content) markup::push_typst_arg(args, first, "width: 100%");
    if (zero_spacing) {
      markup::push_typst_arg(args, first, "above: 0pt");
      markup::push_typst_arg(args, first, "below: 0pt");
    }
    if (side_insets) markup::push_typst_arg(args, first, "inset: (left: " + pt(left) + ", right: " + pt(right) + ")");
    // Alone in its cell a plain block only scopes the settings, which the engine would lay out
    // as a flow of its own inside the cell's.
    if (args.empty() && cell.alone_in_cell) out += "#[\n";
    else out += "#block(" + args + ")[\n";
    write_text_edges(out, style.text_edges);
    if (style.widow_control == model::TriState::Off && !cell.slide_table && !markup::legacy_compat_layout()) {
      out += "#set text(costs: (widow: 0%, orphan: 0%))\n";
    }
    // The edges end with a leading of their own.
    write_paragraph_settings(out, paragraph, context, edges.has_value());
    if (align_word) out += std::string("  #set align(") + align_word + ")\n";
    if (edges) out += *edges;
  }
  if (style.space_before && std::isfinite(*style.space_before)) out += "#v(" + pt(*style.space_before) + ")\n";
  // The space before and after stand outside the border, its own space inside.
  if (bordered) {
    out += "#block(width: 100%, above: 0pt, below: 0pt";
    write_paragraph_border_args(out, style, false);
    out += ")[\n";
    write_paragraph_double_rules(out, style);
  }
  if (first_line) {
    out += "#par(first-line-indent: (amount: " + pt(*style.first_line_indent) + ", all: true))[";
    // The engine indents no centred or right-aligned line; Word's first line still starts there.
    if ((style.alignment == 1 || style.alignment == 2) && !cell.slide_table && !cell.pixel_snapped) {
      out += "#h(" + pt(*style.first_line_indent) + ")";
    }
  }
  if (strut) {
    out += "#box(width: 0pt, height: " + pt(*strut) + ")";
  } else {
    const double interval = style.default_tab_width && *style.default_tab_width > 0 ? *style.default_tab_width
                                                                                      : cell.default_tab_interval;
    if (!cell.slide_table && runs.size() >= 2 && style.lead_text) {
      out += "#grid(columns: (auto, 1fr), gutter: 0pt, align: (left, right),\n  [";
      const std::optional<double> px = markup::glyph_pacing_step();
      if (!style.lead_text->empty() && px) {
        if (const auto size = positive_size(runs.front())) {
          if (const auto advances = markup::text_style_advances(runs.front().style, *style.lead_text)) {
            double w = 0.0;
            for (const double a : *advances) w += rnd(a * *size / *px) * *px;
            out += "#h(" + r3(w) + "pt)";
          }
        }
      }
      if (auto written = write_paragraph_runs(out, runs.subspan(0, 1), nullptr, {}, {}, context); !written) {
        return written;
      }
      out += "],\n  [";
      if (auto written = write_paragraph_runs(out, runs.subspan(1), nullptr, {}, {}, context); !written) {
        return written;
      }
      if (const auto a = right_trailing_pixel_adjustment(style, runs.subspan(1))) out += "#h(" + r3(*a) + "pt)";
      out += "],\n)\n";
    } else {
      std::optional<ConvertOutcome<void>> sheet_tabs;
      if (cell.pixel_snapped && (!style.tab_stops || style.tab_stops->empty()) && find_tab_in_runs(runs)) {
        sheet_tabs = write_sheet_cell_tabs(out, runs, interval, context);
      }
      // Word's cell text wraps between the cell's indents, where a later tab measures from.
      TabLayout tabs;
      if (cell.content_width && !cell.slide_table && !first_line && context.flow_page_mode &&
          style.alignment != 1 && style.alignment != 2 && style.right_to_left != model::TriState::On) {
        tabs.wraps = true;
        tabs.line_limit = *cell.content_width - left - right;
      }
      if (sheet_tabs) {
        if (!*sheet_tabs) return *sheet_tabs;
      } else if (auto written = write_runs_with_tab_stops(
              out, runs,
              style.tab_stops ? std::optional<std::span<const model::TabStop>>(*style.tab_stops) : std::nullopt,
              interval, tabs, line_box ? &*line_box : nullptr, {}, {}, context); !written) {
        return written;
      }
      if (cell.slide_table && (style.alignment == 1 || style.alignment == 2)) {
        const model::Run* last = nullptr;
        for (const model::Run& run : runs) {
          if (!run.text.empty()) last = &run;
        }
        if (last && last->style.letter_spacing && *last->style.letter_spacing != 0 &&
            std::isfinite(*last->style.letter_spacing)) {
          out += "#h(" + pt(*last->style.letter_spacing) + ")";
        }
      } else if (!cell.slide_table) {
        if (const auto a = right_trailing_pixel_adjustment(style, runs)) out += "#h(" + r3(*a) + "pt)";
        // A closing line break opens an empty line in a Word cell too.
        if (!cell.pixel_snapped) write_line_strut(out, runs, style, cell.grid_line_pitch, false);
      }
    }
  }
  if (first_line) out += "]";
  if (bordered) out += "\n]";
  const bool grid_fills =
      cell.cjk_text_row && !style.text_edges && cell.grid_line_pitch && *cell.grid_line_pitch > 0;
  // PowerPoint lets a cell's last paragraph keep its space after outside the row.
  const bool trailing_in_slide = cell.slide_table && !cell.content_follows;
  if (style.space_after && std::isfinite(*style.space_after) && !grid_fills && !trailing_in_slide) {
    out += "\n#v(" + pt(*style.space_after) + ")";
  }
  if (leading_after) out += "\n#v(" + pt(*leading_after) + ")";
  if (wrapper) out += "\n]";
  if (shift) out += "]";
  return {};
}

}  // namespace kestrevane::typst_gen
