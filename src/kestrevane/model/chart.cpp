/*
 * Defines equality for chart series, which a defaulted comparison could not give because NaN never
 * equals itself.
 */
#include "kestrevane/model/chart.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace kestrevane::model {
namespace {

// Passing both ends of each list makes lists of different lengths unequal instead of reading past
// the shorter.
bool same_point_values(const std::vector<double>& a, const std::vector<double>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](double x, double y) {
    return x == y || (std::isnan(x) && std::isnan(y));
  });
}

// Ties references, so nothing is copied, but the series must outlive the result. A field added to
// ChartSeries has to be listed here, or equality will ignore it.
auto fields_but_values(const ChartSeries& s) {
  return std::tie(s.name, s.number_format, s.fill_color, s.fill_mode, s.line_width, s.line_cap,
                  s.line_join, s.miter_limit, s.point_colors, s.point_fill_modes, s.marker_symbol,
                  s.marker, s.data_labels, s.kind, s.on_secondary_axis, s.outline_color,
                  s.palette_index, s.point_explosions, s.explosion, s.values_reference, s.categories_reference,
                  s.trendline, s.line_hidden, s.smooth);
}

}  // namespace

bool ChartSeries::operator==(const ChartSeries& other) const {
  return same_point_values(values, other.values) && same_point_values(x_values, other.x_values) &&
         fields_but_values(*this) == fields_but_values(other);
}

}  // namespace kestrevane::model
