/*
 * Appends a paragraph's runs to one output string as Typst markup. write_paragraph_runs picks the
 * path: runs with no text box at any depth go to the chunked writer together, while a paragraph
 * that holds one is written run by run, so that an error from a box or note can be returned.
 * write_text_run has no error to return and writes one run: an equation, a box, a footnote, or
 * text cut at its placeholder characters. Boxes and footnotes lead back into run writers, so a
 * per-thread counter bounds the depth.
 */
#include "kestrevane/typst_gen/text/text_runs.h"

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "base/fmt_number.h"
#include "base/utf8.h"
#include "kestrevane/markup/call_bindings.h"
#include "kestrevane/markup/text_style_args.h"
#include "kestrevane/model/block.h"
#include "kestrevane/typst_gen/lists/paragraph_settings.h"
#include "kestrevane/typst_gen/text/chunked_runs.h"
#include "kestrevane/typst_gen/text/line_height.h"
#include "kestrevane/typst_gen/text/page_count.h"
#include "kestrevane/typst_gen/text/styled_text.h"
#include "kestrevane/typst_gen/text/tab_stops.h"
#include "kestrevane/typst_gen/text/text_boxes.h"
#include "kestrevane/typst_gen/text/text_cells.h"

namespace kestrevane::typst_gen {
namespace {

using model::Run;
using qv::base::fmt_number;

// Footnotes and text boxes inside each other deeper than this write nothing more.
constexpr int kMaxNesting = 64;
// Shared by write_text_run and write_paragraph_runs, so a mix of the two paths still adds up to
// one depth.
thread_local int t_nesting = 0;

// Holds one level for as long as it lives, so early returns and errors give the level back. A copy
// would count down twice for one count up.
class NestingGuard {
 public:
  NestingGuard() { ++t_nesting; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
  ~NestingGuard() { --t_nesting; }
  // The guard has already counted itself: with 64 alive the innermost still writes, the 65th
  // reports true.
  bool too_deep() const { return t_nesting > kMaxNesting; }
};

// Keeps NaN and infinity out of the lengths of a box.
double finite_or_zero(double value) { return std::isfinite(value) ? value : 0.0; }

// Typst counts a bottom edge below the baseline as negative, so a depth of 0.25 is written with a
// minus sign and a depth of -0.25 without one. Callers rule out non-finite values first.
std::string runs_negated(double value) { return value >= 0.0 ? "-" + fmt_number(value) : fmt_number(-value); }

// The choice is left to Typst's layout, since the page is not known here: with no restart mark on
// the current page the page counter is shown, otherwise the value of the last mark on that page.
// Both branches use the same pattern.
std::string page_number_markup() {
  const std::string pattern = page_number_pattern(page_number_format());
  return "#context { let restarts = query(<zvk-page-restart>).filter(restart => restart.location().page() == "
         "here().page()); if restarts.len() == 0 { counter(page).display(\"" +
         pattern + "\") } else { numbering(\"" + pattern + "\", restarts.last().value) } }";
}

// Between East Asian and Latin text the space is one a line may break at, as Word's is; the
// space that gives an empty line its height must not break, or it would leave the line.
void write_automatic_space(std::string& out, const model::TextStyle& style, bool breakable) {
  model::TextStyle copy = style;
  copy.baseline_shift.reset();
  out += "#metadata(\"kestrevane-docx-auto-space\")#text(";
  const std::size_t args_start = out.size();
  bool first = true;
  constexpr std::string_view kNoBreakSpace = "\u00A0";
  markup::write_text_style_args(out, first, copy, markup::StyleTexts{kNoBreakSpace, kNoBreakSpace});
  // The comma is written only when the style gave arguments, as an argument list cannot begin with
  // one.
  if (out.size() > args_start) out += ", ";
  if (style.size && std::isfinite(*style.size)) {
    // A quarter of the font size: a 12 pt run gets a 3 pt space. Without a usable size the em form
    // below gives the same share of the surrounding size.
    out += "spacing: " + fmt_number(0.25 * *style.size) + "pt";
  } else {
    out += "spacing: 0.25em";
  }
  out += breakable ? ")[ ]" : ")[\\u{00A0}]";
}

// U+E000 U+E001 is the run an empty paragraph holds for its height: the first half writes
// nothing (it has no glyph), the second the space that gives the height.
bool is_placeholder(char32_t c) {
  return c == U'\v' || c == U'\u0011' || c == U'\u0012' || c == U'\u200B' || c == U'\uE000' || c == U'\uE001';
}

// Tests the bytes before anything is decoded. It must name the same characters as is_placeholder:
// one missing here would go out as ordinary text when no other placeholder stands in the run.
bool has_placeholder(std::string_view text) {
  if (text.find('\v') != std::string_view::npos) return true;
  if (text.find("\u200B") != std::string_view::npos || text.find("\uE000") != std::string_view::npos ||
      text.find("\uE001") != std::string_view::npos)
    return true;
  // Both are single bytes below 0x80, which UTF-8 does not use inside a longer character, so a
  // byte search cannot match half of one.
  return text.find_first_of("\x11\x12") != std::string_view::npos;
}

// `holds_height`: the character follows U+E000, the first half of an empty line's run.
void write_placeholder(std::string& out, char32_t c, const model::TextStyle& style, bool holds_height) {
  switch (c) {
    case U'\v': out += "#linebreak()"; break;
    case U'\u200B': out += "#box[]"; break;
    case U'\u0011': write_text_with_style(out, style, page_number_markup()); break;
    case U'\u0012': write_text_with_style(out, style, page_count_markup()); break;
    case U'\uE000': break;
    // Of the characters is_placeholder accepts, just U+E001 gets here. A new placeholder without
    // its own case would be written as a space.
    default: write_automatic_space(out, style, !holds_height); break;
  }
}

// ", stroke: {}pt + rgb(…)" for a visible border; nothing otherwise.
void write_box_border(std::string& out, const model::LineStyle& line) {
  if (line.dash == model::DashStyle::SolidAlt || !std::isfinite(line.width) || line.width <= 0.0) return;
  out += ", stroke: " + fmt_number(line.width) + "pt + rgb(" + std::to_string(line.color.r) + ", " +
         std::to_string(line.color.g) + ", " + std::to_string(line.color.b) + ")";
}

// The opening of the text-edge wrapper, or nothing.
std::optional<std::string> text_edge_wrapper(const Run& run, const LineEdgeRequest& edges) {
  // Edges in the run's own style win over the request. When they are not finite the run gets no
  // wrapper at all, not the requested one.
  if (const auto& own = run.style.text_edges) {
    if (!std::isfinite(own->top) || !std::isfinite(own->bottom)) return std::nullopt;
    return "#text(top-edge: " + fmt_number(own->top) + "em, bottom-edge: " + runs_negated(own->bottom) + "em)[";
  }
  if (const auto* split_request = std::get_if<LineSplit>(&edges.kind)) {
    // The split gives factors of the font size, so without a size there is nothing to turn into
    // pt.
    if (!run.style.size || !std::isfinite(*run.style.size)) return std::nullopt;
    const double size = *run.style.size;
    const LineHeightSplit split = split_line_height_for_multiple(split_request->top, split_request->multiple);
    const model::TextEdges snapped = snap_text_edges(split.line, split.top, size);
    // From em to pt: at 10 pt, a snapped top of 0.9 and bottom of 0.3 become a top edge of 9 pt
    // and a bottom edge of -3 pt.
    const double top = snapped.top * size;
    const double bottom = snapped.bottom * size;
    if (!std::isfinite(top) || !std::isfinite(bottom)) return std::nullopt;
    return "#text(top-edge: " + fmt_number(top) + "pt, bottom-edge: " + runs_negated(bottom) + "pt)[";
  }
  return std::nullopt;
}

// The box writer for write_text_run, which cannot report an error; write_paragraph_runs and
// write_footnote_run use write_inline_text_box instead. It writes the paragraphs among the box's
// blocks and passes over other kinds.
void write_simple_text_box(std::string& out, const model::InlineTextBox& box) {
  const double width = finite_or_zero(box.width);
  const model::Insets& in = box.insets;
  out += "#box(width: " + fmt_number(width) + "pt, height: " + fmt_number(finite_or_zero(box.height)) +
         "pt, inset: (top: " + fmt_number(finite_or_zero(in.top)) + "pt, right: " +
         fmt_number(finite_or_zero(in.right)) + "pt, bottom: " + fmt_number(finite_or_zero(in.bottom)) +
         "pt, left: " + fmt_number(finite_or_zero(in.left)) + "pt)";
  if (box.fill) {
    out += ", fill: rgb(" + std::to_string(box.fill->r) + ", " + std::to_string(box.fill->g) + ", " +
           std::to_string(box.fill->b) + ")";
  }
  if (box.border) write_box_border(out, *box.border);
  // The width left for text: 100 pt with insets of 7 pt on both sides leaves 86 pt. Insets wider
  // than the box give 0, not a negative width.
  const double inner = std::max(0.0, width - finite_or_zero(in.left) - finite_or_zero(in.right));
  out += ")[#place(top + left)[#block(width: " + fmt_number(inner) + "pt)[";
  bool first_paragraph = true;
  for (const model::Block& block : box.blocks) {
    const auto* paragraph = std::get_if<model::Paragraph>(&block.kind);
    if (!paragraph) continue;
    // Without it the last word of one paragraph runs into the first of the next.
    if (!first_paragraph) out += "#linebreak()";
    // Set after the kind check, so a skipped block at the start does not put a line break before
    // the first paragraph.
    first_paragraph = false;
    const auto& own = paragraph->style.default_tab_width;
    // A default tab width that is absent, not finite, zero or negative gives way to 36 pt, so the
    // tab writer gets a positive interval.
    const double interval = own && std::isfinite(*own) && *own > 0.0 ? *own : 36.0;
    std::optional<std::span<const model::TabStop>> stops;
    // Borrows the paragraph's stops. No list and an empty list stay different values for the tab
    // writer.
    if (paragraph->style.tab_stops) stops = std::span<const model::TabStop>(*paragraph->style.tab_stops);
    write_run_tab_segments(out, paragraph->runs, stops, interval, nullptr, LineEdgeRequest{});
  }
  // Closes the block, the place and the box, in that order.
  out += "]]]";
}

// Looks at the box's own blocks only; a group in a box nested further down does not count.
bool has_drawing_group(const model::InlineTextBox& box) {
  for (const model::Block& block : box.blocks) {
    if (std::holds_alternative<model::Box<model::DrawingGroup>>(block.kind)) return true;
  }
  return false;
}

}  // namespace

// Any other code, 0 included, gives decimal, so the result is never null. The patterns are fixed
// letters and digits, which page_number_markup can put between quotes unescaped.
const char* page_number_pattern(std::uint8_t format) {
  switch (format) {
    case 1: return "i";
    case 2: return "I";
    case 3: return "a";
    case 4: return "A";
    default: return "1";
  }
}

void write_text_with_style(std::string& out, const model::TextStyle& style, std::string_view code) {
  if (!markup::text_style_has_text_settings(style)) {
    markup::note_text_without_call();
    out += code;
    return;
  }
  // Collected apart from `out` because write_call_open takes the arguments as a whole. The last
  // line closes the bracket that call opens.
  std::string args;
  bool first = true;
  markup::write_text_style_args(args, first, style, markup::StyleTexts{std::nullopt, {}});
  out += '#';
  markup::write_call_open(out, markup::BoundCall::Text, args);
  out += code;
  out += "]";
}


namespace {

// The note mark is the engine's own superscript: set in the reference's font and size,
// without a second raise.
model::TextStyle note_mark_style(const model::TextStyle& reference) {
  model::TextStyle style = reference;
  style.vertical_align = model::VerticalAlign::NotSet;
  style.baseline_shift.reset();
  return style;
}

// The equation in the run's size and colour; the engine sets it in its math face.
void write_math_run(std::string& out, const Run& run) {
  const model::RunMath& math = *run.math;
  model::TextStyle style;
  style.size = run.style.size;
  style.color = run.style.color;
  // In Typst the spaces inside the dollar signs are what make an equation a display one; without
  // them it is set inline.
  write_text_with_style(out, style, math.display ? "$ " + math.typst_math + " $" : "$" + math.typst_math + "$");
}

// The slide word writer's empty box between two runs keeps a line break where no space
// stands. At the paragraph's first and last word there is nothing to break from, and
// each box is an element the engine lays out on every pass.
constexpr std::string_view kRunEdgeBox = "#box[];";

bool identifier_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'; }

// Whether `text` only opens calls around text ("#text(...)[", "#zvk-text-0[", "#strike[").
bool only_openers(std::string_view text) {
  // Each turn of the loop takes one call up to its opening bracket. "#text(size: 9pt)[#strike["
  // passes in two turns, "#text(size: 9pt)[Hi" fails at the H, and empty text passes.
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '#' || i + 1 >= text.size() || text[i + 1] < 'a' || text[i + 1] > 'z') return false;
    std::size_t j = i + 1;
    while (j < text.size() && identifier_char(text[j])) ++j;
    if (j < text.size() && text[j] == '(') {
      // The arguments are taken to end at the first bracket, which must follow a closing
      // parenthesis. Arguments that hold content in brackets mostly fail here, and the box is then
      // kept.
      const std::size_t close = text.find_first_of("[]", j);
      if (close == std::string_view::npos || close == j + 1 || text[close - 1] != ')') return false;
      j = close;
    }
    if (j >= text.size() || text[j] != '[') return false;
    i = j + 1;
  }
  return true;
}

// `begin` is where this paragraph's markup starts; what stands before it is left alone. From
// "#strike[#box[];a#box[];b#box[];]" the outer two boxes go and the middle one stays.
void drop_paragraph_edge_boxes(std::string& out, std::size_t begin) {
  const std::string_view written = std::string_view(out).substr(begin);
  const std::size_t last = written.rfind(kRunEdgeBox);
  if (last == std::string_view::npos) return;
  const std::size_t after = last + kRunEdgeBox.size();
  const bool closes = written.find_first_not_of(']', after) == std::string_view::npos;
  const std::size_t first = written.find(kRunEdgeBox);
  // Both answers are needed before the first erase, because `written` is a view into `out`.
  const bool opens = only_openers(written.substr(0, first));
  // The last box goes first, as erasing the first would shift the offset of the last. When one box
  // is both, the test below keeps it from being erased twice.
  if (closes) out.erase(begin + last, kRunEdgeBox.size());
  if (opens && (first != last || !closes)) out.erase(begin + first, kRunEdgeBox.size());
}

}  // namespace

