/*
 * Typesets a paragraph whose large first letter stands beside its opening lines. Widths measured
 * here predict where those lines break, so that the runs can be cut there: the first part shares
 * an unbreakable block with the placed letter, and the remainder follows as a second paragraph.
 * Where the prediction cannot be made or too little room is left, letter and text become two
 * ordinary paragraphs. Both routes end in `write_paragraph_block`, whose first error is passed
 * back at once.
 */
#include "kestrevane/typst_gen/blocks/drop_cap.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "kestrevane/fonts/line_metrics.h"
#include "kestrevane/fonts/text_width.h"
#include "kestrevane/typst_gen/blocks/paragraph.h"
#include "kestrevane/typst_gen/number_text.h"
#include "kestrevane/typst_gen/text/cjk_text.h"

namespace kestrevane::typst_gen {
namespace {

using model::Run;

// Runs the lines can be counted in ahead of the engine: words broken at spaces only.
bool plain_runs(std::span<const Run> runs) {
  if (runs_contain_cjk(runs)) return false;
  return std::all_of(runs.begin(), runs.end(), [](const Run& run) {
    return !run.footnote && !run.text_box && run.text.find_first_of("\t\n") == std::string::npos;
  });
}

// A font without measurements falls back to an estimate. Letter spacing counts once per code
// point, the last included: five letters at 0.5 pt add 2.5.
double text_width(const Run& run, std::string_view text) {
  const double size = run.style.size.value_or(11.0);
  const std::string family = run.style.font_family.value_or("Calibri");
  const auto em = fonts::measure_text_width_em(family, run.style.bold == model::TriState::On, text);
  const double width = em ? *em * size : fonts::estimate_text_width(text, family, size);
  const double tracking = run.style.letter_spacing.value_or(0.0);
  return width + tracking * static_cast<double>(qv::base::utf8_code_points(text).size());
}

struct Split {
  std::size_t run = 0;
  std::size_t offset = 0;  // bytes into the run's text
};

// Where the text after the first `lines` lines starts when the first line holds
// `first_width` pt and the others `width`; none when the runs end within those lines.
std::optional<Split> split_after_lines(std::span<const Run> runs, std::uint32_t lines, double first_width,
                                       double width) {
  // Lines are filled greedily: `pen` is the width already set on the line, spaces included, while
  // `word` waits until a space shows where it ends.
  double pen = 0.0;
  double avail = first_width;
  std::uint32_t line = 1;
  std::optional<Split> word_start;
  double word = 0.0;  // the word so far, without the spaces after it
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const std::string_view text = runs[r].text;
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t space = text.find(' ', at);
      const std::size_t end = space == std::string_view::npos ? text.size() : space;
      // A word can run on from the run before, as when its style changes midway; its start stays
      // at the first piece, so a cut does not split it.
      if (!word_start) word_start = Split{r, at};
      word += text_width(runs[r], text.substr(at, end - at));
      if (space == std::string_view::npos) {
        at = end;
        break;
      }
      const std::size_t after = text.find_first_not_of(' ', space);
      const std::size_t stop = after == std::string_view::npos ? text.size() : after;
      // The word ends here: it goes on this line, or opens the next.
      if (pen > 0 && pen + word > avail + 0.01) {
        // With 90 of 100 pt used, a word of 20 opens the next line; past the last allowed line its
        // start is the cut. On an empty line a word that is too wide stays where it is.
        if (++line > lines) return word_start;
        pen = 0.0;
        avail = width;
      }
      pen += word + text_width(runs[r], text.substr(space, stop - space));
      word = 0.0;
      word_start.reset();
      at = stop;
    }
  }
  // A last word with no space after it is not closed by the loop, so its fit is checked here; it
  // matters only on the last counted line.
  if (word_start && pen > 0 && pen + word > avail + 0.01 && line + 1 > lines) return word_start;
  return std::nullopt;
}

std::pair<std::vector<Run>, std::vector<Run>> split_runs(std::span<const Run> runs, const Split& at) {
  std::vector<Run> head(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(at.run));
  std::vector<Run> tail;
  Run first = runs[at.run];
  Run rest = runs[at.run];
  first.text = first.text.substr(0, at.offset);
  rest.text = rest.text.substr(at.offset);
  if (!first.text.empty()) head.push_back(std::move(first));
  tail.push_back(std::move(rest));
  tail.insert(tail.end(), runs.begin() + static_cast<std::ptrdiff_t>(at.run) + 1, runs.end());
  return {std::move(head), std::move(tail)};
}

