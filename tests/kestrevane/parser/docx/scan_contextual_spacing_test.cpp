/*
 * Checks the scan that decides, paragraph by paragraph, whether the spacing before and after is
 * dropped between neighbours of the same style. Small builders assemble a styles part and a
 * document part as strings, and flags_of runs the scan on both and returns one set of flags per
 * paragraph in document order. The tests cover neighbouring paragraphs, inheritance between
 * styles, the borders of tables, cells and text boxes, and the running time on a very long chain
 * of styles.
 */
#include "kestrevane/parser/docx/prescan/scan_contextual_spacing.h"

#include <chrono>

#include <gtest/gtest.h>

namespace kestrevane::parser::docx {
namespace scan_contextual_spacing_test {
namespace {

constexpr const char* kW = R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")";

std::string styles(const std::string& content) { return std::string("<w:styles ") + kW + ">" + content + "</w:styles>"; }
std::string story(const std::string& content) {
  return std::string("<w:document ") + kW + "><w:body>" + content + "</w:body></w:document>";
}
// A null style leaves out the pStyle element, so the paragraph falls to the default paragraph
// style, Normal in kStyles.
std::string p(const char* style, const std::string& extra = "") {
  std::string props = style ? std::string(R"(<w:pStyle w:val=")") + style + R"("/>)" : "";
  return "<w:p><w:pPr>" + props + extra + "</w:pPr></w:p>";
}

// Other has no switch, B inherits it from A, and Loop and C name each other as base. Normal has
// none either, which several expectations below depend on.
const std::string kStyles = styles(
    R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"/>)"
    R"(<w:style w:type="paragraph" w:styleId="Heading"><w:pPr><w:contextualSpacing/></w:pPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Other"/>)"
    R"(<w:style w:type="paragraph" w:styleId="A"><w:pPr><w:contextualSpacing/></w:pPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="B"><w:basedOn w:val="A"/></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Loop"><w:basedOn w:val="C"/></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="C"><w:basedOn w:val="Loop"/><w:pPr><w:contextualSpacing/></w:pPr></w:style>)"
    R"(<w:style w:styleId="Untyped"><w:pPr><w:contextualSpacing/></w:pPr></w:style>)");

// Keeps only the flags of each entry and drops the style id stored beside them. The two parts are
// passed by address and outlive the call.
std::vector<ContextualSpacingFlags> flags_of(const std::string& body, const std::string& style_part = kStyles) {
  const std::string xml = story(body);
  const auto result = scan_contextual_spacing(&xml, &style_part);
  std::vector<ContextualSpacingFlags> flags;
  for (const auto& entry : result.cursor.values) flags.push_back(entry.value);
  return flags;
}

TEST(ContextualSpacing, SameStyleNeighbours) {
  const auto two = flags_of(p("Heading") + p("Heading"));
  ASSERT_EQ(two.size(), 2u);
  // The first three flags are suppress_before, suppress_after and previous_suppresses_after, so
  // the pair reads: the first drops its space after, the second its space before, and the second
  // knows that the first did so.
  EXPECT_EQ(two[0], (ContextualSpacingFlags{false, true, false, 0}));
  EXPECT_EQ(two[1], (ContextualSpacingFlags{true, false, true, 0}));
  const auto between = flags_of(p("Heading") + p("Other") + p("Heading"));
  for (const auto& f : between) {
    EXPECT_FALSE(f.suppress_before || f.suppress_after || f.previous_suppresses_after);
  }
  // Each paragraph goes by its own switch. The first turns it off directly and keeps its space
  // after; the second still has it from the style and drops its space before.
  const auto own_off = flags_of(p("Heading", R"(<w:contextualSpacing w:val="0"/>)") + p("Heading"));
  EXPECT_FALSE(own_off[0].suppress_after);
  EXPECT_TRUE(own_off[1].suppress_before);
}

TEST(ContextualSpacing, BasedOnChainsCyclesAndDefaults) {
  // B is based on A, which has the switch on.
  const auto chain = flags_of(p("B") + p("B"));
  EXPECT_TRUE(chain[0].suppress_after);
  // Loop and C are based on each other and only C turns it on: a chain that meets the
  // cycle is cut back to its first style.
  EXPECT_FALSE(flags_of(p("Loop") + p("Loop"))[0].suppress_after);
  EXPECT_TRUE(flags_of(p("C") + p("C"))[0].suppress_after);
  const std::string with_default =
      styles(R"(<w:docDefaults><w:pPrDefault><w:pPr><w:contextualSpacing/></w:pPr></w:pPrDefault></w:docDefaults>)"
             R"(<w:style w:type="paragraph" w:styleId="C"><w:basedOn w:val="C"/></w:style>)");
  // C is its own base and has no switch, so the value can only come from the document defaults.
  EXPECT_TRUE(flags_of(p("C") + p("C"), with_default)[0].suppress_after);
  // An untyped style is not recorded: its paragraphs take the default paragraph style.
  const auto untyped = flags_of(p("Untyped") + p(nullptr));
  EXPECT_FALSE(untyped[0].suppress_after);
}

TEST(ContextualSpacing, TablesCellsAndTextBoxes) {
  const std::string cell = "<w:tc>" + p("Heading") + "</w:tc>";
  // The entries run in document order: the paragraph before the table, the two cells, the
  // paragraph after it.
  const auto around = flags_of(p("Heading") + "<w:tbl><w:tr>" + cell + cell + "</w:tr></w:tbl>" + p(nullptr));
  ASSERT_EQ(around.size(), 4u);
  EXPECT_TRUE(around[0].suppress_after);      // with the first paragraph of the first cell
  EXPECT_TRUE(around[1].suppress_before);
  EXPECT_FALSE(around[1].previous_suppresses_after);  // its predecessor sits before the table
  EXPECT_FALSE(around[2].suppress_before);    // another cell: no predecessor
  EXPECT_FALSE(around[3].suppress_before);    // after the table, compared with Normal
  const auto box = flags_of("<w:p><w:pPr><w:pStyle w:val=\"Heading\"/></w:pPr><w:r><w:txbxContent>" + p("Heading") +
                            "</w:txbxContent></w:r></w:p>");
  // The outer paragraph's entry comes first. The one in the box has the same style but begins a
  // story of its own, so it has no predecessor.
  ASSERT_EQ(box.size(), 2u);
  EXPECT_FALSE(box[1].suppress_before);
}

// Style s0 is based on s1 and so on up to s20000, which alone has the switch. Paragraph i would
// need about 20000 - i steps if its chain were walked afresh, hence the total named below.
TEST(ContextualSpacing, LongBasedOnChainStaysLinear) {
  constexpr int kChain = 20000;
  std::string chain;
  for (int i = 0; i < kChain; ++i) {
    chain += R"(<w:style w:type="paragraph" w:styleId="s)" + std::to_string(i) + R"("><w:basedOn w:val="s)" +
             std::to_string(i + 1) + R"("/></w:style>)";
  }
  chain += R"(<w:style w:type="paragraph" w:styleId="s)" + std::to_string(kChain) +
           R"("><w:pPr><w:contextualSpacing/></w:pPr></w:style>)";
  std::string body;
  for (int i = 0; i < kChain; ++i) body += p(("s" + std::to_string(i)).c_str());
  const auto begin = std::chrono::steady_clock::now();
  const auto flags = flags_of(body, styles(chain));
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  ASSERT_EQ(flags.size(), static_cast<std::size_t>(kChain));
  EXPECT_FALSE(flags[0].suppress_after);  // neighbours differ in style
  // A walk per paragraph would take 2 × 10^8 steps here.
  EXPECT_LT(seconds, 20.0);
}

}  // namespace
}  // namespace scan_contextual_spacing_test
}  // namespace kestrevane::parser::docx
