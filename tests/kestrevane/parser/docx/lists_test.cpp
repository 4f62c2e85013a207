/*
 * Checks how numbered and bulleted paragraphs are gathered into lists and which numbers they get.
 * LevelSpec, make_level and definitions build the numbering tables from short literals, and item
 * turns a string such as "1:0" into a body paragraph. group_section_lists then consumes the items
 * in document order, and summary folds the resulting blocks back into strings that a table can
 * compare. The last test skips the grouping and writes markers straight into paragraphs from given
 * counters.
 */
#include "kestrevane/parser/docx/walk/lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrevane::parser::docx {
namespace {

// Describes one level with the defaults of a plain "1." list. The index is zero-based while the
// placeholders in text are one-based, so level 1 shows its own number with %2.
struct LevelSpec {
  std::uint32_t index = 0;
  const char* format = "decimal";
  const char* text = "%1.";
  // Unset leaves the ordinary restart after a shallower paragraph; 0 means the level never
  // restarts. The two must stay distinct, which is why this is optional.
  std::optional<std::uint32_t> restart_after;
  bool restart_on_num_change = false;
};

// Indents grow by 36 a level with an 18 hanging first line: level 0 sits at 36, level 1 at 72.
NumberingLevel make_level(const LevelSpec& spec) {
  NumberingLevel level;
  level.number_format = spec.format;
  level.level_text = spec.text;
  level.start = 1;
  // Goes through std::string because comparing two const char pointers would compare addresses,
  // not text.
  level.list_style.bullet = std::string(spec.format) == "bullet";
  level.restart_after = spec.restart_after;
  level.restart_on_num_change = spec.restart_on_num_change;
  level.paragraph_style.indent_left = 36.0 * (spec.index + 1);
  level.paragraph_style.first_line_indent = -18.0;
  level.paragraph_style.marker_suffix = 0;
  return level;
}

// Each entry is a numbering id, the abstract id behind it and its levels. Two numbering ids may
// name the same abstract id, which is how the cases about continuing and restarting instances are
// set up.
NumberingDefinitions definitions(std::initializer_list<std::tuple<std::uint64_t, std::uint64_t, std::vector<LevelSpec>>> defs) {
  NumberingDefinitions out;
  for (const auto& [num_id, abstract_id, levels] : defs) {
    NumberingDefinition definition{abstract_id, {}};
    for (const LevelSpec& spec : levels) definition.levels.emplace(spec.index, make_level(spec));
    out.emplace(num_id, std::move(definition));
  }
  return out;
}

// "n:l" a list paragraph of numbering n at level l; "n:l:s" shaded; anything else a
// plain paragraph of that text.
BodyItem item(const std::string& spec) {
  BodyItem out;
  model::Paragraph paragraph;
  // The run holds the whole spec, so a paragraph that stays outside a list can be recognized by
  // its text in the summary.
  paragraph.runs.push_back(model::Run{spec, {}, {}, {}, {}});
  const auto colon = spec.find(':');
  if (colon != std::string::npos) {
    out.flag = 1;
    out.num_id = std::stoull(spec.substr(0, colon));
    // std::stoul stops at the first character that is not a digit, so the "0:s" left of "1:0:s"
    // still gives level 0.
    out.level = static_cast<std::uint32_t>(std::stoul(spec.substr(colon + 1)));
    if (spec.ends_with(":s")) paragraph.style.shading = model::Rgb{200, 200, 200};
  }
  out.blocks.push_back(model::Block{std::move(paragraph)});
  return out;
}

// A List as "L(" numbers ")" with "-" for a counted-on item; a paragraph as its text.
std::vector<std::string> summary(const std::vector<model::Block>& blocks) {
  std::vector<std::string> out;
  for (const model::Block& block : blocks) {
    if (const auto* list = std::get_if<model::List>(&block.kind)) {
      std::string text = "L(";
      for (const model::ListItem& entry : list->items) {
        // The text starts as the two characters "L(", so anything longer already has an entry and
        // needs a separating space.
        if (text.size() > 2) text += ' ';
        text += entry.start_override ? std::to_string(*entry.start_override) : "-";
      }
      out.push_back(text + ")");
    } else if (const auto* paragraph = std::get_if<model::Paragraph>(&block.kind)) {
      std::string text;
      for (const model::Run& run : paragraph->runs) text += run.text;
      out.push_back(text);
    }
  }
  return out;
}

// A number in the expected text is a stated start and "-" counts on from the item before. With the
// default restart, the items 1:0, 1:1, 1:1, 1:0, 1:1 give "1 1 - - 1": the last one states 1
// because a level-0 paragraph came between. With restart after 0 the same items give "1 1 2 - 3",
// as level 1 keeps counting past that paragraph and states each number.
TEST(DocxLists, CountsAndGroupsLikeWord) {
  const LevelSpec l0{0};
  const LevelSpec l1{1, "lowerLetter", "%2)"};
  const LevelSpec l2{2, "lowerRoman", "%1.%2.%3"};
  const struct {
    const char* name;
    NumberingDefinitions numbering;
    std::vector<std::string> items;
    std::vector<std::string> expected;
  } cases[] = {
      {"one list counts on", definitions({{1, 0, {l0}}}), {"1:0", "1:0", "1:0"}, {"L(1 - -)"}},
      {"an interruption states the next number", definitions({{1, 0, {l0}}}), {"1:0", "1:0", "x", "1:0"},
       {"L(1 -)", "x", "L(3)"}},
      {"deeper levels restart after a shallower paragraph", definitions({{1, 0, {l0, l1}}}),
       {"1:0", "1:1", "1:1", "1:0", "1:1"}, {"L(1 1 - - 1)"}},
      {"restart after 0 never restarts", definitions({{1, 0, {l0, {1, "lowerLetter", "%2)", 0}}}}),
       {"1:0", "1:1", "1:1", "1:0", "1:1"}, {"L(1 1 2 - 3)"}},
      // Word's ordinary restart of level 1 after level 0: counted and numbered as a list item.
      {"restart after 1 on level 1 is a list item", definitions({{1, 0, {l0, {1, "lowerLetter", "%2)", 1}}}}),
       {"1:0", "1:1", "1:1", "1:0", "1:1"}, {"L(1 1 2 - 1)"}},
      // The level-0 paragraph closes the list and counts on from the filled-in start.
      {"ancestors are synthesized", definitions({{1, 0, {l0, l1, l2}}}), {"1:2", "1:0"}, {"L(1)", "L(2)"}},
      {"instances over one abstract continue", definitions({{1, 0, {l0}}, {2, 0, {l0}}}), {"1:0", "1:0", "2:0"},
       {"L(1 - -)"}},
      {"restart on a new instance",
       definitions({{1, 0, {l0}}, {2, 0, {{0, "decimal", "%1.", std::nullopt, true}}}}), {"1:0", "1:0", "2:0"},
       {"L(1 - 1)"}},
      {"bullets then numbers of another abstract split",
       definitions({{1, 0, {{0, "bullet", "\xE2\x80\xA2"}}}, {2, 1, {l0}}}), {"1:0", "1:0", "2:0"},
       {"L(- -)", "L(1)"}},
      {"numbered level inside a bullet list stays", definitions({{1, 0, {{0, "bullet", "o"}, l1}}}),
       {"1:0", "1:1", "1:0"}, {"L(- 1 -)"}},
      {"a shallower paragraph closes the list", definitions({{1, 0, {l0, l1}}}), {"1:1", "1:0"}, {"L(1)", "L(2)"}},
      {"undefined numbering", definitions({}), {"7:0", "7:0"}, {"L(- -)"}},
      {"shaded numbered paragraph gets its marker inline", definitions({{1, 0, {l0}}}), {"1:0", "1:0:s", "1:0"},
       {"L(1)", "2.\t1:0:s", "L(3)"}},
      {"levels past 8 are 8", definitions({{1, 0, {l0, {8, "decimal", "%9."}}}}), {"1:0", "1:12"}, {"L(1 1)"}},
  };
  for (const auto& c : cases) {
    std::vector<BodyItem> items;
    // The items are built anew for each case because the grouping takes them by value and they are
    // moved into it.
    for (const std::string& spec : c.items) items.push_back(item(spec));
    EXPECT_EQ(summary(group_section_lists(std::move(items), c.numbering)), c.expected) << c.name;
  }
}

TEST(DocxLists, ListBlockCarriesFirstLevelStylesAndKind) {
  const NumberingDefinitions numbering = definitions({{1, 0, {{0, "bullet", "o"}, {1, "decimal", "%2."}}}});
  // Numbering 9 has no definition, yet its paragraph joins the open list instead of starting
  // another, so a single block is expected. The levels recorded on that block still come from
  // numbering 1.
  std::vector<BodyItem> items{item("1:0"), item("1:1"), item("1:1"), item("9:0")};
  const auto blocks = group_section_lists(std::move(items), numbering);
  ASSERT_EQ(blocks.size(), 1u);
  const auto& list = std::get<model::List>(blocks[0].kind);
  ASSERT_EQ(list.levels.size(), 2u);
  EXPECT_TRUE(list.levels.at(0).bullet);
  EXPECT_EQ(list.list_flag, 1);
  // The level's indents go under the paragraph's own.
  const auto& first = list.items[1].paragraphs[0].style;
  // Level 1 gives 36 * (1 + 1) = 72, and the paragraph sets no indent of its own that would win
  // over it.
  EXPECT_EQ(first.indent_left, 72.0);
  EXPECT_EQ(first.first_line_indent, -18.0);
  EXPECT_EQ(first.marker_suffix, 0);
}

TEST(DocxLists, InlineMarkers) {
  NumberingDefinition definition{0, {}};
  definition.levels.emplace(0, make_level({0, "upperRoman", "%1."}));
  definition.levels.emplace(1, make_level({1, "decimal", "%1.%2."}));
  // The counters stand at 2 for level 0 and 4 for level 1, so the text "%1.%2." becomes "II.4."
  // with level 0 in upper roman.
  const LevelCounters counters{{0, {2, false}}, {1, {4, false}}};

  model::Paragraph tab;
  tab.style.indent_left = 36.0;
  // The existing stop at 100 must survive. The tab behind the marker gets a stop at the left
  // indent, 36, placed ahead of it so the stops stay in order.
  tab.style.tab_stops = std::vector<model::TabStop>{{100.0, 2, 1}};
  tab.runs.push_back(model::Run{"Body", {}, {}, {}, {}});
  tab.runs[0].style.size = 11.0;
  insert_inline_list_marker(tab, definition.levels.at(1), definition, counters);
  ASSERT_EQ(tab.runs.size(), 2u);
  EXPECT_EQ(tab.runs[0].text, "II.4.\t");
  // The level has no marker style here, so the marker takes the size of the paragraph's first run.
  EXPECT_EQ(tab.runs[0].style.size, 11.0);
  EXPECT_EQ(*tab.style.tab_stops, (std::vector<model::TabStop>{{36.0, 0, 0}, {100.0, 2, 1}}));

  NumberingLevel legal = definition.levels.at(1);
  // Legal numbering writes every placeholder in decimal, so level 0 shows 2 and not II although
  // its own format is upper roman.
  legal.is_legal = true;
  // Suffix 1 puts a space behind the marker in a run of its own, where suffix 0 put a tab into the
  // marker's run. Without a tab no tab stop is needed, so the paragraph keeps none.
  legal.paragraph_style.marker_suffix = 1;
  legal.list_style.marker_style = model::TextStyle{};
  legal.list_style.marker_style->size = 9.0;
  model::Paragraph space;
  insert_inline_list_marker(space, legal, definition, counters);
  ASSERT_EQ(space.runs.size(), 2u);
  EXPECT_EQ(space.runs[0].text, "2.4.");
  EXPECT_EQ(space.runs[1].text, " ");
  // The paragraph is empty and the marker style names no font, so the space falls back to Arial,
  // while its size of 9 comes from the marker style.
  EXPECT_EQ(space.runs[1].style.font_family, "Arial");
  EXPECT_EQ(space.runs[1].style.size, 9.0);
  EXPECT_FALSE(space.style.tab_stops.has_value());
}

}  // namespace
}  // namespace kestrevane::parser::docx