ConvertOutcome<void> write_apart(std::string& out, model::Paragraph letter, model::Paragraph text,
                                 TypstGenContext& context) {
  if (auto written = write_paragraph_block(out, letter, context); !written) return written;
  return write_paragraph_block(out, text, context);
}

}  // namespace

ConvertOutcome<void> write_drop_cap_paragraph(std::string& out, const model::Paragraph& paragraph,
                                              TypstGenContext& context) {
  const model::DropCap& cap = *paragraph.drop_cap;
  model::Paragraph text{paragraph.style, paragraph.runs};
  model::Paragraph letter{cap.style, cap.runs};
  const std::optional<double> column = context.container_width ? context.container_width : context.content_width;
  const auto edges = paragraph_line_edges(text.runs, text.style, context.line_grid);
  // Where the lines cannot be counted ahead, the letter stands on a line of its own above.
  if (!edges || !column || !context.flow_section || context.block_depth > 1 || !plain_runs(text.runs) ||
      !plain_runs(letter.runs) || text.runs.empty()) {
    return write_apart(out, std::move(letter), std::move(text), context);
  }
  const model::ParagraphStyle& style = paragraph.style;
  const double size = largest_run_size(text.runs);
  const double pitch = size * (edges->top + edges->bottom);
  double letter_width = 0.0;
  for (const Run& run : letter.runs) letter_width += text_width(run, run.text);
  const double room = letter_width + cap.gap;
  const double left = finite_or(style.indent_left.value_or(0.0), 0.0);
  const double right = finite_or(style.indent_right.value_or(0.0), 0.0);
  // A letter in the margin takes nothing from the column: 450 pt without indents stay 450, where a
  // letter needing 40 pt of room leaves 410.
  const double beside = *column - left - right - (cap.in_margin ? 0.0 : room);
  const double first_line = finite_or(style.first_line_indent.value_or(0.0), 0.0);
  // Written as a negation, the pitch test also turns away NaN.
  if (!(pitch > 0) || !std::isfinite(room) || beside < 36.0) {
    return write_apart(out, std::move(letter), std::move(text), context);
  }

  // The first lines beside the letter are a paragraph of their own, the rest another.
  model::Paragraph first = text;
  std::optional<model::Paragraph> rest;
  // The first-line indent shortens only the first line; a negative one lengthens it.
  if (const auto at = split_after_lines(text.runs, cap.lines, beside - first_line, beside)) {
    auto [head, tail] = split_runs(text.runs, *at);
    first.runs = std::move(head);
    rest = model::Paragraph{text.style, std::move(tail)};
    // The two parts must read as one paragraph, so the seam gets no space and no new first-line
    // indent; the space after stays with the last part.
    rest->style.space_before = 0.0;
    rest->style.first_line_indent.reset();
    first.style.space_after = 0.0;
  }
  const double before = finite_or(style.space_before.value_or(0.0), 0.0);
  first.style.space_before = 0.0;
  if (!cap.in_margin) first.style.indent_left = left + room;

  // The letter's baseline stands on that of the last line it sinks into.
  const double letter_size = largest_run_size(letter.runs);
  // With 3 lines at a pitch of 14.4 pt and 12 pt text whose top edge is 0.9, the baseline lies 2 ×
  // 14.4 + 10.8 = 39.6 pt down; a 48 pt letter then gets a top edge of 0.825.
  const double baseline = (cap.lines - 1) * pitch + size * edges->top;
  model::ParagraphStyle& drawn = letter.style;
  drawn.line_spacing.reset();
  drawn.text_edges = model::TextEdges{baseline / letter_size, 0.0};
  drawn.space_before = 0.0;
  drawn.space_after = 0.0;
  drawn.indent_left.reset();
  drawn.indent_right.reset();
  drawn.first_line_indent.reset();
  drawn.alignment = 0;
  for (Run& run : letter.runs) run.style.baseline_shift.reset();

  // The placed letter takes no height in the flow, so the lines written after it start at the
  // block's top, beside it.
  out += "#block(width: 100%, above: " + pt(before) + ", below: 0pt, breakable: false)[\n#place(top + left, dx: " +
         pt(cap.in_margin ? left - room : left) + ")[#block(width: " + pt(room) + ")[\n";
  ++context.block_depth;
  auto written = write_paragraph_block(out, letter, context);
  // Restored before the result is checked, so that an error leaves the depth as it was.
  --context.block_depth;
  if (!written) return written;
  out += "]]\n";
  written = write_paragraph_block(out, first, context);
  if (!written) return written;
  out += "]\n";
  // This part stands outside the unbreakable block, so a long remainder can run on to the next
  // page.
  if (rest) return write_paragraph_block(out, *rest, context);
  return {};
}

}  // namespace kestrevane::typst_gen
