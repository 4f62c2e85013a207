// The small style engine of imported HTML: rules of the document's style elements,
// declaration lists, inheritance and element defaults, lengths and margins in points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <gumbo.h>

#include "base/result.h"

namespace kestrevane::parser::docx::html {

inline constexpr std::size_t kHtmlImportMaxDepth = 256;
inline constexpr std::string_view kHtmlNestingMessage = "HTML nesting exceeds import limit";

// Names lower case; values trimmed, case kept.
using CssStyle = std::map<std::string, std::string, std::less<>>;

struct CssRule {
  std::string selector;
  CssStyle declarations;
  std::uint64_t specificity = 0;
};

// The rules in document order, indexed by the id, class or type a rule needs, so that a
// node is tested only against rules that can match it.
class CssRules {
 public:
  CssRules() = default;
  explicit CssRules(std::vector<CssRule> rules);

  const std::vector<CssRule>& rules() const { return rules_; }
  // Positions of the rules whose selector matches the node, in list order.
  std::vector<std::size_t> matching(const GumboNode* node) const;

 private:
  using Buckets = std::unordered_map<std::string, std::vector<std::size_t>>;
  std::vector<CssRule> rules_;
  std::vector<std::size_t> universal_;
  Buckets by_type_;
  Buckets by_class_;
  Buckets by_id_;
};

// Appends the rules of every style element below `node` (simple selectors only).
qv::base::Result<void> collect_css_rules(const GumboNode* node, std::vector<CssRule>& rules, std::size_t depth);

CssStyle parse_css_declarations(std::string_view text);

// Inherited properties of the parent, the element's defaults, matching rules by
// specificity (ties in list order), then the element's own style attribute.
CssStyle compute_element_style(const GumboNode* node, const CssStyle& parent, const CssRules& rules);

std::optional<double> css_length_property(const CssStyle& style, std::string_view name);

// Side 0 top, 1 right, 2 bottom, 3 left: the side's own property, else the shorthand.
std::optional<double> css_margin_side(const CssStyle& style, int side);

}  // namespace kestrevane::parser::docx::html
