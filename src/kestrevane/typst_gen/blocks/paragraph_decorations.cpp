/*
 * Appends Typst source to the caller's string for a paragraph's spacing, borders, shading, struts
 * and bottom rules, and cuts paragraphs into pieces. The border code shares one geometry: the
 * insets gathered in a BorderEntries, the double rules placed over the block and the shaded box
 * above it all measure from the text by the same border spacing and line widths, so a factor
 * changed in one place must change in the others. The strut measures a line through
 * paragraph_line_edges and falls back to a hidden letter when that gives nothing. The splitting
 * functions write no markup; they return copies of the runs and styles and leave their input
 * untouched.
 */
#include "kestrevane/typst_gen/blocks/paragraph_decorations.h"

#include <algorithm>
#include <cmath>

#include "kestrevane/typst_gen/blocks/block_sequence.h"
#include "kestrevane/typst_gen/blocks/paragraph.h"
#include "kestrevane/typst_gen/context.h"
#include "kestrevane/typst_gen/number_text.h"
#include "kestrevane/typst_gen/tables/cell_strokes.h"
#include "kestrevane/typst_gen/text/nfc_string.h"
#include "kestrevane/typst_gen/text/tab_stops.h"
#include "kestrevane/typst_gen/text/text_runs.h"

namespace kestrevane::typst_gen {
namespace {

// Every dash style but Double counts as single here, dashed ones included. An absent side is
// neither single nor double.
bool single_line(const std::optional<model::LineStyle>& side) {
  return side && side->dash != model::DashStyle::Double;
}
bool double_line(const std::optional<model::LineStyle>& side) {
  return side && side->dash == model::DashStyle::Double;
}
double round2(double value) { return std::round(value * 100) / 100; }

std::string join(const std::vector<std::string>& entries) {
  std::string out;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) out += ", ";
    out += entries[i];
  }
  return out;
}

}  // namespace

// The space above is written even when unset, as 0pt, while an unset space below with no extra is
// left out, so that Typst's value in force applies. Unset space after with an extra of 3 gives
// "below: 3pt".
void write_block_vertical_spacing(std::string& out, const model::ParagraphStyle& style, double extra_below) {
  out += ", above: " + pt(finite_or(style.space_before.value_or(0.0), 0.0));
  if (extra_below > 0 || style.space_after) {
    out += ", below: " + pt(finite_or(style.space_after.value_or(0.0), 0.0) + finite_or(extra_below, 0.0));
  }
}

void write_block_side_insets(std::string& out, std::optional<std::pair<double, double>> insets) {
  if (!insets) return;
  out += ", inset: (left: " + pt(insets->first) + ", right: " + pt(insets->second) + ")";
}

// Adds one side's stroke and inset. For a 1pt line with 4pt spacing, a single top rule gives a
// stroke, a 5pt inset and an inner_top of 0.5; with shading_draws_top it gives no stroke and a
// 4.5pt inset. A double line gives a 7pt inset and no stroke, as write_paragraph_double_rules
// places the top and bottom pairs itself.
void push_paragraph_border_side(BorderEntries& entries, const char* side, const std::optional<model::LineStyle>& line,
                                double spacing) {
  if (!line) return;
  const std::string name = side;
  double factor = 0.5;
  if (line->dash == model::DashStyle::Double) {
    factor = 3;
  } else if (!(name == "top" && entries.shading_draws_top)) {
    entries.strokes.push_back(name + ": " + format_border_stroke(*line));
    // Word sets a top or bottom rule inside the paragraph's room, not astride its edge.
    const double half = std::isfinite(line->width) ? line->width / 2 : 0.0;
    if (name == "top") entries.inner_top = half;
    if (name == "bottom") entries.inner_bottom = half;
    if (name == "top" || name == "bottom") factor = 1.0;
  }
  // Single side rules get a stroke but no inset, so they don't narrow the text; their distance
  // from it comes from the block's horizontal outset.
  if ((name == "left" || name == "right") && line->dash != model::DashStyle::Double) return;
  entries.insets.push_back(name + ": " + pt(factor * line->width + spacing));
}

bool has_paragraph_border(const model::ParagraphStyle& style) {
  return style.borders && (style.borders->top || style.borders->bottom || style.borders->left || style.borders->right);
}

