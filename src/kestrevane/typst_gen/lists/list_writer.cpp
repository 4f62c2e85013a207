#include "kestrevane/typst_gen/lists/list_writer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "base/utf8.h"

#include "kestrevane/fonts/line_metrics.h"
#include "kestrevane/markup/escape.h"
#include "kestrevane/markup/list_markers.h"
#include "kestrevane/markup/text_state.h"
#include "kestrevane/markup/text_style_args.h"
#include "kestrevane/typst_gen/blocks/paragraph.h"
#include "kestrevane/typst_gen/blocks/paragraph_decorations.h"
#include "kestrevane/typst_gen/line_metrics.h"
#include "kestrevane/typst_gen/lists/common_run_style.h"
#include "kestrevane/typst_gen/lists/paragraph_settings.h"
#include "kestrevane/typst_gen/lists/word_lists.h"
#include "kestrevane/typst_gen/number_text.h"
#include "kestrevane/typst_gen/text/cjk_text.h"
#include "kestrevane/typst_gen/text/nfc_string.h"
#include "kestrevane/typst_gen/text/run_fonts.h"
#include "kestrevane/typst_gen/text/tab_stops.h"
#include "kestrevane/typst_gen/text/text_cells.h"
#include "kestrevane/typst_gen/text/text_runs.h"

