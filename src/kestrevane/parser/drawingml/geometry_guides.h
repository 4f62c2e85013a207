// Operands of DrawingML shape guide formulas: numbers, earlier guides, built-in names.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kestrevane::parser::drawingml {

struct GuideContext {
  const std::map<std::string, double, std::less<>>* guides = nullptr;  // computed so far
  double w = 0.0;
  double h = 0.0;
};

std::optional<double> resolve_guide_operand(const GuideContext& context, std::string_view token);

}  // namespace kestrevane::parser::drawingml