// Writes fill, stroke, inset and outset as further arguments of a block. Shading without borders
// still gets an outset, and with neither nothing is written.
void write_paragraph_border_args(std::string& out, const model::ParagraphStyle& style, bool shading_draws_top) {
  if (style.shading) out += ", fill: " + rgb_text(*style.shading);
  const bool bordered = has_paragraph_border(style);
  if (!bordered && !style.shading) return;
  const model::ParagraphBorders borders = style.borders.value_or(model::ParagraphBorders{});
  const model::Insets spacing = style.border_spacing.value_or(model::Insets{});
  BorderEntries entries;
  if (bordered) {
    // Must be set before the top side is pushed, since that call reads it to decide whether the
    // block strokes its own top.
    entries.shading_draws_top = shading_draws_top;
    push_paragraph_border_side(entries, "top", borders.top, spacing.top);
    push_paragraph_border_side(entries, "bottom", borders.bottom, spacing.bottom);
    push_paragraph_border_side(entries, "left", borders.left, spacing.left);
    push_paragraph_border_side(entries, "right", borders.right, spacing.right);
    if (!entries.strokes.empty()) out += ", stroke: (" + join(entries.strokes) + ")";
    if (!entries.insets.empty()) out += ", inset: (" + join(entries.insets) + ")";
  }
  const auto [left, right] =
      border_group_horizontal_outsets(style.borders ? &*style.borders : nullptr, spacing.right, spacing.left);
  // Negative outsets pull the block's edge in by half the rule's width. The stroke is centred on
  // that edge, so a 1pt rule moved in by 0.5pt ends flush with the paragraph's room, and the full
  // width in the inset keeps the text clear of it.
  std::string vertical;
  if (entries.inner_top > 0) vertical += ", top: " + pt(-entries.inner_top);
  if (entries.inner_bottom > 0) vertical += ", bottom: " + pt(-entries.inner_bottom);
  if (std::abs(left - right) < 0.0001) out += ", outset: (x: " + pt(left) + vertical + ")";
  else out += ", outset: (left: " + pt(left) + ", right: " + pt(right) + vertical + ")";
}

// Draws each double rule as two lines centred one and three widths beyond the spacing, which
// leaves one width clear between them. With 1pt lines and 4pt spacing they lie 5pt and 7pt from
// the text, the outer one on the edge made by the 7pt inset.
void write_paragraph_double_rules(std::string& out, const model::ParagraphStyle& style) {
  if (!style.borders) return;
  const model::Insets spacing = style.border_spacing.value_or(model::Insets{});
  const auto double_rule = [&](const char* side, const model::LineStyle& line, double space, double sign) {
    for (const double offset : {space + line.width, space + 3 * line.width}) {
      // The line starts 1.44pt left of the text and is 2.88pt longer, so it overhangs equally on
      // both sides.
      out += std::string("#place(") + side + ", dx: -1.44pt, dy: " + pt(sign * offset) +
             ", line(length: 100% + 2.88pt, stroke: " + pt(line.width) + " + " + rgb_text(line.color) + "))\n";
    }
  };
  if (double_line(style.borders->top)) double_rule("top", *style.borders->top, spacing.top, -1.0);
  if (double_line(style.borders->bottom)) double_rule("bottom", *style.borders->bottom, spacing.bottom, 1.0);
}

