#include "kestrevane/typst_gen/blocks/paragraph.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "base/trim.h"
#include "kestrevane/markup/call_bindings.h"
#include "kestrevane/markup/escape.h"
#include "kestrevane/markup/font_value.h"
#include "kestrevane/markup/text_state.h"
#include "kestrevane/typst_gen/blocks/block_sequence.h"
#include "kestrevane/typst_gen/blocks/drop_cap.h"
#include "kestrevane/typst_gen/blocks/paragraph_decorations.h"
#include "kestrevane/typst_gen/line_metrics.h"
#include "kestrevane/typst_gen/lists/paragraph_settings.h"
#include "kestrevane/typst_gen/number_text.h"
#include "kestrevane/typst_gen/text/nfc_string.h"
#include "kestrevane/typst_gen/text/tab_stops.h"
#include "kestrevane/typst_gen/text/text_runs.h"

namespace kestrevane::typst_gen {
namespace {

// Past this many words a paragraph beside a float is narrowed whole: each band measures
// its words again.
constexpr std::size_t kMaxWrapWords = 2000;

bool rule_is(const model::ParagraphStyle& style, std::uint8_t rule) {
  return style.line_spacing && style.line_spacing->rule == rule;
}

bool exact_or_at_least(const model::ParagraphStyle& style) { return rule_is(style, 1) || rule_is(style, 2); }

double line_width_factor(const model::LineStyle& side) {
  return side.dash == model::DashStyle::Double ? 3.0 : 1.0;
}

struct FloatSideText {
  const char* side;
  double inset;
};

// Where text is set on both sides of a float but a paragraph is narrowed whole, it takes
// the wider side.
FloatRecord one_sided(const FloatRecord& record, std::optional<double> column_width) {
  if (record.side != FloatSide::Both) return record;
  FloatRecord out = record;
  const double width = column_width.value_or(record.inset);
  if (record.left_end > width - record.inset) {
    out.side = FloatSide::Left;
    out.inset = std::max(0.0, width - record.left_end);
  } else {
    out.side = FloatSide::Right;
  }
  return out;
}

// ", top: …, bottom: …" of a float placed down the page; empty for others.
std::string page_extent(const FloatRecord& record) {
  if (!record.page_top || !std::isfinite(*record.page_top) || !std::isfinite(record.page_bottom)) return {};
  return ", top: " + pt(*record.page_top) + ", bottom: " + pt(record.page_bottom);
}

// ", column: …" of a float in a section of columns, which finds at layout the column its
// text stands in; empty elsewhere.
std::string column_extent(const FloatRecord& record, const TypstGenContext& context) {
  if (!context.in_columns || !std::isfinite(record.x)) return {};
  if (record.column_start && std::isfinite(*record.column_start) && record.column_width > 0) {
    return ", column: (x: " + pt(record.x) + ", width: " + pt(record.column_width) +
           ", start: " + pt(*record.column_start) + ")";
  }
  if (!context.content_width) return {};
  return ", column: (x: " + pt(record.x) + ", width: " + pt(*context.content_width) + ")";
}

// The width of the column a float's record narrows.
std::optional<double> record_column_width(const FloatRecord& record, const TypstGenContext& context) {
  return record.column_width > 0 ? std::optional<double>(record.column_width) : context.content_width;
}

FloatSideText float_side(const FloatRecord& record, std::uint8_t piece) {
  if (piece == 255) {
    if (record.side == FloatSide::Right) return {"right", record.inset};
    if (record.side == FloatSide::Left) return {"left", record.inset};
    if (record.side == FloatSide::Both) return {"both", record.inset};
    return {"below", 0.0};
  }
  if (piece == 0 && record.side == FloatSide::Left) return {"left", record.inset};
  if (piece == 1 && record.side == FloatSide::Right) return {"right", record.inset};
  return {"below", 0.0};
}

// The floats' reach left below a paragraph of `used` points.
void pass_floats(TypstGenContext& context, double used) {
  used = std::max(0.0, used);
  for (FloatRecord& record : context.floats) record.remaining_height -= used;
  std::erase_if(context.floats, [](const FloatRecord& record) { return record.remaining_height <= 0; });
}

// The width of the boxes a line holds alone, with nothing but spaces beside them; 0 for
// a line with text.
double lone_box_width(std::span<const model::Run> runs) {
  double width = 0.0;
  for (const model::Run& run : runs) {
    if (run.text_box) {
      width += std::max(0.0, finite_or(run.text_box->width, 0.0));
    } else if (run.footnote || run.math || !qv::base::trim_white_space(run.text).empty()) {
      return 0.0;
    }
  }
  return width;
}

// Whether a box of `width` finds no room beside a float: Word sets that line below it.
bool goes_below(const FloatRecord& record, double width, const TypstGenContext& context) {
  const std::optional<double> column = record_column_width(record, context);
  return width > 0.0 && column && *column - record.inset < width - 0.01;
}

std::string float_wrap_call(TypstGenContext& context, std::uint8_t piece, double line_height, double before,
                            bool words, bool justified, double box_width = 0.0) {
  std::string call = words ? "#zvk-float-flow((" : "#zvk-float-wrap((";
  bool below_all = box_width > 0.0;
  for (const FloatRecord& float_record : context.floats) {
    // Only words laid line by line go on both sides.
    const FloatRecord record =
        words && piece == 255 ? float_record : one_sided(float_record, record_column_width(float_record, context));
    const bool below = goes_below(record, box_width, context);
    below_all = below_all && below;
    const FloatSideText side = below ? FloatSideText{"below", 0.0} : float_side(record, piece);
    call += "(id: " + std::to_string(record.id) + ", side: \"" + side.side + "\", inset: " + pt(side.inset) +
            (record.side == FloatSide::Both ? ", start: " + pt(record.left_end) : std::string()) +
            page_extent(record) + column_extent(record, context) + ", pushes: " + (record.pushes ? "true" : "false") +
            "),";
  }
  call += "), " + pt(line_height) + ", " + pt(before);
  // Words laid line by line take the paragraph's inside as a function of its words.
  call += words ? std::string(", ") + (justified ? "true" : "false") + ", (words, first, last) => [\n" : ")[\n";
  pass_floats(context, before + line_height);
  // Set below them, the line has left the floats behind.
  if (below_all) context.floats.clear();
  return call;
}

std::optional<model::Paragraph> lead_in_runs(const model::Paragraph& paragraph, std::optional<double> grid) {
  const model::ParagraphStyle& style = paragraph.style;
  const std::size_t count = style.flag_b == 1 ? 2 : 1;
  if (style.flag_a == 0 || style.text_edges || exact_or_at_least(style) || paragraph.runs.size() <= count) {
    return std::nullopt;
  }
  const std::span<const model::Run> rest = std::span(paragraph.runs).subspan(count);
  const std::optional<FirstLineEdges> edges = paragraph_line_edges(rest, style, grid);
  if (!edges) return std::nullopt;
  const double bottom = largest_run_size(rest) * edges->bottom;
  if (!(bottom > 0) || !std::isfinite(bottom)) return std::nullopt;
  model::Paragraph copy = paragraph;
  model::ParagraphStyle single = style;
  single.line_spacing = model::LineSpacing{0, 1.0};
  for (std::size_t i = 0; i < count; ++i) {
    model::Run& run = copy.runs[i];
    const double size = run.style.size.value_or(11.0);
    if (!(size > 0) || !std::isfinite(size)) return std::nullopt;
    const auto own = paragraph_line_edges(std::span(&paragraph.runs[i], 1), single, grid);
    if (!own) return std::nullopt;
    run.style.text_edges = model::TextEdges{own->top, bottom / size};
  }
  return copy;
}

// Runs with text all of one size: their lines are as tall as the largest run's.
bool one_text_size(std::span<const model::Run> runs) {
  std::optional<double> seen;
  for (const model::Run& run : runs) {
    if (run.text.empty() && !run.footnote && !run.text_box) continue;
    const double size = run.style.size.value_or(11.0);
    if (seen && std::abs(*seen - size) > 0.001) return false;
    seen = size;
  }
  return true;
}

}  // namespace

std::string list_item_float_wrap_open(TypstGenContext& context, double line_height, double slack) {
  std::string records;
  for (const FloatRecord& float_record : context.floats) {
    // The marker stays where the list puts it: only a float on the text's right, which
    // narrows the text and not the marker, is kept clear of.
    const FloatRecord record = one_sided(float_record, record_column_width(float_record, context));
    if (record.side != FloatSide::Left || record.pushes) continue;
    records += "(id: " + std::to_string(record.id) + ", side: \"left\", inset: " + pt(record.inset) +
               page_extent(record) + column_extent(record, context) + ", pushes: false),";
  }
  const double used = std::isfinite(line_height) ? std::max(0.0, line_height) : 0.0;
  for (FloatRecord& record : context.floats) record.remaining_height -= used;
  std::erase_if(context.floats, [](const FloatRecord& record) { return record.remaining_height <= 0; });
  if (records.empty()) return {};
  std::string call = "#zvk-float-wrap((" + records + "), " + pt(used) + ", 0pt";
  if (slack > 0 && std::isfinite(slack)) call += ", slack: " + pt(slack);
  return call + ")[";
}

bool run_holds_only_spaces(const model::Run& run) {
  return !run.text.empty() && !run.footnote && !run.text_box && !run.math &&
         run.text.find_first_not_of(" \t") == std::string::npos;
}

double largest_run_size(std::span<const model::Run> runs) {
  // Word sizes a line by its text: a run of spaces beside it, in a larger size, does not.
  const bool text = std::any_of(runs.begin(), runs.end(), [](const model::Run& run) {
    return !run.text.empty() && !run_holds_only_spaces(run);
  });
  std::optional<double> largest;
  for (const model::Run& run : runs) {
    if (text && run_holds_only_spaces(run)) continue;
    if (run.style.size && std::isfinite(*run.style.size) && (!largest || *run.style.size > *largest)) {
      largest = run.style.size;
    }
  }
  return largest.value_or(11.0);
}

std::optional<FirstLineEdges> paragraph_line_edges(std::span<const model::Run> runs,
                                                   const model::ParagraphStyle& style,
                                                   std::optional<double> grid_pitch) {
  const std::optional<FontLineMetrics> metrics = measure_runs_font_metrics(runs);
  if (!metrics) return std::nullopt;
  const double size = largest_run_size(runs);
  const bool east_asian = runs_use_cjk_font(runs);
  const double ascent = metrics->ascent;
  const double descent = metrics->descent;
  const double natural = (ascent + descent) * size;
  double line = size * (east_asian ? east_asian_line_em(*metrics) : metrics->line_height);
  // On the section's grid a line takes whole pitches, its text centred in them.
  double grid_lift = 0.0;
  const bool has_grid = grid_pitch && *grid_pitch > 0 && std::isfinite(*grid_pitch);
  if (has_grid && style.snap_to_grid == model::TriState::On && std::isfinite(line)) {
    const double pitches = std::max(1.0, std::ceil(line / *grid_pitch - 1e-6));
    const double snapped = std::min(pitches, 64.0) * *grid_pitch;
    grid_lift = (snapped - line) * 0.5;
    line = snapped;
  } else if (has_grid && style.snap_to_grid != model::TriState::Off && runs_contain_cjk(runs) &&
             line <= *grid_pitch) {
    line = *grid_pitch;
  }
  // "At least" less than the text's own single line is that line.
  const bool at_least_single = rule_is(style, 2) && style.line_spacing->value < line;
  if (exact_or_at_least(style) && style.line_spacing->value > 0 && !at_least_single) {
    if (!(size > 0) || !std::isfinite(size)) return std::nullopt;
    const double h = style.line_spacing->value / size;
    if (ascent + descent <= h) {
      const double spare = (h - ascent - descent) * 0.5;
      return FirstLineEdges{ascent + spare, descent + spare};
    }
    return FirstLineEdges{std::max(0.0, h - descent), descent};
  }
  if (style.text_edges) return std::nullopt;
  double factor = 1.0;
  if (rule_is(style, 0)) {
    factor = style.line_spacing->value;
    if (!(factor > 0)) return std::nullopt;
  }
  if (!(natural > 0)) return std::nullopt;
  factor = bounded_line_multiple(factor, line);
  double top = ascent + (east_asian ? 0.15000000000000002 * (ascent + descent) : 0.0) + grid_lift / size;
  double bottom = std::max(0.0, factor * line - natural) / size + (ascent + descent) - top;
  const double spare = std::max(0.0, factor * line - std::max(line, natural)) / size;
  // Below single spacing Word draws the lines closer than the text is tall: the lost
  // height comes off the top of the line.
  if (const double shrunk = factor * line; shrunk < natural) {
    top = std::max(0.0, shrunk / size - bottom);
    bottom = shrunk / size - top;
  }
  if (!std::isfinite(top) || !std::isfinite(bottom)) return std::nullopt;
  return FirstLineEdges{top, bottom, std::isfinite(spare) ? std::min(spare, bottom) : 0.0};
}

std::optional<SpareLeading> spare_leading_settings(std::span<const model::Run> runs, const FirstLineEdges& edges) {
  if (!one_text_size(runs)) return std::nullopt;
  const double size = largest_run_size(runs);
  const double spare = edges.spare * size;
  if (!(spare > 0.0001) || !std::isfinite(spare)) return std::nullopt;
  return SpareLeading{"#set text(top-edge: " + text_edge_length(edges.top, size, runs) + ", bottom-edge: -" +
                          text_edge_length(edges.bottom - edges.spare, size, runs) + ")\n#set par(leading: " +
                          pt(spare) + ")\n",
                      spare};
}

std::optional<std::string> format_first_line_text_edges(std::span<const model::Run> runs,
                                                        const model::ParagraphStyle& style,
                                                        std::optional<double> grid_pitch) {
  const auto edges = paragraph_line_edges(runs, style, grid_pitch);
  if (!edges) return std::nullopt;
  const double size = largest_run_size(runs);
  return "#set text(top-edge: " + text_edge_length(edges->top, size, runs) + ", bottom-edge: -" +
         text_edge_length(edges->bottom, size, runs) + ")\n#set par(leading: 0pt)\n";
}

namespace {

ConvertOutcome<void> write_paragraph_content(std::string& out, const model::Paragraph& paragraph,
                                             TypstGenContext& context) {
  const bool beside_floats = std::exchange(context.beside_floats, false);
  const std::uint8_t piece = std::exchange(context.wrap_piece, 255);
  const bool column_words = std::exchange(context.column_words_pending, false);
  const model::ParagraphStyle& style = paragraph.style;
  if (style.right_to_left == model::TriState::On) context.wrote_right_to_left = true;
  const bool heading = style.outline_level.has_value();
  // An empty heading is an empty line to Word, as tall as its mark, and no entry of a contents.
  const bool has_text = !paragraph.runs.empty();
  // Lead-in runs take the edges of the line they lead into; the rest measures the line.
  std::optional<model::Paragraph> with_lead_ins = lead_in_runs(paragraph, context.line_grid);
  const model::Paragraph& written_paragraph = with_lead_ins ? *with_lead_ins : paragraph;
  const std::size_t lead_count = with_lead_ins ? (style.flag_b == 1 ? 2 : 1) : 0;
  const std::span<const model::Run> runs = std::span(paragraph.runs).subspan(lead_count);

  // Measures.
  const std::optional<FirstLineEdges> measured =
      has_text ? paragraph_line_edges(runs, style, context.line_grid) : std::nullopt;
  // Word lets the spacing a multiple of single spacing adds below a line fall past the
  // page's foot: on a top-level page paragraph it goes between the lines and after the
  // last one, so that a line at the foot needs only its own height. The gaps stay as they
  // were, since a firm space after the paragraph comes before the larger of its space
  // after and the next one's space before.
  const bool bordered_or_shaded = style.shading || style.horizontal_rule ||
                                  (style.borders && (style.borders->top || style.borders->bottom ||
                                                     style.borders->left || style.borders->right));
  const FirstLineEdges line_edges = measured.value_or(FirstLineEdges{});
  const double spare = measured && context.flow_section && context.block_depth <= 1 && !with_lead_ins &&
                               !beside_floats && !bordered_or_shaded && one_text_size(runs)
                           ? line_edges.spare * largest_run_size(runs)
                           : 0.0;
  const bool spare_between_lines = spare > 0.0001 && std::isfinite(spare);
  const double text_bottom = line_edges.bottom - (spare_between_lines ? line_edges.spare : 0.0);
  std::optional<std::string> edge_settings =
      measured ? format_first_line_text_edges(runs, style, context.line_grid) : std::nullopt;
  if (spare_between_lines) {
    if (auto moved = spare_leading_settings(runs, line_edges)) edge_settings = std::move(moved->settings);
  }
  double empty_line_height = 12.0;
  double empty_spare = 0.0;
  double bottom_offset = 0.0;
  if (!has_text) {
    // An "at least" line is as tall as its mark's at the least.
    if (rule_is(style, 1) || (rule_is(style, 2) && !style.mark_style)) {
      if (style.line_spacing->value > 0 && std::isfinite(style.line_spacing->value)) {
        empty_line_height = style.line_spacing->value;
      }
    } else if (style.text_edges) {
      const double size = style.mark_style && style.mark_style->size ? *style.mark_style->size : 11.0;
      empty_line_height = finite_or(size * (style.text_edges->top + style.text_edges->bottom), 12.0);
    } else if (style.mark_style) {
      // The paragraph mark's font and size make the line, as a character would.
      const model::Run mark{.text = {}, .style = *style.mark_style};
      const std::span<const model::Run> probe(&mark, 1);
      if (const auto edges = paragraph_line_edges(probe, style, context.line_grid)) {
        empty_line_height = finite_or(largest_run_size(probe) * (edges->top + edges->bottom), 12.0);
        // An empty line, as one of text, needs only its own height at the page's foot.
        if (context.flow_section && context.block_depth <= 1 && !beside_floats && !bordered_or_shaded) {
          empty_spare = std::clamp(finite_or(largest_run_size(probe) * edges->spare, 0.0), 0.0, empty_line_height);
        }
      }
    }
    if (style.borders && style.borders->bottom) {
      const double spacing = style.border_spacing ? style.border_spacing->bottom : 0.0;
      bottom_offset = finite_or(spacing + style.borders->bottom->width * line_width_factor(*style.borders->bottom), 0.0);
    }
  }
  const bool has_layout = edge_settings.has_value() || paragraph_has_layout_settings(style);
  const double left_indent = finite_or(style.indent_left.value_or(0.0), 0.0);
  const double right_indent = finite_or(style.indent_right.value_or(0.0), 0.0);
  const bool has_insets = left_indent != 0 || right_indent != 0;
  const bool bordered = style.borders && (style.borders->top || style.borders->bottom || style.borders->left ||
                                          style.borders->right);
  const bool insets_inner = has_insets && style.flag_a != 0 && (bordered || style.shading);
  const bool insets_outer = has_insets && !insets_inner;
  const bool first_line_wrapper = style.first_line_indent && std::isfinite(*style.first_line_indent) &&
                                  std::abs(*style.first_line_indent) > 0.0001 && !paragraph.runs.empty();
  const bool page_top_gap = style.space_before && *style.space_before > 0 && std::isfinite(*style.space_before) &&
                            style.keep_flag != 0 && context.page_top_gap;
  const bool outer_block = page_top_gap || insets_outer;

  // 1. Float wrap.
  std::string wrap_call;
  std::optional<std::vector<std::vector<model::Run>>> words;
  if (beside_floats && (outer_block || has_layout)) {
    if (!heading) {
      if (auto pieces = compute_float_wrap(paragraph)) {
        for (const FloatWrapPiece* part : {&pieces->first, &pieces->second}) {
          context.beside_floats = !context.floats.empty();
          context.wrap_piece = part->piece;
          auto written = write_paragraph_content(out, part->paragraph, context);
          if (!written) return written;
        }
        return {};
      }
    }
    double line_height;
    if (has_text) {
      const double size = largest_run_size(runs);
      line_height = measured ? size * (measured->top + measured->bottom) : size;
    } else {
      line_height = empty_line_height;
    }
    if (rule_is(style, 0)) line_height *= std::clamp(finite_or(style.line_spacing->value, 1.0), 0.0, 1.0);
    const double before =
        style.space_before && std::isfinite(*style.space_before) ? std::max(0.0, *style.space_before) : 0.0;
    // Word sets an empty paragraph's line in whatever room a float leaves beside it.
    const bool fits_beside = !has_text && std::all_of(context.floats.begin(), context.floats.end(),
                                                      [](const FloatRecord& record) {
                                                        return !record.pushes && (record.side != FloatSide::Below ||
                                                                                  record.room_beside);
                                                      });
    if (fits_beside) {
      pass_floats(context, before + line_height);
    } else {
      const double box_width = piece == 255 ? lone_box_width(runs) : 0.0;
      const bool box_below =
          box_width > 0.0 && std::any_of(context.floats.begin(), context.floats.end(), [&](const FloatRecord& record) {
            return goes_below(one_sided(record, record_column_width(record, context)), box_width, context);
          });
      if (piece == 255 && !heading && !box_below) {
        words = split_runs_into_words(std::span(written_paragraph.runs), kMaxWrapWords);
      }
      wrap_call = float_wrap_call(context, piece, line_height, before, words.has_value(), style.alignment == 3,
                                  box_below ? box_width : 0.0);
    }
  }
  if (column_words && wrap_call.empty() && !heading && has_text && (outer_block || has_layout)) {
    words = split_runs_into_words(std::span(written_paragraph.runs), kMaxWrapWords);
  }

  // An empty paragraph in a block of its own is only its height: as a block of that
  // height it costs the engine one element, not three (250,000 empty paragraphs: 1.8 GB).
  // The few distinct ones are bound once, and each use places that one element.
  if (!has_text && !outer_block && has_layout && wrap_call.empty() && !bordered && !style.shading &&
      !style.horizontal_rule) {
    std::string args = "width: 100%";
    write_block_vertical_spacing(args, style, bottom_offset);
    args += ", height: " + pt(empty_line_height - empty_spare) + ", breakable: false";
    markup::write_bound_element(out, markup::BoundCall::Block, args);
    out += '\n';
    if (empty_spare > 0.0001) out += "#v(" + pt(empty_spare) + ")\n";
    return {};
  }

  // 2. Outer block.
  if (outer_block) {
    std::string gap_label;
    if (page_top_gap) {
      gap_label = "zvk-page-top-gap-" + std::to_string(context.page_top_gap_counter++);
      out += "#metadata(none) <" + gap_label + ">\n";
    }
    out += "#block(width: 100%";
    write_block_vertical_spacing(out, style, bottom_offset);
    if (insets_outer) write_block_side_insets(out, std::pair{left_indent, right_indent});
    if (!has_text) out += ", breakable: false";
    out += ")[\n";
    if (page_top_gap) {
      out += "#context if locate(<" + gap_label + ">).position().y <= " + pt(*context.page_top_gap + 0.01) +
             " { v(" + pt(*style.space_before) + ") }\n";
    }
    out += wrap_call;
  }
  const bool wrap_in_outer = outer_block && !wrap_call.empty();

  // 3. Border block.
  const model::ParagraphBorders borders = style.borders.value_or(model::ParagraphBorders{});
  // Only the shading box of an empty paragraph can carry the top stroke through the space above.
  const bool shading_draws_top = !has_text && style.shading && style.space_before_override && borders.top &&
                                 borders.top->dash != model::DashStyle::Double;
  if (has_layout) {
    out += "#block(width: 100%";
    if (!outer_block && !has_insets) write_block_vertical_spacing(out, style, bottom_offset);
    write_paragraph_border_args(out, style, shading_draws_top);
    if (!has_text) out += ", breakable: false";
    out += ")[\n";
    write_paragraph_double_rules(out, style);
    if (!wrap_in_outer) out += wrap_call;
    if (insets_inner) {
      out += "#block(width: 100%, above: 0pt, below: 0pt, inset: (left: " + pt(left_indent) + ", right: " +
             pt(right_indent) + "))[\n";
    }
    write_text_edges(out, style.text_edges);
    // The first line's edges end with a leading of their own.
    if (has_text) write_paragraph_settings(out, paragraph, context, edge_settings.has_value());
    if (edge_settings) out += *edge_settings;
  } else if (!wrap_in_outer) {
    out += wrap_call;
  }
  const bool wrap_in_border = has_layout && !wrap_in_outer && !wrap_call.empty();
  const bool wrap_alone = !has_layout && !wrap_in_outer && !wrap_call.empty();
  std::string word_pieces;
  const auto close_wrappers = [&] {
    if (insets_inner && has_layout) out += "\n]";
    const std::string wrap_close = words ? "\n], " + word_pieces + ")" : std::string("\n]");
    if (wrap_in_border) out += wrap_close;
    if (has_layout) out += "\n]";
    if (wrap_in_outer || wrap_alone) out += wrap_close;
    if (outer_block) out += "\n]";
    out += "\n";
  };

  // 4. A paragraph without text keeps its line.
  if (!has_text) {
    write_paragraph_shading(out, style, false, shading_draws_top);
    out += "#v(" + pt(empty_line_height) + ")";
    if (style.horizontal_rule) {
      out += "\n";
      write_bottom_rule(out, *style.horizontal_rule, 0.0);
    }
    close_wrappers();
    return {};
  }

  // 5. Heading anchor for the tables of contents.
  if (heading) {
    std::string text;
    std::string family = "Calibri";
    bool family_found = false;
    for (const model::Run& run : paragraph.runs) {
      text += run.text;
      if (!family_found && run.style.font_family) {
        family = *run.style.font_family;
        family_found = true;
      }
    }
    out += "#metadata((level: " + std::to_string(*style.outline_level) + ", text: \"" +
           markup::escape_typst_string(text) + "\", font: " + markup::typst_font_value_for_family(family, text) +
           "))<zvk-toc>\n";
  }
  // 6, 7.
  const bool aligned = style.alignment <= 2;
  if (aligned) {
    static constexpr const char* kAlign[] = {"left", "center", "right"};
    out += std::string("#align(") + kAlign[style.alignment] + ")[";
  }
  // A heading inside a paragraph call prints nothing: its first-line wrapper goes inside.
  if (heading) out += "#heading(level: " + std::to_string(*style.outline_level) + ")[";
  if (first_line_wrapper) {
    // Only the first of the bands beside a float starts the paragraph's first line.
    const std::string amount = pt(*style.first_line_indent);
    out += "#par(first-line-indent: (amount: " + (words ? "if first { " + amount + " } else { 0pt }" : amount) +
           ", all: true))[";
    // The engine indents no centred or right-aligned line; Word's first line still starts there.
    if (!words && (style.alignment == 1 || style.alignment == 2)) out += "#h(" + amount + ")";
  }
  // 8. The line box: Korean words kept whole and overlong words broken within it.
  std::optional<ChunkFrame> line_box;
  if (style.tri_state != model::TriState::Off && context.flow_page_mode) {
    ChunkFrame frame;
    if (has_layout && measured) frame.edge_factors = model::TextEdges{line_edges.top, text_bottom};
    else if (has_layout) frame.edge_factors = style.text_edges;
    if (context.container_width) {
      frame.width = *context.container_width - left_indent - right_indent;
      frame.width_known = std::isfinite(frame.width) && frame.width > 0;
    }
    line_box = frame;
  }
  // 9. A hanging first line gets a stop at the left indent.
  std::optional<std::vector<model::TabStop>> stops = style.tab_stops;
  const bool right_side = style.alignment == 1 || style.alignment == 2 || style.right_to_left == model::TriState::On;
  const double first_line_start = (first_line_wrapper ? *style.first_line_indent : 0.0) + left_indent;
  if (!right_side && first_line_start < left_indent - 0.0001) {
    std::vector<model::TabStop> list = stops.value_or(std::vector<model::TabStop>{});
    const bool near = std::any_of(list.begin(), list.end(), [&](const model::TabStop& stop) {
      return std::abs(stop.position - left_indent) < 0.01;
    });
    if (!near) {
      const auto beyond = std::find_if(list.begin(), list.end(),
                                       [&](const model::TabStop& stop) { return stop.position > left_indent; });
      list.insert(beyond, model::TabStop{left_indent, 0, 0});
      stops = std::move(list);
    }
  }
  // 10. Runs.
  if (words) out += "#if first [";
  write_paragraph_shading(out, style, true, false);
  if (words) out += "]";
  const double interval = style.default_tab_width && *style.default_tab_width > 0 ? *style.default_tab_width
                                                                                   : context.tab_stop;
  TabLayout layout;
  layout.origin = first_line_start;
  layout.break_origin = left_indent;
  if (right_side) {
    layout.mode = 2;
  } else if (const std::optional<double> line_width = flow_line_width(context)) {
    layout.line_limit = *line_width - right_indent;
    layout.mode = layout.line_limit > left_indent ? 1 : 0;
  }
  // Since Word 2013 a right, centre or decimal stop past the line's end is taken at the
  // end: a contents entry keeps its line, its page number at the margin.
  if (stops && layout.mode == 1 && !markup::legacy_compat_layout()) {
    for (model::TabStop& stop : *stops) {
      if (stop.alignment != 0 && stop.position > layout.line_limit) stop.position = layout.line_limit;
    }
  }
  std::optional<std::span<const model::TabStop>> stop_span;
  if (stops) stop_span = std::span<const model::TabStop>(*stops);
  if (words) {
    word_pieces = "(";
    for (const std::vector<model::Run>& word : *words) {
      word_pieces += "[";
      auto written = write_runs_with_tab_stops(word_pieces, word, stop_span, interval, layout,
                                               line_box ? &*line_box : nullptr, {}, {}, context);
      if (!written) return written;
      word_pieces += "], ";
    }
    word_pieces += ")";
    if (column_words) context.column_pieces = word_pieces;
    out += "#words#if last [";
    write_line_strut(out, written_paragraph.runs, style, context.line_grid, spare_between_lines);
    out += "]";
  } else {
    auto written = write_runs_with_tab_stops(out, written_paragraph.runs, stop_span, interval, layout,
                                             line_box ? &*line_box : nullptr, {}, {}, context);
    if (!written) return written;
    write_line_strut(out, written_paragraph.runs, style, context.line_grid, spare_between_lines);
  }
  // 11.
  if (first_line_wrapper) out += "]";
  if (heading) out += "]";
  if (aligned) out += "]";
  if (style.horizontal_rule && has_layout) {
    out += "\n";
    write_bottom_rule(out, *style.horizontal_rule, 0.0);
  }
  close_wrappers();
  if (spare_between_lines) out += "#v(" + pt(spare) + ")\n";
  return {};
}

// Word breaks a paragraph kept whole that is taller than a page after all; an unbreakable
// block would run off the page. Roughly half an em a character, lines 1.5 times the size.
bool fits_one_page(const model::Paragraph& paragraph, const TypstGenContext& context) {
  if (!context.content_width || !(*context.content_width > 0) || !(context.content_height > 0)) return false;
  std::size_t characters = 0;
  for (const model::Run& run : paragraph.runs) characters += run.text.size();
  const double size = largest_run_size(paragraph.runs);
  const double lines = std::ceil(static_cast<double>(characters) * 0.5 * size / *context.content_width);
  return lines * size * 1.5 < context.content_height;
}

// Word's pagination of a paragraph on the page: the rules its blocks take, none when the
// engine's own (orphans and widows avoided, lines broken anywhere) are Word's too.
std::string pagination_rules(const model::Paragraph& paragraph, const TypstGenContext& context) {
  if (!context.flow_section || context.block_depth > 1) return {};
  const model::ParagraphStyle& style = paragraph.style;
  std::string rules;
  if (style.keep_next == model::TriState::On) rules += "#set block(sticky: true)\n";
  if (style.keep_lines == model::TriState::On && fits_one_page(paragraph, context)) {
    rules += "#set block(breakable: false)\n";
  }
  if (style.widow_control == model::TriState::Off) rules += "#set text(costs: (widow: 0%, orphan: 0%))\n";
  return rules;
}

}  // namespace

ConvertOutcome<void> write_paragraph_block(std::string& out, const model::Paragraph& paragraph,
                                           TypstGenContext& context) {
  if (paragraph.drop_cap) return write_drop_cap_paragraph(out, paragraph, context);
  const std::string rules = pagination_rules(paragraph, context);
  if (context.column_words && context.block_depth == 1 && !context.beside_floats) {
    // A paragraph the columns can cut: its markup as a function of the words each piece takes.
    std::string inner;
    context.column_pieces.reset();
    context.column_words_pending = true;
    auto written = write_paragraph_content(inner, paragraph, context);
    context.column_words_pending = false;
    if (!written) return written;
    if (!context.column_pieces) {
      out += rules.empty() ? inner : "#[\n" + rules + inner + "]\n";
      return {};
    }
    out += std::string("#metadata(zvk-column-words(") + (paragraph.style.alignment == 3 ? "true" : "false") +
           (paragraph.style.widow_control == model::TriState::Off ? ", false" : ", true") +
           ", (words, first, last) => [\n" + rules + inner + "\n], " + *context.column_pieces + "))\n";
    context.column_pieces.reset();
    return {};
  }
  if (rules.empty()) return write_paragraph_content(out, paragraph, context);
  out += "#[\n" + rules;
  auto written = write_paragraph_content(out, paragraph, context);
  out += "]\n";
  return written;
}

}  // namespace kestrevane::typst_gen
