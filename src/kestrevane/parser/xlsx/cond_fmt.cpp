/*
 * Turns rule operands into numbers and threshold entries into the values a conditional format
 * compares with. A threshold is read directly, taken from the precomputed statistics, or worked
 * out from them as a share of the range or a percentile. The statistics are used as given, so min,
 * range and values must describe the same cells. Text that is not a number gives no result, and
 * callers must handle that apart from zero.
 */
#include "kestrevane/parser/xlsx/cond_fmt.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "base/number_parse.h"

namespace kestrevane::parser::xlsx {
namespace {

// IEEE 754 totalOrder: -NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN.
std::int64_t total_order_key(double value) {
  // Read as integers, negative doubles sort backwards, so all their bits but the sign are flipped.
  // -0.0 becomes -1, just below the 0 of +0.0.
  const auto bits = std::bit_cast<std::int64_t>(value);
  return bits < 0 ? bits ^ std::numeric_limits<std::int64_t>::max() : bits;
}

std::optional<double> read_number(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return qv::base::parse_f64(*text);
}

}  // namespace

std::optional<double> formula_value_as_number(const FormulaValue& value) {
  if (const auto* number = std::get_if<double>(&value)) return *number;
  if (const auto* flag = std::get_if<bool>(&value)) return *flag ? 1.0 : 0.0;
  if (const auto* text = std::get_if<std::string>(&value)) {
    return qv::base::parse_f64(*text, {.trim = qv::base::Trim::unicode});
  }
  // Only an empty value is left here, and it counts as zero, unlike empty text, which goes through
  // the parser.
  return 0.0;
}

std::optional<std::vector<double>> collect_numeric_values(std::span<const FormulaValue> values) {
  std::vector<double> numbers;
  numbers.reserve(values.size());
  for (const FormulaValue& value : values) {
    const auto number = formula_value_as_number(value);
    // One operand without a number discards those already collected, so a caller never works with
    // a shortened list.
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  return numbers;
}

std::optional<double> percentile(std::span<const double> values, double p) {
  // Clamping lets NaN through, and converting it to an index below would be undefined.
  if (std::isnan(p)) return std::nullopt;
  if (values.empty()) return 0.0;
  if (values.size() == 1) return values.front();
  std::vector<double> sorted(values.begin(), values.end());
  // Plain < is no valid sort order once a NaN is among the values; the key gives every value a
  // place.
  std::stable_sort(sorted.begin(), sorted.end(), [](double a, double b) {
    return total_order_key(a) < total_order_key(b);
  });
  // For 10, 20, 30, 40 and p = 25 the rank is 3 × 0.25 = 0.75, between the first two values: 0.75
  // × 20 + 0.25 × 10 = 17.5.
  const double x = static_cast<double>(sorted.size() - 1) * (std::clamp(p, 0.0, 100.0) / 100.0);
  const double lo = std::floor(x);
  const double hi = std::ceil(x);
  const double f = x - lo;
  const std::size_t last = sorted.size() - 1;
  const auto at = [&](double rank) { return sorted[std::min(static_cast<std::size_t>(rank), last)]; };
  return f * at(hi) + (1.0 - f) * at(lo);
}

std::optional<double> percent_of_range(double min, double range, const std::optional<std::string>& text) {
  const auto v = read_number(text);
  if (!v) return std::nullopt;
  // The text holds percentage points: min 10, range 40 and "25" give 10 + 40 × 0.25 = 20.
  return min + range * (*v / 100.0);
}

std::optional<double> resolve_cfvo_threshold(const RuleStatistics& stats, const Cfvo& cfvo) {
  if (cfvo.type == "num") return read_number(cfvo.val);
  // "min" and "max" ignore the entry's val, while the other known types need a readable number
  // there. Type names match exactly; an unknown one gives none.
  if (cfvo.type == "min") return stats.min;
  if (cfvo.type == "max") return stats.max;
  if (cfvo.type == "percent") return percent_of_range(stats.min, stats.range, cfvo.val);
  if (cfvo.type == "percentile") {
    const auto p = read_number(cfvo.val);
    if (!p) return std::nullopt;
    return percentile(stats.values, *p);
  }
  return std::nullopt;
}

}  // namespace kestrevane::parser::xlsx
