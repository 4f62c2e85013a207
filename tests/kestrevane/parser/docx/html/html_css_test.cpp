/*
 * Checks how style elements become CSS rules and how those rules combine with element defaults,
 * inline styles and inherited values. The tests parse markup, collect the rules from the document
 * node and wrap them in the `CssRules` index. Styles are then computed from the outermost element
 * inwards, because each result is the parent style of the next step. Nodes are raw pointers into
 * the parsed tree, so the document has to outlive them. Margin shorthands and the nesting limit
 * are tested separately.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrevane/parser/docx/html/html_css.h"
#include "kestrevane/parser/docx/html/html_import.h"
#include "kestrevane/parser/docx/html/html_document.h"

namespace kestrevane::parser {
namespace {

// Every element and text node below `node`, in document order.
void all_nodes(const GumboNode* node, std::vector<const GumboNode*>& out) {
  out.push_back(node);
  // Gumbo keeps node data in a union, so `children` may be read only for the matching type. Other
  // nodes are recorded but not entered.
  if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT) return;
  const GumboVector& children =
      node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) all_nodes(static_cast<const GumboNode*>(children.data[i]), out);
}

const GumboNode* first(const GumboNode* root, std::string_view name) {
  std::vector<const GumboNode*> nodes;
  all_nodes(root, nodes);
  for (const GumboNode* node : nodes) {
    if (docx::html::html_element_name(node) == name) return node;
  }
  return nullptr;
}

// The walk starts at depth 0. On a collection error the test is marked as failed but still gets
// the rules gathered so far.
std::vector<docx::html::CssRule> rules_of(const docx::html::HtmlDocument& document) {
  std::vector<docx::html::CssRule> rules;
  EXPECT_TRUE(docx::html::collect_css_rules(document.document(), rules, 0));
  return rules;
}

TEST(HtmlCss, RulesFromStyleElements) {
  // A selector list is split into one rule per selector, all sharing the declarations. Selectors
  // with combinators, pseudo-classes or attributes are dropped. Selector case is kept, so "P"
  // stays apart from "p".
  const docx::html::HtmlDocument document = docx::html::HtmlDocument::parse(
      "<style>p, .note { COLOR: Red; color: blue ; junk }div p{color:red} a:hover{} ul > li{} input[type]{}"
      "P{color:green} /* c */ h1{color:red} {font-size:9pt} #a.b{x:1}</style><style>td{x:2}</style>");
  const std::vector<docx::html::CssRule> rules = rules_of(document);
  std::vector<std::string> selectors;
  for (const docx::html::CssRule& rule : rules) selectors.push_back(rule.selector);
  EXPECT_EQ(selectors, (std::vector<std::string>{"p", ".note", "P", "", "#a.b", "td"}));
  // The indexing below needs all six rules, hence the ASSERT.
  ASSERT_EQ(rules.size(), 6u);
  // Property names are lowercased and the last value wins, so `COLOR: Red` gives way to `blue`;
  // `junk` has no colon and is skipped.
  EXPECT_EQ(rules[0].declarations, (docx::html::CssStyle{{"color", "blue"}}));
  EXPECT_EQ(rules[1].declarations, (docx::html::CssStyle{{"color", "blue"}}));
  EXPECT_EQ(rules[0].specificity, 1u);
  EXPECT_EQ(rules[1].specificity, 10u);
  EXPECT_EQ(rules[3].specificity, 0u);
  // An id counts 100, a class 10 and an element name 1, so `#a.b` makes 110.
  EXPECT_EQ(rules[4].specificity, 110u);
  // Only the first colon separates name from value, which keeps `x:y` whole.
  EXPECT_EQ(docx::html::parse_css_declarations("A : 1 ; b:x:y;;c"), (docx::html::CssStyle{{"a", "1"}, {"b", "x:y"}}));
}

