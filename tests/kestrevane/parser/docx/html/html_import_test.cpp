/*
 * Tests the helpers that read a parsed Gumbo tree: selector matching, attribute and name lookup,
 * text collection and the list of inherited properties. Each tree test parses its markup into an
 * `HtmlDocument` and works on raw node pointers, which are valid only while that document lives.
 * The last test uses extreme nesting to check that recursion over the tree stays bounded.
 */
#include <gtest/gtest.h>

#include "kestrevane/parser/docx/html/html_import.h"
#include "kestrevane/parser/docx/html/html_document.h"
#include "kestrevane/parser/docx/html/html_text.h"

namespace kestrevane::parser {
namespace {

// The first element named `name`, depth first.
const GumboNode* find(const GumboNode* node, std::string_view name) {
  if (docx::html::html_element_name(node) == name) return node;
  // Other node types have no child list in Gumbo's union, so the search ends there.
  if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT) return nullptr;
  const GumboVector& children =
      node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    if (const GumboNode* found = find(static_cast<const GumboNode*>(children.data[i]), name)) return found;
  }
  return nullptr;
}

TEST(HtmlImport, Selectors) {
  // The class value holds a literal tab between `big` and `note`. Replacing it with a space would
  // lose the check that tabs separate class names.
  const docx::html::HtmlDocument doc = docx::html::HtmlDocument::parse(
      R"(<p class=" big	note " id="x" data-k="v">a<b>b</b>c</p><div></div><custom-tag>z</custom-tag>)");
  const GumboNode* p = find(doc.root(), "p");
  const GumboNode* div = find(doc.root(), "div");
  ASSERT_TRUE(p && div);
  const GumboNode* text = static_cast<const GumboNode*>(p->v.element.children.data[0]);
  // Class names must match whole, so `.bi` does not find `big`. The empty selector and `*` accept
  // text nodes as well, and a bare `#` matches an element without an id.
  const struct {
    const GumboNode* node;
    const char* selector;
    bool matches;
  } cases[] = {
      {p, "p", true},        {p, "P", false},      {p, ".note", true},    {p, ".big", true},
      {p, ".bi", false},     {p, "p.note#x", true}, {p, "p.note#y", false}, {p, "*", true},
      {p, "", true},         {text, "", true},     {text, "*", true},     {text, "p", false},
      {div, "#", true},      {div, "#x", false},   {p, "div.note", false}, {text, ".note", false},
  };
  for (const auto& c : cases) EXPECT_EQ(docx::html::html_element_matches_selector(c.node, c.selector),
                                        c.matches) << c.selector;
  EXPECT_EQ(docx::html::html_element_attribute(p, "data-k"), "v");
  EXPECT_EQ(docx::html::html_element_attribute(p, "style"), std::nullopt);
  // A node that is no element answers like one that lacks the attribute.
  EXPECT_EQ(docx::html::html_element_attribute(text, "id"), std::nullopt);
  // Gumbo has no tag constant for custom elements, so their name has to come from the source text.
  EXPECT_EQ(docx::html::html_element_name(find(doc.root(), "custom-tag")), "custom-tag");
  EXPECT_EQ(docx::html::collect_html_text(p), "abc");
}

TEST(HtmlImport, InheritedProperties) {
  EXPECT_TRUE(docx::html::is_inherited_css_property("color"));
  EXPECT_TRUE(docx::html::is_inherited_css_property("white-space"));
  EXPECT_FALSE(docx::html::is_inherited_css_property("Color"));
  EXPECT_FALSE(docx::html::is_inherited_css_property("margin-left"));
}

TEST(HtmlImport, DeepNestingIsBoundedAndFreed) {
  std::string html;
  // The spans are never closed; the parser closes them all at the end of input.
  for (int i = 0; i < 100000; ++i) html += "<span>";
  html += "deep";
  const docx::html::HtmlDocument doc = docx::html::HtmlDocument::parse(html);
  // Past 256 levels the text is left out, and walking or freeing the tree stays bounded.
  EXPECT_EQ(docx::html::collect_html_text(doc.root()), "");
  EXPECT_EQ(docx::html::collect_html_text(doc.root(), 0).size(), 0u);

  std::string shallow = "<div>";
  for (int i = 0; i < 200; ++i) shallow += "<span>";
  shallow += "kept";
  // 200 levels stay under the limit, so the text is kept. The temporary document lives until the
  // end of the full expression, which covers the call that reads its root.
  EXPECT_EQ(docx::html::collect_html_text(docx::html::HtmlDocument::parse(shallow).root()), "kept");
}

}  // namespace
}  // namespace kestrevane::parser
