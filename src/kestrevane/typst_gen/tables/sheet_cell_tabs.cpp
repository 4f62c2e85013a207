#include "kestrevane/typst_gen/tables/sheet_cell_tabs.h"

#include <cmath>

#include "base/fmt_number.h"
#include "base/unicode.h"
#include "kestrevane/fonts/face_resolution.h"
#include "kestrevane/markup/text_state.h"
#include "kestrevane/markup/text_style_args.h"
#include "kestrevane/typst_gen/text/tab_stops.h"
#include "kestrevane/typst_gen/text/text_runs.h"

namespace kestrevane::typst_gen {
namespace {

// The width of one run's text as written: under glyph pacing the style's tracking brings
// every advance but the last onto the pacing step.
std::optional<double> run_width(const model::Run& run) {
  if (run.text.empty() && !run.math) return 0.0;
  const model::TextStyle& style = run.style;
  // A line break starts the pen anew where the engine's measure takes the widest line.
  if (run.footnote || run.text_box || run.math || run.text.find_first_of("\n\r\v") != std::string::npos ||
      style.small_caps == model::TriState::On || style.letter_spacing ||
      !style.size || !std::isfinite(*style.size) || *style.size <= 0) {
    return std::nullopt;
  }
  const std::string shown = style.all_caps == model::TriState::On ? qv::base::to_upper(run.text) : run.text;
  const double size = *style.size;
  if (const auto advances = markup::text_style_advances(style, shown); advances && !advances->empty()) {
    const std::optional<double> px = markup::glyph_advance_step();
    double width = 0.0;
    for (std::size_t i = 0; i < advances->size(); ++i) {
      const double exact = (*advances)[i] * size;
      width += px && i + 1 < advances->size() ? std::round(exact / *px) * *px : exact;
    }
    return std::isfinite(width) ? std::optional<double>(width) : std::nullopt;
  }
  // Text the first face cannot show is written without tracking, each character in the
  // first face of the style's list that has it. The engine's own last resort for the
  // others is not known here: a full em, the widest common advance, keeps what follows
  // the tab clear of them.
  const fonts::Families chain = markup::text_style_font_chain(style, markup::StyleTexts{shown, shown});
  double width = 0.0;
  for (const std::optional<double>& advance :
       fonts::text_advances_in_chain(chain, style.bold == model::TriState::On, shown)) {
    width += advance.value_or(1.0) * size;
  }
  return std::isfinite(width) ? std::optional<double>(width) : std::nullopt;
}

// The widths in pt of the tab-separated pieces as the engine draws them; none when a piece
// is not plain text of a known size.
std::optional<std::vector<double>> piece_widths(const std::vector<std::vector<model::Run>>& pieces) {
  std::vector<double> widths;
  for (const std::vector<model::Run>& piece : pieces) {
    double width = 0.0;
    for (const model::Run& run : piece) {
      const std::optional<double> w = run_width(run);
      if (!w) return std::nullopt;
      width += *w;
    }
    widths.push_back(width);
  }
  return widths;
}

}  // namespace

std::optional<ConvertOutcome<void>> write_sheet_cell_tabs(std::string& out, std::span<const model::Run> runs,
                                                          double interval, TypstGenContext& context) {
  if (!(std::isfinite(interval) && interval > 0)) interval = kDefaultTabInterval;
  const std::vector<std::vector<model::Run>> pieces = split_runs_on_tabs(runs);
  const std::optional<std::vector<double>> widths = piece_widths(pieces);
  if (!widths) return std::nullopt;
  double pen = 0.0;
  for (std::size_t n = 0; n < pieces.size(); ++n) {
    if (n > 0) {
      const double advance = model::tab_interval_advance(pen, interval);
      out += "#h(" + qv::base::fmt_number(advance) + "pt)";
      pen += advance;
    }
    if (auto written = write_paragraph_runs(out, pieces[n], nullptr, {}, {}, context); !written) return written;
    pen += (*widths)[n];
  }
  return ConvertOutcome<void>{};
}

}  // namespace kestrevane::typst_gen
