/*
 * Turns a header or footer paragraph into Typst markup and works out the heights that go with it.
 * write_header_footer_paragraph opens wrappers for indent, alignment, direction and borders, lets
 * write_content choose a layout for the items, then closes the wrappers in reverse order. Heights
 * and the split of a line above and below its baseline are taken from the styled runs that
 * header_paragraph_runs draws out of a paragraph. The fragment predicates decide which paragraphs
 * take part in the flow and which are left to be placed as frames.
 */
#include <algorithm>
#include <cmath>
#include <variant>

#include "kestrevane/fonts/chart_text_metrics.h"
#include "kestrevane/fonts/line_metrics.h"
#include "kestrevane/markup/text_style_args.h"
#include "kestrevane/typst_gen/blocks/paragraph_decorations.h"
#include "kestrevane/typst_gen/blocks/picture_blocks.h"
#include "kestrevane/typst_gen/number_text.h"
#include "kestrevane/typst_gen/pages/header_footer.h"
#include "kestrevane/typst_gen/shapes/shape_stroke.h"
#include "kestrevane/typst_gen/tables/cell_strokes.h"
#include "kestrevane/typst_gen/text/chunked_runs.h"
#include "kestrevane/typst_gen/text/page_count.h"
#include "kestrevane/typst_gen/text/run_fonts.h"
#include "kestrevane/typst_gen/text/tab_stops.h"
#include "kestrevane/typst_gen/text/text_runs.h"

