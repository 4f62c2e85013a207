// Operands and thresholds of conditional-format rules.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace kestrevane::parser::xlsx {

struct EmptyValue {
  bool operator==(const EmptyValue&) const = default;
};

// A value of the rule evaluator.
using FormulaValue = std::variant<double, bool, std::string, EmptyValue>;

// Over the rule's cells.
struct RuleStatistics {
  double min = 0.0;
  double max = 0.0;
  double range = 0.0;
  std::vector<double> values;
};

// One threshold entry of a colour scale or data bar.
struct Cfvo {
  std::string type;
  std::optional<std::string> val;
  bool operator==(const Cfvo&) const = default;
};

std::optional<double> formula_value_as_number(const FormulaValue& value);

// All or none.
std::optional<std::vector<double>> collect_numeric_values(std::span<const FormulaValue> values);

// Linear interpolation between the neighbours of rank (n - 1) × p / 100. A rank outside
// 0 ... 100 is clamped into it; a NaN rank has no answer.
std::optional<double> percentile(std::span<const double> values, double p);

std::optional<double> percent_of_range(double min, double range, const std::optional<std::string>& text);

std::optional<double> resolve_cfvo_threshold(const RuleStatistics& stats, const Cfvo& cfvo);

}  // namespace kestrevane::parser::xlsx
