// An HTML document parsed by the HTML5 parser, owned for its lifetime. Nesting past a
// fixed depth is flattened right after parsing, so neither the parser's recursive free
// nor any walker over the tree can run out of stack on hostile input.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include <gumbo.h>

namespace kestrevane::parser::docx::html {

// Deeper content is kept, in document order, as children of its ancestor at this depth.
inline constexpr std::size_t kHtmlMaxDepth = 512;

class HtmlDocument {
 public:
  // Unparsed (`parsed()` false) when the HTML parser's library is missing.
  static HtmlDocument parse(std::string_view html);

  bool parsed() const { return output_ != nullptr; }
  const GumboNode* root() const { return output_->root; }
  const GumboNode* document() const { return output_->document; }

 private:
  struct Free {
    void operator()(GumboOutput* output) const;
  };
  HtmlDocument() = default;

  std::unique_ptr<std::string> source_;  // the parser's nodes point into it
  std::unique_ptr<GumboOutput, Free> output_;
};

// The element's local name; empty for other nodes.
std::string_view html_element_name(const GumboNode* node);

}  // namespace kestrevane::parser::docx::html