namespace kestrevane::typst_gen {
namespace {

using model::ParagraphFragment;
using model::Run;
namespace item = model::inline_item;

// An invisible character of no width. It gives an empty paragraph something to set in its mark's
// style, so that the line exists at all.
constexpr std::string_view kWordJoiner = "\u2060";

bool has_decoration(const ParagraphFragment& paragraph) { return paragraph.style.horizontal_rule.has_value(); }
bool keeps_empty(const ParagraphFragment& paragraph) { return paragraph.style.aux_text.has_value(); }

// Only sizes that are stated and finite count, so runs of 9 and unset give 9. The default of 11
// applies when no run states a size.
double paragraphs_largest_size(std::span<const Run> runs) {
  double size = 0.0;
  bool any = false;
  for (const Run& run : runs) {
    if (run.style.size && std::isfinite(*run.style.size)) {
      size = any ? std::max(size, *run.style.size) : *run.style.size;
      any = true;
    }
  }
  return any ? size : 11.0;
}

// Line height of a rule for a paragraph measured at `size`; rule none keeps the size.
double rule_height(const ParagraphFragment& paragraph, double size) {
  const auto& spacing = paragraph.style.line_spacing;
  if (!spacing || !std::isfinite(spacing->value)) return size;
  // Rules 1 and 2 hold an absolute height, while other rules hold a factor: at size 11, rule 1
  // with value 14 gives 14, and rule 0 with value 1.5 gives 16.5.
  if (spacing->rule == 1 || spacing->rule == 2) return std::max(0.0, spacing->value);
  return std::max(0.0, size * spacing->value);
}

std::string dash_style_name(model::DashStyle dash) { return std::string(shapes::dash_style_name(dash)); }

double border_width(const model::LineStyle& side) { return std::max(0.0, finite_or(side.width, 0.0)); }
bool is_double(const model::LineStyle& side) { return side.dash == model::DashStyle::Double; }

// Writes arguments for an open Typst stack, without a comma before or after; the caller adds
// those. The line is moved left and lengthened by both outsets, so over text 400 wide with outsets
// of 4 it runs from -4 to 404. A double border fills three blocks of its width, which
// header_border_extent counts on.
void write_border_rule(std::string& out, const model::LineStyle& side, double left_outset, double right_outset) {
  const auto line = [&](double thickness) {
    out += "block(height: " + pt(thickness) + ")[#align(left)[#move(dx: -" + pt(left_outset) +
           ")[#line(length: 100% + " + pt(left_outset + right_outset) + ", stroke: (paint: " + rgb_text(side.color) +
           ", thickness: " + pt(thickness) + ", dash: \"" + dash_style_name(side.dash) + "\"))]]]";
  };
  const double w = border_width(side);
  if (is_double(side)) {
    // Two lines of the border's width with as much between them, as in the body.
    line(w);
    out += ", block(height: " + pt(w) + ")[], ";
    line(w);
  } else {
    line(w);
  }
}

// Writes items in order on one line. Items without a branch of their own, such as a positional tab
// that write_content did not use as a column break, become a space of 1em.
void write_items(std::string& out, std::span<const model::InlineItem> items, TypstGenContext& context) {
  for (const model::InlineItem& entry : items) {
    if (const auto* run = std::get_if<Run>(&entry)) {
      // A run that cannot be written is left out; the rest of the line stays.
      std::string text;
      if (write_paragraph_runs(text, std::span(run, 1), nullptr, {}, {}, context)) out += text;
    } else if (const auto* image = std::get_if<model::Image>(&entry)) {
      // Boxed, the picture stands on the text's line as Word sets an inline picture.
      std::string picture;
      // A newline counts as a space in Typst markup, so trailing ones are cut before the box is
      // closed. A picture that cannot be written is left out, like a run.
      if (write_image_block(picture, *image, context)) {
        while (!picture.empty() && picture.back() == '\n') picture.pop_back();
        out += "#box[" + picture + "]";
      }
    } else if (const auto* number = std::get_if<item::PageNumber>(&entry)) {
      write_text_with_style(out, number->style,
                       std::string("#context counter(page).display(\"") + page_number_pattern(context.number_format) +
                           "\")");
    } else if (const auto* count = std::get_if<item::PageCount>(&entry)) {
      write_text_with_style(out, count->style, page_count_markup());
    } else {
      out += "#h(1em)";
    }
  }
}

bool is_right_margin_tab(const model::InlineItem& entry) {
  const auto* tab = std::get_if<item::PositionalTab>(&entry);
  return tab && tab->alignment == 2 && tab->relative_to != 0;
}

bool is_centre_margin_tab(const model::InlineItem& entry) {
  const auto* tab = std::get_if<item::PositionalTab>(&entry);
  return tab && tab->alignment == 0;
}

// Only a run whose whole text is one tab counts. A tab inside a longer run does not start a new
// segment in write_content.
bool is_tab_run(const model::InlineItem& entry) {
  const auto* run = std::get_if<Run>(&entry);
  return run && run->text == "\t";
}

// The first matching layout wins: empty paragraph, centre tab, right tab, tab runs, then plain
// items. A paragraph with a positional tab that matches therefore never reaches the tab stop code.
void write_content(std::string& out, const ParagraphFragment& paragraph, TypstGenContext& context) {
  const auto& items = paragraph.items;
  if (items.empty()) {
    if (has_decoration(paragraph) || keeps_empty(paragraph)) {
      write_empty_header_paragraph(out, paragraph, has_decoration(paragraph), context.header_footer_line_split);
    }
    return;
  }
  const auto centre = std::find_if(items.begin(), items.end(), is_centre_margin_tab);
  if (centre != items.end()) {
    // Centred between equal side columns; a right tab after it ends the line at the right.
    const auto at = static_cast<std::size_t>(centre - items.begin());
    // Without a right tab, end is items.size() and the middle column takes all that follows the
    // centre tab. For A, centre tab, B, right tab, C, at is 1 and end is 3, so the columns hold A,
    // B and C.
    const auto right = std::find_if(centre + 1, items.end(), is_right_margin_tab);
    const auto end = static_cast<std::size_t>(right - items.begin());
    out += "#grid(columns: (1fr, auto, 1fr), [";
    write_items(out, std::span(items).first(at), context);
    out += "], [";
    write_items(out, std::span(items).subspan(at + 1, end - at - 1), context);
    out += "], [";
    if (right != items.end()) {
      out += "#align(right)[";
      write_items(out, std::span(items).subspan(end + 1), context);
      out += "]";
    }
    out += "])";
    return;
  }
  const auto tab = std::find_if(items.begin(), items.end(), is_right_margin_tab);
  if (tab != items.end()) {
    const auto at = static_cast<std::size_t>(tab - items.begin());
    out += "#grid(columns: (1fr, auto), [";
    write_items(out, std::span(items).first(at), context);
    out += "], [";
    write_items(out, std::span(items).subspan(at + 1), context);
    out += "])";
    return;
  }
  if (std::any_of(items.begin(), items.end(), is_tab_run)) {
    const double own = finite_or(paragraph.style.default_tab_width.value_or(0.0), 0.0);
    // The paragraph's own tab width comes first, then the context's, then the default; zero,
    // negative and non-finite widths are passed over.
    const double interval = own > 0 ? own : (context.tab_stop > 0 && std::isfinite(context.tab_stop)
                                                 ? context.tab_stop
                                                 : kDefaultTabInterval);
    std::vector<model::TabStop> stops;
    if (paragraph.style.tab_stops) {
      for (const model::TabStop& stop : *paragraph.style.tab_stops) {
        if (std::isfinite(stop.position)) stops.push_back(stop);
      }
    }
    TabSegmentState state;
    if (context.page_size_in_force && context.page_margins_in_force) {
      state.line_end = context.page_size_in_force->width - context.page_margins_in_force->left -
                       context.page_margins_in_force->right -
                       finite_or(paragraph.style.indent_right.value_or(0.0), 0.0);
    }
    // Keeps apart a paragraph with no tab stop list and one whose list is empty. The span points
    // into stops, which must not change from here on.
    const auto stop_span = paragraph.style.tab_stops ? std::optional(std::span<const model::TabStop>(stops))
                                                     : std::nullopt;
    out += "#context {\n";
    write_tab_leader_helper(out, stops);
    std::size_t segment = 0;
    std::size_t start = 0;
    const model::Run* cut = nullptr;
    // Writes the items from start up to end as the next numbered segment. Segment 0 is its own
    // prefix; later ones go through write_tab_advance_code, which has to define tab_prefix_N for
    // the closing line to read. The items a, tab, b, tab, c make segments 0, 1 and 2, and the
    // paragraph shows tab_prefix_2.
    const auto flush = [&](std::size_t end) {
      const auto part = std::span(items).subspan(start, end - start);
      out += "  let tab_segment_" + std::to_string(segment) + " = [";
      write_items(out, part, context);
      out += "]\n";
      if (segment == 0) {
        out += "  let tab_prefix_0 = tab_segment_0\n";
      } else {
        std::vector<Run> runs;
        for (const auto& entry : part) {
          if (const auto* run = std::get_if<Run>(&entry)) runs.push_back(*run);
        }
        LeaderMarkup leaders;
        for (const auto& [leader, run] : build_tab_leader_runs(stop_span, cut)) {
          std::string text;
          if (write_paragraph_runs(text, std::span(&run, 1), nullptr, {}, {}, context)) {
            leaders.emplace_back(leader, std::move(text));
          }
        }
        write_tab_advance_code(out, segment, runs, stop_span, interval, std::nullopt, state, leaders);
      }
      ++segment;
    };
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (is_tab_run(items[i])) {
        // The flush must come before cut moves on, because a segment's leader is taken from the
        // tab in front of it, not the one that ends it.
        flush(i);
        cut = &std::get<Run>(items[i]);
        start = i + 1;
      }
    }
    // This flush runs whatever the items are, so segment is at least 1 when the last prefix is
    // named.
    flush(items.size());
    out += "  tab_prefix_" + std::to_string(segment - 1) + "\n}";
    return;
  }
  write_items(out, items, context);
}

std::optional<HeaderLineSplit> metrics_split(std::span<const Run> runs) {
  const auto family = runs_primary_font_family(runs);
  if (!family) return std::nullopt;
  const auto ratio = fonts::cached_font_ascent_ratio(*family);
  if (!ratio) return std::nullopt;
  double ascent = *ratio;
  if (runs_use_cjk_font(runs)) {
    const auto metrics = fonts::measure_runs_font_metrics(*family, true);
    if (!metrics || !metrics->present) return std::nullopt;
    ascent += 0.15 * metrics->line_height;
  } else {
    ascent += fonts::family_line_gap(*family).value_or(0.0);
  }
  auto height = runs_line_height(runs);
  if (!height) return std::nullopt;
  // A bold run of a face whose bold stands taller sets the line by the bold.
  const bool bold = std::any_of(runs.begin(), runs.end(), [&](const Run& run) {
    return run.style.bold == model::TriState::On && !run.text.empty() && run.style.font_family == family;
  });
  if (bold && !runs_use_cjk_font(runs)) {
    const fonts::FontLineMetrics regular = fonts::family_line_metrics(*family);
    const fonts::FontLineMetrics taller = fonts::family_line_metrics(*family, true);
    // Both the ascent and the height grow by the difference between the faces: line heights of 1.2
    // and 1.25 at size 10 add 0.5 to the height.
    if (regular.present && taller.present && taller.line_height > regular.line_height) {
      ascent += taller.top - regular.top;
      *height += (taller.line_height - regular.line_height) * paragraphs_largest_size(runs);
    }
  }
  const double above = ascent * paragraphs_largest_size(runs);
  if (!std::isfinite(above) || !std::isfinite(*height)) return std::nullopt;
  return HeaderLineSplit{above, std::max(0.0, *height - above)};
}

}  // namespace

