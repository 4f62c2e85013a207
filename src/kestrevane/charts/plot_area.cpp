/*
 * Measures the parts around the plot of a bar or column chart, in points, and gives the plot what
 * remains of the frame. Estimated text widths and font metrics feed the label sizes, these decide
 * whether category labels stay flat, wrap or turn, and that choice sets the axis bands which the
 * plot size subtracts together with legend margins and edge reserves. Where a size is not given or
 * a font cannot be measured, fixed sizes or formulas step in. Results are worked out afresh from
 * the chart on each call; the value band must not depend on the category label mode, which itself
 * needs that band.
 */
#include "kestrevane/charts/plot_area.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "base/unicode.h"
#include "base/utf8.h"
#include "kestrevane/charts/chart_drawing.h"
#include "kestrevane/charts/label_text.h"
#include "kestrevane/charts/plot_value_table.h"
#include "kestrevane/fonts/chart_text_metrics.h"
#include "kestrevane/model/chart_layout.h"

namespace kestrevane::charts {
namespace {

using model::KnownChartKind;

bool plot_kind_is(const model::Chart& chart, KnownChartKind k) {
  const auto* known = std::get_if<KnownChartKind>(&chart.kind);
  return known && *known == k;
}

// The combination that switches on the font-metric formulas for labels, title and legend below.
bool presentation_column(const model::Chart& chart) { return chart.source_profile == 2 && is_column_chart(chart); }

// An empty result matters to the callers: many switch to a fixed band rather than assume a size.
std::optional<double> category_size(const model::Chart& chart) { return style_size(chart, chart.category_axis_style); }
std::optional<double> value_size(const model::Chart& chart) { return style_size(chart, chart.value_axis_style); }

// Widest em width of the labels an axis of these texts draws (every one up to a thousand,
// the thinned ones past them) in the font, times its size; none when nothing measures.
std::optional<double> widest_pt(std::span<const std::string> texts, const LabelFont& font) {
  std::optional<double> widest;
  // Stepping like the drawn labels keeps a skipped label from widening the band.
  const std::size_t step = category_mark_step(texts.size());
  for (std::size_t i = 0; i < texts.size(); i += step) {
    const auto w = fonts::estimate_text_width_em(font.family, font.bold, texts[i]);
    // Texts that cannot be measured are passed over, so one of them does not spoil the result for
    // the others.
    if (w && std::isfinite(*w) && (!widest || *w > *widest)) widest = *w;
  }
  if (!widest) return std::nullopt;
  return *widest * font.size;
}

std::optional<fonts::ChartFontMetrics> typeface_metrics(const std::optional<std::string>& typeface,
                                                        const std::optional<std::string>& family) {
  // The axis typeface comes before the chart's family; with neither there is nothing to look up.
  const std::optional<std::string>& name = typeface ? typeface : family;
  if (!name) return std::nullopt;
  return fonts::chart_font_metrics(*name);
}

// Three bytes in UTF-8, which is why the suffix test in label_width_pt compares byte lengths.
constexpr std::string_view kPlotEllipsis = "\xE2\x80\xA6";

// Letter spacing applies per character, so code points are counted, not bytes.
std::size_t scalar_count(std::string_view text) { return qv::base::utf8_code_points(text).size(); }

// The label width of a text of `em` width and `count` characters, `ellipsis` telling
// whether a trailing ellipsis was measured as one em.
double label_width_of(const model::Chart& chart, double em, std::size_t count, bool ellipsis) {
  const LabelFont font = category_label_font(chart);
  const double spacing = style_spacing(chart, chart.category_axis_style);
  const double e = ellipsis ? font.size : 0.0;
  // Spacing falls between characters, one gap fewer than there are, and the floor stops an empty
  // text from giving -1 gap. Size 10, 3 em, 5 characters, an ellipsis and spacing 0.5 give 30 + 10
  // + 5 * 0.5 = 42.5.
  const double gaps = std::max(static_cast<double>(count) + (ellipsis ? 1.0 : 0.0) - 1.0, 0.0);
  return font.size * em + e + gaps * spacing;
}

}  // namespace

// Runs of white space count as one break, and those at either end yield no empty word.
std::vector<std::string> split_label_words(std::string_view text) {
  std::vector<std::string> words;
  std::string current;
  const std::u32string chars = qv::base::utf8_code_points(text);
  for (const char32_t c : chars) {
    if (qv::base::is_white_space(c)) {
      if (!current.empty()) words.push_back(std::move(current));
      // The string was moved from, so it is cleared to a known state before more characters are
      // added.
      current.clear();
    } else {
      qv::base::append_utf8(current, c);
    }
  }
  if (!current.empty()) words.push_back(std::move(current));
  return words;
}

bool is_column_chart(const model::Chart& chart) { return plot_kind_is(chart, KnownChartKind::Column); }
bool is_bar_chart(const model::Chart& chart) { return plot_kind_is(chart, KnownChartKind::Bar); }

// A width of zero is reported as none, so callers treat blank labels like unmeasurable ones.
// Letter spacing is not part of this width.
std::optional<double> widest_category_label_pt(const model::Chart& chart) {
  const auto w = widest_pt(chart.categories, category_label_font(chart));
  if (!w || !(*w > 0)) return std::nullopt;
  return w;
}

// A trailing ellipsis is cut off before the font is asked and then counted as one em, so the
// result does not depend on the font's own ellipsis.
std::optional<double> label_width_pt(const model::Chart& chart, std::string_view text) {
  bool ellipsis = false;
  if (text.size() >= kPlotEllipsis.size() && text.substr(text.size() - kPlotEllipsis.size()) == kPlotEllipsis) {
    text.remove_suffix(kPlotEllipsis.size());
    ellipsis = true;
  }
  const LabelFont font = category_label_font(chart);
  const auto em = fonts::estimate_text_width_em(font.family, font.bold, text);
  if (!em) return std::nullopt;
  return label_width_of(chart, *em, scalar_count(text), ellipsis);
}

// Fills lines greedily and gives none when a single word is wider than the limit or cannot be
// measured; category_label_mode then turns the labels. At size 10 and limit 50, three words of 2
// em with a 0.25 em space give 42.5 for the first two, while the third would make 65 and starts a
// new line.
std::optional<std::vector<std::string>> wrap_label_words(const model::Chart& chart, std::string_view text,
                                                         double limit) {
  const LabelFont font = category_label_font(chart);
  const auto space_em = fonts::estimate_text_width_em(font.family, font.bold, " ");
  std::vector<std::string> lines;
  std::string line;
  double line_em = 0;
  std::size_t line_count = 0;
  for (const std::string& word : split_label_words(text)) {
    const auto word_width = label_width_pt(chart, word);
    // Written as a negated comparison so that a NaN width fails too.
    if (!word_width || !(*word_width <= limit)) return std::nullopt;
    const auto word_em = fonts::estimate_text_width_em(font.family, font.bold, word);
    if (!word_em) return std::nullopt;
    const std::size_t word_count = scalar_count(word);
    if (line.empty()) {
      line = word;
      line_em = *word_em;
      line_count = word_count;
      continue;
    }
    // Advances add up, so the candidate's width follows from the line's.
    if (!space_em) return std::nullopt;
    const double candidate_em = line_em + *space_em + *word_em;
    const std::size_t candidate_count = line_count + 1 + word_count;
    const double width = label_width_of(chart, candidate_em, candidate_count, false);
    if (width <= limit) {
      line += ' ';
      line += word;
      line_em = candidate_em;
      line_count = candidate_count;
    } else {
      lines.push_back(std::move(line));
      line = word;
      line_em = *word_em;
      line_count = word_count;
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  // A blank label still takes one line, so the line count is never zero.
  if (lines.empty()) lines.emplace_back(text);
  return lines;
}

// Width available to one category. A framed chart shares out what the value band, left title and
// side legends leave: 400 less 40 and 20 over 4 categories gives 85. Otherwise the slot follows
// from the text size alone.
double category_slot_width(const model::Chart& chart, bool framed, double frame_width) {
  if (!chart.categories.empty() && framed) {
    const LegendMargins m = legend_margins(chart);
    double w = frame_width - value_axis_band_width(chart) - axis_title(chart, true).band - m.left - m.right;
    // The floor applies to the whole row before the division, so one slot can be much narrower
    // than 24.
    w = std::max(w, 24.0);
    return w / static_cast<double>(chart.categories.size());
  }
  const auto size = category_size(chart);
  return size ? *size * 3.4 : 34.0;
}

// Returns whether the labels turn and how many lines they take. axis_band_size relies on it for
// the bottom band, so both must be given the same frame.
CategoryLabelMode category_label_mode(const model::Chart& chart, const PlotFrame& frame) {
  // Nothing to fit here: bars have their categories down the side.
  if (is_bar_chart(chart) || chart.category_axis_deleted || chart.categories.empty()) return {false, 1};
  const auto widest = widest_category_label_pt(chart);
  if (!widest) return {false, 1};
  const double slot = category_slot_width(chart, frame.framed, frame.width);
  if (slot >= *widest) return {false, 1};
  // Wrapping is tried only with a given text size, a real frame and no ellipsis style; other
  // labels wider than their slot are turned.
  if (presentation_column(chart) && category_size(chart) && frame.framed && !chart.category_axis_style.ellipsis) {
    if (const auto metrics = typeface_metrics(chart.category_axis_typeface, chart.font_family)) {
      std::size_t lines = 1;
      const std::size_t step = category_mark_step(chart.categories.size());
      for (std::size_t i = 0; i < chart.categories.size(); i += step) {
        const auto wrapped = wrap_label_words(chart, chart.categories[i], slot);
        // One label that cannot wrap turns the whole axis.
        if (!wrapped) return {true, 1};
        lines = std::max(lines, wrapped->size());
      }
      const double size = category_label_font(chart).size;
      // Must stay equal to the band formula in axis_band_size, or the height tested here is not
      // the height reserved. With ascent 0.9, descent 0.2, line height 1.2, size 10 and 2 lines it
      // gives 17 + 6.5 + 12 = 35.5.
      const double height = (metrics->ascent * 1.6666666666666667 + metrics->descent) * size + 6.5 +
                            static_cast<double>(lines - 1) * metrics->line_height * size;
      // Wrapped labels may take just over half of the frame's height; beyond that the axis
      // reserves one flat line.
      if (height <= 0.526 * frame.height) return {false, lines};
      return {false, 1};
    }
  }
  return {true, 1};
}

double category_label_band_width(const model::Chart& chart) {
  const LabelFont font = category_label_font(chart);
  // Measuring at size 1 yields the width in ems.
  const auto w = widest_pt(chart.categories, LabelFont{font.family, font.bold, 1.0});
  // Equals the smallest band of a chart without a given size, 62 + 6.
  if (chart.categories.empty() || !w || !(*w > 0)) return 68;
  // At size 10, labels 5 em wide take 9.27 + 50 + 6.505 = 65.775.
  const double value = font.size * 0.927 + *w * font.size + 6.505;
  if (!category_size(chart)) return std::max(value, 62.0) + 6;
  return value;
}

// Takes back the padding that category_label_band_width added: the size-based part when that was
// used, otherwise the flat 6. The 65.775 band at size 10 leaves 56.505.
double horizontal_category_label_width(const model::Chart& chart) {
  const auto size = category_size(chart);
  const double p = size && widest_category_label_pt(chart) ? *size * 0.927 : 6.0;
  return std::max(category_label_band_width(chart) - p, 0.0);
}

// Builds the tick texts through the same scale and format steps as an axis, so that the widths
// measured from them fit its labels.
std::vector<std::string> value_tick_label_texts(const model::Chart& chart) {
  // Percent stacking starts from 100 in steps of 20 without looking at the data.
  AxisMax d{100, 20};
  if (chart.grouping != model::ChartGrouping::PercentStacked) {
    d = nice_axis_max(value_axis_data_max(chart, AxisSelector::Primary));
  }
  const ValueAxisScale scale = value_axis_scale(chart, AxisSelector::Primary, d.max, d.step);
  const auto code = value_axis_format_code(chart, false);
  std::vector<std::string> out;
  for (const double v : axis_tick_values(scale)) out.push_back(value_tick_label(chart, v, code));
  return out;
}

std::optional<double> widest_value_label_pt(const model::Chart& chart) {
  const auto w = widest_pt(value_tick_label_texts(chart), value_label_font(chart));
  if (!w || !(*w > 0)) return std::nullopt;
  return w;
}

std::optional<double> value_label_line_height(const model::Chart& chart) {
  const LabelFont font = value_label_font(chart);
  return label_line_height(font.family, font.bold, font.size);
}

// Gives gap, label width and line height together, or nothing if either the width or the line
// height is unknown.
std::optional<ValueAxisLabelMeasure> measure_value_axis_labels(const model::Chart& chart) {
  const LabelFont font = value_label_font(chart);
  const auto widest = widest_value_label_pt(chart);
  if (!widest) return std::nullopt;
  const double t = style_spacing(chart, chart.value_axis_style);
  double width = *widest;
  // Spacing can change which label is widest, since a longer text gains more, so all are measured
  // again. Here it counts once per character: 5 characters of 2.5 em at size 10 with spacing 1
  // give 30.
  if (t != 0) {
    std::optional<double> best;
    for (const auto& text : value_tick_label_texts(chart)) {
      const auto em = fonts::estimate_text_width_em(font.family, font.bold, text);
      if (!em) continue;
      const double w = static_cast<double>(scalar_count(text)) * t + *em * font.size;
      if (std::isfinite(w) && (!best || w > *best)) best = w;
    }
    if (!best) return std::nullopt;
    width = *best;
  }
  const auto lh = label_line_height(font.family, font.bold, font.size);
  if (!lh) return std::nullopt;
  return ValueAxisLabelMeasure{6.5, width, *lh};
}

// Width, gap and one line height; value_label_box subtracts the line height again, so the two must
// change together.
std::optional<double> workbook_value_band_width(const model::Chart& chart) {
  const auto widest = widest_value_label_pt(chart);
  const auto lh = value_label_line_height(chart);
  if (!widest || !lh) return std::nullopt;
  return *widest + 6.5 + *lh;
}

std::optional<ValueAxisLabelMeasure> presentation_value_label_metrics(const model::Chart& chart) {
  if (!presentation_column(chart) || !value_size(chart)) return std::nullopt;
  return measure_value_axis_labels(chart);
}

// Width kept for the value axis, from the most specific measure to the plainest. Without a text
// size it is 28; if no measurement works at size 10 it is 31.3 + 9.5 = 40.8.
double value_axis_band_width(const model::Chart& chart) {
  const auto size = value_size(chart);
  if (!size) return 28;
  if (chart.source_profile <= 1) {
    if (const auto w = workbook_value_band_width(chart)) return *w;
  }
  if (const auto m = presentation_value_label_metrics(chart)) return m->gap + m->width + m->line_height;
  return *size * 3.13 + 9.5;
}

// Tries the same measurements as value_axis_band_width, so the label box fits inside the band
// reserved there.
LabelBox value_label_box(const model::Chart& chart) {
  if (const auto m = presentation_value_label_metrics(chart)) return {m->gap, m->width};
  const auto size = value_size(chart);
  if (chart.source_profile == 2 && size) return {6, *size * 1.855 + 6.58};
  if (chart.source_profile <= 1) {
    const auto band = workbook_value_band_width(chart);
    const auto lh = value_label_line_height(chart);
    // What is left is the widest label plus its 6.5 gap.
    if (band && lh) return {0, std::max(*band - *lh, 0.0)};
  }
  if (size) return {0, *size * 1.855 + 6.58};
  return {0, 22};
}

// Half a text line plus 5, as the label at the end of the axis is centred on its tick and sticks
// out past the plot. Without metrics, size 10 gives 6.07 + 5 = 11.07.
double value_label_overhang(const model::Chart& chart) {
  double g = 0.607;
  if (const auto m = typeface_metrics(chart.value_axis_typeface, chart.font_family)) g = (m->ascent + m->descent) * 0.5;
  return value_size(chart).value_or(10) * g + 5;
}

// A band is kept only if the second axis is shown and some series uses it. Its width comes from
// the primary axis labels, not from its own.
double secondary_axis_band_width(const model::Chart& chart) {
  if (is_bar_chart(chart) || !chart.secondary_value_axis || chart.secondary_value_axis->deleted) return 0;
  const bool any = std::any_of(chart.series.begin(), chart.series.end(), [](const auto& s) { return s.on_secondary_axis; });
  if (!any) return 0;
  return value_label_box(chart).width + 6;
}

// Finds the smallest round step whose interval count suits both the text size and the plot length.
// For a maximum of 87 at size 10 and length 300 the limits are 10 and 5; 87 plus a twentieth is
// 91.35, step 10 needs 10 intervals, step 20 needs 5, so the axis ends at 100.
AxisMax presentation_value_scale(const model::Chart& chart, bool horizontal, double plot_length, double x) {
  if (!(chart.source_profile == 2 && horizontal)) return nice_axis_max(x);
  // Also catches NaN, and keeps the logarithm below away from zero and negative input.
  if (!(x > 0)) return {1, 1};
  const double s = value_size(chart).value_or(10);
  const int a = s < 11.94 ? 10 : s < 20.13 ? 5 : s < 41.5 ? 2 : 1;
  const int b = plot_length >= 363 ? 10 : plot_length >= 270 ? 5 : plot_length >= 65 ? 2 : 1;
  const double limit = std::min(a, b);
  const double t = x + x / 20;
  const double m = std::pow(10.0, std::floor(std::log10(t)));
  // Tried from small to large, so the first hit has the most intervals allowed. The last factor
  // needs a single interval, so the loop fails only when numbers leave the finite range.
  for (const double factor : {0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0}) {
    const double step = factor * m;
    // The small subtraction stops rounding error from adding an interval when the division comes
    // out whole.
    const double n = std::ceil(t / step - 1e-9);
    if (n <= limit && std::isfinite(n * step) && step > 0 && std::isfinite(step)) return {n * step, step};
  }
  return nice_axis_max(x);
}

// Fixed margins that ignore the entry texts, unlike legend_margins, which measures them.
LegendMargins plot_legend_margins(const model::Chart& chart) {
  LegendMargins m;
  if (!chart.legend_visible) return m;
  switch (chart.legend_position) {
    case model::LegendPosition::Bottom: m.bottom = 23.76; m.horizontal = true; break;
    case model::LegendPosition::Top: m.top = 23.76; m.horizontal = true; break;
    case model::LegendPosition::Left: m.left = 94; break;
    case model::LegendPosition::Right:
    case model::LegendPosition::TopRight: m.right = 94; break;
  }
  return m;
}

AxisTitle axis_title(const model::Chart& chart, bool left) {
  // A horizontal bar chart has its categories down the left and its values along the bottom.
  const bool value_axis = left != is_bar_chart(chart);
  const auto& text = value_axis ? chart.value_axis_title : chart.category_axis_title;
  const model::ChartTextStyle& style = value_axis ? chart.value_axis_title_style : chart.category_axis_title_style;
  AxisTitle t;
  if (!text) return t;
  // Points into the chart, so the chart must outlive the returned title.
  t.text = &*text;
  const double s = style.size ? *style.size : chart.text_style.size.value_or(10);
  // A size that is zero, negative or not finite would ruin the band, so 10 replaces it.
  t.size = std::isfinite(s) && s > 0 ? s : 10;
  t.bold = style.bold.value_or(true);
  // One text line plus 4: size 10 gives 16.5.
  t.band = 1.25 * t.size + 4;
  return t;
}

// Room taken on the left and at the bottom by labels, data table and titles. The order matters:
// labels first, then the table that may replace or widen them, and the titles last.
AxisBands axis_band_size(const model::Chart& chart, const PlotFrame& frame) {
  AxisBands b;
  if (is_bar_chart(chart)) {
    b.left = category_label_band_width(chart);
    const auto size = value_size(chart);
    b.bottom = size ? *size * 1.855 + 6.58 : 22.0;
  } else {
    const auto size = category_size(chart);
    const CategoryLabelMode mode = category_label_mode(chart, frame);
    if (mode.rotate) {
      const auto widest = widest_category_label_pt(chart);
      // Labels turned by 45 degrees reach down by their width times the sine: 60pt gives 42.43 +
      // 3.225, about 45.65.
      b.bottom = 3.225 + (widest ? *widest * 0.7071067811865476 : 0.0);
    } else if (chart.source_profile == 0) {
      b.bottom = size ? (*size - 9) * 2.05 + 24.942999999999998 : 34.0;
    } else if (presentation_column(chart)) {
      if (!size) {
        b.bottom = 34;
      } else if (const auto m = typeface_metrics(chart.category_axis_typeface, chart.font_family)) {
        // The first line's height comes from the font metrics, and each wrapped line adds one line
        // height.
        b.bottom = (m->ascent * 1.6666666666666667 + m->descent) * *size + 6.5 +
                   static_cast<double>(mode.lines - 1) * m->line_height * *size;
      } else {
        b.bottom = *size * 1.855 + 6.58;
      }
    } else {
      b.bottom = size ? *size * 3.4 : 34.0;
    }
    b.left = value_axis_band_width(chart);
  }
  if (const auto table = value_table_layout(chart)) {
    // The table's header row stands in for the category labels; bars across keep their
    // value labels above it.
    b.left_extra = std::max(table->left_room - b.left, 0.0);
    b.left += b.left_extra;
    b.bottom = is_bar_chart(chart) ? b.bottom + table->height : table->height;
  } else if (!is_bar_chart(chart) && !chart.category_axis_deleted && !chart.category_axis_labels_hidden) {
    // Each entry of category_groups adds one line of text below the labels.
    b.bottom += static_cast<double>(chart.category_groups.size()) * 1.25 * category_size(chart).value_or(10);
  }
  b.left += axis_title(chart, true).band;
  b.bottom += axis_title(chart, false).band;
  return b;
}

// The title's own size wins; otherwise the chart's text size is scaled by 1.2 and rounded to
// hundredths, so 18 becomes 21.6.
std::optional<double> presentation_title_height(const model::Chart& chart) {
  if (!presentation_column(chart)) return std::nullopt;
  std::optional<double> t = chart.title_style.size;
  if (!t && chart.text_style.size) t = std::round(*chart.text_style.size * 1.2 * 100) / 100;
  if (!t) return std::nullopt;
  if (chart.font_family) {
    if (const auto m = fonts::chart_font_metrics(*chart.font_family)) return *t * m->line_height + 9;
  }
  return *t * 1.22242 + 9.0253;
}

// Space kept free above and to the right of a column plot; other charts get none.
EdgeReserves plot_edge_reserves(const model::Chart& chart, bool on, double h) {
  if (!on || !is_column_chart(chart)) return {0, 0};
  EdgeReserves r;
  const auto size = value_size(chart);
  if (chart.source_profile == 0 && size) {
    // The part above size 9 adds two thirds of itself: size 12 gives 2 + 11 = 13.
    r.top = std::max(*size - 9, 0.0) * 2 / 3 + 11;
  } else {
    r.top = value_label_overhang(chart);
    // Subtracting h swaps the height passed in for the measured title height: with an overhang of
    // 11, h = 30 and a title of 35, the reserve is 16, and 30 + 16 equals 11 + 35.
    if (const auto p = presentation_title_height(chart)) r.top = value_label_overhang(chart) + (h > 0 ? *p : 0.0) - h;
  }
  r.right = 11;
  // With a sized legend on the right, its margin already parts the plot from the edge.
  if (chart.source_profile == 2 && chart.legend_visible && chart.legend_position == model::LegendPosition::Right &&
      legend_size_given(chart)) {
    r.right = 0;
  }
  return r;
}

// Without a frame the plot grows with its categories and is 300 along the values; bars swap the
// two directions. With one, it gets what the bands, margins and reserves leave, but at least 24
// each way.
Extent bar_plot_area_size(const model::Chart& chart, const PlotFrame& frame, double h) {
  if (!frame.framed) {
    const auto size = category_size(chart);
    const double slot = size ? *size * 3.4 : 34.0;
    const double band = slot * static_cast<double>(chart.categories.size());
    if (is_bar_chart(chart)) return {300, band};
    return {band, 300};
  }
  const LegendMargins m = legend_margins(chart);
  const AxisBands b = axis_band_size(chart, frame);
  const EdgeReserves r = plot_edge_reserves(chart, true, h);
  const double s = secondary_axis_band_width(chart);
  return {std::max(frame.width - b.left - m.left - m.right - r.right - s, 24.0),
          std::max(frame.height - b.bottom - m.top - m.bottom - r.top, 24.0)};
}

// Works the other way round from a framed chart: the plot size comes first, and bands and margins
// are added to it. Both width and height are returned.
Extent measure_bar_chart_height(const model::Chart& chart) {
  const PlotFrame none;
  const Extent plot = bar_plot_area_size(chart, none, 0);
  const LegendMargins m = legend_margins(chart);
  const AxisBands b = axis_band_size(chart, none);
  return {plot.width + b.left + m.left + m.right, plot.height + b.bottom + m.top + m.bottom};
}

double legend_text_size(const model::Chart& chart) { return style_size(chart, chart.legend_style).value_or(10); }
bool legend_size_given(const model::Chart& chart) { return style_size(chart, chart.legend_style).has_value(); }
std::string legend_family(const model::Chart& chart) { return chart.font_family.value_or(std::string(kDefaultFamily)); }
bool legend_bold(const model::Chart& chart) { return style_bold(chart, chart.legend_style); }

// Only a right-hand legend follows the text size, at 1.6 times; elsewhere the row stays 14.
double legend_row_height(const model::Chart& chart) {
  if (presentation_column(chart) && chart.legend_position == model::LegendPosition::Right) {
    return legend_size_given(chart) ? legend_text_size(chart) * 1.6 : 16.0;
  }
  return 14;
}

// With ascent 0.9 and descent 0.2, size 10 gives 1.1 * 0.45 * 10 = 4.95.
std::optional<double> legend_key_size(const model::Chart& chart) {
  const auto m = label_font_metrics(legend_family(chart), legend_bold(chart));
  if (!m) return std::nullopt;
  return (m->ascent + m->descent) * 0.45 * legend_text_size(chart);
}

LegendKeyBox legend_key_box(const model::Chart& chart) {
  if (chart.source_profile == 3) return {9, 9, 0};
  const auto k = legend_key_size(chart);
  if (chart.source_profile == 0) {
    if (!k) return {9, 9, 0};
    // The key is a wide strip here; only its height follows the font.
    return {19.2, *k, 2.025};
  }
  // The last number equals the factor before it at size 10, the default legend size.
  const double key = k ? *k : legend_size_given(chart) ? legend_text_size(chart) * 0.54931640625 : 5.4931640625;
  return {key, key, std::max(key / 2 - 0.375, 0.0)};
}

// Gap based on the mean width of all measurable names, so every entry gets the same one: a mean of
// 30pt gives 4.8 + 6.617 = 11.417.
std::optional<double> legend_label_gap(const model::Chart& chart, std::span<const std::string> texts) {
  if (chart.source_profile != 0 || model::classify_chart_layout(chart) != model::ChartLayoutKind::Bars) {
    return std::nullopt;
  }
  const std::string family = legend_family(chart);
  const bool bold = legend_bold(chart);
  const double size = legend_text_size(chart);
  double sum = 0;
  std::size_t count = 0;
  for (const auto& t : texts) {
    const auto w = fonts::estimate_text_width_em(family, bold, t);
    if (!w || !std::isfinite(*w)) continue;
    sum += *w * size;
    ++count;
  }
  if (count == 0) return std::nullopt;
  return std::max(sum / static_cast<double>(count) * 0.16 + 6.617, 6.0);
}

// Returns one width per name in the same order, so positions can be looked up by index. An
// unmeasurable name gets 78 rather than being left out.
std::vector<double> legend_entry_widths(const model::Chart& chart, double k, double g,
                                        std::span<const std::string> names) {
  const std::string family = legend_family(chart);
  const bool bold = legend_bold(chart);
  const double s = legend_text_size(chart);
  const auto gap = legend_label_gap(chart, names);
  std::vector<double> out;
  out.reserve(names.size());
  for (const auto& name : names) {
    const auto w = fonts::estimate_text_width_em(family, bold, name);
    if (!w || !std::isfinite(*w)) {
      out.push_back(78);
    } else if (gap) {
      out.push_back(k + g + *w * s + *gap);
    } else {
      // Without a shared gap, 78 is the least: a 19.2 key with 40pt of text makes 65.2 and is
      // raised to it.
      out.push_back(std::max(k + g + *w * s + 6, 78.0));
    }
  }
  return out;
}

// Room the legend takes on its side of the plot. Side legends are sized from the widest series
// name, those above or below from a row height.
LegendMargins legend_margins(const model::Chart& chart) {
  LegendMargins m;
  if (!chart.legend_visible) return m;
  using model::LegendPosition;
  const LegendPosition p = chart.legend_position;
  m.horizontal = p == LegendPosition::Bottom || p == LegendPosition::Top;
  const double size = legend_text_size(chart);
  // Wrapped in a lambda so that names are measured only for the left and right positions.
  const auto legend_width = [&] {
    double w = 0;
    const std::string family = legend_family(chart);
    const bool bold = legend_bold(chart);
    for (std::size_t i = 0; i < chart.series.size(); ++i) {
      const auto em = fonts::estimate_text_width_em(family, bold, series_display_name(chart.series[i], i));
      if (em && std::isfinite(*em)) w = std::max(w, *em);
    }
    // Names of 4 em at size 10 give 40 + 23.008 + 16.05 = 79.058, which the minimum of 84 then
    // raises if no legend size was given.
    double l = w * size + 23.008 + 1.605 * size;
    if (presentation_column(chart) && p == LegendPosition::Right && legend_size_given(chart)) {
      l = w * size + 23.008 + 2 * legend_key_box(chart).width;
    }
    if (!legend_size_given(chart)) l = std::max(l, 84.0);
    return l;
  };
  switch (p) {
    case LegendPosition::Bottom:
      m.bottom = legend_row_height(chart) + 6;
      if (chart.source_profile == 0 && is_column_chart(chart) && legend_size_given(chart)) {
        // Size 9 gives 23.85 and size 12 gives 27.8, in place of the 20 that the row height leads
        // to.
        m.bottom = (size - 9) * 1.3166666666666667 + 23.85;
      }
      break;
    case LegendPosition::Top:
      m.top = legend_row_height(chart) + 6;
      break;
    case LegendPosition::TopRight:
      m.right = 84;
      break;
    case LegendPosition::Left:
      m.left = legend_width();
      break;
    case LegendPosition::Right:
      m.right = legend_width();
      break;
  }
  return m;
}

}  // namespace kestrevane::charts