TEST(HtmlCss, ComputedStyles) {
  const docx::html::HtmlDocument document = docx::html::HtmlDocument::parse(
      "<style>p{color:red} .note{color:green} p{color:blue} h1.big{font-size:40pt} P{color:white}"
      "{color:black} *{font-style:italic} #x{font-style:normal}</style>"
      "<div style=\"font-size:30pt;margin-left:10pt;color:red\"><h1>t</h1><h1 class=big>u</h1><span>s</span></div>"
      "<p class=note>a</p><p class=note style=\"color:black\">b</p><p id=x>c</p>");
  const docx::html::CssRules rules(rules_of(document));
  // Only the listed nodes take part. Ancestors left out of the path, such as `body`, add nothing
  // to the result.
  const auto style_path = [&](std::initializer_list<const GumboNode*> path) {
    docx::html::CssStyle style;
    for (const GumboNode* node : path) style = docx::html::compute_element_style(node, style, rules);
    return style;
  };
  const GumboNode* div = first(document.root(), "div");
  std::vector<const GumboNode*> nodes;
  all_nodes(document.root(), nodes);
  std::vector<const GumboNode*> elements;
  for (const GumboNode* node : nodes) {
    if (node->type == GUMBO_NODE_ELEMENT) elements.push_back(node);
  }
  // `nth` counts from zero and goes down only on a name match, because `&&` skips the decrement
  // otherwise. The result is null when there are too few such elements.
  const auto element = [&](std::string_view name, int nth) {
    for (const GumboNode* node : elements) {
      if (docx::html::html_element_name(node) == name && nth-- == 0) return node;
    }
    return static_cast<const GumboNode*>(nullptr);
  };
  const docx::html::CssStyle h1 = style_path({div, element("h1", 0)});
  // The heading's own default of 24pt beats the 30pt of the div, and the `h1.big` rule in turn
  // beats that default.
  EXPECT_EQ(h1.at("font-size"), "24pt");
  EXPECT_EQ(h1.at("font-weight"), "bold");
  EXPECT_EQ(style_path({div, element("h1", 1)}).at("font-size"), "40pt");
  const docx::html::CssStyle span = style_path({div, element("span", 0)});
  // Margins are not inherited but colour is; the italic comes from the `*` rule.
  EXPECT_FALSE(span.contains("margin-left"));
  EXPECT_EQ(span.at("color"), "red");
  EXPECT_EQ(span.at("font-style"), "italic");
  // `.note` wins with specificity 10 over the later `p` rule with 1, and the inline style wins
  // over both. On the third paragraph the two `p` rules tie, so the later blue wins, and `P` does
  // not match.
  EXPECT_EQ(style_path({element("p", 0)}).at("color"), "green");
  EXPECT_EQ(style_path({element("p", 1)}).at("color"), "black");
  EXPECT_EQ(style_path({element("p", 2)}).at("color"), "blue");
  EXPECT_EQ(style_path({element("p", 2)}).at("font-style"), "normal");
}

// The index must give what testing every rule at every node gives.
TEST(HtmlCss, IndexedRulesMatchLikeEveryRule) {
  const docx::html::HtmlDocument document = docx::html::HtmlDocument::parse(
      "<p class=\"a  b a\" id=x>t<b class=b>u</b></p><div id=\"\" class=a>v</div><span>w</span><p id=y>z</p>"
      "<template>q</template>");
  std::vector<docx::html::CssRule> list;
  for (const char* selector : {"p", "*", "#x", ".a", "p.a", "div#x.a", "#", ".", "span", "*.a", "p#y", "b.b.a",
                               "#x.a.b", "", ".b", "template", "p.b#x"}) {
    // All specificities are 0, so only the position in the list tells the rules apart.
    list.push_back({selector, {}, 0});
  }
  const docx::html::CssRules rules(list);
  std::vector<const GumboNode*> nodes;
  all_nodes(document.document(), nodes);
  for (const GumboNode* node : nodes) {
    std::vector<std::size_t> expected;
    for (std::size_t i = 0; i < list.size(); ++i) {
      // The matcher accepts every node for an empty selector, but the index must never return such
      // a rule, so the expected list leaves it out.
      if (!list[i].selector.empty() && docx::html::html_element_matches_selector(node,
                                                                                 list[i].selector)) expected.push_back(i);
    }
    // The order counts too: matches must come back as ascending positions in the list.
    EXPECT_EQ(rules.matching(node), expected) << docx::html::html_element_name(node) << " " << node->type;
  }
}

TEST(HtmlCss, MarginSides) {
  using Sides = std::vector<std::optional<double>>;
  // Sides run top, right, bottom, left, and a fifth value is ignored. One unreadable value voids
  // the whole shorthand. A single-side property overrides it only when readable: `margin-left:8px`
  // gives 6, while `margin-top:auto` falls back to 5.
  const struct {
    docx::html::CssStyle style;
    Sides sides;
  } cases[] = {
      {{{"margin", "6pt 12pt"}}, {6, 12, 6, 12}},
      {{{"margin", "1pt 2pt 3pt"}}, {1, 2, 3, 2}},
      {{{"margin", "1pt 2pt 3pt 4pt 5pt"}}, {1, 2, 3, 4}},
      {{{"margin", "1in auto"}}, {std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
      {{{"margin", ""}}, {std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
      {{{"margin", "5pt"}, {"margin-top", "auto"}, {"margin-left", "8px"}}, {5, 5, 5, 6}},
  };
  for (const auto& c : cases) {
    Sides sides;
    for (int side = 0; side < 4; ++side) sides.push_back(docx::html::css_margin_side(c.style, side));
    EXPECT_EQ(sides, c.sides);
  }
}

TEST(HtmlCss, DeepStyleElementFails) {
  std::string html;
  for (int i = 0; i < 300; ++i) html += "<div>";
  html += "<style>p{color:red}</style>";
  const docx::html::HtmlDocument document = docx::html::HtmlDocument::parse(html);
  std::vector<docx::html::CssRule> rules;
  // A style element below the depth limit must give an error, not a silently shorter rule list.
  auto collected = docx::html::collect_css_rules(document.document(), rules, 0);
  ASSERT_FALSE(collected);
  EXPECT_EQ(collected.error(), "HTML nesting exceeds import limit");
}

}  // namespace
}  // namespace kestrevane::parser
