/*
 * Works out the font, style and wording of chart text, and estimates label sizes so that plot code
 * can reserve room. Style lookups go from the element's own style to the chart's text style and
 * then to a fixed default. Numbers become text through format_value_label, which chooses between
 * plain digits and a format code; ticks, data labels and width estimates build on it. The
 * functions share no state, and an empty optional tells the caller that there is nothing to show
 * or no metrics to use.
 */
#include "kestrevane/charts/label_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/fmt_number.h"
#include "base/number_parse.h"
#include "kestrevane/charts/chart_paint.h"
#include "kestrevane/fonts/document_families.h"
#include "kestrevane/fonts/chart_text_metrics.h"
#include "kestrevane/fonts/line_metrics.h"
#include "kestrevane/markup/escape.h"
#include "kestrevane/markup/font_value.h"
#include "kestrevane/model/number_format.h"
#include "kestrevane/model/number_format_sections.h"
#include "kestrevane/model/plain_number.h"

namespace kestrevane::charts {

// Stays empty when neither sets a size; layout code tests for that to tell a chosen size from the
// default of 10.
std::optional<double> style_size(const model::Chart& chart, const model::ChartTextStyle& style) {
  return style.size ? style.size : chart.text_style.size;
}

bool style_bold(const model::Chart& chart, const model::ChartTextStyle& style) {
  return style.bold.value_or(chart.text_style.bold.value_or(false));
}

double style_spacing(const model::Chart& chart, const model::ChartTextStyle& style) {
  const auto spacing = style.spacing ? style.spacing : chart.text_style.spacing;
  return spacing ? *spacing / 100.0 : 0.0;
}

// Keeps ASCII letters, lowercased, and digits, and drops all other bytes: "Segoe UI" becomes
// "segoeui". A name without ASCII letters or digits comes out empty and matches no built-in entry.
std::string normalized_family(std::string_view family) {
  std::string out;
  for (const char c : family) {
    if (c >= 'A' && c <= 'Z') {
      out.push_back(static_cast<char>(c - 'A' + 'a'));
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      out.push_back(c);
    }
  }
  return out;
}

std::optional<LabelMetrics> builtin_font_metrics(std::string_view family, bool bold) {
  const std::string n = normalized_family(family);
  if (n == "segoeui") return LabelMetrics{2210.0 / 2048, 514.0 / 2048};
  if (bold) return std::nullopt;
  if (n == "calibri") return LabelMetrics{1950.0 / 2048, 550.0 / 2048};
  if (n == "avenirnextltpro") return LabelMetrics{1972.0 / 2048, 512.0 / 2048};
  return std::nullopt;
}

// Built-in ratios win. Otherwise the ascent and the line metrics must both be found, as half a
// pair is of no use. The weight matters only to the built-in lookup.
std::optional<LabelMetrics> label_font_metrics(std::string_view family, bool bold) {
  if (auto builtin = builtin_font_metrics(family, bold)) return builtin;
  const auto ascent = fonts::cached_font_ascent_ratio(family);
  if (!ascent) return std::nullopt;
  const fonts::FontLineMetrics line = fonts::family_line_metrics(family);
  if (!line.present) return std::nullopt;
  return LabelMetrics{*ascent, line.descent};
}

// Takes five sixths of the ascent and half the descent, so the result is less than the full line:
// regular Calibri at 12 gives 12 * (0.7935 + 0.1343), about 11.13.
std::optional<double> label_line_height(std::string_view family, bool bold, double size) {
  const auto m = label_font_metrics(family, bold);
  if (!m) return std::nullopt;
  return size * (0.8333333333333334 * m->ascent + 0.5 * m->descent);
}

LabelFont category_label_font(const model::Chart& chart) {
  LabelFont f;
  f.family = chart.category_axis_typeface ? *chart.category_axis_typeface
                                          : chart.font_family.value_or(std::string(kDefaultFamily));
  f.bold = style_bold(chart, chart.category_axis_style);
  f.size = style_size(chart, chart.category_axis_style).value_or(10);
  return f;
}

LabelFont value_label_font(const model::Chart& chart) {
  LabelFont f;
  f.family = chart.value_axis_typeface ? *chart.value_axis_typeface
                                       : chart.font_family.value_or(std::string(kDefaultFamily));
  f.bold = style_bold(chart, chart.value_axis_style);
  f.size = style_size(chart, chart.value_axis_style).value_or(10);
  return f;
}

// The result is in ems, so callers multiply it by the font size. Labels without an estimate are
// skipped, and 0 means that nothing could be measured.
double widest_formatted_value(std::span<const double> values, std::string_view family, bool bold,
                              const std::optional<std::string>& code) {
  double widest = 0;
  for (const double v : values) {
    const auto w = fonts::estimate_text_width_em(family, bold, format_value_label(v, code));
    if (w && *w > widest) widest = *w;
  }
  return widest;
}

// Each argument starts with a comma, so the result can follow a size argument directly and may be
// empty.
std::string text_style_suffix(const model::Chart& chart, const model::ChartTextStyle& style) {
  std::string out;
  if (style_bold(chart, style)) out += ", weight: \"bold\"";
  // Colour and alpha come as a pair from one style; an alpha set on a style without a colour has
  // no effect.
  if (style.color) {
    out += ", fill: " + color_text(*style.color, style.alpha);
  } else if (chart.text_style.color) {
    out += ", fill: " + color_text(*chart.text_style.color, chart.text_style.alpha);
  }
  const double tracking = style_spacing(chart, style);
  if (tracking != 0 && std::isfinite(tracking)) {
    out += ", tracking: " + qv::base::fmt_number(tracking) + "pt, ligatures: false, kerning: false";
  }
  return out;
}

// Without a typeface no font argument is written, and the text inherits the surrounding font.
std::string label_text_style(const model::Chart& chart, const model::ChartTextStyle& style,
                             const std::optional<std::string>& typeface) {
  std::string out = text_style_suffix(chart, style);
  if (typeface) out += ", font: " + markup::resolve_chart_font_families(*typeface, fonts::collect_chart_text(chart));
  return out;
}

// Typst trims plain spaces at the edges of content, so one space at each end becomes a code
// string. Escaping has to come first, or it would escape the inserted code too.
std::string protect_edge_spaces(std::string_view text) {
  std::string out = markup::escape_typst_markup(text);
  constexpr std::string_view kSpace = "#\" \";";
  if (!out.empty() && out.front() == ' ') out.replace(0, 1, kSpace);
  if (!out.empty() && out.back() == ' ') {
    out.pop_back();
    out += kSpace;
  }
  return out;
}

std::string float_text(double x) {
  if (!std::isfinite(x)) return {};
  return model::plain_number(x);
}

std::string label_number_text(double x) {
  if (!std::isfinite(x)) return {};
  // Catches noise just past a whole number, such as 3.0000000001. A value like 2.9999999999
  // truncates to 2 and fails here, but the four-decimal rounding below brings it to 3.
  if (std::fabs(x - std::trunc(x)) < 1e-9) {
    const double r = std::round(x);
    // Casting a double beyond the int64 range is undefined, so magnitudes from 2 to the power 63
    // keep their floating-point text.
    if (std::fabs(r) >= 9223372036854775808.0) return float_text(r);
    return std::to_string(static_cast<std::int64_t>(r));
  }
  const double r = std::round(x * 10000) / 10000;
  std::string text = float_text(r);
  // Zeros are stripped only after a decimal point; in a number like 100 they carry value.
  if (text.find('.') != std::string::npos) {
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  // A tiny negative such as -0.00001 rounds to negative zero, whose sign must not show.
  if (text == "-0") return "0";
  return text;
}

std::string format_value_label(double x, const std::optional<std::string>& code) {
  if (!code) return label_number_text(x);
  return model::format_value_text(float_text(x), *code);
}

namespace {

// Stricter than strtod, which also takes leading spaces, hex, "inf" and trailing text. "-1.5e3",
// ".5" and "5." pass; "1,000", "e5" and "2e" fail.
bool is_decimal_number(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  return i == s.size();
}

}  // namespace

std::string format_category_label(const model::Chart& chart, std::string_view text) {
  if (!chart.category_axis_number_format) return std::string(text);
  const std::string& code = *chart.category_axis_number_format;
  if (is_decimal_number(text)) {
    const double v = std::strtod(std::string(text).c_str(), nullptr);
    // Text like "1e999" passes the syntax check but overflows to infinity, so it goes on to the
    // general formatter.
    if (std::isfinite(v)) {
      if (auto literal = model::format_section_literal_text(code, v)) return *literal;
    }
  }
  if (text.empty()) return {};
  return model::format_value_text(text, code);
}

// The axis's own code wins; otherwise the first series on the same axis that has a code lends it.
std::optional<std::string> value_axis_format_code(const model::Chart& chart, bool secondary) {
  if (!secondary && chart.value_axis_number_format) return chart.value_axis_number_format;
  if (secondary && chart.secondary_value_axis && chart.secondary_value_axis->number_format) {
    return chart.secondary_value_axis->number_format;
  }
  for (const auto& s : chart.series) {
    if (s.on_secondary_axis == secondary && s.number_format) return s.number_format;
  }
  return std::nullopt;
}

namespace {

// Whether a format code shows a percent: a '%' outside quotes and escapes.
bool shows_percent(std::string_view code) {
  bool quoted = false;
  // So 0.0% counts, while 0"%" and 0\% do not.
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '"') quoted = !quoted;
    else if (!quoted && c == '\\') ++i;
    else if (!quoted && c == '%') return true;
  }
  return false;
}

}  // namespace