// Extends the paragraph's shading and side rules up over the space before it, which the block's
// own fill doesn't cover. The rectangle is placed, so it takes no room in the line. Nothing is
// drawn without a positive, finite gap, or when there is neither shading nor a single side rule.
void write_paragraph_shading(std::string& out, const model::ParagraphStyle& style, bool at_text_start,
                             bool with_top_stroke) {
  // The override wins whenever it is set, even at zero, which then ends the function on the next
  // line.
  const std::optional<double> gap = style.space_before_override ? style.space_before_override : style.space_before;
  if (!gap || !(*gap > 0) || !std::isfinite(*gap)) return;
  const model::ParagraphBorders borders = style.borders.value_or(model::ParagraphBorders{});
  if (!style.shading && !single_line(borders.left) && !single_line(borders.right)) return;
  // Word keeps the space above a top rule outside the box; only a border group's inner gap is shaded.
  if (borders.top && !borders.between && !style.space_before_override) return;
  const model::Insets spacing = style.border_spacing.value_or(model::Insets{});
  double left = round2(1.44 + (single_line(borders.left) ? spacing.left : 0.0));
  double right = round2(1.44 + (single_line(borders.right) ? spacing.right : 0.0));
  if (double_line(borders.left)) left += spacing.left + 3 * borders.left->width;
  if (double_line(borders.right)) right += spacing.right + 3 * borders.right->width;
  // Distance from the text up to the block's top edge, so that the rectangle's foot meets the
  // fill. With a single 1pt top rule, 4pt spacing and a 6pt gap it is 4.5pt, and the 6pt tall
  // rectangle starts 10.5pt above. At the text's start there is no such distance to add.
  double top = 0.0;
  if (!at_text_start && borders.top) {
    top = spacing.top + borders.top->width * (borders.top->dash == model::DashStyle::Double ? 3 : 0.5);
  }
  const double across = left + right;
  const std::string width = across < 0.0001 ? std::string("100%") : "100% + " + pt(across);
  out += "#box(place(dx: -" + pt(left) + ", dy: -" + pt(top + *gap) + ", rect(width: " + width +
         ", height: " + pt(*gap) + ", fill: " + (style.shading ? rgb_text(*style.shading) : std::string("none"));
  std::vector<std::string> strokes;
  // The gap's rectangle can carry the top rule in place of the block; a caller that asks for this
  // should pass shading_draws_top to write_paragraph_border_args, or the rule is drawn twice.
  if (with_top_stroke && single_line(borders.top)) strokes.push_back("top: " + format_border_stroke(*borders.top));
  if (single_line(borders.left)) strokes.push_back("left: " + format_border_stroke(*borders.left));
  if (single_line(borders.right)) strokes.push_back("right: " + format_border_stroke(*borders.right));
  if (!strokes.empty()) out += ", stroke: (" + join(strokes) + ")";
  out += ")))";
  // The word joiner forbids a line break between the box and the first word, which would otherwise
  // leave the box on a line of its own.
  if (at_text_start) out += "#sym.wj#h(0pt, weak: true)";
}

// Ends the paragraph with a zero-width box as tall as a line when its last line holds no visible
// text, so that this line keeps its height. It writes nothing when the last run with content has a
// footnote or text box, or when visible text follows the last break.
void write_line_strut(std::string& out, std::span<const model::Run> runs, const model::ParagraphStyle& style,
                      std::optional<double> grid_line_pitch, bool spare_between_lines) {
  // The last run that holds anything sets the strut's style; empty runs behind it are passed over.
  const model::Run* last = nullptr;
  for (std::size_t i = runs.size(); i-- > 0;) {
    const model::Run& run = runs[i];
    if (run.text.empty() && !run.footnote && !run.text_box) continue;
    last = &run;
    break;
  }
  // The engine drops a line of spaces or tabs alone, which Word prints as a line of their
  // height.
  const bool blank = last && std::all_of(runs.begin(), runs.end(), [](const model::Run& run) {
    return !run.footnote && !run.text_box && !run.math && run.text.find_first_not_of(" \t") == std::string::npos;
  });
  // Tabs after a break alone make no line in the engine either.
  bool blank_after_break = false;
  // Walks back over runs of spaces and tabs until a break or something visible turns up. For "a\n"
  // followed by "\t", the tab run is passed, then nothing follows the break in "a\n", so the last
  // line counts as blank.
  for (std::size_t i = runs.size(); i-- > 0;) {
    const model::Run& run = runs[i];
    if (run.footnote || run.text_box || run.math) break;
    const std::size_t line_start = run.text.find_last_of('\n');
    const std::size_t filled = run.text.find_first_not_of(" \t", line_start == std::string::npos ? 0 : line_start + 1);
    if (filled != std::string::npos) break;
    if (line_start != std::string::npos) {
      blank_after_break = true;
      break;
    }
  }
  if (!last || last->text.empty() || last->footnote || last->text_box ||
      (last->text.back() != '\n' && !blank && !blank_after_break)) {
    return;
  }
  model::Run strut;
  strut.text = "x";
  strut.style = last->style;
  const std::span<const model::Run> one(&strut, 1);
  const double size = strut.style.size && std::isfinite(*strut.style.size) ? *strut.style.size : 11.0;
  if (const auto edges = paragraph_line_edges(one, style, grid_line_pitch)) {
    // Edges are in em, so they are scaled by the run's size: at 11pt, a top of 0.8 and a bottom of
    // 0.3 give a box 12.1pt high with its baseline 3.3pt from the foot. The spare is taken off
    // when it already stands between the lines, or it would count twice.
    double above = edges->top * size;
    double below = (edges->bottom - (spare_between_lines ? edges->spare : 0.0)) * size;
    // The line the break opens holds the paragraph's mark too: it is as tall as the larger.
    if (style.mark_style) {
      model::Run mark{.text = "x", .style = *style.mark_style};
      const double mark_size = mark.style.size && std::isfinite(*mark.style.size) ? *mark.style.size : 11.0;
      if (const auto own = paragraph_line_edges(std::span<const model::Run>(&mark, 1), style, grid_line_pitch)) {
        above = std::max(above, own->top * mark_size);
        below = std::max(below, (own->bottom - (spare_between_lines ? own->spare : 0.0)) * mark_size);
      }
    }
    out += "#box(width: 0pt, height: " + pt(above + below) + ", baseline: " + pt(below) + ")";
    return;
  }
  // Without measured edges, a hidden letter in the run's style lets Typst set the height itself,
  // and the zero width keeps it from moving anything sideways.
  out += "#box(width: 0pt)[#hide[";
  TypstGenContext scratch;
  (void)write_paragraph_runs(out, one, nullptr, {}, {}, scratch);
  out += "]]";
}

