#pragma once

#include <cstddef>
#include <string>

#include <gumbo.h>

namespace kestrevane::parser::docx::html {

// The text of a subtree in document order; content deeper than 256 levels below the
// first call is left out.
std::string collect_html_text(const GumboNode* node, std::size_t depth = 0);

}  // namespace kestrevane::parser::docx::html
