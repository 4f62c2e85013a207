#include "kestrevane/parser/docx/html/html_document.h"

#include <cstdlib>
#include <utility>
#include <vector>

#include "kestrevane/parser/docx/html/gumbo_library.h"

namespace kestrevane::parser::docx::html {
namespace {

GumboVector* document_children_of(GumboNode* node) {
  switch (node->type) {
    case GUMBO_NODE_DOCUMENT: return &node->v.document.children;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: return &node->v.element.children;
    default: return nullptr;
  }
}

// Moves every descendant of `node` up to be its direct child, in document order.
void flatten_below(GumboNode* node) {
  GumboVector* own = document_children_of(node);
  std::vector<GumboNode*> flat;
  std::vector<GumboNode*> stack;
  for (unsigned i = own->length; i-- > 0;) stack.push_back(static_cast<GumboNode*>(own->data[i]));
  while (!stack.empty()) {
    GumboNode* current = stack.back();
    stack.pop_back();
    flat.push_back(current);
    if (GumboVector* children = document_children_of(current)) {
      for (unsigned i = children->length; i-- > 0;) stack.push_back(static_cast<GumboNode*>(children->data[i]));
      children->length = 0;  // the buffer stays for the parser to free
    }
  }
  // The default options allocate with malloc, so the vector's buffer may be swapped here.
  auto** data = static_cast<void**>(std::malloc(flat.size() * sizeof(void*)));
  if (!data) std::abort();
  for (std::size_t i = 0; i < flat.size(); ++i) {
    data[i] = flat[i];
    flat[i]->parent = node;
    flat[i]->index_within_parent = i;
  }
  std::free(own->data);
  own->data = data;
  own->length = static_cast<unsigned>(flat.size());
  own->capacity = own->length;
}

void limit_depth(GumboNode* root) {
  std::vector<std::pair<GumboNode*, std::size_t>> stack{{root, 0}};
  while (!stack.empty()) {
    const auto [node, depth] = stack.back();
    stack.pop_back();
    GumboVector* children = document_children_of(node);
    if (!children || children->length == 0) continue;
    if (depth + 1 >= kHtmlMaxDepth) {
      flatten_below(node);
      continue;
    }
    for (unsigned i = 0; i < children->length; ++i) {
      stack.emplace_back(static_cast<GumboNode*>(children->data[i]), depth + 1);
    }
  }
}

}  // namespace

void HtmlDocument::Free::operator()(GumboOutput* output) const {
  // Only a library that parsed the output frees it.
  const GumboLibrary* lib = gumbo_library();
  lib->destroy_output(lib->default_options, output);
}

HtmlDocument HtmlDocument::parse(std::string_view html) {
  HtmlDocument document;
  const GumboLibrary* lib = gumbo_library();
  if (lib == nullptr) return document;
  document.source_ = std::make_unique<std::string>(html);
  // Each recorded parse error keeps a copy of the open-element stack, which makes memory
  // grow with the square of the nesting; nothing here reads the errors.
  GumboOptions options = *lib->default_options;
  options.max_errors = 0;
  document.output_.reset(lib->parse_with_options(&options, document.source_->data(), document.source_->size()));
  limit_depth(document.output_->document);
  return document;
}

std::string_view html_element_name(const GumboNode* node) {
  if (!node || (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE)) return {};
  const GumboElement& element = node->v.element;
  // A node exists only where the library parsed it.
  const GumboLibrary* lib = gumbo_library();
  if (element.tag != GUMBO_TAG_UNKNOWN) return lib->normalized_tagname(element.tag);
  GumboStringPiece original = element.original_tag;
  lib->tag_from_original_text(&original);
  return std::string_view(original.data, original.length);
}

}  // namespace kestrevane::parser::docx::html