namespace kestrevane::typst_gen {
namespace {

// Word sets a marker on its item's first baseline; the engine stands it at the top of the
// item, high above a line that a picture raises. Such items write the marker as their
// first words, and the list's own marker, told by this state, prints nothing for them.
constexpr std::string_view kInlineMarkerState = "state(\"zvk-inline-marker\")";

// A first paragraph holding a picture or box taller than its text's line.
bool raises_first_line(const model::ListItem& item) {
  if (item.paragraphs.empty()) return false;
  const model::Paragraph& lead = item.paragraphs.front();
  const double line = 1.3 * largest_run_size(lead.runs);
  return std::any_of(lead.runs.begin(), lead.runs.end(), [&](const model::Run& run) {
    return run.text_box && std::isfinite(run.text_box->height) && run.text_box->height > line;
  });
}

std::string inline_marker_update(bool on) {
  return "#" + std::string(kInlineMarkerState) + ".update(" + (on ? "true" : "false") + ")";
}

constexpr double kEpsilon = 0.0001;
constexpr std::uint32_t kMaxNumber = std::numeric_limits<std::uint32_t>::max();
constexpr std::string_view kPageField = "\xEE\x80\x80\xEE\x80\x81";

std::uint32_t next_number(std::uint32_t number) { return number == kMaxNumber ? number : number + 1; }

double clamp0(const std::optional<double>& value) {
  return value && std::isfinite(*value) ? std::max(0.0, *value) : 0.0;
}

bool sets_anything(const std::optional<model::TextStyle>& style) { return style && !(*style == model::TextStyle{}); }

bool list_exact_or_at_least(const model::ParagraphStyle& style) {
  return style.line_spacing && (style.line_spacing->rule == 1 || style.line_spacing->rule == 2);
}

bool nonpositive_multiple(const model::ParagraphStyle& style) {
  return style.line_spacing && style.line_spacing->rule == 0 && !(style.line_spacing->value > 0);
}

// An exact, at-least or non-positive multiple rule: the paragraph keeps its own pitch.
bool has_fixed_rule(const model::ParagraphStyle& style) { return list_exact_or_at_least(style) || nonpositive_multiple(style); }

bool needs_own_line_box(const model::Paragraph& paragraph) {
  const model::ParagraphStyle& style = paragraph.style;
  if (has_fixed_rule(style) || style.text_edges) return true;
  return !runs_font_family_or_default(paragraph.runs, style).has_value();
}

bool is_lone_page_field_item(const model::ListItem& item) {
  return item.paragraphs.size() == 1 && item.paragraphs.front().runs.size() == 1 &&
         !item.paragraphs.front().runs.front().footnote && item.paragraphs.front().runs.front().text == kPageField;
}

double removed_item_height(const model::ListItem& item) {
  const model::Paragraph& paragraph = item.paragraphs.front();
  return finite_or(paragraph_line_height(paragraph), 0.0) + finite_or(paragraph.style.space_before.value_or(0.0), 0.0) +
         finite_or(paragraph.style.space_after.value_or(0.0), 0.0);
}

std::optional<double> uniform_item_spacing(std::span<const model::ListItem> items, std::uint32_t level,
                                           bool uniform_ok, bool lines_carry_pitch = false) {
  std::optional<double> decided;
  bool first_pair = true;
  for (std::size_t i = 0; i + 1 < items.size(); ++i) {
    if (items[i].level != level || items[i + 1].level != level) continue;
    const std::optional<double> gap = list_items_have_spacing(uniform_ok, items[i], items[i + 1], lines_carry_pitch);
    if (first_pair) {
      if (!gap || *gap <= kEpsilon) return std::nullopt;
      decided = gap;
      first_pair = false;
    } else if (!gap || std::abs(*gap - *decided) > kEpsilon) {
      return std::nullopt;
    }
  }
  return decided;
}

// The space before a slide list's items at `level` after its first, when they all have the
// same. Slides add it to the space after of the item above, which each item writes itself.
std::optional<double> text_body_item_gap(std::span<const model::ListItem> items, std::uint32_t level) {
  std::optional<double> decided;
  for (std::size_t i = 1; i < items.size(); ++i) {
    if (items[i].level != level || items[i].paragraphs.empty()) continue;
    const double gap = clamp0(items[i].paragraphs.front().style.space_before);
    if (decided && std::abs(*decided - gap) > kEpsilon) return std::nullopt;
    decided = gap;
  }
  return decided;
}

void write_bullet_marker(std::string& out, const model::ListLevel& level, const LevelMarkerStyles& marker_styles,
                         const ListParameters& parameters);
bool unbroken_marker(const ListParameters& parameters);
std::optional<double> marker_line_ascent(const model::ListLevel& level, const std::optional<model::TextStyle>& base,
                                         const model::Paragraph& paragraph);

// A slide's bullets whose marker box and indent are fixed, written as a row each:
// indent, marker, body. The engine makes a list a grid whose rows and body column size
// themselves, laying out each body three times and a nested list's nine; a quarter of a
// deck's work went there. The rows give the same pages where the list opens a block of
// its own: after a paragraph a list stands the item spacing below it instead of the
// block spacing, which rows cannot ask for.
struct StackedRows {
  std::string marker;
  std::string indent;
  std::string body_width;
  std::string spacing;
  double parent_body = 0.0;  // where the body of the item around the rows starts, pt
  // For a row standing in for a deeper list: the (indent, hanging) of each level from the
  // rows' own to the item's, as a Typst array; the row takes the deepest that leaves its
  // text room in the box.
  std::string fitting;
  std::vector<std::pair<double, double>> fitting_points;  // the same (indent, hanging) pairs, pt
};

// The width the row's text takes in a body `body_width` wide: that of the deepest of its
// indents that leaves room, else of none.
std::optional<double> stacked_row_line_width(const StackedRows& rows, double body_width) {
  std::optional<double> line;
  for (const auto& [indent, hanging] : rows.fitting_points) {
    if (body_width - indent - hanging > 0) line = body_width - indent - hanging;
  }
  if (!line && !rows.fitting_points.empty() && body_width - rows.fitting_points.front().second > 0) {
    line = body_width - rows.fitting_points.front().second;
  }
  return line;
}

// Rows nest inside their item's body, several layouts a level: past this depth the engine's
// nesting bound is near, and deeper items stand as rows of the deepest list, each at its own
// level's indent.
constexpr std::size_t kMaxNestedRows = 4;

std::optional<StackedRows> stacked_rows(bool text_body_mode, bool opens_block, const model::ListLevel& level,
                                        const LevelMarkerStyles& marker_styles, const ListParameters& parameters,
                                        std::span<const model::ListItem> items, std::uint32_t level_number) {
  if (!text_body_mode || !opens_block || !level.bullet || !parameters.indent || parameters.word_markers) {
    return std::nullopt;
  }
  const auto at_level = std::count_if(items.begin(), items.end(),
                                      [&](const model::ListItem& item) { return item.level == level_number; });
  // Without its own spacing the list's rows stand the paragraph leading apart, which is
  // not known here.
  if (!parameters.spacing && at_level > 1) return std::nullopt;
  StackedRows rows;
  write_bullet_marker(rows.marker, level, marker_styles, parameters);
  rows.indent = pt(parameters.indent->marker_start);
  rows.body_width = "100% - " + rows.indent + " - " + pt(parameters.indent->hanging);
  rows.spacing = pt(parameters.spacing.value_or(0.0));
  return rows;
}

// The row of an item deeper than the rows it stands among: its own level's marker and
// indent, measured from the same body as theirs. None for a level without bullets.
std::optional<StackedRows> deeper_item_rows(const model::List& list, std::span<const model::ListItem> before,
                                            const model::ListItem& item, std::uint32_t rows_level,
                                            const StackedRows& rows, bool keep_negative) {
  const model::ListLevel record = lookup_list_level(list, item.level);
  const std::span<const model::ListItem> alone(&item, 1);
  ListParameters parameters;
  parameters.indent = hanging_indent(alone, item.level, keep_negative);
  if (!record.bullet || !parameters.indent) return std::nullopt;
  parameters.indent->marker_start = std::max(0.0, parameters.indent->marker_start - rows.parent_body);
  StackedRows own;
  write_bullet_marker(own.marker, record, level_marker_styles(alone, item.level, true), parameters);
  own.spacing = rows.spacing;
  own.parent_body = rows.parent_body;
  // Where the items above it at the levels from the rows' own down to its own stand, then
  // where it would.
  const auto add = [&](const ListIndent& indent) {
    own.fitting += "(" + pt(std::max(0.0, indent.marker_start - rows.parent_body)) + ", " + pt(indent.hanging) + "), ";
    own.fitting_points.emplace_back(std::max(0.0, indent.marker_start - rows.parent_body), indent.hanging);
  };
  for (std::uint32_t level = rows_level; level < item.level; ++level) {
    const auto above = std::find_if(before.rbegin(), before.rend(),
                                    [&](const model::ListItem& other) { return other.level == level; });
    if (above == before.rend()) continue;
    if (const auto indent = hanging_indent(std::span<const model::ListItem>(&*above, 1), level, keep_negative)) {
      add(*indent);
    }
  }
  add(ListIndent{parameters.indent->marker_start + rows.parent_body, parameters.indent->hanging});
  own.fitting = "(" + own.fitting + ")";
  return own;
}

// A one-level bullet list set as blocks: the marker placed at its indent, the body padded to
// the hanging indent. The engine's list grid lays each item out several times over to size its
// columns and rows; these print the same for a list whose bodies start at the left.
struct FlatItems {
  std::string marker;
  std::string indent;
  std::string body_left;
  std::string spacing;
};

// Justified lines stretch to the column the grid sized, which a padded block does not share.
bool starts_at_left(const model::Paragraph& paragraph) {
  const std::uint8_t alignment = paragraph.style.alignment;
  return (alignment == 0 || alignment == model::kCodeNotSet) && paragraph.style.right_to_left != model::TriState::On;
}

// The grid's row is as tall as the taller of marker and body, where a placed marker takes no
// room: the body's first line must be at least the marker's height. Under the list's text edges
// a line of text is as tall as its size says, so plain text no smaller than the marker's is.
bool first_line_holds_marker(const model::Paragraph& paragraph, double marker_size, const std::string& list_edges,
                             const std::optional<double>& marker_ascent, const model::ListLevel& level_record,
                             const LevelMarkerStyles& markers, const TypstGenContext& context) {
  if (paragraph.runs.empty() || paragraph.drop_cap) return false;
  for (const model::Run& run : paragraph.runs) {
    if (run.text.empty() || run.text_box || run.math || run.footnote) return false;
    if (!run.style.size || !(*run.style.size >= marker_size)) return false;
  }
  if (format_first_line_text_edges(paragraph.runs, paragraph.style, context.line_grid) != list_edges) return false;
  return marker_line_ascent(level_record, markers.base, paragraph) == marker_ascent;
}

// The grid sizes the body's column to its widest line, so only bodies set flush left stand
// where a padded block sets them; a tagged export keeps the list's structure.
bool flat_items_print_alike(std::span<const model::ListItem> items, std::uint32_t level,
                            const model::ListLevel& level_record, const LevelMarkerStyles& markers,
                            const ListParameters& parameters, const std::optional<std::string>& list_edges,
                            bool text_body_mode, const TypstGenContext& context) {
  if (text_body_mode || context.tagged || markup::rtl_mode() || !context.floats.empty() || !list_edges) return false;
  if (!level_record.bullet || !unbroken_marker(parameters) || parameters.inline_markers || parameters.snap ||
      !parameters.spacing) {
    return false;
  }
  const markup::ListMarker marker =
      markup::normalize_list_bullet(level_record.marker_text.value_or("\xE2\x80\xA2"), level_record.marker_style);
  const std::optional<model::TextStyle> style = markup::merge_list_marker_style(markers.base, marker.style);
  if (!style || !style->size || !std::isfinite(*style->size)) return false;
  return std::all_of(items.begin(), items.end(), [&](const model::ListItem& item) {
    return item.level == level && !item.paragraphs.empty() &&
           first_line_holds_marker(item.paragraphs.front(), *style->size, *list_edges, parameters.marker_ascent,
                                   level_record, markers, context) &&
           std::all_of(item.paragraphs.begin(), item.paragraphs.end(), starts_at_left);
  });
}

struct ItemsWriter {
  const model::List& list;
  ListContext& list_context;
  TypstGenContext& context;
  bool has_leading_settings;
  bool text_body_mode;
  bool nested_spacing;
  const std::optional<std::string>* leading = nullptr;  // the list's own line edges
  std::size_t rows_around = 0;  // runs written as rows that hold the items being written
  // The marker as its item's first words, for the items a picture raises; none when the
  // list leaves every marker to the engine.
  std::optional<std::string> inline_marker;
  // The line width of the row being written for a deeper item, which sets its own indent.
  std::optional<double> row_line_width;
  // The items as blocks of their own, for a list the engine's grid would lay out alike.
  const FlatItems* flat = nullptr;

