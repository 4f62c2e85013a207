/*
 * Turns a scatter series' points into the points of its trendline. A moving average is taken
 * straight from the points in their given order. The other kinds become a least squares
 * polynomial, with logarithms taken first so that exponential, logarithmic and power curves turn
 * into straight lines. The coefficients are then evaluated at even steps across the original x
 * range and the logarithm of y is undone. An empty vector stands for every failure.
 */
#include "kestrevane/charts/trendline_fit.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kestrevane::charts {
namespace {

using model::TrendlineKind;

constexpr std::size_t kMaxTerms = 7;  // a polynomial of order 6

// Least squares coefficients c0..c(terms-1) of y = sum c_k x^k; none when singular.
std::optional<std::array<double, kMaxTerms>> polynomial_fit(std::span<const XY> points, std::size_t terms) {
  // The normal equations as an augmented matrix: m[r][c] sums x^(r+c), and column `terms` sums x^r
  // * y.
  std::array<std::array<double, kMaxTerms + 1>, kMaxTerms> m{};
  for (const XY& p : points) {
    std::array<double, 2 * kMaxTerms> powers{};
    powers[0] = 1;
    for (std::size_t k = 1; k < 2 * terms; ++k) powers[k] = powers[k - 1] * p.x;
    for (std::size_t r = 0; r < terms; ++r) {
      for (std::size_t c = 0; c < terms; ++c) m[r][c] += powers[r + c];
      m[r][terms] += powers[r] * p.y;
    }
  }
  for (std::size_t col = 0; col < terms; ++col) {
    std::size_t pivot = col;
    for (std::size_t r = col + 1; r < terms; ++r)
      if (std::abs(m[r][col]) > std::abs(m[pivot][col])) pivot = r;
    // Written as a negated comparison so that a NaN pivot, from a NaN or infinite x, is refused as
    // well.
    if (!(std::abs(m[pivot][col]) > 1e-300)) return std::nullopt;
    std::swap(m[pivot], m[col]);
    // Rows above the pivot are cleared too, so no back substitution follows: each row ends with
    // its diagonal and right side.
    for (std::size_t r = 0; r < terms; ++r) {
      if (r == col) continue;
      const double f = m[r][col] / m[col][col];
      for (std::size_t c = col; c <= terms; ++c) m[r][c] -= f * m[col][c];
    }
  }
  std::array<double, kMaxTerms> coefficients{};
  for (std::size_t k = 0; k < terms; ++k) {
    coefficients[k] = m[k][terms] / m[k][k];
    if (!std::isfinite(coefficients[k])) return std::nullopt;
  }
  return coefficients;
}

double polynomial_at(const std::array<double, kMaxTerms>& c, std::size_t terms, double x) {
  double y = 0;
  for (std::size_t k = terms; k-- > 0;) y = y * x + c[k];
  return y;
}

std::vector<XY> moving_average(std::span<const XY> points, std::size_t period) {
  std::vector<XY> curve;
  if (period < 1 || points.size() < period) return curve;
  double sum = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    sum += points[i].y;
    // Drops the value that left the window. With period 3 and y of 1, 2, 3, 4 the sums are 6 and
    // 9, giving 2 and 3 at the third and fourth x.
    if (i >= period) sum -= points[i - period].y;
    if (i + 1 >= period) curve.push_back({points[i].x, sum / static_cast<double>(period)});
  }
  return curve;
}

}  // namespace

std::vector<XY> trendline_curve(const model::ChartTrendline& trendline, std::span<const XY> points,
                                std::size_t samples) {
  if (trendline.kind == TrendlineKind::MovingAverage) return moving_average(points, trendline.period);
  // Exponential and power fit ln y, logarithmic and power take ln x.
  const bool log_x = trendline.kind == TrendlineKind::Logarithmic || trendline.kind == TrendlineKind::Power;
  const bool log_y = trendline.kind == TrendlineKind::Exponential || trendline.kind == TrendlineKind::Power;
  std::vector<XY> fitted;
  fitted.reserve(points.size());
  double lo = INFINITY, hi = -INFINITY;
  for (const XY& p : points) {
    // One value without a logarithm gives up the whole curve rather than skipping that point.
    if ((log_x && !(p.x > 0)) || (log_y && !(p.y > 0))) return {};
    fitted.push_back({log_x ? std::log(p.x) : p.x, log_y ? std::log(p.y) : p.y});
    // The range stays in plain x even when the fit uses ln x, so the samples are evenly spaced on
    // the chart.
    lo = std::min(lo, p.x);
    hi = std::max(hi, p.x);
  }
  // A polynomial has one more term than its order: order 0 is raised to 2 and gives 3 terms, order
  // 9 is lowered to 6 and gives 7.
  const std::size_t terms = trendline.kind == TrendlineKind::Polynomial
                                ? std::min<std::size_t>(std::clamp<std::uint32_t>(trendline.order, 2, 6) + 1, kMaxTerms)
                                : 2;
  // Two samples are the least that keep the division by samples - 1 below defined.
  if (fitted.size() < terms || !(hi > lo) || samples < 2) return {};
  const auto c = polynomial_fit(fitted, terms);
  if (!c) return {};
  std::vector<XY> curve;
  curve.reserve(samples);
  for (std::size_t i = 0; i < samples; ++i) {
    const double x = lo + (hi - lo) * static_cast<double>(i) / static_cast<double>(samples - 1);
    const double y = polynomial_at(*c, terms, log_x ? std::log(x) : x);
    const double value = log_y ? std::exp(y) : y;
    if (std::isfinite(value)) curve.push_back({x, value});
  }
  return curve;
}

}  // namespace kestrevane::charts