bool fragment_has_content(const ParagraphFragment& paragraph) {
  return !paragraph.items.empty() || paragraph.borders.has_value() || keeps_empty(paragraph) ||
         paragraph.style.aux_style.has_value() || has_decoration(paragraph);
}

bool fragment_in_flow(const ParagraphFragment& paragraph) {
  return !paragraph.placement || paragraph.placement->h_anchor != 0 || paragraph.placement->v_anchor != 0;
}

bool fragment_is_visible(const ParagraphFragment& paragraph) {
  return fragment_has_content(paragraph) && fragment_in_flow(paragraph);
}

// A paragraph without content counts as a blank line only if it has no placement. With one it is
// neither visible nor blank, so is_flow_paragraph leaves it out.
bool fragment_is_blank(const ParagraphFragment& paragraph) {
  return !fragment_has_content(paragraph) && !paragraph.placement;
}

bool is_flow_paragraph(const ParagraphFragment& paragraph) {
  return fragment_is_visible(paragraph) || fragment_is_blank(paragraph);
}

// Blank paragraphs alone do not make a part visible, nor do anchored objects other than flow
// tables.
bool header_footer_is_visible(const model::HeaderFooter& part) {
  return std::any_of(part.paragraphs.begin(), part.paragraphs.end(), fragment_is_visible) ||
         std::any_of(part.anchored.begin(), part.anchored.end(), is_flow_table);
}