// Places a rule at the foot of its container, shifted by `dy`. A relative width is a fraction, so
// 0.5 becomes 50%; alignments other than 1 and 2 fall to the left.
void write_bottom_rule(std::string& out, const model::HorizontalRule& rule, double dy) {
  const std::string width = rule.absolute_width ? pt(rule.width) : num(rule.width * 100) + "%";
  const char* align = rule.alignment == 1 ? "center" : rule.alignment == 2 ? "right" : "left";
  if (rule.color) {
    out += std::string("#place(bottom + ") + align + ", dy: " + pt(dy) + ", rect(width: " + width +
           ", height: " + pt(rule.height) + ", fill: " + rgb_text(*rule.color) + ", stroke: none))";
  } else {
    // An uncoloured rule is an outlined box instead of a filled one. It is 0.4pt lower in height
    // and its foot is raised by 0.2pt, so it stays centred where the filled one would be. A rule
    // thinner than 0.4pt is clamped to zero height.
    out += std::string("#place(bottom + ") + align + ", dy: " + pt(dy - 0.2) + ", rect(width: " + width +
           ", height: " + pt(std::max(finite_or(rule.height - 0.4, 0.0), 0.0)) +
           ", fill: none, stroke: 0.75pt + rgb(0, 0, 0)))";
  }
}

