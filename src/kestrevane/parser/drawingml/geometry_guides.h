// Operands of DrawingML shape guide formulas: numbers, earlier guides, built-in names.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/parser/ascii_tokens.h"

namespace kestrevane::parser::drawingml {

struct GuideContext {
  const std::map<std::string, double, std::less<>>* guides = nullptr;  // computed so far
  double w = 0.0;
  double h = 0.0;
};

std::optional<double> resolve_guide_operand(const GuideContext& context, std::string_view token);

// The operands of a formula's argument text, one by one; the first token that does not
// resolve ends the walk as failed, so callers get all operands or none.
class GuideOperands {
 public:
  GuideOperands(const GuideContext& context, std::string_view arguments)
      : context_(context), tokens_(arguments) {}

  std::optional<double> next_guide_operand();
  bool failed() const { return failed_; }

 private:
  GuideContext context_;
  AsciiTokens tokens_;
  bool failed_ = false;
};

std::optional<std::vector<double>> collect_guide_operands(const GuideContext& context,
                                                          std::string_view arguments);

}  // namespace kestrevane::parser::drawingml