bool paragraphs_have_page_fields(std::span<const ParagraphFragment> paragraphs) {
  for (const ParagraphFragment& paragraph : paragraphs) {
    for (const auto& entry : paragraph.items) {
      if (std::holds_alternative<item::PageNumber>(entry) || std::holds_alternative<item::PageCount>(entry)) {
        return true;
      }
    }
  }
  return false;
}

// Reduces a paragraph to the runs that set its height. Page fields are measured as the digit 1 in
// their own style, since Typst works out the number only at layout. Pictures and tabs add nothing,
// so a paragraph with just a picture gives an empty list.
std::vector<Run> header_paragraph_runs(const ParagraphFragment& paragraph) {
  std::vector<Run> runs;
  if (paragraph.items.empty()) {
    if (has_decoration(paragraph) || keeps_empty(paragraph)) {
      runs.push_back(Run{.text = {}, .style = paragraph.style.mark_style.value_or(model::TextStyle{})});
    }
    return runs;
  }
  for (const auto& entry : paragraph.items) {
    if (const auto* run = std::get_if<Run>(&entry)) {
      runs.push_back(*run);
    } else if (const auto* number = std::get_if<item::PageNumber>(&entry)) {
      runs.push_back(Run{.text = "1", .style = number->style});
    } else if (const auto* count = std::get_if<item::PageCount>(&entry)) {
      runs.push_back(Run{.text = "1", .style = count->style});
    }
  }
  return runs;
}

double header_border_extent(const ParagraphFragment& paragraph) {
  if (!paragraph.borders) return 0.0;
  double extent = 0.0;
  const auto spacing = paragraph.border_spacing.value_or(model::Insets{});
  const auto drawn = [](const model::LineStyle& side) { return border_width(side) * (is_double(side) ? 3.0 : 1.0); };
  if (paragraph.borders->top) extent += drawn(*paragraph.borders->top) + finite_or(spacing.top, 0.0);
  if (paragraph.borders->bottom) extent += drawn(*paragraph.borders->bottom) + finite_or(spacing.bottom, 0.0);
  return extent;
}

// Gives nothing for a paragraph without runs unless make_probe is set; then an M is measured in
// the mark's style, the fallback or the default, in that order. Border extent is included in the
// result.
std::optional<double> header_paragraph_box_height(const ParagraphFragment& paragraph,
                                                  const std::optional<model::TextStyle>& fallback, bool make_probe) {
  std::vector<Run> runs = header_paragraph_runs(paragraph);
  const bool empty_line = paragraph.items.empty() && runs.size() == 1;
  bool probe = false;
  if (runs.empty()) {
    if (!make_probe) return std::nullopt;
    runs.push_back(Run{.text = "M", .style = paragraph.style.mark_style.value_or(fallback.value_or(model::TextStyle{}))});
    probe = true;
  }
  if (const auto height = runs_line_height(runs); height && std::isfinite(*height)) {
    return *height + header_border_extent(paragraph);
  }
  // The estimate from the spacing rule serves only empty lines. Real text whose font cannot be
  // measured gives nothing, and the caller has to cope.
  if (!make_probe || !(probe || empty_line)) return std::nullopt;
  return rule_height(paragraph, paragraphs_largest_size(runs)) + header_border_extent(paragraph);
}