std::string value_tick_label(const model::Chart& chart, double v, const std::optional<std::string>& code) {
  if (chart.grouping != model::ChartGrouping::PercentStacked) return format_value_label(v, code);
  // Ticks here run in percent, but a percent code multiplies by 100 itself, so 20 is passed as
  // 0.2. Codes without a percent are ignored below.
  if (code && shows_percent(*code)) return format_value_label(v / 100, code);
  return label_number_text(v) + "%";
}

// The deleted flag blocks only the automatic titles; a title of the chart's own still shows.
std::optional<std::string> displayed_chart_title(const model::Chart& chart) {
  if (chart.title) return chart.title;
  if (chart.auto_title_deleted) return std::nullopt;
  if (chart.series.size() == 1 && chart.series.front().name) return chart.series.front().name;
  if (chart.auto_title) return std::string("Chart Title");
  return std::nullopt;
}

// Parts are joined in a fixed order: series name, category, value, percentage. A missing or
// non-finite point gets no label.
std::optional<std::string> data_label_text(std::span<const std::string> categories, const model::ChartSeries& series,
                                           std::size_t j, double total) {
  const auto& d = series.data_labels;
  if (!d.show_value && !d.show_category_name && !d.show_series_name && !d.show_percent) return std::nullopt;
  if (j >= series.values.size() || !std::isfinite(series.values[j])) return std::nullopt;
  const double v = series.values[j];
  std::vector<std::string> texts;
  if (d.show_series_name && series.name) texts.push_back(*series.name);
  if (d.show_category_name && j < categories.size()) texts.push_back(categories[j]);
  if (d.show_value) texts.push_back(format_value_label(v, d.number_format ? d.number_format : series.number_format));
  if (d.show_percent) {
    // The share is rounded to a whole percent, so 1 of 3 shows 33%; a zero total gives 0%.
    double p = total == 0 ? 0.0 : std::round(v / total * 100);
    if (!std::isfinite(p)) p = 0;
    texts.push_back(label_number_text(p) + "%");
  }
  if (texts.empty()) return std::nullopt;
  std::string out = texts.front();
  for (std::size_t i = 1; i < texts.size(); ++i) out += d.separator + texts[i];
  return out;
}

// The index counts from zero, so an unnamed first series becomes "Series 1".
std::string series_display_name(const model::ChartSeries& series, std::size_t index) {
  return series.name ? *series.name : "Series " + std::to_string(index + 1);
}

}  // namespace kestrevane::charts
