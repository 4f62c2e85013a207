/*
 * Checks how Word numbering turns into the list styles of the document model, first one level text
 * at a time through parse_level_text, then as complete definitions through
 * build_numbering_definitions. The numbering is built by hand as structs, so no XML or archive is
 * read here. An instance points to an abstract numbering by id, its overrides then change or add
 * levels, and an abstract numbering may instead lead through a style to the levels of another.
 * Results are looked up by instance id and then by level index.
 */
#include <gtest/gtest.h>

#include "kestrevane/parser/docx/objects/numbering.h"

namespace kestrevane::parser::docx {
namespace {

using model::NumberingPiece;

TEST(Numbering, LevelTextPatterns) {
  const std::map<std::uint32_t, std::string> formats = {{0, "decimal"}, {1, "lowerLetter"}};
  struct Case {
    const char* text;
    std::uint32_t level;
    bool legal;
    std::optional<model::NumberingFormat> expected;
  };
  // In an expected format each pair holds the literal text before a number and a sample of its
  // format, and the last string is what follows the final number. "%1.%2." at level 1 gives '1'
  // after nothing, 'a' after ".", and a closing "."; the legal flag turns that 'a' into '1'.
  // Placeholders count from 1, so "%0" names no level, "%3" has no entry in formats, and
  // 99999999999 does not fit 32 bits. A percent sign without digits is plain text, which still
  // yields a format, though one without numbers.
  const Case cases[] = {
      {"%1.%2.", 1, false, model::NumberingFormat{{{"", '1'}, {".", 'a'}}, "."}},
      {"%1.%2.", 1, true, model::NumberingFormat{{{"", '1'}, {".", '1'}}, "."}},
      {"Chapter %1", 0, false, model::NumberingFormat{{{"Chapter ", '1'}}, ""}},
      {"%3", 0, false, std::nullopt},
      {"%0", 0, false, std::nullopt},
      {"%99999999999", 0, false, std::nullopt},
      {"100%", 0, false, model::NumberingFormat{{}, "100%"}},
      // A reference to a lower level alone gets the level's own number in front.
      {"%1)", 1, false, model::NumberingFormat{{{"", 'a'}, {"", '1'}}, ")"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_level_text(c.text, c.level, c.legal, formats).pattern, c.expected) << c.text;
  }
  // The flag depends on the level the text belongs to: at level 1, "%1" names the enclosing level
  // 0, while at level 0 it is the level's own number.
  EXPECT_TRUE(parse_level_text("%1.%2.", 1, false, formats).references_lower_level);
  EXPECT_FALSE(parse_level_text("%1.", 0, false, formats).references_lower_level);
}

// Only a text that names the enclosing levels in order shows the whole number path.
TEST(Numbering, WholeNumberPath) {
  const std::map<std::uint32_t, std::string> formats = {{0, "decimal"}, {1, "decimal"}, {2, "decimal"}};
  const std::pair<const char*, std::uint32_t> whole[] = {{"%1.%2.", 1}, {"%1.%2.%3.", 2}, {"Art. %1-%2", 1}};
  // Each text breaks the rule in its own way: level 0 has no enclosing level to name, "%2." leaves
  // out level 0, "%1.%3." leaves out level 1, "%2.%1." reverses the order, "%1)" lacks its own
  // number, and "%1.%2.%3." at level 1 reaches one level too deep.
  const std::pair<const char*, std::uint32_t> own[] = {
      {"%1.", 0}, {"%2.", 1}, {"%1.%3.", 2}, {"%2.%1.", 1}, {"%1)", 1}, {"%1.%2.%3.", 1}};
  for (const auto& [text, at] : whole) EXPECT_TRUE(parse_level_text(text, at, false, formats).whole_path) << text;
  for (const auto& [text, at] : own) EXPECT_FALSE(parse_level_text(text, at, false, formats).whole_path) << text;
}

DocxLevel level(std::uint32_t index, const char* format, const char* text, std::uint32_t start = 1) {
  DocxLevel out;
  out.index = index;
  out.format = format;
  out.text = text;
  out.start = start;
  return out;
}

TEST(Numbering, DefinitionsFromAbstractLevelsAndOverrides) {
  DocxNumbering numbering;
  // Level 1 is listed before level 0, so a lookup by position instead of by index would fail
  // below. It also means that levels[0] on the next line is the level with index 1.
  numbering.abstract_numberings.push_back({7, {level(1, "lowerLetter", "%1.%2."), level(0, "decimal", "%1.")}});
  numbering.abstract_numberings[0].levels[0].is_lgl = true;
  numbering.abstract_numberings.push_back({8, {level(0, "bullet", "o")}});
  DocxNumberingInstance list{1, 7, {}};
  // This override brings no level of its own, just the start value 5 for level 4, which the
  // abstract numbering does not define.
  list.overrides.push_back({4, std::nullopt, 5});
  numbering.instances.push_back(list);
  // Abstract numbering 99 does not exist. The instance still gets a definition, made of its
  // override alone, at the highest 32-bit level index.
  numbering.instances.push_back({2, 99, {{4294967295u, std::nullopt, 3}}});
  numbering.instances.push_back({3, 8, {}});

  const NumberingDefinitions definitions = build_numbering_definitions(numbering, {}, {});
  ASSERT_EQ(definitions.size(), 3u);
  const NumberingDefinition& first = definitions.at(1);
  EXPECT_EQ(first.abstract_id, 7u);
  ASSERT_EQ(first.levels.size(), 3u);
  EXPECT_EQ(first.levels.at(1).list_style.numbering, (model::NumberingFormat{{{"", '1'}, {".", '1'}}, "."}));
  EXPECT_EQ(first.levels.at(1).list_style.full_numbering, 1);
  EXPECT_EQ(first.levels.at(0).list_style.full_numbering, 0);
  // A level made from a start override alone is filled with defaults: decimal format and a text
  // naming itself, index 4 + 1 giving "%5.". The stated start also sets restart_on_num_change,
  // which level 0, without an override, leaves off.
  const NumberingLevel& added = first.levels.at(4);
  EXPECT_EQ(added.number_format, "decimal");
  EXPECT_EQ(added.level_text, "%5.");
  EXPECT_EQ(added.start, 5u);
  EXPECT_TRUE(added.restart_on_num_change);
  EXPECT_FALSE(first.levels.at(0).restart_on_num_change);

  // The default level text is counted in 64 bits.
  EXPECT_EQ(definitions.at(2).levels.at(4294967295u).level_text, "%4294967296.");
  EXPECT_TRUE(definitions.at(2).levels.at(4294967295u).list_style.numbering == std::nullopt);

  // A bullet's level text is the marker itself, so it goes to marker_text and no number pattern is
  // made.
  const NumberingLevel& bullet = definitions.at(3).levels.at(0);
  EXPECT_TRUE(bullet.list_style.bullet);
  EXPECT_EQ(bullet.list_style.marker_text, "o");
  EXPECT_EQ(bullet.list_style.numbering, std::nullopt);
}

TEST(Numbering, OverrideLevelKeepsTheReplacedLevelsStart) {
  DocxNumbering numbering;
  numbering.abstract_numberings.push_back({0, {level(0, "decimal", "%1.", 3)}});
  // The override replaces the level but states no start of its own. Format and text come from the
  // new level, while its start of 9 gives way to the 3 of the level it replaces.
  numbering.instances.push_back({1, 0, {{0, level(0, "upperRoman", "%1)", 9), std::nullopt}}});
  const NumberingDefinitions definitions = build_numbering_definitions(numbering, {}, {});
  const NumberingLevel& replaced = definitions.at(1).levels.at(0);
  EXPECT_EQ(replaced.number_format, "upperRoman");
  EXPECT_EQ(replaced.start, 3u);
  EXPECT_TRUE(replaced.start_present);
  EXPECT_EQ(replaced.list_style.numbering, (model::NumberingFormat{{{"", 'I'}}, ")"}));
}

// Numbering through a list style: the levels come from the numbering the style names, else
// from the abstract numbering that defines the style; a link that leads nowhere keeps none.
TEST(Numbering, ListStyleLinksLeadToTheDefiningLevels) {
  // The flag chooses which link is set: style_link marks the numbering that defines the style,
  // num_style_link one that borrows its levels from it.
  const auto linked = [](std::uint64_t id, const char* style, bool defines) {
    DocxAbstractNumbering abstract{id, {}};
    (defines ? abstract.style_link : abstract.num_style_link) = style;
    return abstract;
  };
  DocxNumbering numbering;
  DocxAbstractNumbering outline = linked(0, "Outline", true);
  outline.levels = {level(0, "decimal", "%1."), level(1, "decimal", "%1.%2.")};
  numbering.abstract_numberings.push_back(outline);
  numbering.abstract_numberings.push_back(linked(1, "Outline", false));
  DocxAbstractNumbering legal = linked(2, "Legal", true);
  legal.levels = {level(0, "upperRoman", "%1.")};
  numbering.abstract_numberings.push_back(legal);
  numbering.abstract_numberings.push_back(linked(3, "Legal", false));
  numbering.abstract_numberings.push_back(linked(4, "Nowhere", false));
  numbering.abstract_numberings.push_back(linked(5, "Loop", false));
  // Instance ids run one ahead of abstract ids, so instance 2 stands for abstract numbering 1. The
  // cases below depend on this shift.
  for (std::uint64_t n = 0; n < 6; ++n) numbering.instances.push_back({n + 1, n, {}});
  std::vector<DocxStyle> styles(2);
  styles[0].id = "Outline";
  styles[0].type = DocxStyleType::Numbering;
  styles[0].numbering = DocxNumberingReference{1, std::nullopt};
  // A style whose numbering is the linking one itself.
  styles[1].id = "Loop";
  styles[1].type = DocxStyleType::Numbering;
  styles[1].numbering = DocxNumberingReference{6, std::nullopt};

  const NumberingDefinitions definitions = build_numbering_definitions(numbering, {}, {}, &styles);
  struct Case {
    std::uint64_t num_id;
    std::uint64_t abstract_id;
    std::size_t levels;
  };
  // Instance 2 goes through abstract 1 and style "Outline" to instance 1, hence abstract 0 with
  // two levels. Instance 4 links to "Legal", which is not among the styles, so abstract 2 is found
  // by its style_link. Instances 5 and 6 find no levels and keep their own abstract ids.
  const Case cases[] = {{2, 0, 2}, {4, 2, 1}, {5, 4, 0}, {6, 5, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(definitions.at(c.num_id).abstract_id, c.abstract_id) << c.num_id;
    EXPECT_EQ(definitions.at(c.num_id).levels.size(), c.levels) << c.num_id;
  }
  EXPECT_EQ(definitions.at(2).levels.at(1).level_text, "%1.%2.");
  EXPECT_TRUE(definitions.at(4).levels.at(0).list_style.numbering);
}

}  // namespace
}  // namespace kestrevane::parser::docx
