/*
 * Picks the drawing for a chart from its kind and data, and sizes the table printed when no
 * drawing fits. Each kind with a drawing sets its own minimum of data, and a chart below it falls
 * back to DataTable. The other two functions run that classification first and go on only for a
 * chart with series that fell back. They then sort by kind again, because the fallback covers text
 * bars as well as tables.
 */
#include "kestrevane/model/chart_layout.h"

#include <algorithm>
#include <cmath>

namespace kestrevane::model {
namespace {

// Zero, negative, infinite and NaN values do not count: a series of 0 and -3 fails, one of 0 and 2
// passes.
bool holds_positive_finite(const ChartSeries& series) {
  return std::any_of(series.values.begin(), series.values.end(),
                     [](double v) { return v > 0 && std::isfinite(v); });
}

}  // namespace

ChartLayoutKind classify_chart_layout(const Chart& chart) {
  const bool has_series = !chart.series.empty();
  const std::size_t categories = chart.categories.size();
  if (const auto* known = std::get_if<KnownChartKind>(&chart.kind)) {
    switch (*known) {
      case KnownChartKind::Bar:
      case KnownChartKind::Column:
        if (has_series && categories >= 1) return ChartLayoutKind::Bars;
        break;
      case KnownChartKind::Line:
      case KnownChartKind::Area:
        if (has_series && categories >= 2) return ChartLayoutKind::LinePlot;
        break;
      case KnownChartKind::Pie:
      case KnownChartKind::Doughnut:
        // Only the first series decides, and has_series must be tested before front(), which is
        // undefined on an empty vector.
        if (has_series && holds_positive_finite(chart.series.front())) return ChartLayoutKind::Pie;
        break;
      case KnownChartKind::Scatter:
        // Categories are not needed here, and one finite value in any series is enough, zero and
        // negatives included.
        if (std::any_of(chart.series.begin(), chart.series.end(), [](const ChartSeries& series) {
              return std::any_of(series.values.begin(), series.values.end(), [](double v) { return std::isfinite(v); });
            })) {
          return ChartLayoutKind::Scatter;
        }
        break;
    }
    return ChartLayoutKind::DataTable;
  }
  const auto& other = std::get<OtherChartKind>(chart.kind);
  if (other.display_name == "Radar Chart" && has_series && categories >= 3 &&
      std::any_of(chart.series.begin(), chart.series.end(), holds_positive_finite)) {
    return ChartLayoutKind::Radar;
  }
  return ChartLayoutKind::DataTable;
}

bool chart_prints_as_data_table(const Chart& chart) {
  if (chart.series.empty() || classify_chart_layout(chart) != ChartLayoutKind::DataTable) return false;
  if (const auto* known = std::get_if<KnownChartKind>(&chart.kind)) {
    using K = KnownChartKind;
    if (*known == K::Bar || *known == K::Column || *known == K::Line || *known == K::Pie) return false;
  }
  return true;
}

ChartTableExtent chart_table_extent(const Chart& chart) {
  if (chart.series.empty() || classify_chart_layout(chart) != ChartLayoutKind::DataTable) return {};
  // One row per category plus the head row: 4 categories give 5 rows, and with 2 series 5 * (2 +
  // 1) = 15 cells.
  const std::uint64_t rows = chart.categories.size() + 1;
  if (const auto* known = std::get_if<KnownChartKind>(&chart.kind)) {
    if (*known == KnownChartKind::Bar || *known == KnownChartKind::Column) return {};
    if (*known == KnownChartKind::Pie) return {rows, rows * 3};
  }
  return {rows, rows * (chart.series.size() + 1)};
}

}  // namespace kestrevane::model