// Uses its own stack instead of recursion, so deeply nested footnotes do not use up the call
// stack. The order of visits does not matter to a yes or no.
bool run_contains_text_box(const Run& run) {
  std::vector<const Run*> pending{&run};
  while (!pending.empty()) {
    const Run* current = pending.back();
    pending.pop_back();
    if (current->text_box) return true;
    if (current->footnote) {
      for (const Run& child : *current->footnote) pending.push_back(&child);
    }
  }
  return false;
}

void write_text_run(std::string& out, const Run& run, bool first, std::optional<double> skew_inset,
                    const LineEdgeRequest& edges) {
  // The first match wins: equation, text box, footnote. The run's `text` is written only when it
  // has none of them.
  if (run.math) {
    write_math_run(out, run);
    return;
  }
  if (run.text_box || run.footnote) {
    const NestingGuard guard;
    if (guard.too_deep()) return;
    if (run.text_box) {
      write_simple_text_box(out, *run.text_box);
    } else {
      std::string note = "#footnote[";
      write_chunked_runs(note, *run.footnote, nullptr, LineEdgeRequest{});
      note += "]";
      write_text_with_style(out, note_mark_style(run.style), note);
    }
    return;
  }
  // One wrapper goes round all the pieces, so line breaks and fields inside the run get the same
  // edges as its text.
  const std::optional<std::string> wrapper = text_edge_wrapper(run, edges);
  if (wrapper) out += *wrapper;
  const std::string_view text = run.text;
  if (!has_placeholder(text)) {
    write_styled_run_text(out, run, text, first, skew_inset);
  } else {
    // `start` marks the beginning of the text not yet written, `pos` the character under test.
    // "A\vB" gives A, a line break, then B. Steps follow the decoded length, so a cut falls
    // between characters.
    std::size_t start = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
      const auto decoded = qv::base::decode_utf8_char(text.substr(pos));
      if (!is_placeholder(decoded.code_point)) {
        pos += decoded.length;
        continue;
      }
      // Only a piece that begins at the run's first byte can open the paragraph; text after a
      // leading line break does not.
      if (pos > start) write_styled_run_text(out, run, text.substr(start, pos - start), first && start == 0, skew_inset);
      write_placeholder(out, decoded.code_point, run.style, text.substr(0, pos).ends_with("\uE000"));
      pos += decoded.length;
      start = pos;
    }
    if (start < text.size()) write_styled_run_text(out, run, text.substr(start), first && start == 0, skew_inset);
  }
  if (wrapper) out += "]";
}

