/*
 * Works out the range and step of a chart's value axis, and places ticks and values on it. Series
 * are told apart by axis and by whether they are drawn as lines over bars, since stacked sums
 * leave such lines out. `value_axis_scale` starts from the caller's default maximum and step,
 * extends the range for negative data and then applies the limits and unit set in the chart. The
 * tick and fraction functions take a scale of that form, and nothing is kept between calls.
 */
#include "kestrevane/charts/value_scale.h"

#include <algorithm>
#include <cmath>
#include <variant>

namespace kestrevane::charts {
namespace {

using model::ChartGrouping;
using model::KnownChartKind;

bool kind_is(const model::ChartKind& kind, KnownChartKind known) {
  const auto* k = std::get_if<KnownChartKind>(&kind);
  return k && *k == known;
}

bool usable(double step) { return step > 0 && std::isfinite(step); }

// A series shorter than the category list reads as NaN past its end, which the callers' finite
// checks drop.
double scale_value_at(const model::ChartSeries& series, std::size_t c) {
  return c < series.values.size() ? series.values[c] : std::nan("");
}

// An empty field leaves that part of the scale automatic.
struct Overrides {
  std::optional<double> unit, min, max;
};

Overrides overrides_of(const model::Chart& chart, AxisSelector axis) {
  if (axis == AxisSelector::Primary) return {chart.value_axis_major_unit, chart.value_axis_min, chart.value_axis_max};
  if (!chart.secondary_value_axis) return {};
  const auto& s = *chart.secondary_value_axis;
  return {s.major_unit, s.min, s.max};
}

}  // namespace

bool is_line_drawn(const model::Chart& chart, const model::ChartSeries& series) {
  if (!kind_is(chart.kind, KnownChartKind::Bar) && !kind_is(chart.kind, KnownChartKind::Column)) return false;
  // A series without its own kind takes the chart's, which is Bar or Column here, so it is not
  // line drawn.
  const model::ChartKind& own = series.kind ? *series.kind : chart.kind;
  return kind_is(own, KnownChartKind::Line) || kind_is(own, KnownChartKind::Area);
}

bool on_axis(const model::ChartSeries& series, AxisSelector axis) {
  return series.on_secondary_axis == (axis == AxisSelector::Secondary);
}

double value_axis_data_max(const model::Chart& chart, AxisSelector axis) {
  // Both start at 0, so data that is all negative reports 0; `value_axis_scale` relies on this to
  // end such an axis at 0.
  double line_max = 0;
  double all_max = 0;
  for (const auto& s : chart.series) {
    if (!on_axis(s, axis)) continue;
    const bool line = is_line_drawn(chart, s);
    for (const double v : s.values) {
      if (!std::isfinite(v)) continue;
      all_max = std::max(all_max, v);
      if (line) line_max = std::max(line_max, v);
    }
  }
  switch (chart.grouping) {
    case ChartGrouping::Standard:
      return all_max;
    case ChartGrouping::Stacked: {
      // Lines are not stacked, so each of their values competes alone with the category sums: bars
      // of 30 and 40 with a line at 90 give 90.
      double result = line_max;
      for (std::size_t c = 0; c < chart.categories.size(); ++c) {
        double sum = 0;
        for (const auto& s : chart.series) {
          if (!on_axis(s, axis) || is_line_drawn(chart, s)) continue;
          const double v = scale_value_at(s, c);
          if (std::isfinite(v)) sum += v;
        }
        if (sum > result) result = sum;  // a NaN sum (inf - inf) never wins
      }
      return result;
    }
    case ChartGrouping::PercentStacked:
      return 100;
  }
  return all_max;
}

AxisMax nice_axis_max(double x) {
  if (!(x > 0)) return {1, 1};
  // Leaves 5% of headroom, then picks a step from the leading digit. For x = 100, t is 105, m is
  // 100 and f is 1.05, so the step is 20 and the maximum 120; for x = 40, t is 42, the step 5 and
  // the maximum 45.
  const double t = x + x / 20;
  const double m = std::pow(10.0, std::floor(std::log10(t)));
  const double f = t / m;
  double step = m;
  if (f < 2) {
    step = m * 0.2;
  } else if (f < 5) {
    step = m * 0.5;
  } else if (f < 10) {
    step = m * 1;
  }
  // The small subtraction keeps a quotient that rounding put just above a whole number from adding
  // a step.
  const double max = std::ceil(t / step - 1e-9) * step;
  if (!std::isfinite(max) || !usable(step)) return {1, 1};
  return {max, step};
}

AxisMax readable_axis_max(double x, double length, double label_height) {
  const AxisMax nice = nice_axis_max(x);
  if (!(x > 0) || !(label_height > 0) || !std::isfinite(length) || !std::isfinite(label_height)) return nice;
  const auto fits = [&](const AxisMax& a) { return (a.max / a.step) * label_height <= length + 1e-9; };
  if (fits(nice)) return nice;
  const double t = x + x / 20;
  const double m = std::pow(10.0, std::floor(std::log10(t)));
  AxisMax widest = nice;
  for (const double factor : {0.2, 0.5, 1.0, 2.0, 5.0, 10.0}) {
    const double step = factor * m;
    // Only steps wider than the nice one can help. For x = 100, labels 20 high and a length of 70,
    // step 20 needs 120; step 50 raises the maximum to 150 and needs 60, so it is taken.
    if (!(step > nice.step) || !usable(step)) continue;
    const double max = std::ceil(t / step - 1e-9) * step;
    if (!std::isfinite(max)) break;
    widest = {max, step};
    if (fits(widest)) return widest;
  }
  // No step made the labels fit, so the widest one tried is returned.
  return widest;
}

ValueAxisScale value_axis_scale(const model::Chart& chart, AxisSelector axis, double default_max,
                                double default_step) {
  const Overrides o = overrides_of(chart, axis);
  double x = default_max;
  double a = default_step;
  double low = 0;
  for (const auto& s : chart.series) {
    if (!on_axis(s, axis) || !is_line_drawn(chart, s)) continue;
    for (const double v : s.values)
      if (std::isfinite(v)) low = std::min(low, v);
  }
  switch (chart.grouping) {
    case ChartGrouping::Standard:
      low = 0;
      for (const auto& s : chart.series) {
        if (!on_axis(s, axis)) continue;
        for (const double v : s.values)
          if (std::isfinite(v)) low = std::min(low, v);
      }
      break;
    case ChartGrouping::Stacked:
      for (std::size_t c = 0; c < chart.categories.size(); ++c) {
        // Negative values stack downwards by themselves; positive ones in the same category do not
        // offset them.
        double neg = 0;
        for (const auto& s : chart.series) {
          if (!on_axis(s, axis) || is_line_drawn(chart, s)) continue;
          const double v = scale_value_at(s, c);
          if (std::isfinite(v) && v < 0) neg += v;
        }
        low = std::min(low, neg);
      }
      break;
    case ChartGrouping::PercentStacked:
      low = 0;
      break;
  }
  // The step must suit the whole span, not just the positive part. With x = 100 and low = -50 the
  // span of 150 gives step 20, the maximum stays 100 and `auto_min` later gives -60.
  if (low < 0) {
    const double hi = value_axis_data_max(chart, axis) > 0 ? x : 0;
    const double s = nice_axis_max(hi - low).step;
    x = std::max(std::ceil(hi / s - 1e-9), 0.0) * s;
    a = s;
  }
  bool fixed = false;
  if (o.unit && usable(*o.unit)) {
    // Rounds the maximum up to whole units, at least one: 120 with a unit of 50 becomes 150.
    x = std::max(std::ceil(x / *o.unit - 1e-9), 1.0) * *o.unit;
    a = *o.unit;
    fixed = true;
  }
  const bool min_counts = o.min && std::isfinite(*o.min);
  const bool max_counts = o.max && std::isfinite(*o.max);
  // The lower counterpart of the headroom above: low is extended by 5% and rounded down to a
  // multiple of the step, and is 0 without negative data.
  const auto auto_min = [low](double s) {
    if (low < 0 && std::isfinite(low) && usable(s)) return std::floor((low + low / 20) / s + 1e-9) * s;
    return 0.0;
  };
  ValueAxisScale r;
  r.max = max_counts ? *o.max : x;
  if (fixed) {
    r.step = a;
  } else if (min_counts || max_counts) {
    const double m0 = min_counts ? *o.min : auto_min(a);
    // A set limit changes the span, so the step is derived again unless a unit fixed it: limits of
    // 100 and 200 give step 20.
    r.step = nice_axis_max(r.max - m0).step;
  } else {
    r.step = a;
  }
  // Has to follow the choice of step, because an automatic minimum is a multiple of it.
  r.min = min_counts ? *o.min : auto_min(r.step);
  // Limits that cross, such as a minimum of 10 with a maximum of 5, are both dropped for the
  // automatic range; a fixed unit still holds in `a`.
  if (!(r.max > r.min)) {
    r.min = auto_min(a);
    r.max = x;
    r.step = a;
  }
  return r;
}

std::vector<double> axis_tick_values(const ValueAxisScale& scale) {
  std::vector<double> out;
  if (!usable(scale.step) || !(scale.min < scale.max)) return out;
  // The tolerance keeps the last tick when division falls just short: 0.3 / 0.1 comes out slightly
  // under 3.
  const double k = std::clamp(std::floor((scale.max - scale.min) / scale.step + 1e-6), 0.0, 1000.0);
  if (!(k >= 0)) return out;
  const int count = static_cast<int>(k);
  out.reserve(static_cast<std::size_t>(count) + 1);
  for (int i = 0; i <= count; ++i) {
    double v = scale.min + i * scale.step;
    if (!std::isfinite(v)) break;
    // Snaps rounding residue to zero, as from -0.3 + 3 * 0.1, so that the tick is exactly 0.
    if (std::fabs(v) < 1e-9 * scale.step) v = 0;
    out.push_back(v);
  }
  return out;
}

std::vector<double> minor_tick_values(const ValueAxisScale& scale, std::optional<double> minor_unit) {
  std::vector<double> out;
  if (!usable(scale.step) || !(scale.min < scale.max)) return out;
  const double unit = minor_unit && usable(*minor_unit) ? *minor_unit : scale.step / 5;
  if (!usable(unit)) return out;
  const double k = std::clamp(std::floor((scale.max - scale.min) / unit + 1e-6), 0.0, 1000.0);
  for (int i = 0; i <= static_cast<int>(k); ++i) {
    const double v = scale.min + i * unit;
    if (!std::isfinite(v)) break;
    // Position counted in major steps; a whole number is a major tick. With step 20 and unit 4,
    // the value 20 above the minimum gives 1 and is skipped.
    const double major = (v - scale.min) / scale.step;
    if (std::fabs(major - std::round(major)) < 1e-6) continue;
    out.push_back(v);
  }
  return out;
}

double axis_fraction(const model::Chart& chart, const ValueAxisScale& scale, double v) {
  const double f = scale_fraction(scale, v);
  // On a scale of 0 to 200 the value 50 gives 0.25, or 0.75 reversed; a degenerate scale gives 1
  // when reversed.
  return chart.value_axis_reversed ? 1 - f : f;
}

double scale_fraction(const ValueAxisScale& scale, double v) {
  const double range = scale.max - scale.min;
  if (!(range > 0) || !std::isfinite(range)) return 0;
  const double f = (v - scale.min) / range;
  if (std::isnan(f)) return 0;
  // Values outside the range land on its nearer end.
  return std::clamp(f, 0.0, 1.0);
}

}  // namespace kestrevane::charts
