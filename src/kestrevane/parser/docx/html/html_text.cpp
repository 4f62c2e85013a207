/*
 * Gathers the text below a gumbo node by a depth-first walk that appends each piece to one string,
 * with nothing put between the pieces and comments left out.
 */
#include "kestrevane/parser/docx/html/html_text.h"

namespace kestrevane::parser::docx::html {
namespace {

constexpr std::size_t kMaxTextDepth = 256;

void append_text(const GumboNode* node, std::size_t depth, std::string& out) {
  if (depth > kMaxTextDepth) return;
  switch (node->type) {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_CDATA:
    case GUMBO_NODE_WHITESPACE: out += node->v.text.text; return;
    case GUMBO_NODE_DOCUMENT:
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
      // A document keeps its children in a different union member from elements and templates, so
      // the node type must decide which one is read.
      const GumboVector& children =
          node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
      for (unsigned i = 0; i < children.length; ++i) {
        append_text(static_cast<const GumboNode*>(children.data[i]), depth + 1, out);
      }
      return;
    }
    default: return;
  }
}

}  // namespace

std::string collect_html_text(const GumboNode* node, std::size_t depth) {
  std::string out;
  if (node) append_text(node, depth, out);
  return out;
}

}  // namespace kestrevane::parser::docx::html