// Unlike the footnote branch of write_text_run, the note's runs go through write_paragraph_runs,
// so a text box inside the note gets the full writer and its error comes back.
ConvertOutcome<void> write_footnote_run(std::string& out, const Run& run, TypstGenContext& context) {
  if (run.text_box) return write_inline_text_box(out, *run.text_box, 0.0, false, 0.0, context);
  if (!run.footnote) {
    write_text_run(out, run, false, std::nullopt, LineEdgeRequest{});
    return {};
  }
  std::string note = "#footnote[";
  // The note is built apart, so on failure no part of it, and no open bracket, reaches `out`.
  auto written = write_paragraph_runs(note, *run.footnote, nullptr, LineEdgeRequest{}, {}, context);
  if (!written) return written;
  note += "]";
  write_text_with_style(out, note_mark_style(run.style), note);
  return {};
}

ConvertOutcome<void> write_paragraph_runs(std::string& out, std::span<const Run> runs, const ChunkFrame* frame,
                                          const LineEdgeRequest& edges, const TextBoxLineLimits& limits,
                                          TypstGenContext& context) {
  const NestingGuard guard;
  // Too deep counts as success with nothing written, so the rest of the document still converts.
  if (guard.too_deep()) return {};
  bool any_text_box = false;
  for (const Run& run : runs) any_text_box = any_text_box || run_contains_text_box(run);
  if (!any_text_box) {
    // Remembered so that only this paragraph's edge boxes are dropped, not those of markup already
    // in `out`.
    const std::size_t begin = out.size();
    write_chunked_runs(out, runs, frame, edges);
    drop_paragraph_edge_boxes(out, begin);
    return {};
  }
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const Run& run = runs[i];
    if (run.text_box) {
      double extra = 0.0;
      const auto& rule = limits.rule;
      if (rule && rule->first == 0 && std::isfinite(rule->second) && rule->second > 1.0 &&
          has_drawing_group(*run.text_box)) {
        // The height the line multiple adds for a box with a drawing group: a line of 14 pt at a
        // multiple of 1.5 adds 7 pt. An unknown line height adds nothing.
        extra = runs_line_height(runs.subspan(i, 1)).value_or(0.0) * (rule->second - 1.0);
      }
      auto written = write_inline_text_box(out, *run.text_box, extra, limits.exact_height.has_value(),
                                           limits.exact_height.value_or(0.0), context);
      if (!written) return written;
    } else if (!run.footnote) {
      write_text_run(out, run, i == 0, std::nullopt, edges);
    } else {
      auto written = write_footnote_run(out, run, context);
      if (!written) return written;
    }
  }
  return {};
}

}  // namespace kestrevane::typst_gen