  ConvertOutcome<void> write_items(std::string& out, std::span<const model::ListItem> items, std::uint32_t level,
                                   bool plain_gaps, const model::ListItem* next_item,
                                   const std::vector<std::uint32_t>& path, std::size_t depth,
                                   const StackedRows* rows);
  ConvertOutcome<void> write_first_paragraph(std::string& out, const model::Paragraph& paragraph,
                                             const model::ListLevel& level_record, bool word_markers,
                                             const std::optional<model::TextStyle>& marker_style,
                                             const std::vector<std::uint32_t>& path);
  ConvertOutcome<void> write_paragraph(std::string& out, const model::Paragraph& paragraph,
                                       const std::optional<std::string>& tab_origin);
};

// Word sets the line holding a marker as tall as the marker's face asks: a Symbol bullet
// stands higher than Aptos or Calibri text, so an item's first line is taller than the
// rest. Exact and "at least" lines keep their pitch.
std::optional<double> marker_line_ascent(const model::ListLevel& level, const std::optional<model::TextStyle>& base,
                                         const model::Paragraph& paragraph) {
  if (!level.marker_style || !level.marker_style->font_family || paragraph.style.text_edges) return std::nullopt;
  const auto& rule = paragraph.style.line_spacing;
  if (rule && (rule->rule != 0 || !(rule->value >= 1.0))) return std::nullopt;
  const double text_size = largest_run_size(paragraph.runs);
  const std::optional<model::TextStyle> style = markup::merge_list_marker_style(base, level.marker_style);
  const double size = style && style->size && *style->size > 0 ? *style->size : text_size;
  const auto marker = fonts::measure_runs_font_metrics(*level.marker_style->font_family, false);
  const auto text = measure_runs_font_metrics(paragraph.runs);
  if (!marker || !marker->present || !text) return std::nullopt;
  // Word measures the marker's excess over the text's Windows ascent; the text's line keeps
  // its own room above that.
  double word_ascent = text->ascent;
  const auto family = runs_primary_font_family(paragraph.runs);
  if (family && *family != *level.marker_style->font_family) {
    if (const auto face = fonts::resolve_family_font(*family)) {
      // Where the Windows metrics span the whole line they say where its baseline stands;
      // a shorter span leaves the line gap above the ascender.
      const fonts::FaceExtents win = fonts::font_win_extents_em(*face);
      if (win.ascent > 0 && win.ascent < text->ascent && win.ascent + win.descent >= text->line_height - kEpsilon) {
        word_ascent = win.ascent;
      }
    }
  }
  const double excess = marker->top * size - word_ascent * text_size;
  const double ascent = text->ascent * text_size + excess;
  if (!std::isfinite(ascent) || !(excess > kEpsilon)) return std::nullopt;
  return ascent;
}

void write_line_ascent(std::string& out, const std::optional<double>& ascent) {
  if (ascent) out += "#box(width: 0pt, height: " + pt(*ascent) + ")";
}

bool suffix_qualifies(const model::Paragraph& paragraph, bool bulleted) {
  const std::uint8_t suffix = paragraph.style.marker_suffix;
  return (suffix == 0 && !bulleted) || suffix == 1 || suffix == 2;
}

std::optional<ListIndent> paragraph_hanging_indent(const model::ParagraphStyle& style, bool keep_negative) {
  if (!style.indent_left || !style.first_line_indent || !(*style.first_line_indent < -kEpsilon)) return std::nullopt;
  double left = *style.indent_left;
  double start = left + *style.first_line_indent;
  if (!keep_negative) {
    left = std::max(0.0, left);
    start = std::max(0.0, start);
  }
  if (!std::isfinite(left) || !std::isfinite(start) || !(left - start > kEpsilon)) return std::nullopt;
  return ListIndent{start, left - start};
}

bool has_tab(const model::Paragraph& paragraph) {
  return std::any_of(paragraph.runs.begin(), paragraph.runs.end(),
                     [](const model::Run& run) { return run.text.find('\t') != std::string::npos; });
}

void write_marker(std::string& out, const model::ListLevel& level, const std::optional<model::TextStyle>& style,
                  const std::optional<std::vector<std::uint32_t>>& counters) {
  std::string args;
  bool first = true;
  if (style) markup::write_text_style_args(args, first, *style, {std::nullopt, std::string_view()});
  if (!args.empty()) out += "#text(" + args + ")[";
  out += "#";
  markup::write_list_numbering_expr(out, level.numbering, counters);
  if (!args.empty()) out += "]";
}

void write_word_list_marker(std::string& out, const model::ListLevel& level,
                            const std::optional<model::TextStyle>& given_style, const model::Paragraph& paragraph,
                            const std::vector<std::uint32_t>& path, double default_tab, bool keep_negative,
                            const std::optional<std::string>& body) {
  const std::optional<ListIndent> indent = paragraph_hanging_indent(paragraph.style, keep_negative);
  const double m = indent ? indent->marker_start : 0.0;
  const double b = indent ? indent->marker_start + indent->hanging : 0.0;
  const double d = paragraph.style.default_tab_width && *paragraph.style.default_tab_width > 0
                       ? *paragraph.style.default_tab_width
                       : default_tab;
  std::optional<model::TextStyle> style = markup::merge_list_marker_style(given_style, level.marker_style);
  if (!sets_anything(style)) style.reset();
  out += "#context { let word_list_marker = [";
  if (level.bullet) {
    const markup::ListMarker marker = markup::normalize_list_bullet(level.marker_text.value_or("\xE2\x80\xA2"),
                                                                    level.marker_style);
    markup::write_styled_marker_text(out, marker.text, style);
  } else {
    std::vector<std::uint32_t> counters = path;
    if (level.full_numbering == 0 && !counters.empty()) counters = {counters.back()};
    write_marker(out, level, style, counters);
  }
  out += "]; let word_marker_end = " + pt(m);
  if (level.marker_alignment == 1) out += " + measure(word_list_marker).width / 2";
  if (level.marker_alignment == 0) out += " + measure(word_list_marker).width";
  out += "; ";
  const std::uint8_t suffix = paragraph.style.marker_suffix;
  if (suffix == 0) {
    if (body) out += "let word_body_origin = " + pt(b) + "; ";
    out += "if word_marker_end >= " + pt(b) + " - 0.01pt { let word_body_tab = ";
    std::set<double> positions;
    if (paragraph.style.tab_stops) {
      for (const model::TabStop& stop : *paragraph.style.tab_stops) {
        if (stop.alignment == 0 && std::isfinite(stop.position)) positions.insert(stop.position);
      }
    }
    for (const double position : positions) {
      out += "if word_marker_end + 0.01pt < " + pt(position) + " { " + pt(position) + " } else { ";
    }
    out += "(calc.floor(word_marker_end / " + pt(d) + ") + 1) * " + pt(d);
    for (std::size_t i = 0; i < positions.size(); ++i) out += " }";
    if (body) {
      out += "; word_body_origin = calc.max(" + pt(b) + ", word_body_tab); h(word_body_origin - " + pt(b) +
             ") }; [" + *body + "] }";
    } else {
      out += "; h(calc.max(0pt, word_body_tab - " + pt(b) + ")) } }";
    }
    return;
  }
  std::string origin = "word_marker_end";
  if (suffix == 1) {
    model::TextStyle space_style;
    space_style.font_family = "Arial";
    if (style) space_style.size = style->size;
    std::string args;
    bool first = true;
    markup::write_text_style_args(args, first, space_style, {std::nullopt, " "});
    out += "let word_list_space = [#text(" + args + ")[#\" \"]]; ";
    origin = "word_marker_end + measure(word_list_space).width";
  }
  if (body) {
    out += "let word_body_origin = " + origin + "; h(word_body_origin - " + pt(b) + "); [" + *body + "] }";
  } else {
    out += "h(" + origin + " - " + pt(b) + ") }";
  }
}

ConvertOutcome<void> ItemsWriter::write_paragraph(std::string& out, const model::Paragraph& paragraph,
                                                  const std::optional<std::string>& tab_origin) {
  if (paragraph.style.right_to_left == model::TriState::On) context.wrote_right_to_left = true;
  const std::optional<double> line_width = row_line_width ? row_line_width
                                           : list_context.content_width
                                               ? paragraph_line_width(*list_context.content_width, paragraph.style)
                                               : std::nullopt;
  const SlideLineWidthScope lines(line_width);
  // A Word item's line breaks after no slash either: such a word that fits goes whole to
  // the next line, in a box as tall as the item's line. Only an item with such a word
  // takes the line box, and none beside a float.
  std::string all_text;
  for (const model::Run& run : paragraph.runs) all_text += run.text;
  const std::size_t first_slash = all_text.find('/');
  const bool slash_inside = first_slash != std::string::npos && first_slash + 1 < all_text.size();
  std::optional<ChunkFrame> line_box;
  if (slash_inside && list_context.word_lists && context.flow_page_mode && context.floats.empty() &&
      paragraph.style.tri_state != model::TriState::Off && line_width && std::isfinite(*line_width) &&
      *line_width > 0) {
    const auto edges = paragraph_line_edges(paragraph.runs, paragraph.style, context.line_grid);
    if (edges) {
      ChunkFrame frame;
      // Its spacing below stands between the lines where the list sets it there.
      const double below = edges->bottom - (list_context.foot_spare > 0.0 ? edges->spare : 0.0);
      frame.edge_factors = model::TextEdges{edges->top, below};
      frame.width = *line_width;
      frame.width_known = true;
      frame.break_long_words = false;
      line_box = frame;
    }
  }
  if (tab_origin) {
    const double interval = paragraph.style.default_tab_width && *paragraph.style.default_tab_width > 0
                                ? *paragraph.style.default_tab_width
                                : context.tab_stop;
    TabLayout layout;
    layout.origin_expr = tab_origin;
    const model::ParagraphStyle& style = paragraph.style;
    const bool starts_left = style.alignment != 1 && style.alignment != 2 && style.right_to_left != model::TriState::On;
    if (list_context.content_width && !row_line_width && starts_left) {
      // The item's body wraps onto lines from its left indent to the right one.
      layout.wraps = true;
      layout.break_origin = style.indent_left.value_or(0.0);
      layout.line_limit = *list_context.content_width - std::max(0.0, style.indent_right.value_or(0.0));
    }
    std::optional<std::span<const model::TabStop>> stops;
    if (paragraph.style.tab_stops) stops = std::span<const model::TabStop>(*paragraph.style.tab_stops);
    auto written = write_runs_with_tab_stops(out, paragraph.runs, stops, interval, layout,
                                             line_box ? &*line_box : nullptr, {}, {}, context);
    if (!written) return written;
  } else {
    auto written = write_paragraph_runs(out, paragraph.runs, line_box ? &*line_box : nullptr, {}, {}, context);
    if (!written) return written;
  }
  // A Word item ending in a line break keeps the empty line after it, as a paragraph does.
  if (list_context.word_lists) {
    write_line_strut(out, paragraph.runs, paragraph.style, context.line_grid, list_context.foot_spare > 0.0);
  }
  return {};
}

ConvertOutcome<void> ItemsWriter::write_first_paragraph(std::string& out, const model::Paragraph& paragraph,
                                                        const model::ListLevel& level_record, bool word_markers,
                                                        const std::optional<model::TextStyle>& marker_style,
                                                        const std::vector<std::uint32_t>& path) {
  const bool justified = paragraph.style.alignment == 3;
  if (justified) {
    out += "#[\n";
    write_justify_settings(out, paragraph.runs, list_context.word_lists);
  }
  if (list_context.word_lists) write_line_ascent(out, marker_line_ascent(level_record, marker_style, paragraph));
  const bool keep_negative = list_context.keep_negative_indents;
  const bool tab_and_hanging = list_context.word_lists && has_tab(paragraph) &&
                               paragraph_hanging_indent(paragraph.style, keep_negative).has_value();
  const bool qualifies = word_markers && suffix_qualifies(paragraph, level_record.bullet) &&
                         paragraph_hanging_indent(paragraph.style, keep_negative).has_value();
  if (qualifies) {
    if (tab_and_hanging) {
      std::string body;
      auto written = write_paragraph(body, paragraph, std::string("word_body_origin"));
      if (!written) return written;
      write_word_list_marker(out, level_record, marker_style, paragraph, path, context.tab_stop, keep_negative, body);
    } else {
      write_word_list_marker(out, level_record, marker_style, paragraph, path, context.tab_stop, keep_negative,
                             std::nullopt);
      auto written = write_paragraph(out, paragraph, std::nullopt);
      if (!written) return written;
    }
  } else {
    std::optional<std::string> origin;
    if (tab_and_hanging) origin = pt(paragraph.style.indent_left.value_or(0.0));
    auto written = write_paragraph(out, paragraph, origin);
    if (!written) return written;
  }
  if (justified) out += "]";
  return {};
}

ConvertOutcome<void> ItemsWriter::write_items(std::string& out, std::span<const model::ListItem> items,
                                              std::uint32_t level, bool plain_gaps, const model::ListItem* next_item,
                                              const std::vector<std::uint32_t>& path, std::size_t depth,
                                              const StackedRows* rows) {
  const model::ListLevel level_record = lookup_list_level(list, level);
  const LevelMarkerStyles markers = level_marker_styles(items, level, level_record.bullet);
  const bool word_markers =
      list_context.word_lists && hanging_indent(items, level, list_context.keep_negative_indents) &&
      std::any_of(items.begin(), items.end(), [&](const model::ListItem& item) {
        return item.level == level && !item.paragraphs.empty() &&
               suffix_qualifies(item.paragraphs.front(), level_record.bullet);
      });
  std::uint32_t number = !items.empty() && items.front().start_override ? *items.front().start_override : 1;
  const char* item_call = level_record.bullet ? "  list.item" : "  enum.item";
  for (std::size_t i = 0; i < items.size(); ++i) {
    const model::ListItem& item = items[i];
    if (item.start_override) number = *item.start_override;
    std::vector<std::uint32_t> item_path = path;
    if (!level_record.bullet && list_context.word_lists) item_path.push_back(number);
    // The deeper items after this one, written as nested lists, unless the nesting is
    // as deep as it may go.
    std::size_t stretch_end = i + 1;
    const bool flat_rows = rows && depth >= kMaxNestedRows;
    if (item.level == level && depth < kMaxListNesting && !flat_rows) {
      while (stretch_end < items.size() && items[stretch_end].level > level) ++stretch_end;
    }
    const model::ListItem* following = stretch_end < items.size() ? &items[stretch_end] : next_item;
    const model::ListItem* next = i + 1 < items.size() ? &items[i + 1] : next_item;
    std::optional<double> gap;
    // The list's last item leaves its space after to the block around the list, which
    // already carries it.
    if (nested_spacing && next) {
      double value = item.paragraphs.empty() ? 0.0 : clamp0(item.paragraphs.back().style.space_after);
      if (next && !next->paragraphs.empty()) value = std::max(value, clamp0(next->paragraphs.front().style.space_before));
      gap = value;
    }
    const bool flat_item = flat && depth == 1;
    std::optional<StackedRows> own_rows;
    if (flat_rows && item.level > level) {
      own_rows = deeper_item_rows(list, items.first(i), item, level, *rows, list_context.keep_negative_indents);
    }
    row_line_width = own_rows && list_context.content_width
                         ? stacked_row_line_width(*own_rows, *list_context.content_width - own_rows->parent_body)
                         : std::nullopt;
    if (own_rows) {
      out += "#block(above: " + (i == 0 ? std::string("0pt") : own_rows->spacing) +
             ", below: 0pt, width: 100%)[#layout(size => { let fits = " + own_rows->fitting +
             ".filter(l => size.width - l.at(0) - l.at(1) > 0pt); let (indent, hanging) = if fits.len() > 0 { "
             "fits.last() } else { (0pt, " + own_rows->fitting + ".first().at(1)) }; stack(dir: ltr, indent, " +
             own_rows->marker + ", block(width: size.width - indent - hanging)[";
    } else if (rows) {
      out += "#block(above: " + (i == 0 ? std::string("0pt") : rows->spacing) +
             ", below: 0pt, width: 100%)[#stack(dir: ltr, " + rows->indent + ", " + rows->marker +
             ", block(width: " + rows->body_width + ")[";
    } else if (flat_item) {
      out += "#block(above: " + (i == 0 ? std::string("0pt") : flat->spacing) + ", below: 0pt)[#place(dx: " +
             flat->indent + ", " + flat->marker + ")\n#pad(left: " + flat->body_left + ")[";
    } else {
      out += item_call;
      if (!level_record.bullet && i > 0 && item.start_override) out += "(" + std::to_string(*item.start_override) + ")";
      out += "[";
    }
    bool float_wrap = false;
    if (depth == 1 && list_context.word_lists && context.block_depth == 1 && context.flow_section &&
        !context.floats.empty()) {
      double line_height = 12.0;
      double slack = 0.0;
      if (!item.paragraphs.empty()) {
        const model::Paragraph& lead = item.paragraphs.front();
        if (const auto edges = paragraph_line_edges(lead.runs, lead.style, context.line_grid)) {
          line_height = finite_or(largest_run_size(lead.runs) * (edges->top + edges->bottom), 12.0);
        }
        const model::Paragraph& last = item.paragraphs.back();
        if (const auto edges = paragraph_line_edges(last.runs, last.style, context.line_grid)) {
          slack = finite_or(largest_run_size(last.runs) * edges->spare, 0.0);
        }
      }
      const std::string open = list_item_float_wrap_open(context, line_height, slack);
      out += open;
      float_wrap = !open.empty();
    }
    if (list_context.snap) write_pptx_snap_baseline(out, *list_context.snap, false);
    // A slide item whose size or spacing is not the list's keeps the line edges of its own,
    // scoped to its text: the markers of a deeper list inside it keep the list's.
    bool own_edges = false;
    if (text_body_mode && has_leading_settings && leading && !item.paragraphs.empty()) {
      const model::Paragraph& lead = item.paragraphs.front();
      if (auto own = format_paragraph_text_edges(lead.runs, lead.style); own && own != *leading) {
        out += "#[" + *own;
        own_edges = true;
      }
    }
    for (std::size_t p = 0; p < item.paragraphs.size(); ++p) {
      const model::Paragraph& paragraph = item.paragraphs[p];
      // A Word item's lines keep its own pitch where it is not the list's.
      std::optional<std::string> paragraph_edges;
      if (!text_body_mode && leading && *leading) {
        paragraph_edges = format_first_line_text_edges(paragraph.runs, paragraph.style, context.line_grid);
        if (paragraph_edges == list_context.plain_leading.value_or(**leading)) paragraph_edges.reset();
      }
      if (paragraph_edges) out += "#[" + *paragraph_edges;
      if (p == 0 && depth == 1 && inline_marker && raises_first_line(item)) out += *inline_marker;
      if (p == 0) {
        std::optional<model::TextStyle> style = markers.base;
        for (const auto& [n, exception] : markers.exceptions) {
          if (n == number) style = exception;
        }
        auto written = write_first_paragraph(out, paragraph, level_record, word_markers, style, item_path);
        if (!written) return written;
      } else {
        const bool justified = paragraph.style.alignment == 3;
        if (justified) {
          out += "#[\n";
          write_justify_settings(out, paragraph.runs, list_context.word_lists);
        }
        auto written = write_paragraph(out, paragraph, std::nullopt);
        if (!written) return written;
        if (justified) out += "]";
      }
      if (paragraph_edges) out += "]";
    }
    if (own_edges) out += "]";
    if (list_context.snap) out += "]";
    const auto write_item_gap = [&] {
      std::optional<double> value;
      if (nested_spacing) value = gap;
      else if (!plain_gaps && has_leading_settings && !item.paragraphs.empty()) {
        value = clamp0(item.paragraphs.back().style.space_after);
      }
      if (value && *value > kEpsilon) out += "#v(" + pt(*value) + ")";
    };
    if (stretch_end > i + 1) {
      const std::optional<ListIndent> parent_indent = hanging_indent(items.subspan(i, 1), level,
                                                                     list_context.keep_negative_indents);
      std::size_t start = i + 1;
      bool first_run = true;
      while (start < stretch_end) {
        const std::uint32_t run_level = items[start].level;
        std::size_t end = start + 1;
        while (end < stretch_end && items[end].level >= run_level) ++end;
        const std::span<const model::ListItem> run = items.subspan(start, end - start);
        const model::ListLevel run_record = lookup_list_level(list, run_level);
        ListParameters parameters;
        if (text_body_mode || nested_spacing) {
          if (nested_spacing) parameters.spacing = 0.0;
          else if (has_leading_settings) parameters.spacing = text_body_item_gap(run, run_level);
        } else {
          parameters.spacing = uniform_item_spacing(run, run_level, has_leading_settings);
        }
        parameters.has_start = run.front().start_override.has_value();
        parameters.start = run.front().start_override.value_or(0);
        parameters.last_counter = last_list_counter(run, run_level);
        parameters.indent = hanging_indent(run, run_level, list_context.keep_negative_indents);
        parameters.word_markers = list_context.word_lists;
        if (list_context.word_lists && !run.front().paragraphs.empty()) {
          parameters.marker_ascent = marker_line_ascent(
              run_record, level_marker_styles(run, run_level, run_record.bullet).base, run.front().paragraphs.front());
        }
        if (parameters.indent && parent_indent) {
          parameters.indent->marker_start = std::max(
              0.0, parameters.indent->marker_start - (parent_indent->marker_start + parent_indent->hanging));
        }
        std::optional<double> above;
        if (first_run) {
          if (nested_spacing) above = gap;
          else if (text_body_mode && has_leading_settings && !item.paragraphs.empty()) {
            double after = clamp0(item.paragraphs.back().style.space_after);
            if (!run.front().paragraphs.empty()) after += clamp0(run.front().paragraphs.front().style.space_before);
            if (after > kEpsilon) above = after;
          }
        } else {
          above = 0.0;
        }
        std::string_view prefix = "#";
        if (above) {
          out += " #block(width: 100%, above: " + pt(*above) + ")[\n";
        } else {
          write_item_gap();
          prefix = " #";
        }
        const LevelMarkerStyles run_markers = level_marker_styles(run, run_level, run_record.bullet);
        if (rows_around > 0) parameters.bullet_depth = depth;
        std::optional<StackedRows> run_rows =
            stacked_rows(text_body_mode, above.has_value(), run_record, run_markers, parameters, run, run_level);
        if (run_rows && parent_indent) run_rows->parent_body = parent_indent->marker_start + parent_indent->hanging;
        if (run_rows) {
          out += std::string(prefix) + "block[\n";
          ++rows_around;
        } else {
          write_list_parameters(out, prefix, run_record, run_markers, parameters);
        }
        // Slide items write their own space after, spacing or not.
        const bool run_plain = !text_body_mode;
        const model::ListItem* after_run = end < items.size() ? &items[end] : next_item;
        auto written = write_items(out, run, run_level, run_plain, end < stretch_end ? after_run : following,
                                   item_path, depth + 1, run_rows ? &*run_rows : nullptr);
        if (!written) return written;
        if (run_rows) --rows_around;
        out += run_rows ? "]" : ")";
        if (above) out += "\n]";
        first_run = false;
        start = end;
      }
      i = stretch_end - 1;
    } else {
      write_item_gap();
    }
    if (float_wrap) out += "]";
    if (depth == 1 && inline_marker) out += inline_marker_update(following && raises_first_line(*following));
    out += own_rows ? "]) })]\n" : rows ? "])]\n" : flat_item ? "]]\n" : "],\n";
    number = next_number(number);
  }
  return {};
}

}  // namespace

model::ListLevel lookup_list_level(const model::List& list, std::uint32_t level) {
  const auto found = list.levels.find(level);
  if (found != list.levels.end()) return found->second;
  model::ListLevel defaults;
  defaults.bullet = list.list_flag != 0;
  return defaults;
}

LevelMarkerStyles level_marker_styles(std::span<const model::ListItem> items, std::uint32_t level, bool bulleted) {
  LevelMarkerStyles styles;
  std::vector<const model::ListItem*> at_level;
  for (const model::ListItem& item : items) {
    if (item.level == level) at_level.push_back(&item);
  }
  const bool all_marked = !at_level.empty() && std::all_of(at_level.begin(), at_level.end(), [](const auto* item) {
    return !item->paragraphs.empty() && item->paragraphs.front().style.aux_style.has_value();
  });
  if (!bulleted && all_marked) {
    model::TextStyle base = *at_level.front()->paragraphs.front().style.aux_style;
    bool all_equal = true;
    for (const auto* item : at_level) {
      const model::TextStyle& style = *item->paragraphs.front().style.aux_style;
      all_equal = all_equal && style == base;
      base = intersect_text_styles(base, style);
    }
    if (sets_anything(base)) styles.base = base;
    if (!all_equal) {
      std::uint32_t number = at_level.front()->start_override.value_or(1);
      for (const auto* item : at_level) {
        if (item->start_override) number = *item->start_override;
        const model::TextStyle& style = *item->paragraphs.front().style.aux_style;
        const auto found = std::find_if(styles.exceptions.begin(), styles.exceptions.end(),
                                        [&](const auto& entry) { return entry.first == number; });
        if (found == styles.exceptions.end()) styles.exceptions.emplace_back(number, style);
        else found->second = intersect_text_styles(found->second, style);
        number = next_number(number);
      }
    }
    return styles;
  }
  std::vector<model::Paragraph> paragraphs;
  for (const auto* item : at_level) paragraphs.insert(paragraphs.end(), item->paragraphs.begin(), item->paragraphs.end());
  std::optional<model::TextStyle> common = common_run_style(paragraphs);
  if (sets_anything(common)) styles.base = common;
  return styles;
}

std::optional<ListIndent> hanging_indent(std::span<const model::ListItem> items, std::uint32_t level,
                                         bool keep_negative_indents) {
  std::optional<ListIndent> first;
  for (const model::ListItem& item : items) {
    if (item.level != level || item.paragraphs.empty()) continue;
    const std::optional<ListIndent> indent =
        paragraph_hanging_indent(item.paragraphs.front().style, keep_negative_indents);
    if (!indent) return std::nullopt;
    if (!first) {
      first = indent;
    } else if (std::abs(indent->marker_start - first->marker_start) > 1 ||
               std::abs(indent->hanging - first->hanging) > 1) {
      return std::nullopt;
    }
  }
  return first;
}

std::uint64_t last_list_counter(std::span<const model::ListItem> items, std::uint32_t level) {
  std::uint64_t counter = 0;
  std::uint64_t last = 0;
  for (const model::ListItem& item : items) {
    if (item.level != level) continue;
    counter = item.start_override ? *item.start_override : counter + 1;
    last = std::max(last, counter);
  }
  return last;
}

namespace {

// The engine writes the roman numerals of the enum's counters itself: counting from
// 2,147,483,000 each was thousands of letters, 1,000 items 3.3 GB. Past the length the
// markers written here keep, the roman pieces count in digits as those markers do.
model::ListLevel with_bounded_numerals(const model::ListLevel& level, std::uint64_t last_counter) {
  if (!level.numbering) return level;
  const std::string roman = format_roman_numeral(last_counter, true);
  if (roman.find_first_not_of("0123456789") != std::string::npos) return level;
  model::ListLevel bounded = level;
  for (model::NumberingPiece& piece : bounded.numbering->pieces) {
    if (piece.kind == 'I' || piece.kind == 'i') piece.kind = '1';
  }
  return bounded;
}

// A Word marker wider than its hanging indent runs on past it rather than wrap; one
// aligned right or centred stands to the left of its position.
bool unbroken_marker(const ListParameters& parameters) {
  return parameters.word_markers && parameters.indent.has_value();
}

// A marker of one character has nowhere to wrap, and one aligned left stands where its box
// starts: it needs no measure of its width.
bool unmeasured_marker(std::string_view text, const model::ListLevel& level, const ListParameters& parameters) {
  if (!unbroken_marker(parameters) || parameters.inline_markers || level.marker_alignment != 0 || text.empty()) {
    return false;
  }
  return qv::base::decode_utf8_char(text).length == text.size();
}

void open_marker_box(std::string& out, const ListParameters& parameters, bool measured = true) {
  if (parameters.snap) write_pptx_snap_baseline(out, *parameters.snap, true);
  if (unbroken_marker(parameters) && !measured) {
    out += "#box(width: " + pt(parameters.indent->hanging) + ", align(left)[";
  } else if (unbroken_marker(parameters)) {
    out += "#box(width: " + pt(parameters.indent->hanging) + ", align(left)[#context { ";
    if (parameters.inline_markers) out += "if " + std::string(kInlineMarkerState) + ".get() != true { ";
    out += "let word_marker = [";
  } else if (parameters.indent) {
    write_fixed_width_box_open(out, parameters.indent->hanging);
  }
  // The marker stands on the body's first baseline, which its face lowers; only inside
  // the marker's box does the height move it.
  write_line_ascent(out, parameters.marker_ascent);
}

void close_marker_box(std::string& out, const model::ListLevel& level, const ListParameters& parameters,
                      bool measured = true) {
  if (unbroken_marker(parameters) && !measured) {
    out += "])";
  } else if (unbroken_marker(parameters)) {
    out += "]; let word_marker_width = measure(word_marker).width; ";
    if (level.marker_alignment == 2) out += "h(-word_marker_width); ";
    if (level.marker_alignment == 1) out += "h(-word_marker_width / 2); ";
    out += "box(width: word_marker_width, word_marker) ";
    if (parameters.inline_markers) out += "} ";
    out += "}])";
  } else if (parameters.indent) {
    out += "])";
  }
  if (parameters.snap) out += "]";
}

bool writes_own_bullet(const model::ListLevel& level, const LevelMarkerStyles& marker_styles,
                       const ListParameters& parameters) {
  return marker_styles.base || level.marker_style || level.marker_text || parameters.indent;
}

void write_bullet_marker(std::string& out, const model::ListLevel& level, const LevelMarkerStyles& marker_styles,
                         const ListParameters& parameters) {
  const markup::ListMarker marker =
      markup::normalize_list_bullet(level.marker_text.value_or("\xE2\x80\xA2"), level.marker_style);
  const std::optional<model::TextStyle> style = markup::merge_list_marker_style(marker_styles.base, marker.style);
  const bool measured = !unmeasured_marker(marker.text, level, parameters);
  out += "[";
  open_marker_box(out, parameters, measured);
  markup::write_styled_marker_text(out, marker.text, style);
  close_marker_box(out, level, parameters, measured);
  out += "]";
}

}  // namespace

void write_list_parameters(std::string& out, std::string_view prefix, const model::ListLevel& given_level,
                           const LevelMarkerStyles& marker_styles, const ListParameters& parameters) {
  const model::ListLevel level = with_bounded_numerals(given_level, parameters.last_counter);
  out += prefix;
  out += level.bullet ? "list(" : "enum(";
  if (parameters.indent) out += "indent: " + pt(parameters.indent->marker_start) + ", body-indent: 0pt, ";
  if (parameters.spacing) out += "spacing: " + pt(*parameters.spacing + parameters.foot_spare) + ", ";
  if (level.bullet) {
    if (writes_own_bullet(level, marker_styles, parameters)) {
      out += "marker: ";
      write_bullet_marker(out, level, marker_styles, parameters);
      out += ", ";
    } else if (parameters.bullet_depth) {
      // Rows around this list hide their nesting from the engine, which picks its
      // default bullet by depth.
      static constexpr std::string_view kDefaultBullets[] = {"\xE2\x80\xA2", "\xE2\x80\xA3", "\xE2\x80\x93"};
      out += "marker: [";
      out += kDefaultBullets[*parameters.bullet_depth % 3];
      out += "], ";
    }
  } else {
    const std::optional<model::TextStyle> base = markup::merge_list_marker_style(marker_styles.base, level.marker_style);
    if (!sets_anything(base) && marker_styles.exceptions.empty() && !parameters.indent && !parameters.snap) {
      if (level.numbering) {
        out += "numbering: ";
        if (const auto pattern = markup::build_numbering_pattern(*level.numbering)) {
          out += "\"" + markup::escape_typst_string(*pattern) + "\"";
        } else {
          out += "(..nums) => ";
          markup::write_list_numbering_expr(out, level.numbering, std::nullopt);
        }
        out += ", ";
      }
    } else {
      out += "numbering: (..nums) => [";
      open_marker_box(out, parameters);
      if (!marker_styles.exceptions.empty()) {
        out += "#{ let number = nums.pos().last(); ";
        for (const auto& [number, style] : marker_styles.exceptions) {
          out += "if number == " + std::to_string(number) + " [";
          write_list_marker(out, level.numbering, markup::merge_list_marker_style(style, level.marker_style));
          out += "] else ";
        }
        out += "[";
        write_list_marker(out, level.numbering, base);
        out += "] }";
      } else {
        write_list_marker(out, level.numbering, base);
      }
      close_marker_box(out, level, parameters);
      out += "], ";
    }
  }
  if (parameters.has_start) out += "start: " + std::to_string(parameters.start) + ", ";
  if (level.full_numbering != 0) out += "full: true, ";
  out += "\n";
}

ConvertOutcome<void> write_list_block(std::string& out, const model::List& given,
                                      const std::optional<std::string>& given_leading, bool text_body_mode,
                                      ListContext& list_context, TypstGenContext& context) {
  // 1. Items holding only a page-number field give their height and go.
  const model::List* list = &given;
  std::optional<model::List> rebuilt;
  std::optional<std::string> leading = given_leading;
  if (std::any_of(given.items.begin(), given.items.end(), is_lone_page_field_item)) {
    rebuilt.emplace();
    rebuilt->levels = given.levels;
    rebuilt->list_flag = given.list_flag;
    double leading_sum = 0;
    const model::ListItem* start_source = nullptr;
    std::optional<std::uint32_t> leading_start;
    for (const model::ListItem& item : given.items) {
      if (!is_lone_page_field_item(item)) {
        rebuilt->items.push_back(item);
        continue;
      }
      const double height = removed_item_height(item);
      if (!rebuilt->items.empty()) {
        if (!rebuilt->items.back().paragraphs.empty()) {
          auto& after = rebuilt->items.back().paragraphs.back().style.space_after;
          after = after.value_or(0.0) + height;
        }
      } else {
        leading_sum += height;
        if (!start_source || !start_source->start_override) start_source = &item;
        if (item.start_override && !leading_start) leading_start = item.start_override;
      }
    }
    if (rebuilt->items.empty()) {
      out += "#block(height: " + pt(leading_sum) + ")[]\n";
      return {};
    }
    model::ListItem& first = rebuilt->items.front();
    if (!first.paragraphs.empty() && leading_sum > 0) {
      auto& before = first.paragraphs.front().style.space_before;
      before = before.value_or(0.0) + leading_sum;
    }
    if (!first.start_override && start_source) {
      first.start_override = leading_start ? leading_start : start_source->start_override;
    }
    if (!first.paragraphs.empty()) {
      const model::Paragraph& lead = first.paragraphs.front();
      leading = text_body_mode ? format_list_text_edges(*list, lead) : format_paragraph_text_edges(lead.runs, lead.style);
    }
    list_context.foot_spare = 0.0;
    list_context.plain_leading.reset();
    list = &*rebuilt;
  }
  const std::span<const model::ListItem> items = list->items;

  // 2. Uniform spacing eligibility.
  bool uniform_ok = true;
  if (!leading) {
    if (text_body_mode) {
      uniform_ok = false;
    } else {
      for (const model::ListItem& item : items) {
        for (const model::Paragraph& paragraph : item.paragraphs) uniform_ok = uniform_ok && !needs_own_line_box(paragraph);
      }
    }
  }
  // 3, 4, 5.
  const std::uint32_t level = items.empty() ? 0 : items.front().level;
  const model::ListLevel level_record = lookup_list_level(*list, level);
  const LevelMarkerStyles markers = level_marker_styles(items, level, level_record.bullet);
  const std::optional<ListIndent> indent = hanging_indent(items, level, list_context.keep_negative_indents);
  // 6. Item spacing.
  const bool deeper = std::any_of(items.begin(), items.end(), [&](const auto& item) { return item.level > level; });
  std::optional<double> spacing;
  bool nested_spacing = false;
  const auto items_write_own_gaps = [&] {
    bool any_spacing = false;
    bool any_fixed_without_edges = false;
    for (const model::ListItem& item : items) {
      for (const model::Paragraph& paragraph : item.paragraphs) {
        any_spacing = any_spacing || paragraph.style.space_before || paragraph.style.space_after;
        any_fixed_without_edges = any_fixed_without_edges || (has_fixed_rule(paragraph.style) && !paragraph.style.text_edges);
      }
    }
    return any_spacing && !any_fixed_without_edges;
  };
  if (!deeper) {
    spacing = uniform_item_spacing(items, level, uniform_ok, leading.has_value());
    // Items that differ in their spacing keep each its own, as Word gives them.
    if (!spacing && !text_body_mode && uniform_ok && items_write_own_gaps()) {
      spacing = 0.0;
      nested_spacing = true;
    }
  } else if (text_body_mode) {
    if (leading) spacing = text_body_item_gap(items, level);
  } else if (items_write_own_gaps()) {
    spacing = 0.0;
    nested_spacing = true;
  } else {
    spacing = uniform_item_spacing(items, level, uniform_ok, leading.has_value());
  }
  // 7. Space above and below.
  const auto side_space = [&](const model::Paragraph& paragraph, const std::optional<double>& value) {
    std::optional<double> result;
    if (paragraph.style.text_edges) {
      result = clamp0(value);
    } else if (uniform_ok && (!has_fixed_rule(paragraph.style) || leading)) {
      // With the list's text edges an exact line already has its pitch.
      if (clamp0(value) > kEpsilon) result = clamp0(value);
    } else if (value) {
      const double sum = clamp0(value) + paragraph_line_pitch(paragraph);
      if (sum > kEpsilon) result = sum;
    }
    return result;
  };
  std::optional<double> above;
  std::optional<double> below;
  const model::ListItem* first_at_level = nullptr;
  const model::ListItem* last_at_level = nullptr;
  for (const model::ListItem& item : items) {
    if (item.level != level) continue;
    if (!first_at_level) first_at_level = &item;
    last_at_level = &item;
  }
  if (first_at_level && !first_at_level->paragraphs.empty()) {
    const model::Paragraph& paragraph = first_at_level->paragraphs.front();
    above = side_space(paragraph, paragraph.style.space_before);
  }
  if (nested_spacing) {
    below = items.back().paragraphs.empty() ? 0.0 : clamp0(items.back().paragraphs.back().style.space_after);
  } else if (last_at_level && !last_at_level->paragraphs.empty()) {
    // On a slide the space after an item stands before the deeper items under it; the
    // list ends with the last of those.
    const model::ListItem* last = last_at_level;
    if (text_body_mode && !items.back().paragraphs.empty()) last = &items.back();
    const model::Paragraph& paragraph = last->paragraphs.back();
    below = side_space(paragraph, paragraph.style.space_after);
  }
  // 8. Shared text edges.
  std::optional<model::TextEdges> shared;
  for (const model::ListItem& item : items) {
    if (item.level != level || item.paragraphs.empty()) continue;
    shared = item.paragraphs.front().style.text_edges;
    break;
  }
  if (shared) {
    for (const model::ListItem& item : items) {
      if (item.level != level) continue;
      for (const model::Paragraph& paragraph : item.paragraphs) {
        if (paragraph.style.text_edges != shared) shared.reset();
      }
    }
  }
  // 9. Wrapper, context and parameters.
  const bool wrapper = leading || above || below;
  if (wrapper) {
    out += "#block(width: 100%";
    if (above) out += ", above: " + pt(*above);
    if (below) out += ", below: " + pt(*below);
    out += ")[\n";
    if (leading) out += *leading;
    write_text_edges(out, shared);
  }
  if (wrapper && shared) {
    list_context.edges = FirstLineEdges{shared->top, shared->bottom};
  } else if (!(wrapper && leading)) {
    list_context.edges.reset();
  }
  const bool slide_marks = list_context.snap && (list_context.snap->nonfinal_seat || list_context.snap->round_lines);
  if (slide_marks) out += "#context { metadata(\"kestrevane-pptx-list-start\") + [\n";
  ListParameters parameters;
  parameters.indent = indent;
  parameters.spacing = spacing;
  parameters.foot_spare = list_context.foot_spare;
  parameters.snap = list_context.snap;
  if (!items.empty() && items.front().start_override) {
    parameters.has_start = true;
    parameters.start = *items.front().start_override;
  }
  parameters.last_counter = last_list_counter(items, level);
  parameters.word_markers = list_context.word_lists;
  if (list_context.word_lists && first_at_level && !first_at_level->paragraphs.empty()) {
    parameters.marker_ascent = marker_line_ascent(level_record, markers.base, first_at_level->paragraphs.front());
  }
  const std::optional<StackedRows> rows =
      stacked_rows(text_body_mode, wrapper, level_record, markers, parameters, items, level);
  std::optional<std::string> inline_marker;
  const auto top_raised = [&](const model::ListItem& item) { return item.level == level && raises_first_line(item); };
  if (!rows && !text_body_mode && !list_context.snap && level_record.bullet && unbroken_marker(parameters) &&
      writes_own_bullet(level_record, markers, parameters) && std::any_of(items.begin(), items.end(), top_raised)) {
    const markup::ListMarker marker =
        markup::normalize_list_bullet(level_record.marker_text.value_or("\xE2\x80\xA2"), level_record.marker_style);
    const std::string hanging = pt(parameters.indent->hanging);
    // Set as text, not boxed: a box would stand on the bottom edge the item's lines are given.
    inline_marker = "#h(-" + hanging + ")#context { let m = [";
    markup::write_styled_marker_text(*inline_marker, marker.text,
                                     markup::merge_list_marker_style(markers.base, marker.style));
    *inline_marker += "]; m; h(calc.max(0pt, " + hanging + " - measure(m).width)) }";
    parameters.inline_markers = true;
    out += inline_marker_update(top_raised(items.front())) + "\n";
  }
  std::optional<FlatItems> flat;
  if (!rows && !inline_marker && wrapper && !slide_marks &&
      flat_items_print_alike(items, level, level_record, markers, parameters,
                             list_context.plain_leading ? list_context.plain_leading : leading, text_body_mode,
                             context)) {
    flat.emplace();
    // Bound once in the list's block: the items name it.
    out += "#let zvk-list-marker = ";
    write_bullet_marker(out, level_record, markers, parameters);
    out += "\n";
    flat->marker = "zvk-list-marker";
    flat->indent = pt(parameters.indent->marker_start);
    flat->body_left = pt(parameters.indent->marker_start + parameters.indent->hanging);
    flat->spacing = pt(*parameters.spacing + parameters.foot_spare);
  }
  if (rows) out += "#block[\n";
  else if (!flat) write_list_parameters(out, "#", level_record, markers, parameters);
  // 11. Items.
  ItemsWriter writer{*list, list_context, context, leading.has_value(), text_body_mode, nested_spacing, &leading};
  writer.inline_marker = inline_marker;
  writer.flat = flat ? &*flat : nullptr;
  writer.rows_around = rows ? 1 : 0;
  auto written = writer.write_items(out, items, level, !text_body_mode || (spacing.has_value() && !deeper), nullptr,
                                    {}, 1, rows ? &*rows : nullptr);
  if (!written) return written;
  if (!flat) out += rows ? "]\n" : ")\n";
  if (inline_marker) out += inline_marker_update(false) + "\n";
  if (slide_marks) out += "] + metadata(\"kestrevane-pptx-list-end\") }\n";
  if (wrapper) out += "]\n";
  if (list_context.foot_spare > 0.0) out += "#v(" + pt(list_context.foot_spare) + ")\n";
  return {};
}

}  // namespace kestrevane::typst_gen
