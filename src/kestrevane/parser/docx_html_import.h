// Element tests of the embedded-HTML import: attributes, simple selectors and the CSS
// properties that children inherit.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <gumbo.h>

namespace kestrevane::parser {

std::optional<std::string> html_element_attribute(const GumboNode* node, std::string_view name);

// An optional tag name followed by ".class" and "#id" parts, all of which must match.
bool html_element_matches_selector(const GumboNode* node, std::string_view selector);

bool is_inherited_css_property(std::string_view property);

}  // namespace kestrevane::parser