// Always gives a number, which the sums for linked shapes need. A blank paragraph without line
// spacing counts as 11.
double header_paragraph_line_height(const ParagraphFragment& paragraph) {
  if (const auto height = header_paragraph_box_height(paragraph, std::nullopt, false)) return *height;
  return rule_height(paragraph, 11.0);
}

std::optional<HeaderLineSplit> header_paragraph_line_split(const ParagraphFragment& paragraph) {
  std::vector<Run> runs;
  if (!paragraph.items.empty() || paragraph.borders || has_decoration(paragraph) || keeps_empty(paragraph) ||
      paragraph.placement) {
    runs = header_paragraph_runs(paragraph);
    if (runs.empty()) return std::nullopt;
  } else if (paragraph.style.mark_style) {
    runs.push_back(Run{.text = "M", .style = *paragraph.style.mark_style});
  } else {
    return std::nullopt;
  }
  const auto& spacing = paragraph.style.line_spacing;
  // An exact height needs no font metrics: 20 is split into 16 above the baseline and 4 below.
  if (spacing && spacing->rule == 1 && spacing->value > 0 && std::isfinite(spacing->value)) {
    const double above = 0.8 * spacing->value;
    return HeaderLineSplit{above, spacing->value - above};
  }
  const auto split = metrics_split(runs);
  // A factor above 1 adds its extra room below the baseline only. A split of 9 and 3 becomes 9 and
  // 9 at 1.5, but 4.5 and 1.5 at 0.5.
  if (spacing && spacing->rule == 0 && spacing->value > 0 && std::isfinite(spacing->value) && split) {
    const double above = std::min(spacing->value, 1.0) * split->above;
    return HeaderLineSplit{above, (split->above + split->below) * spacing->value - above};
  }
  return split;
}

// Distance from the baseline down to the bottom of the line, in em. A line height of 1.2 and a top
// of 0.9 give 0.3, or 1.56 - 1.08 = 0.48 for CJK.
std::optional<double> runs_bottom_edge_em(std::span<const Run> runs) {
  const auto family = runs_primary_font_family(runs);
  if (!family) return std::nullopt;
  const bool cjk = runs_use_cjk_font(runs);
  const auto metrics = fonts::measure_runs_font_metrics(*family, cjk);
  if (!metrics || !metrics->present) return std::nullopt;
  const double a = metrics->top;
  const double h = metrics->line_height;
  // Written as negated comparisons so that NaN is turned away too.
  if (!(a + metrics->descent > 0) || !(h > 0)) return std::nullopt;
  const double edge = cjk ? h * 1.3 - (a + 0.15 * h) : h - a;
  if (!std::isfinite(edge)) return std::nullopt;
  return edge;
}

void write_empty_header_paragraph(std::string& out, const ParagraphFragment& paragraph, bool decoration,
                                  bool use_line_split) {
  write_text_with_style(out, paragraph.style.mark_style.value_or(model::TextStyle{}), kWordJoiner);
  if (!decoration || !paragraph.style.horizontal_rule) return;
  double below = 0.0;
  if (use_line_split) {
    if (const auto split = header_paragraph_line_split(paragraph)) below = split->below;
  } else if (const auto split = metrics_split(header_paragraph_runs(paragraph))) {
    below = split->below;
  }
  // The box has no height, so the rule hangs below the line without making the paragraph taller.
  out += "#box(width: 100%, height: 0pt)[";
  write_bottom_rule(out, *paragraph.style.horizontal_rule, finite_or(below, 0.0));
  out += "]";
}

