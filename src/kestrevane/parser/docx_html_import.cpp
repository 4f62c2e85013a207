/*
 * Answers element questions for HTML held as a Gumbo tree: the value of an attribute, whether an
 * element fits a simple selector, and whether children inherit a CSS property. The selector test
 * checks the tag name first and then hands over each class or id part, which is compared through
 * the attribute lookup.
 */
#include "kestrevane/parser/docx_html_import.h"

#include <array>

#include "kestrevane/parser/ascii_tokens.h"
#include "kestrevane/parser/html_document.h"

namespace kestrevane::parser {
namespace {

// Gumbo keeps template nodes in the same v.element member as ordinary elements, so both types
// pass; for other types that union member must not be read.
bool is_element(const GumboNode* node) {
  return node && (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE);
}

bool part_matches(const GumboNode* node, std::string_view part) {
  if (!is_element(node)) return false;
  const std::string_view value = part.substr(1);
  if (part.front() == '#') return html_element_attribute(node, "id").value_or("") == value;
  const std::string classes = html_element_attribute(node, "class").value_or("");
  AsciiTokens tokens(classes);
  while (const auto token = tokens.next()) {
    if (*token == value) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> html_element_attribute(const GumboNode* node, std::string_view name) {
  if (!is_element(node)) return std::nullopt;
  const GumboVector& attributes = node->v.element.attributes;
  for (unsigned i = 0; i < attributes.length; ++i) {
    const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[i]);
    if (name == attribute->name) return std::string(attribute->value);
  }
  return std::nullopt;
}

bool html_element_matches_selector(const GumboNode* node, std::string_view selector) {
  const std::size_t first_part = selector.find_first_of(".#");
  const std::string_view tag = selector.substr(0, first_part);
  if (!tag.empty() && tag != "*" && (!is_element(node) || html_element_name(node) != tag)) return false;
  if (first_part == std::string_view::npos) return true;
  std::string_view rest = selector.substr(first_part);
  while (!rest.empty()) {
    // The search starts at 1 to step over the part's own marker. For p.note#x the tag is p, then
    // .note and #x are tested in turn, and the first miss ends the match.
    const std::size_t next = rest.find_first_of(".#", 1);
    if (!part_matches(node, rest.substr(0, next))) return false;
    rest = next == std::string_view::npos ? std::string_view{} : rest.substr(next);
  }
  return true;
}

bool is_inherited_css_property(std::string_view property) {
  static constexpr std::array<std::string_view, 8> kInherited = {
      "color", "font-size", "font-style", "text-align", "font-family", "font-weight",
      "line-height", "white-space"};
  for (const std::string_view name : kInherited) {
    if (name == property) return true;
  }
  return false;
}

}  // namespace kestrevane::parser
