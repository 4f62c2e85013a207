/*
 * Writes a list as Typst markup in which each item is a block of its own and its marker is
 * ordinary text. write_list settles the line gap or text edges from the first item, opens an
 * enclosing block if that item's style needs one, then goes through the items. For each it builds
 * the marker text from a running counter, turns it into a run styled from the list level or the
 * body, and sets it in a grid column or at the head of the paragraph. The counter lives only
 * inside write_list, so numbering depends on items being written in order. Callers check
 * list_items_share_paragraph_style first, because alignment, leading and outer spacing are read
 * from the first item alone.
 */
#include "kestrevane/typst_gen/lists/word_lists.h"
#include "kestrevane/typst_gen/text/text_boxes.h"

#include <algorithm>
#include <cmath>

#include "base/fmt_number.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "kestrevane/markup/list_markers.h"
#include "kestrevane/markup/text_style_args.h"
#include "kestrevane/typst_gen/line_metrics.h"
#include "kestrevane/typst_gen/lists/common_run_style.h"
#include "kestrevane/typst_gen/lists/list_writer.h"
#include "kestrevane/typst_gen/lists/paragraph_settings.h"
#include "kestrevane/typst_gen/text/text_cells.h"
#include "kestrevane/typst_gen/text/cjk_text.h"