void write_header_footer_paragraph(std::string& out, const ParagraphFragment& paragraph, TypstGenContext& context) {
  const auto& style = paragraph.style;
  const double left = finite_or(style.indent_left.value_or(0.0), 0.0);
  const double right = finite_or(style.indent_right.value_or(0.0), 0.0);
  const bool indent = std::abs(left) > 0.0001 || std::abs(right) > 0.0001;
  if (indent) out += "#block(width: 100%, inset: (left: " + pt(left) + ", right: " + pt(right) + "))[";
  const bool aligned = style.alignment <= 3;
  if (aligned) {
    static constexpr const char* kNames[] = {"left", "center", "right", "left"};
    out += std::string("#align(") + kNames[style.alignment] + ")[";
  }
  const bool rtl = style.right_to_left == model::TriState::On;
  if (rtl) out += "#text(dir: rtl)[";

  const model::LineStyle* top = paragraph.borders && paragraph.borders->top ? &*paragraph.borders->top : nullptr;
  const model::LineStyle* bottom =
      paragraph.borders && paragraph.borders->bottom ? &*paragraph.borders->bottom : nullptr;
  const bool framed = top || bottom;
  const auto spacing = paragraph.border_spacing.value_or(model::Insets{});
  const auto [left_outset, right_outset] =
      border_group_horizontal_outsets(style.borders ? &*style.borders : nullptr, finite_or(spacing.right, 0.0),
                                      finite_or(spacing.left, 0.0));
  // The side strokes reach past the text by the border spacing and part of the rule's width, to
  // bridge the gap to the top rule. A single rule of 1 with spacing 4 gives 4.5.
  const double top_extent =
      top ? (is_double(*top) ? 0.5 * 0.67 * border_width(*top) + 0.17 * border_width(*top) : 0.5 * border_width(*top)) +
                finite_or(spacing.top, 0.0)
          : finite_or(spacing.top, 0.0);
  const double bottom_extent =
      bottom ? (is_double(*bottom) ? 0.5 * 0.17 * border_width(*bottom) + 0.67 * border_width(*bottom)
                                   : 0.5 * border_width(*bottom)) +
                   finite_or(spacing.bottom, 0.0)
             : finite_or(spacing.bottom, 0.0);
  if (framed) {
    out += "#stack(dir: ttb, spacing: 0pt, ";
    if (top) {
      write_border_rule(out, *top, left_outset, right_outset);
      out += ", block(height: " + pt(finite_or(spacing.top, 0.0)) + ")[], ";
    }
    // The edge is negated because Typst counts upward from the baseline, so the line box reaches
    // down by the measured amount before the bottom rule follows. Without metrics the font's
    // descender is used.
    const auto edge = runs_bottom_edge_em(header_paragraph_runs(paragraph));
    out += "[#set text(bottom-edge: " + (edge ? "-" + num(*edge) + "em" : std::string("\"descender\"")) + ");";
    // An empty paragraph's rule stands under its mark's line, as under a line of text.
    if (paragraph.items.empty()) {
      if (const auto height = header_paragraph_box_height(paragraph, std::nullopt, true)) {
        // The borders are separate children of the stack, so their share is taken off again: a
        // height of 18 with an extent of 7 leaves a block of 11.
        const double line = *height - header_border_extent(paragraph);
        if (line > 0 && std::isfinite(line)) out += "#block(height: " + pt(line) + ")[]";
      }
    }
  }
  bool side_block = false;
  if (paragraph.borders) {
    std::vector<std::string> strokes;
    for (const auto& [name, side] : {std::pair{"left", &paragraph.borders->left}, {"right", &paragraph.borders->right}}) {
      if (*side && !is_double(**side)) {
        strokes.push_back(std::string(name) + ": (paint: " + rgb_text((*side)->color) + ", thickness: " +
                          pt(border_width(**side)) + ", dash: \"" + dash_style_name((*side)->dash) + "\")");
      }
    }
    if (!strokes.empty()) {
      side_block = true;
      // Typst's own spacing around a block would open gaps to the rules, so it is set to zero. An
      // outset moves the strokes outward without changing the layout.
      out += "#block(width: 100%, above: 0pt, below: 0pt, stroke: (";
      for (std::size_t i = 0; i < strokes.size(); ++i) out += (i ? ", " : "") + strokes[i];
      out += "), outset: (left: " + pt(left_outset) + ", right: " + pt(right_outset) + ", top: " + pt(top_extent) +
             ", bottom: " + pt(bottom_extent) + "))[";
    }
  }
  write_content(out, paragraph, context);
  if (side_block) out += "]";
  if (framed) out += "]";
  // A bottom border implies framed, so the stack is still open here and these become its last
  // children.
  if (bottom) {
    out += ", block(height: " + pt(finite_or(spacing.bottom, 0.0)) + ")[], ";
    write_border_rule(out, *bottom, left_outset, right_outset);
  }
  if (framed) out += ")";
  if (rtl) out += "]";
  if (aligned) out += "]";
  if (indent) out += "]";
}

}  // namespace kestrevane::typst_gen
