/*
 * Estimates how tall a header or footer comes out, and from that where the body text must begin or
 * end. header_top_requirement runs estimate_header_extent by two methods, adds the reach of placed
 * objects and the rows of in-flow tables, and takes the largest result. footer_bottom_requirement
 * uses the spaced method alone and keeps the given margin as soon as something cannot be measured.
 * Text heights rest on count_wrapped_lines, which fills lines greedily from measured word widths.
 * A failed measurement travels up as an empty optional, and neither function returns less than a
 * finite margin it was given.
 */
#include <algorithm>
#include <cmath>
#include <variant>

#include "kestrevane/fonts/line_metrics.h"
#include "kestrevane/typst_gen/number_text.h"
#include "kestrevane/typst_gen/pages/header_footer.h"
#include "kestrevane/typst_gen/tables/cell_metrics.h"
#include "kestrevane/typst_gen/text/chunked_runs.h"

namespace kestrevane::typst_gen {
namespace {

using model::ParagraphFragment;

// LineMetrics adds paragraph gaps and the split of each line above and below its baseline. Stacked
// adds box heights without paragraph spacing. StackedWithSpacing also counts spacing, line rules
// and blank paragraphs.
enum class Method { LineMetrics, Stacked, StackedWithSpacing };

// NaN never wins a maximum.
double max_of(double a, double b) {
  // std::max alone would return a NaN passed as its first argument, because comparing with NaN is
  // false. Two NaN still give NaN.
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::max(a, b);
}

bool estimate_has_picture(const ParagraphFragment& paragraph) {
  return std::any_of(paragraph.items.begin(), paragraph.items.end(),
                     [](const auto& entry) { return std::holds_alternative<model::Image>(entry); });
}

// 0 when there is no picture or none states a height, so the result can go straight into a maximum
// with the line height.
double tallest_picture(const ParagraphFragment& paragraph) {
  double tallest = 0.0;
  for (const auto& entry : paragraph.items) {
    const auto* image = std::get_if<model::Image>(&entry);
    if (image && image->height) tallest = max_of(tallest, finite_or(*image->height, 0.0));
  }
  return tallest;
}

bool has_marker(const ParagraphFragment& paragraph) {
  return paragraph.style.aux_text.has_value() || paragraph.style.aux_style.has_value();
}

// The run must have a font family, which is read unchecked here; count_wrapped_lines tests it
// before calling. The width in em is scaled by the size, 11 pt if not set: 0.5 em gives 5.5 pt.
std::optional<double> measure_piece_width(const model::Run& run, std::string_view piece) {
  std::string text;
  for (const char c : piece) {
    // These two control characters are dropped before measuring, so they add no width.
    if (c != '\x11' && c != '\x12') text += c;
  }
  const double size = finite_or(run.style.size.value_or(11.0), 11.0);
  const auto em = fonts::measure_text_width_em(*run.style.font_family, run.style.bold == model::TriState::On, text);
  if (!em || !std::isfinite(*em)) return std::nullopt;
  return *em * size;
}

std::uint64_t fragment_line_count(const ParagraphFragment& paragraph, double width) {
  const double indents = finite_or(paragraph.style.indent_left.value_or(0.0), 0.0) +
                         finite_or(paragraph.style.indent_right.value_or(0.0), 0.0);
  // Both side indents narrow the line, while a first-line indent is not counted. Indents that use
  // up the whole width lead to the answer 1.
  return count_wrapped_lines(header_paragraph_runs(paragraph), width - indents);
}

// Height of a paragraph that has no items. A fixed line rule is the height itself. A multiple is
// applied only in mode 2; in other modes, or when the probe cannot be measured, the paragraph's
// box height is used.
std::optional<double> marker_paragraph_height(const ParagraphFragment& paragraph,
                                              const std::optional<model::TextStyle>& fallback, int mode) {
  const auto& spacing = paragraph.style.line_spacing;
  if (spacing && std::isfinite(spacing->value) && spacing->value > 0) {
    if (spacing->rule == 1 || spacing->rule == 2) return spacing->value;
    if (spacing->rule == 0 && mode == 2) {
      // With no text to measure, a single letter stands in, in the paragraph mark's style or else
      // the fallback: a multiple of 1.5 on a natural line of 14 pt gives 21 pt.
      const model::Run probe{.text = "M",
                             .style = paragraph.style.mark_style.value_or(fallback.value_or(model::TextStyle{}))};
      if (const auto height = runs_line_height(std::span(&probe, 1))) return spacing->value * *height;
    }
  }
  return header_paragraph_box_height(paragraph, fallback, true);
}

// The result includes `distance`, so it is measured from the page edge, not from the header's top.
// One counted paragraph that cannot be measured makes the whole estimate empty.
std::optional<double> estimate_header_extent(const model::HeaderFooter& header,
                                             const std::optional<model::TextStyle>& fallback, bool objects_found,
                                             double width, double distance, Method method) {
  const auto& paragraphs = header.paragraphs;
  double total = 0.0;
  if (method == Method::LineMetrics) {
    std::vector<ParagraphFragment> flow;
    for (const auto& paragraph : paragraphs) {
      if (is_flow_paragraph(paragraph)) flow.push_back(paragraph);
    }
    for (const double gap : paragraph_gaps(flow, false)) total += gap;
    for (const auto& paragraph : flow) {
      const auto split = header_paragraph_line_split(paragraph);
      if (!split) return std::nullopt;
      // Every wrapped line takes the full split: 10 above and 3 below over two lines add 26.
      total += (split->above + split->below) * static_cast<double>(fragment_line_count(paragraph, width));
    }
    return distance + total;
  }
  const bool spaced = method == Method::StackedWithSpacing;
  bool counted = false;
  double last_after = 0.0;
  for (const ParagraphFragment& paragraph : paragraphs) {
    // Placed on the page, out of the header's flow: a text box never pushes the body down.
    if (paragraph.placement && paragraph.placement->h_anchor == 0 && paragraph.placement->v_anchor == 0) continue;
    if (spaced) {
      const double before = std::max(0.0, finite_or(paragraph.style.space_before.value_or(0.0), 0.0));
      // Neighbouring spaces overlap, and the larger one counts: 8 after and 12 before give 12, not
      // 20. The first paragraph's space before counts in full, and the last one's space after is
      // added once the loop is done.
      total += counted ? std::max(last_after, before) : before;
      last_after = std::max(0.0, finite_or(paragraph.style.space_after.value_or(0.0), 0.0));
    }
    counted = true;
    if (paragraph.items.empty() && has_marker(paragraph)) {
      const auto height = marker_paragraph_height(paragraph, fallback, spaced ? 2 : 0);
      if (!height) return std::nullopt;
      total += *height;
      continue;
    }
    // A blank paragraph is skipped by the plain method but takes its line height in the spaced
    // one. Once placed objects were found it is measured below like any other paragraph.
    if (!objects_found && fragment_is_blank(paragraph)) {
      if (spaced) {
        const auto height = marker_paragraph_height(paragraph, fallback, 2);
        if (!height) return std::nullopt;
        total += *height;
      }
      continue;
    }
    const auto runs = header_paragraph_runs(paragraph);
    // At least 1, so the unsigned n - 1 below cannot wrap around.
    const std::uint64_t n = fragment_line_count(paragraph, width);
    const auto& rule = paragraph.style.line_spacing;
    if (spaced && !runs.empty() && rule && std::isfinite(rule->value) && rule->value > 0) {
      std::optional<double> line;
      if (rule->rule == 1 || rule->rule == 2) {
        line = rule->value;
      } else if (rule->rule == 0) {
        if (const auto natural = runs_line_height(runs)) line = rule->value * *natural;
      }
      if (line) {
        // Only the first line grows to the picture's height. With a line of 21, three lines and a
        // picture of 40, that is 40 + 2 * 21 = 82, plus the borders.
        total += max_of(*line, tallest_picture(paragraph)) + static_cast<double>(n - 1) * *line +
                 header_border_extent(paragraph);
        continue;
      }
    }
    auto first = objects_found ? header_paragraph_box_height(paragraph, fallback, true)
                               : header_paragraph_box_height(paragraph, std::nullopt, false);
    // Without placed objects the first try does without the fallback style; a paragraph with a
    // picture gets a second try with it before the estimate is given up.
    if (!first && estimate_has_picture(paragraph)) first = header_paragraph_box_height(paragraph, fallback, true);
    if (!first) return std::nullopt;
    // An inline picture makes its line as tall as itself.
    total += max_of(*first, tallest_picture(paragraph));
    if (n > 1) {
      const auto line = runs_line_height(runs);
      if (!line) return std::nullopt;
      // The box height above covers the first line only; each further line adds its bare line
      // height.
      total += static_cast<double>(n - 1) * *line;
    }
  }
  if (spaced && counted) total += last_after;
  return distance + total;
}


// A paragraph of an in-flow header table's cell, measured as the cell writer sets it.
std::optional<double> cell_paragraph_height(std::span<const model::Block> blocks, std::size_t index, double width,
                                            const MeasureSettings& settings, TypstGenContext& context) {
  // The block at `index` must be a paragraph, as std::get throws otherwise; in_flow_table_height
  // checks this before it calls.
  const auto& paragraph = std::get<model::Paragraph>(blocks[index].kind);
  for (const model::Run& run : paragraph.runs) {
    if (run.text_box) return std::nullopt;
  }
  // An empty paragraph still takes up a line, so its metrics come from the nearest runs or the
  // default style.
  const NearestRuns nearest = paragraph.runs.empty()
                                  ? nearest_runs_for_metrics(blocks, index, context.default_text_style, true)
                                  : NearestRuns{std::span<const model::Run>(paragraph.runs)};
  if (std::holds_alternative<std::monostate>(nearest)) return std::nullopt;
  const std::span<const model::Run> runs = nearest_runs_view(nearest);
  const auto metrics = measure_cell_text(runs, paragraph.style, settings);
  if (!metrics) return std::nullopt;
  const double indents = finite_or(paragraph.style.indent_left.value_or(0.0), 0.0) +
                         finite_or(paragraph.style.indent_right.value_or(0.0), 0.0);
  // Borrowed runs give an empty paragraph its line height, not its length, so it is one line
  // however long they are.
  const std::uint64_t lines = paragraph.runs.empty() ? 1 : count_wrapped_lines(paragraph.runs, width - indents);
  const double n = static_cast<double>(lines);
  // Top and bottom are shares of the font size, and leading lies only between lines: two lines
  // with 0.8 and 0.2 at 10 pt and a leading of 4 make 2 * 10 + 4 = 24, before the paragraph's
  // spacing.
  double height = n * (metrics->top + metrics->bottom) * metrics->size + (n - 1) * metrics->leading +
                  std::max(0.0, finite_or(paragraph.style.space_before.value_or(0.0), 0.0)) +
                  std::max(0.0, finite_or(paragraph.style.space_after.value_or(0.0), 0.0));
  // One more leading separates this paragraph from the block that follows it in the cell.
  if (index + 1 < blocks.size()) height += metrics->leading;
  return height;
}

// The rows of an in-flow header table, each its exact height or its tallest cell; none
// when some cell is merged, reaches past the grid or holds more than paragraphs.
std::optional<double> in_flow_table_height(const model::Table& table, TypstGenContext& context) {
  const model::Insets padding = table.default_cell_margins.value_or(model::Insets{5, 5, 5, 5});
  const std::size_t columns = table.column_widths.size();
  double total = 0.0;
  for (const model::TableRow& row : table.rows) {
    for (const model::TableCell& cell : row.cells) {
      // Checked before the exact height, so one cell spanning several rows rules out the table
      // even where its row states a height.
      if (cell.rowspan != 1) return std::nullopt;
    }
    if (row.exact_height) {
      // An exact height does not depend on the content, so the cells are not measured and cannot
      // make the estimate fail.
      total += finite_or(*row.exact_height, 0.0);
      continue;
    }
    double tallest = 0.0;
    std::size_t column = 0;
    for (const model::TableCell& cell : row.cells) {
      const std::size_t span = std::max<std::uint32_t>(cell.colspan, 1);
      // The first test keeps `columns - span` from wrapping below zero. With 4 columns, a span of
      // 2 at column 3 fails because 3 > 2, and the width loop never reads past the grid.
      if (span > columns || column > columns - span) return std::nullopt;
      double width = 0.0;
      for (std::size_t i = column; i < column + span; ++i) width += table.column_widths[i];
      column += span;
      const model::Insets insets = cell_text_insets(cell, padding);
      width -= insets.left + insets.right;
      MeasureSettings settings;
      settings.vertical_alignment = cell.vertical_alignment;
      double height = insets.top + insets.bottom;
      for (std::size_t i = 0; i < cell.blocks.size(); ++i) {
        // A logo in a cell: the picture's own height and its paragraph's spacing.
        if (const auto* image = std::get_if<model::Image>(&cell.blocks[i].kind)) {
          if (!image->height) return std::nullopt;
          const std::optional<model::BlockSpacing> spacing = model::block_spacing(cell.blocks[i]);
          height += finite_or(*image->height, 0.0) + (spacing ? spacing->before + spacing->after : 0.0);
          continue;
        }
        if (!std::holds_alternative<model::Paragraph>(cell.blocks[i].kind)) return std::nullopt;
        const auto paragraph = cell_paragraph_height(cell.blocks, i, width, settings, context);
        if (!paragraph) return std::nullopt;
        height += *paragraph;
      }
      tallest = max_of(tallest, height);
    }
    // A row is as tall as its tallest cell but not lower than its minimum height.
    total += max_of(finite_or(row.min_height.value_or(0.0), 0.0), tallest);
  }
  return std::isfinite(total) ? std::optional<double>(total) : std::nullopt;
}

}  // namespace

std::uint64_t count_wrapped_lines(std::span<const model::Run> runs, double width) {
  // Written as a negation so that a NaN width is caught too. 1 is also the answer for tabs, a
  // missing font family or a failed measurement, so a doubtful text counts as a single line.
  if (!(width > 0) || runs.empty()) return 1;
  for (const model::Run& run : runs) {
    if (run.text.find('\t') != std::string::npos) return 1;
  }
  std::uint64_t count = 1;
  double line = 0.0;
  double pending = 0.0;  // the word a run's last piece began, continued by the next run
  for (const model::Run& run : runs) {
    if (!run.style.font_family) return 1;
    const auto space = measure_piece_width(run, " ");
    if (!space) return 1;
    std::string_view text = run.text;
    while (!text.empty()) {
      const std::size_t cut = text.find_first_of(" \n\r\v");
      const std::string_view word = text.substr(0, cut);
      const auto measured = measure_piece_width(run, word);
      if (!measured) return 1;
      const double w = pending + *measured;
      if (cut == std::string_view::npos) {
        // No separator follows, so the word may go on in the next run. Its width is carried over,
        // and a word set half in bold is fitted as one.
        pending = w;
        break;
      }
      pending = 0.0;
      if (text[cut] == ' ') {
        // The space after a word does not count towards the fit, only towards the next word's
        // start. In a width of 100 with spaces of 5, words of 60 and 30 share a line (65 + 30 =
        // 95), and another 30 starts the second. A word too wide for any line adds no break at the
        // start of one, and repeated spaces add none either.
        if (line > 0 && w > 0 && line + w > width) {
          ++count;
          line = w + *space;
        } else {
          line += w + *space;
        }
      } else {
        // A hard break always ends a line; the word just before it may have wrapped as well, which
        // makes two.
        count += 1 + ((line > 0 && w > 0 && line + w > width) ? 1 : 0);
        line = 0.0;
      }
      text.remove_prefix(cut + 1);
    }
  }
  // The last word has no separator after it, so its fit is still untested when the loop ends.
  if (line > 0 && pending > 0 && line + pending > width) ++count;
  return count;
}

// Decides whether the line-metrics method suits these paragraphs. The order of the tests matters:
// borders and unmeasurable lines rule it out first, a fixed line height then settles for it, and
// only after that do placed paragraphs and pictures rule it out. What is left needs a reason to
// use it: a line multiple, a blank paragraph or a gap.
bool header_uses_line_metrics(std::span<const ParagraphFragment> paragraphs, bool drop_first_gap) {
  std::vector<ParagraphFragment> flow;
  bool any_visible = false;
  for (const ParagraphFragment& paragraph : paragraphs) {
    if (fragment_is_visible(paragraph)) {
      any_visible = true;
      if (paragraph.borders) return false;
    }
    if (is_flow_paragraph(paragraph)) flow.push_back(paragraph);
  }
  if (!any_visible) return false;
  for (const auto& paragraph : flow) {
    // The line-metrics estimate gives up at the first flow paragraph without a split, so each of
    // them must have one before that method is chosen.
    if (!header_paragraph_line_split(paragraph)) return false;
  }
  for (const auto& paragraph : flow) {
    const auto& rule = paragraph.style.line_spacing;
    if (!fragment_is_blank(paragraph) && rule && rule->rule == 1 && rule->value > 0) return true;
  }
  for (const ParagraphFragment& paragraph : paragraphs) {
    if (paragraph.placement && (paragraph.placement->h_anchor != 0 || paragraph.placement->v_anchor != 0)) {
      return false;
    }
  }
  if (std::any_of(flow.begin(), flow.end(), estimate_has_picture)) return false;
  for (const auto& paragraph : flow) {
    const auto& rule = paragraph.style.line_spacing;
    // A multiple of 1 is natural spacing and no reason by itself; the small margin absorbs
    // rounding in the stored value.
    if (rule && rule->rule == 0 && rule->value > 0 && std::abs(rule->value - 1) > 0.000001) return true;
    if (fragment_is_blank(paragraph)) return true;
  }
  for (const double gap : paragraph_gaps(paragraphs, drop_first_gap)) {
    if (gap > 0) return true;
  }
  return false;
}

// None when line metrics apply, when the first visible paragraph holds a picture, or when the
// offset is below 0.02. Otherwise it is rounded to four decimals, so 0.123456 becomes 0.1235. It
// may be negative, and header_top_requirement ignores it then.
std::optional<double> header_first_line_offset(std::span<const ParagraphFragment> paragraphs) {
  if (header_uses_line_metrics(paragraphs, false)) return std::nullopt;
  const auto first = std::find_if(paragraphs.begin(), paragraphs.end(), fragment_is_visible);
  if (first == paragraphs.end() || estimate_has_picture(*first)) return std::nullopt;
  const auto offset = runs_metric_offset(header_paragraph_runs(*first));
  if (!offset || std::abs(*offset) < 0.02) return std::nullopt;
  return std::round(*offset * 10000) / 10000;
}

double header_top_requirement(const model::HeaderFooter& header, const HeaderRoom& room, double top,
                              TypstGenContext& context) {
  const double own = room.own_top;
  bool found = false;
  double reach = 0.0;
  if (room.later_page) {
    for (const model::AnchoredObject& object : header.anchored) {
      if (object.table_without_position || object.placement.v_anchor != 0 || !(object.height > 0)) continue;
      // Without a stated y the alignment places the object: on a page 792 high, an object of 100
      // starts at 346 when centred and at 692 at the bottom, otherwise at 0.
      double y = 0.0;
      if (object.placement.y) {
        y = *object.placement.y;
      } else if (object.placement.v_align == 1) {
        y = (room.page_height - object.height) * 0.5;
      } else if (object.placement.v_align == 2) {
        y = room.page_height - object.height;
      }
      // Only an object that starts above the header's own top and ends below it counts. One lying
      // wholly on either side does not move the body.
      if (y < own && std::max(y, 0.0) + object.height > own) {
        reach = found ? max_of(reach, std::max(y, 0.0) + object.height) : std::max(y, 0.0) + object.height;
        found = true;
      }
    }
  }
  double tables = 0.0;
  if (room.measure_tables) {
    for (const model::AnchoredObject& object : header.anchored) {
      const auto* table = std::get_if<model::Table>(&object.object);
      if (!object.table_without_position || !table) continue;
      // A table that cannot be measured adds nothing here, whereas the footer gives up its whole
      // estimate in that case.
      tables += in_flow_table_height(*table, context).value_or(0.0);
    }
  }
  const double distance = header.distance.value_or(0.0);
  const auto& fallback = context.default_text_style;
  // `found` goes into both estimates, where it changes how blank paragraphs and the fallback style
  // are treated, so the object scan has to come first.
  const auto a1 = estimate_header_extent(header, fallback, found, room.text_width, distance,
                                         header_uses_line_metrics(header.paragraphs, false) ? Method::LineMetrics
                                                                                            : Method::Stacked);
  const auto a2 =
      estimate_header_extent(header, fallback, found, room.text_width, distance, Method::StackedWithSpacing);
  if (!a1 && !a2 && !found) return top;
  double a = a1.value_or(0.0);
  if (found) {
    double first_line = 0.0;
    // Searched from the end: the last in-flow paragraph that can be measured adds its height below
    // the objects' reach.
    for (auto it = header.paragraphs.rbegin(); it != header.paragraphs.rend(); ++it) {
      if (!fragment_in_flow(*it)) continue;
      if (const auto height = header_paragraph_box_height(*it, fallback, true)) {
        first_line = *height;
        break;
      }
    }
    a = max_of(a, reach + first_line);
  }
  const double b = a2 ? tables + *a2 : 0.0;
  // A header that ends within its own top leaves the margin alone, and the negated test sends NaN
  // the same way.
  if (!(max_of(a, b) > own)) return top;
  const double raised = a + std::max(header_first_line_offset(header.paragraphs).value_or(0.0), 0.0);
  // With top and own at 72, a at 80, an offset of 1.5 and b at 84, the candidates are 72, 81.5 and
  // 84, and the body starts at 84.
  const double result = max_of(top, max_of(raised, b));
  return std::isfinite(result) ? result : top;
}

// Word lifts the body's foot above a footer taller than the bottom margin, its empty
// paragraphs, their spacing and the rows of its tables included.
double footer_bottom_requirement(const model::HeaderFooter& footer, double text_width, double bottom,
                                 TypstGenContext& context) {
  // Without a finite distance the footer has no known starting point from the page edge, so the
  // margin stays.
  if (!footer.distance || !std::isfinite(*footer.distance)) return bottom;
  double tables = 0.0;
  for (const model::AnchoredObject& object : footer.anchored) {
    // A placed object stands out of the footer's flow, where it may or may not reach the body.
    if (!is_flow_table(object)) return bottom;
    const auto height = in_flow_table_height(std::get<model::Table>(object.object), context);
    if (!height) return bottom;
    tables += *height;
  }
  for (const ParagraphFragment& paragraph : footer.paragraphs) {
    // One paragraph outside the flow or with a picture is enough to keep the margin, since the sum
    // would no longer describe the whole footer.
    if (!is_flow_paragraph(paragraph) || estimate_has_picture(paragraph)) return bottom;
  }
  const auto reach = estimate_header_extent(footer, context.default_text_style, false, text_width, *footer.distance,
                                            Method::StackedWithSpacing);
  // The margin can only grow: an extent of 86 and tables of 20 make 106, which replaces a margin
  // of 72 but not one of 110.
  if (!reach || !std::isfinite(*reach + tables) || !(*reach + tables > bottom)) return bottom;
  return *reach + tables;
}

}  // namespace kestrevane::typst_gen