namespace kestrevane::typst_gen {
namespace {

using model::Run;
using qv::base::fmt_number;

// Absolute slack for points and for line multiples alike: 12 and 12.00005 count as equal, 12 and
// 12.001 do not.
constexpr double kTolerance = 0.0001;

std::string list_pt(double value) { return fmt_number(std::isfinite(value) ? value : 0.0) + "pt"; }

// Two absent values agree, but an absent value and 0 do not. NaN agrees with nothing, itself
// included, since its comparison is false.
bool near_optional(const std::optional<double>& a, const std::optional<double>& b) {
  if (!a || !b) return !a && !b;
  return std::abs(*a - *b) <= kTolerance;
}

bool same_line_spacing(const std::optional<model::LineSpacing>& a, const std::optional<model::LineSpacing>& b) {
  if (!a || !b) return !a && !b;
  // Rules 1 and 2 both hold a height in points and count as one kind, so 14 under rule 1 equals 14
  // under rule 2. A multiple of 1.5 never equals a fixed 1.5.
  const bool fixed_a = a->rule == 1 || a->rule == 2;
  const bool fixed_b = b->rule == 1 || b->rule == 2;
  if (fixed_a != fixed_b) return false;
  return std::abs(a->value - b->value) <= kTolerance;
}

bool same_tab_stops(const std::optional<std::vector<model::TabStop>>& a,
                    const std::optional<std::vector<model::TabStop>>& b) {
  // Stops are compared exactly, without the tolerance, and an absent list differs from an empty
  // one.
  if (!a || !b) return !a && !b;
  return *a == *b;
}

bool styles_agree(const model::ParagraphStyle& a, const model::ParagraphStyle& b) {
  // An alignment that is not set counts as 0, so an item that leaves it out agrees with one that
  // spells out 0.
  const auto alignment = [](std::uint8_t value) { return value == model::kCodeNotSet ? std::uint8_t{0} : value; };
  return alignment(a.alignment) == alignment(b.alignment) && near_optional(a.indent_left, b.indent_left) &&
         near_optional(a.indent_right, b.indent_right) && near_optional(a.first_line_indent, b.first_line_indent) &&
         near_optional(a.space_before, b.space_before) && near_optional(a.space_after, b.space_after) &&
         same_line_spacing(a.line_spacing, b.line_spacing) && a.text_edges == b.text_edges &&
         a.outline_level == b.outline_level && a.right_to_left == b.right_to_left &&
         same_tab_stops(a.tab_stops, b.tab_stops);
}

// A negative value passes through, so that pair_gap can set it off against its neighbour: 10 after
// and -4 before give 6.
double list_spacing_or_zero(const std::optional<double>& value) {
  return value && std::isfinite(*value) ? *value : 0.0;
}

// Space after of `earlier`'s last paragraph plus space before of `later`'s first, not below 0.
std::optional<double> pair_gap(const model::ListItem& earlier, const model::ListItem& later) {
  if (earlier.paragraphs.empty() || later.paragraphs.empty()) return std::nullopt;
  return std::max(list_spacing_or_zero(earlier.paragraphs.back().style.space_after) +
                      list_spacing_or_zero(later.paragraphs.front().style.space_before),
                  0.0);
}

// A stack takes a single spacing for all its children, so a gap is returned only when every
// neighbouring pair has the same one. Pair gaps of 6, 6, 6 give 6; gaps of 6, 6, 8 give 0, as does
// any item without paragraphs.
double uniform_paragraph_gap(std::span<const model::ListItem> items) {
  if (items.size() < 2) return 0.0;
  const auto first = pair_gap(items[0], items[1]);
  if (!first || !(*first > kTolerance)) return 0.0;
  for (std::size_t i = 2; i < items.size(); ++i) {
    const auto gap = pair_gap(items[i - 1], items[i]);
    if (!gap || std::abs(*gap - *first) > kTolerance) return 0.0;
  }
  return *first;
}

std::string decimal(std::uint64_t n) { return std::to_string(n); }

std::string format_counter(std::uint64_t counter, char kind) {
  switch (kind) {
    case 'A': return format_alpha_numeral(counter, true);
    case 'a': return format_alpha_numeral(counter, false);
    case 'I': return format_roman_numeral(counter, true);
    case 'i': return format_roman_numeral(counter, false);
    // A kind other than the four letters falls back to decimal digits.
    default: return decimal(counter);
  }
}

bool starts_with_white_space(std::string_view text) {
  return !text.empty() && qv::base::is_white_space(qv::base::decode_utf8_char(text).code_point);
}

std::string trim_trailing_white_space(std::string_view text) {
  // Trimming works on code points, so a white-space character of several bytes is removed whole
  // and the result stays valid UTF-8.
  const std::u32string points = qv::base::utf8_code_points(text);
  std::size_t end = points.size();
  while (end > 0 && qv::base::is_white_space(points[end - 1])) --end;
  return qv::base::encode_utf8(std::u32string_view(points).substr(0, end));
}

std::string trim_leading_white_space(std::string_view text) {
  const std::u32string points = qv::base::utf8_code_points(text);
  std::size_t start = 0;
  while (start < points.size() && qv::base::is_white_space(points[start])) ++start;
  return qv::base::encode_utf8(std::u32string_view(points).substr(start));
}

// None for an item without a marker (the empty-paragraph placeholder).
std::optional<std::string> item_marker_text(const model::List& list, const model::ListLevel& level,
                                            const model::Paragraph& paragraph, std::uint64_t counter) {
  if (is_empty_paragraph_placeholder_run(paragraph.runs)) return std::nullopt;
  std::string marker;
  if (list.list_flag != 0) {
    marker = markup::normalize_list_bullet(level.marker_text.value_or("\u2022"), level.marker_style).text;
  } else if (level.numbering) {
    // Only the first piece is used, with the suffix after it: prefix "(", kind 'a', counter 3 and
    // suffix ")" give "(c)". Without pieces the marker is the suffix alone.
    if (!level.numbering->pieces.empty()) {
      const model::NumberingPiece& piece = level.numbering->pieces.front();
      marker = piece.prefix + format_counter(counter, piece.kind);
    }
    marker += level.numbering->suffix;
  } else {
    marker = decimal(counter) + ".";
  }
  // Runs without text are passed over to find what really follows the marker. A space is added
  // unless that text brings its own white space, so the two never double up; a paragraph without
  // text gets the space too.
  const auto first_text = std::find_if(paragraph.runs.begin(), paragraph.runs.end(),
                                       [](const Run& run) { return !run.text.empty(); });
  if (first_text == paragraph.runs.end() || !starts_with_white_space(first_text->text)) marker += " ";
  return marker;
}

// Removes white space from the start of the body, across run borders: " ", " a", " b" become "a",
// " b". Footnote and math runs are kept as they are; a math run ends the trimming because it is
// visible content, a footnote does not.
std::vector<Run> trimmed_body_runs(std::span<const Run> runs) {
  std::vector<Run> body;
  bool trimming = true;
  for (const Run& run : runs) {
    if (!trimming || run.footnote || run.math) {
      trimming = trimming && !run.math;
      body.push_back(run);
      continue;
    }
    Run copy = run;
    copy.text = trim_leading_white_space(run.text);
    if (copy.text.empty()) continue;
    trimming = false;
    body.push_back(std::move(copy));
  }
  // When trimming leaves nothing, the runs come back untouched, so a body of spaces still has runs
  // to take its size and style from.
  if (body.empty()) return std::vector<Run>(runs.begin(), runs.end());
  return body;
}

}  // namespace

bool list_items_share_paragraph_style(const model::List& list) {
  if (list.items.empty() || list.items.front().paragraphs.size() != 1) return false;
  const model::ListItem& first = list.items.front();
  // A bullet list whose marker text is exactly "-" is refused here, whatever its styles.
  if (list.list_flag != 0 && lookup_list_level(list, first.level).marker_text == std::optional<std::string>("-")) {
    return false;
  }
  const model::ParagraphStyle& style = first.paragraphs.front().style;
  // Each item is compared with the first, not with its neighbour, so differences below the
  // tolerance cannot add up over a long list.
  return std::all_of(list.items.begin(), list.items.end(), [&](const model::ListItem& item) {
    return item.level == first.level && item.paragraphs.size() == 1 &&
           styles_agree(item.paragraphs.front().style, style);
  });
}

double largest_list_font_size(std::span<const model::ListItem> items) {
  std::optional<double> largest;
  for (const model::ListItem& item : items) {
    for (const model::Paragraph& paragraph : item.paragraphs) {
      if (const auto size = runs_max_font_size(paragraph.runs); size && (!largest || *size > *largest)) {
        largest = size;
      }
    }
  }
  // 12 pt stands in when no run gives a size, so the leading sums have a base to work from.
  return largest.value_or(12.0);
}

// Turns line spacing into the space to add between lines. A fixed height loses the font size: 18
// pt over 12 pt text gives 6, 10 pt gives 0. A multiple keeps the part above one: 1.5 on 12 pt
// gives 6. A multiple of 1 or less gives none, and write_list treats that like 0.
std::optional<double> list_extra_leading(const std::optional<model::LineSpacing>& spacing,
                                         std::span<const model::ListItem> items) {
  if (!spacing || !std::isfinite(spacing->value)) return std::nullopt;
  const double base = largest_list_font_size(items);
  if (spacing->rule == 1 || spacing->rule == 2) return std::max(spacing->value - base, 0.0);
  if (spacing->value > 1.0) return std::max(base * (spacing->value - 1.0), 0.0);
  return std::nullopt;
}

std::string format_roman_numeral(std::uint64_t n, bool upper) {
  // Thousands are written as that many "M": past the bound that is digits instead.
  if (n / 1000 > kMaxNumeralLength) return decimal(n);
  // Largest first and with the subtractive pairs included, so taking the biggest value that fits
  // is enough: 1994 becomes M, CM, XC, IV.
  static constexpr std::pair<std::uint64_t, const char*> kPairs[] = {
      {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
      {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},    {4, "IV"},  {1, "I"}};
  std::string text;
  std::uint64_t rest = n;
  for (const auto& [value, letters] : kPairs) {
    while (rest >= value) {
      text += letters;
      rest -= value;
    }
  }
  // The check at the top bounds only the thousands. 64888 passes it, but its 64 "M" and the 12
  // letters of 888 make 76 characters, so it is written in digits.
  if (text.size() > kMaxNumeralLength) return decimal(n);
  return upper ? text : qv::base::to_lower(text);
}

// Letters count without a zero digit, hence the n - 1 in each step: 26 is Z, 27 is AA, 28 is AB.
// The length is worked out first because the letters are filled in from the right.
std::string format_alpha_numeral(std::uint64_t n, bool upper) {
  std::size_t length = 0;
  for (std::uint64_t rest = n; rest > 0; rest = (rest - 1) / 26) ++length;
  if (length > kMaxNumeralLength) return decimal(n);
  std::string text(length, ' ');
  const char base = upper ? 'A' : 'a';
  for (std::size_t i = length; n > 0; n = (n - 1) / 26) text[--i] = static_cast<char>(base + (n - 1) % 26);
  return text;
}

model::Run list_marker_run(const model::ListLevel& level, std::span<const Run> runs, std::string_view marker_text) {
  Run marker;
  marker.text = std::string(marker_text);
  std::optional<model::TextStyle> style;
  if (level.bullet) {
    style = markup::normalize_list_bullet(level.marker_text.value_or("\u2022"), level.marker_style).style;
  } else {
    style = level.marker_style;
  }
  // The level's own marker style wins, then the first body run's, so that a marker without a style
  // looks like the text it stands before.
  if (!style && !runs.empty()) style = runs.front().style;
  marker.style = style.value_or(model::TextStyle{});
  return marker;
}

// Mode 0 asks for no snapping and mode 1 for the line box as measured. Other modes measure again
// without the paragraph's line font and keep that baseline as the alternative, which works only
// for plain runs. None also means that a measurement failed.
std::optional<ParagraphLineBox> list_item_snap_baseline(std::uint8_t snap_mode, std::span<const Run> runs,
                                                        const model::ParagraphStyle& style) {
  if (snap_mode == 0) return std::nullopt;
  auto box = measure_paragraph_line_box(runs, style);
  if (snap_mode == 1 || !box) return box;
  if (!runs_are_plain(runs)) return std::nullopt;
  model::ParagraphStyle without = style;
  without.line_font_family.reset();
  const auto second = measure_paragraph_line_box(runs, without);
  if (!second) return std::nullopt;
  box->alt_baseline = second->baseline;
  box->with_paragraph_family = false;
  return box;
}

// Compares the remaining items with the first item's box. An item at another level, or without
// exactly one paragraph, has no box to compare, so it counts as different whenever the first has
// one.
bool list_snap_baselines_differ(std::span<const model::ListItem> rest, std::uint32_t level, std::uint8_t snap_mode,
                                const std::optional<ParagraphLineBox>& first) {
  for (const model::ListItem& item : rest) {
    if (item.paragraphs.size() == 1 && item.level == level) {
      const model::Paragraph& paragraph = item.paragraphs.front();
      if (list_item_snap_baseline(snap_mode, paragraph.runs, paragraph.style) != first) return true;
    } else if (first) {
      return true;
    }
  }
  return false;
}

void write_list(std::string& out, const model::List& list, bool flow_mode, double box_width, bool use_text_edges,
                std::uint8_t snap_mode) {
  if (list.items.empty() || list.items.front().paragraphs.empty()) return;
  const std::span<const model::ListItem> items(list.items);
  const model::Paragraph& first_paragraph = items.front().paragraphs.front();
  const model::ParagraphStyle& leading_style = first_paragraph.style;
  const bool bullet_list = list.list_flag != 0;

  // Gap between items, and the text edges every item takes when they can be measured.
  std::optional<std::string> edge_settings;
  double item_gap = 0.0;
  // Edges are used only if the first item's font can be measured. With them item_gap stays 0;
  // without them the branch below works out a gap from the line spacing.
  if (use_text_edges && runs_natural_line_height(first_paragraph.runs)) {
    edge_settings = format_paragraph_text_edges(first_paragraph.runs, leading_style);
  }
  const std::optional<double> extra = list_extra_leading(leading_style.line_spacing, items);
  if (!edge_settings) {
    const double base = largest_list_font_size(items);
    const auto& spacing = leading_style.line_spacing;
    if (extra && *extra > 0.0) {
      // Extra leading comes first. A fixed height no larger than the font has none and is itself
      // the gap: 10 pt on 12 pt text gives 10. The rest scales Typst's default leading of 0.65 em,
      // so single spacing on 12 pt text gives 7.8.
      item_gap = *extra;
    } else if (spacing && std::isfinite(spacing->value) && (spacing->rule == 1 || spacing->rule == 2)) {
      item_gap = std::max(spacing->value, 0.0);
    } else if (spacing && std::isfinite(spacing->value) && spacing->value > 0.0) {
      item_gap = std::max(base * 0.65 * spacing->value, 0.0);
    } else {
      item_gap = base * 0.65;
    }
  }

  const bool enclosed = paragraph_has_layout_settings(leading_style);
  if (enclosed) {
    out += "#block(";
    bool first_arg = true;
    // Written whenever present, even as 0, because an omitted argument would leave Typst's default
    // block spacing in place.
    if (leading_style.space_before) markup::push_typst_arg(out, first_arg, "above: " + list_pt(*leading_style.space_before));
    if (leading_style.space_after) markup::push_typst_arg(out, first_arg, "below: " + list_pt(*leading_style.space_after));
    out += ")[\n";
    write_text_edges(out, leading_style.text_edges);
    if (extra && *extra > 0.0) {
      // The leading is set directly here, so justification and direction must follow by hand. The
      // other branch leaves all three to write_paragraph_settings.
      out += "  #set par(leading: " + list_pt(*extra) + ")\n";
      if (leading_style.alignment == 3) write_justify_settings(out, first_paragraph.runs);
      if (leading_style.right_to_left == model::TriState::On) out += "  #set text(dir: rtl)\n";
    } else {
      write_paragraph_settings(out, leading_style, first_paragraph.runs);
    }
  }
  // Paragraph spacing is set to zero so that item distances come only from the stack's spacing or
  // the #v calls. The content and code brackets opened here are closed after the last item.
  out += "#context { set par(spacing: 0pt); [\n";
  // Only right and center need an align call. Justification (3) is a paragraph setting and was
  // written with the enclosing block.
  const char* alignment = leading_style.alignment == 2 ? "right" : leading_style.alignment == 1 ? "center" : nullptr;
  std::uint64_t counter = items.front().start_override.value_or(1);
  // Flow mode writes the gap of each pair itself, so differing gaps survive there. The stack needs
  // one value, for example 6 + 7.8 = 13.8 pt.
  const double paragraph_gap = flow_mode ? 0.0 : uniform_paragraph_gap(items);
  if (!flow_mode) {
    out += "#stack(dir: ttb";
    if (paragraph_gap + item_gap > 0.0) out += ", spacing: " + list_pt(paragraph_gap + item_gap);
    out += ",\n";
  }
  for (std::size_t index = 0; index < items.size(); ++index) {
    const model::ListItem& item = items[index];
    // Leaves the counter alone and writes no separator. The first item has a paragraph, as checked
    // at the top, so no stack child starts with a stray comma.
    if (item.paragraphs.empty()) continue;
    if (index > 0) {
      if (flow_mode) {
        out += "\n";
        if (item_gap > 0.0) out += "#v(" + list_pt(item_gap) + ")\n";
        if (const auto gap = pair_gap(items[index - 1], item); gap && *gap > 0.0) out += "#v(" + list_pt(*gap) + ")\n";
      } else {
        out += ",\n";
      }
      // The first item's override already set the counter's start; a later one restarts the
      // numbering in mid-list.
      if (item.start_override) counter = *item.start_override;
    }
    const model::Paragraph& paragraph = item.paragraphs.front();
    const model::ListLevel level = lookup_list_level(list, item.level);
    const std::optional<std::string> marker = item_marker_text(list, level, paragraph, counter);
    if (!flow_mode) out += "[";
    const auto snap = list_item_snap_baseline(snap_mode, paragraph.runs, paragraph.style);
    const bool snapped = snap && marker;
    // Opens a bracket that is closed after the item's block, so both places must test the same
    // flag. An item without a marker has no text to snap.
    if (snapped) write_pptx_snap_baseline(out, snap_baseline_record(*snap), false);

    // Must stay a named object: its scope lasts to the end of this pass, so the item's text is
    // written while it is in force. A stacked item has no known width and passes none.
    const SlideLineWidthScope lines(flow_mode ? paragraph_line_width(box_width, paragraph.style) : std::nullopt);
    out += "#block(width: " + (flow_mode ? list_pt(box_width) : std::string("100%"));
    if (edge_settings) out += ", above: 0pt, below: 0pt";
    const model::Insets insets = paragraph_side_insets(paragraph.style);
    if (insets.right > 0.0 || insets.left > 0.0) out += ", inset: " + format_insets(insets);
    out += ")[";
    if (edge_settings) out += *edge_settings;

    // A placeholder item becomes an empty block one line high. It keeps its place in the list but
    // takes no number.
    if (!marker) {
      out += "#block(height: " + list_pt(paragraph_line_height(paragraph)) + ")[]";
    } else {
      if (alignment) out += std::string("#align(") + alignment + ")[";
      const std::optional<double> hang = paragraph_hanging_indent(paragraph.style);
      // A hanging number gets a column as wide as the hang, with the body in the rest of the
      // width. The marker's own trailing white space gives way to one plain space, and the body
      // loses its leading white space, which would shift it inside its column.
      if (!level.bullet && hang) {
        const Run marker_run = list_marker_run(level, paragraph.runs, trim_trailing_white_space(*marker) + " ");
        out += "#grid(columns: (" + list_pt(*hang) + ", 1fr), gutter: 0pt,\n[#box(width: " + list_pt(*hang) + ")[";
        write_text_run(out, marker_run, false, std::nullopt, LineEdgeRequest{});
        out += "]],\n[";
        // The inset and the marker column already place the body: hanging it again would
        // push its later lines past the indent.
        model::ParagraphStyle body_style = paragraph.style;
        body_style.indent_left.reset();
        body_style.indent_right.reset();
        body_style.first_line_indent.reset();
        write_indented_paragraph(out, body_style, trimmed_body_runs(paragraph.runs), edge_settings.has_value());
        out += "],\n)";
      } else {
        std::vector<Run> runs;
        runs.reserve(paragraph.runs.size() + 1);
        // A hanging bullet stays in the paragraph, parted from its text by a tab in place of a
        // grid column. The paragraph therefore keeps its indents, unlike the grid branch.
        if (hang) {
          Run lead = list_marker_run(level, paragraph.runs, trim_trailing_white_space(*marker) + "\t");
          runs.push_back(std::move(lead));
        } else {
          runs.push_back(list_marker_run(level, paragraph.runs, *marker));
        }
        runs.insert(runs.end(), paragraph.runs.begin(), paragraph.runs.end());
        write_indented_paragraph(out, paragraph.style, runs, edge_settings.has_value());
      }
      if (alignment) out += "]";
    }
    out += "]";
    if (snapped) out += "]";
    // The closing order mirrors the opening one: align, block, snap record, then the stack child's
    // own bracket.
    out += flow_mode ? "\n" : "]";
    // Bullets do not count, and neither do placeholders: an empty item between numbers 1 and 2
    // leaves no hole.
    if (marker && !bullet_list) ++counter;
  }
  if (!flow_mode) out += "\n)";
  // Closes the context's content and code block. The enclosing block was opened before it and so
  // is closed last.
  out += "] }\n";
  if (enclosed) out += "\n]";
  out += "\n";
}

}  // namespace kestrevane::typst_gen
