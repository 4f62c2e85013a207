/*
 * Computes the CSS style of HTML elements from the rules in the document's style elements. The
 * rules are first gathered from the whole tree, then indexed by selector, and the index is
 * consulted for each element together with its parent's computed style. Parents therefore have to
 * be computed before their children. Rule order in the collected vector is the document order and
 * settles ties, so every step in between preserves or restores it.
 */
#include "kestrevane/parser/docx/html/html_css.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/trim.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "kestrevane/parser/ascii_tokens.h"
#include "kestrevane/parser/docx/html/css_length.h"
#include "kestrevane/parser/docx/html/html_import.h"
#include "kestrevane/parser/docx/html/html_document.h"
#include "kestrevane/parser/docx/html/html_text.h"

namespace kestrevane::parser::docx::html {
namespace {

using qv::base::fail;
using qv::base::trim_ascii_white_space;

// Template nodes store their data in the same union member as elements, so both may be read
// through v.element.
bool is_element(const GumboNode* node) {
  return node && (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE);
}

// Null means a node kind without children, such as text. The node itself must not be null.
const GumboVector* children_of(const GumboNode* node) {
  if (node->type == GUMBO_NODE_DOCUMENT) return &node->v.document.children;
  if (is_element(node)) return &node->v.element.children;
  return nullptr;
}

// Touches only A to Z, so the result does not depend on the locale and UTF-8 bytes pass unchanged.
std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Counts 100 for each id, 10 for each class and 1 for a leading type name: "p.note" gives 11 and
// "#top" gives 100, while "*" gives 0.
std::uint64_t selector_specificity(std::string_view selector) {
  const auto count = [&](char c) {
    return static_cast<std::uint64_t>(std::count(selector.begin(), selector.end(), c));
  };
  std::uint64_t specificity = 100 * count('#') + 10 * count('.');
  if (!selector.empty() && qv::base::is_alphabetic(qv::base::decode_utf8_char(selector).code_point)) ++specificity;
  return specificity;
}

// An empty font_size means the element leaves the inherited size alone.
struct Defaults {
  std::string_view element;
  std::string_view font_size;
  std::string_view property;
  std::string_view value;
};

constexpr std::array<Defaults, 12> kDefaults = {{
    {"h1", "24pt", "font-weight", "bold"},
    {"h2", "18pt", "font-weight", "bold"},
    {"h3", "12pt", "font-weight", "bold"},
    {"h4", "12pt", "font-weight", "bold"},
    {"h5", "12pt", "font-weight", "bold"},
    {"h6", "12pt", "font-weight", "bold"},
    {"th", "", "font-weight", "bold"},
    {"b", "", "font-weight", "bold"},
    {"strong", "", "font-weight", "bold"},
    {"em", "", "font-style", "italic"},
    {"i", "", "font-style", "italic"},
    {"u", "", "text-decoration", "underline"},
}};

void insert_all(CssStyle& into, const CssStyle& from) {
  for (const auto& [name, value] : from) into.insert_or_assign(name, value);
}

}  // namespace

// Files each rule under one key that a matching element must have: its first id, else its first
// class, else its type. "p.note#top" goes under the id "top" alone. The buckets hold indexes into
// rules_, not copies.
CssRules::CssRules(std::vector<CssRule> rules) : rules_(std::move(rules)) {
  for (std::size_t i = 0; i < rules_.size(); ++i) {
    const std::string_view selector = rules_[i].selector;
    // The built matcher lets an empty selector match every node; here it matches none.
    if (selector.empty()) continue;
    const std::size_t first_part = selector.find_first_of(".#");
    const std::string_view type = selector.substr(0, first_part);
    std::optional<std::string_view> id;
    std::optional<std::string_view> cls;
    std::string_view rest = first_part == std::string_view::npos ? std::string_view{} : selector.substr(first_part);
    while (!rest.empty()) {
      // The search starts at 1 to step over the mark that opens the current part.
      const std::size_t next = rest.find_first_of(".#", 1);
      const std::string_view part = rest.substr(0, next);
      if (part.front() == '#' && !id) id = part.substr(1);
      if (part.front() == '.' && !cls) cls = part.substr(1);
      rest = next == std::string_view::npos ? std::string_view{} : rest.substr(next);
    }
    if (id) {
      by_id_[std::string(*id)].push_back(i);
    } else if (cls) {
      by_class_[std::string(*cls)].push_back(i);
    } else if (!type.empty() && type != "*") {
      by_type_[std::string(type)].push_back(i);
    } else {
      universal_.push_back(i);
    }
  }
}

// The buckets only narrow the choice, since a rule filed under its id may also demand a type or
// class. Each candidate is therefore tested against its full selector. Nodes that are not elements
// are tried against the universal rules alone.
std::vector<std::size_t> CssRules::matching(const GumboNode* node) const {
  std::vector<std::size_t> candidates = universal_;
  const auto add = [&](const Buckets& buckets, const std::string& key) {
    if (const auto found = buckets.find(key); found != buckets.end()) {
      candidates.insert(candidates.end(), found->second.begin(), found->second.end());
    }
  };
  if (is_element(node)) {
    add(by_type_, std::string(html_element_name(node)));
    // An id part compares with the attribute's value, or with "" when there is none.
    add(by_id_, html_element_attribute(node, "id").value_or(""));
    if (!by_class_.empty()) {
      const std::string classes = html_element_attribute(node, "class").value_or("");
      std::vector<std::string_view> seen;
      AsciiTokens tokens(classes);
      while (const auto token = tokens.next()) {
        // A class written twice in the attribute would otherwise add its bucket twice and return
        // the same rule twice.
        if (std::find(seen.begin(), seen.end(), *token) != seen.end()) continue;
        seen.push_back(*token);
        add(by_class_, std::string(*token));
      }
    }
  }
  // Candidates arrive bucket by bucket; sorting the indexes brings back document order, which the
  // caller relies on for rules of equal specificity.
  std::sort(candidates.begin(), candidates.end());
  std::vector<std::size_t> out;
  for (const std::size_t i : candidates) {
    if (html_element_matches_selector(node, rules_[i].selector)) out.push_back(i);
  }
  return out;
}

// Appends to the given vector in document order. On failure the rules found so far remain in it.
qv::base::Result<void> collect_css_rules(const GumboNode* node, std::vector<CssRule>& rules, std::size_t depth) {
  // Bounds the recursion, so a deeply nested document ends in an error and not in an exhausted
  // stack.
  if (depth > kHtmlImportMaxDepth) return fail(std::string(kHtmlNestingMessage));
  if (is_element(node) && html_element_name(node) == "style") {
    const std::string text = collect_html_text(node);
    std::string_view rest = text;
    while (true) {
      const std::size_t close = rest.find('}');
      // Without a closing brace the piece is all the remaining text, so a last rule left open is
      // still read.
      const std::string_view piece = rest.substr(0, close);
      if (const std::size_t open = piece.find('{'); open != std::string_view::npos) {
        // Parsed once and copied to each selector of the list: "h1, .a { color: red }" yields two
        // rules with the same declarations.
        const CssStyle declarations = parse_css_declarations(piece.substr(open + 1));
        std::string_view selectors = piece.substr(0, open);
        while (true) {
          const std::size_t comma = selectors.find(',');
          const std::string_view selector = trim_ascii_white_space(selectors.substr(0, comma));
          // Selectors with combinators, pseudo-classes or attribute tests are left out. Trimming
          // comes first, so the space before the brace is not taken for a descendant combinator.
          if (selector.find_first_of(" >:[+~") == std::string_view::npos) {
            rules.push_back({std::string(selector), declarations, selector_specificity(selector)});
          }
          if (comma == std::string_view::npos) break;
          selectors.remove_prefix(comma + 1);
        }
      }
      if (close == std::string_view::npos) break;
      rest.remove_prefix(close + 1);
    }
  }
  if (const GumboVector* children = children_of(node)) {
    for (unsigned i = 0; i < children->length; ++i) {
      auto visited = collect_css_rules(static_cast<const GumboNode*>(children->data[i]), rules, depth + 1);
      if (!visited) return visited;
    }
  }
  return qv::base::ok();
}

// Names are lower-cased and values keep their case. The later of two equal names wins: "Color:
// Red; color: blue" leaves the single entry color = blue.
CssStyle parse_css_declarations(std::string_view text) {
  CssStyle style;
  while (true) {
    const std::size_t semicolon = text.find(';');
    const std::string_view piece = text.substr(0, semicolon);
    // Splits at the first colon only, so a value may contain further colons. A piece without a
    // colon is skipped.
    if (const std::size_t colon = piece.find(':'); colon != std::string_view::npos) {
      style.insert_or_assign(lower_ascii(trim_ascii_white_space(piece.substr(0, colon))),
                             std::string(trim_ascii_white_space(piece.substr(colon + 1))));
    }
    if (semicolon == std::string_view::npos) break;
    text.remove_prefix(semicolon + 1);
  }
  return style;
}

// Builds the style in layers, each overwriting the one before: inherited properties, element
// defaults, matching rules, then the style attribute. Changing that order changes which value
// wins.
CssStyle compute_element_style(const GumboNode* node, const CssStyle& parent, const CssRules& rules) {
  CssStyle style;
  for (const auto& [name, value] : parent) {
    if (is_inherited_css_property(name)) style.emplace(name, value);
  }
  if (is_element(node)) {
    const std::string_view name = html_element_name(node);
    for (const Defaults& defaults : kDefaults) {
      if (defaults.element != name) continue;
      if (!defaults.font_size.empty()) style.insert_or_assign("font-size", std::string(defaults.font_size));
      style.insert_or_assign(std::string(defaults.property), std::string(defaults.value));
    }
  }
  std::vector<std::size_t> matched = rules.matching(node);
  // Ascending, so the most specific rule is applied last. The sort has to be stable: with equal
  // specificity the rule later in the document must still come later.
  std::stable_sort(matched.begin(), matched.end(), [&](std::size_t a, std::size_t b) {
    return rules.rules()[a].specificity < rules.rules()[b].specificity;
  });
  for (const std::size_t i : matched) insert_all(style, rules.rules()[i].declarations);
  if (const auto attribute = html_element_attribute(node, "style")) {
    insert_all(style, parse_css_declarations(*attribute));
  }
  return style;
}

// An absent property and a value that is not a length both give no result.
std::optional<double> css_length_property(const CssStyle& style, std::string_view name) {
  const auto found = style.find(name);
  if (found == style.end()) return std::nullopt;
  return parse_length_points(found->second);
}

// Sides are numbered 0 top, 1 right, 2 bottom, 3 left, the order of the CSS shorthand.
std::optional<double> css_margin_side(const CssStyle& style, int side) {
  static constexpr std::array<std::string_view, 4> kSides = {"margin-top", "margin-right", "margin-bottom",
                                                             "margin-left"};
  if (side < 0 || side > 3) return std::nullopt;
  // A side's own property beats the shorthand whichever was declared later, as the style map keeps
  // no declaration order. If its value is not a length, the shorthand is tried.
  if (auto own = css_length_property(style, kSides[static_cast<std::size_t>(side)])) return own;
  const auto shorthand = style.find("margin");
  if (shorthand == style.end()) return std::nullopt;
  const auto lengths = collect_lengths(shorthand->second);
  // One token that is not a length voids the shorthand for every side, so "0 auto" gives no top
  // margin either.
  if (!lengths || lengths->empty()) return std::nullopt;
  const std::vector<double>& v = *lengths;
  switch (v.size()) {
    case 1: return v[0];
    // Even sides take the first value and odd sides the second: with "10pt 20pt" the bottom is 10
    // and the left is 20.
    case 2: return v[static_cast<std::size_t>(side % 2)];
    // Left has no value of its own and shares the right one: "1pt 2pt 3pt" gives 2 for both.
    case 3: return side == 0 ? v[0] : side == 2 ? v[2] : v[1];
    // Four values or more; those past the fourth are ignored.
    default: return v[static_cast<std::size_t>(side)];
  }
}

}  // namespace kestrevane::parser::docx::html