// Cuts the paragraph at the line break named by its first extra record, a pair of zero-based break
// index and wrap mode. That break itself is dropped, as the boundary between the pieces replaces
// it. Gives none when there are no records or the paragraph has too few breaks.
std::optional<FloatWrapSplit> split_paragraph_for_float_wrap(const model::Paragraph& paragraph) {
  const auto& breaks = paragraph.style.extra_records;
  if (breaks.empty()) return std::nullopt;
  const std::uint64_t n = breaks.front().first;
  // Clamped before narrowing, so that a large value can't wrap round to a small mode; anything
  // above 255 ends up as 255, the unset mode.
  const auto mode = static_cast<std::uint8_t>(std::min<std::uint64_t>(breaks.front().second, 255));
  std::vector<model::Run> first_runs, rest_runs;
  std::uint64_t seen = 0;
  const model::Run* splitting = nullptr;
  for (const model::Run& run : paragraph.runs) {
    if (splitting) {
      rest_runs.push_back(run);
      continue;
    }
    const auto feeds = static_cast<std::uint64_t>(std::count(run.text.begin(), run.text.end(), '\n'));
    // `seen` counts the breaks in the runs already passed. The break looked for has index n, so a
    // run that brings the count to exactly n still belongs whole to the first piece.
    if (seen + feeds <= n) {
      first_runs.push_back(run);
      seen += feeds;
      continue;
    }
    // Finds the break within this run. With n = 1, nothing seen and the text "a\nb\nc", the search
    // moves from position 1 to 3, giving "a\nb" and "c". The count above guarantees that the break
    // exists, so `at` is never npos.
    std::uint64_t k = n - seen;
    std::size_t at = run.text.find('\n');
    while (k-- > 0) at = run.text.find('\n', at + 1);
    model::Run before = run, after = run;
    before.text = run.text.substr(0, at);
    after.text = run.text.substr(at + 1);
    if (!before.text.empty()) first_runs.push_back(std::move(before));
    if (!after.text.empty()) rest_runs.push_back(std::move(after));
    splitting = &run;
  }
  if (!splitting) return std::nullopt;
  FloatWrapSplit split;
  split.mode = mode;
  split.first.style = paragraph.style;
  // No space after the first piece and none before the rest, so the two meet without a gap. The
  // first-line indent and the marker stay with the first piece alone.
  split.first.style.space_after = 0.0;
  split.first.style.extra_records.clear();
  split.first.runs = std::move(first_runs);
  split.rest.style = paragraph.style;
  model::ParagraphStyle& rest = split.rest.style;
  rest.space_before = 0.0;
  rest.space_before_override.reset();
  rest.first_line_indent.reset();
  rest.starts_after_break = 0;
  rest.bullet_marker = 0;
  rest.marker_suffix = model::kCodeNotSet;
  rest.extra_records.clear();
  for (std::size_t i = 1; i < breaks.size(); ++i) {
    // Later breaks count from the split; one before it cannot apply to the rest.
    if (breaks[i].first < n + 1) continue;
    // Rebased to the breaks left in the rest: after a split at n = 1, a record for break 4 becomes
    // 2, since breaks 0 and 1 are gone.
    rest.extra_records.push_back({breaks[i].first - (n + 1), breaks[i].second});
  }
  split.rest.runs = std::move(rest_runs);
  for (model::Paragraph* piece : {&split.first, &split.rest}) {
    // A piece without runs has no text style of its own, so it takes that of the run that was cut,
    // unless a mark style is already set.
    if (piece->runs.empty() && !piece->style.mark_style) piece->style.mark_style = splitting->style;
  }
  return split;
}

// Makes one split only. Later records stay, rebased, in the second piece's style, so splitting
// that piece again applies the next one.
std::optional<std::pair<FloatWrapPiece, FloatWrapPiece>> compute_float_wrap(const model::Paragraph& paragraph) {
  auto split = split_paragraph_for_float_wrap(paragraph);
  if (!split) return std::nullopt;
  // The first piece keeps the mode the paragraph was entered with (255: unset).
  return std::pair{FloatWrapPiece{std::move(split->first), 255}, FloatWrapPiece{std::move(split->rest), split->mode}};
}

// Groups the runs into words, each keeping its trailing spaces, so that joining the words gives
// back the text. A word may span runs: "foo" and "bar baz" give "foobar " in two pieces, then
// "baz". Only spaces separate words; a line break stays inside one. Gives none for a tab or text
// box, for fewer than two words, or for more than `limit`.
std::optional<std::vector<std::vector<model::Run>>> split_runs_into_words(std::span<const model::Run> runs,
                                                                          std::size_t limit) {
  std::vector<std::vector<model::Run>> words(1);
  for (const model::Run& run : runs) {
    if (run.text_box || run.text.find('\t') != std::string::npos) return std::nullopt;
    // A footnote run or an empty one stays with the word being built and never starts another.
    if (run.footnote || run.text.empty()) {
      words.back().push_back(run);
      continue;
    }
    std::size_t start = 0;
    while (start < run.text.size()) {
      const std::size_t space = run.text.find(' ', start);
      const std::size_t end = space == std::string::npos ? run.text.size() : space + 1;
      model::Run piece = run;
      piece.text = run.text.substr(start, end - start);
      words.back().push_back(std::move(piece));
      // Spaces in a row stay with the word before them; spaces that open the paragraph
      // with the word after them.
      const bool holds_text = std::any_of(words.back().begin(), words.back().end(), [](const model::Run& r) {
        return r.text.find_first_not_of(' ') != std::string::npos;
      });
      if (holds_text && space != std::string::npos && (end >= run.text.size() || run.text[end] != ' ')) {
        // The list may exceed the limit by one for a moment, because the word opened after a
        // trailing space can stay empty and is dropped at the end. With a limit of 2, "a b " opens
        // a third word and still returns two.
        if (words.size() > limit) return std::nullopt;
        words.emplace_back();
      }
      start = end;
    }
  }
  if (words.back().empty()) words.pop_back();
  if (words.size() < 2 || words.size() > limit) return std::nullopt;
  return words;
}

}  // namespace kestrevane::typst_gen
