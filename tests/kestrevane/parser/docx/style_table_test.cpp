/*
 * Checks how style and numbering XML becomes the records that paragraphs and runs draw on. Some
 * tests write a small XML fragment, read it into plain structures and, for styles, resolve those
 * into a table keyed by style id, where a record already holds what it inherits. Others start from
 * hand-built records and check how document defaults are filled in and how a paragraph's direct
 * properties are laid over its style. Lengths go into the XML in the format's own units and are
 * expected back in points, so several expected numbers are conversions.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kestrevane/parser/docx/objects/docx_reader.h"
#include "kestrevane/parser/docx/objects/style_table.h"

namespace kestrevane::parser::docx {
namespace {

// Declares the w prefix that the fragments use. The inner text is pasted in unescaped, so it must
// already be well-formed markup.
std::string styles_xml(const std::string& inner) {
  return "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">" + inner +
         "</w:styles>";
}

// H2 is based on H1 and H1 on Body, so a value seen on H2 may have come down two steps. The other
// styles each cover a case where inheritance or storage stops: a self-reference, a parent of
// another type, and a table style.
TEST(StyleTable, ChainsDefaultsAndHeadings) {
  const DocxStyles styles = read_docx_styles(styles_xml(
      "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:asciiTheme=\"majorHAnsi\"/></w:rPr></w:rPrDefault>"
      "</w:docDefaults>"
      "<w:style w:type=\"paragraph\" w:styleId=\"Loop\"><w:basedOn w:val=\"Loop\"/><w:rPr><w:i/></w:rPr></w:style>"
      "<w:style w:type=\"character\" w:styleId=\"Emph\"><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:rPr><w:i/>"
      "</w:rPr></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"FromChar\"><w:basedOn w:val=\"Emph\"/></w:style>"
      "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Body\"><w:pPr><w:spacing w:after=\"0\"/>"
      "<w:tabs><w:tab w:val=\"left\" w:pos=\"1440\"/><w:tab w:val=\"left\" w:pos=\"2880\"/></w:tabs></w:pPr>"
      "<w:rPr><w:b/></w:rPr></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"H1\"><w:basedOn w:val=\"Body\"/><w:pPr><w:outlineLvl "
      "w:val=\"0\"/><w:tabs><w:tab w:val=\"clear\" w:pos=\"1440\"/><w:tab w:val=\"left\" w:pos=\"4320\"/></w:tabs>"
      "</w:pPr></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"H2\"><w:basedOn w:val=\"H1\"/><w:rPr><w:color w:val=\"FF0000\"/>"
      "</w:rPr></w:style>"
      "<w:style w:type=\"table\" w:styleId=\"Grid\"/>"));
  StylePrescan prescan;
  prescan.default_paragraph_style_id = "Body";
  const StyleTable table = build_style_table(styles, ThemeFonts{"Major Face", std::nullopt}, prescan);

  // Table styles get no entry here, so looking one up with at() would throw.
  EXPECT_EQ(table.count("Grid"), 0u);
  // A style based on itself loses only the inheritance; its own italic stays.
  EXPECT_EQ(table.at("Loop").text_style.italic, model::TriState::On);
  // A character style keeps no paragraph properties; a paragraph style based on one takes nothing.
  EXPECT_EQ(table.at("Emph").paragraph_style.alignment, model::kCodeNotSet);
  EXPECT_EQ(table.at("FromChar").text_style.italic, model::TriState::NotSet);
  // The default paragraph style replaces the document defaults' entry.
  const StyleRecord& defaults = table.at(std::string(kDocDefaultsStyleId));
  // The entry combines two sources. Bold comes from Body, while the font comes from the document
  // defaults, whose majorHAnsi reference resolves to the major theme font. Neither states a size,
  // so 10 is filled in and flagged as a fallback. Body's spacing after of 0 still counts as
  // stated.
  EXPECT_EQ(defaults.text_style.bold, model::TriState::On);
  EXPECT_EQ(defaults.text_style.font_family, "Major Face");
  EXPECT_EQ(defaults.text_style.size, 10.0);
  EXPECT_TRUE(defaults.fallback_size);
  EXPECT_TRUE(defaults.states_space_after);

  const StyleRecord& h1 = table.at("H1");
  // The level is kept zero-based, as in w:outlineLvl. H1 has no run properties of its own, and the
  // bold it inherits from Body does not set heading_run; H2 states a colour and does set it.
  EXPECT_EQ(h1.heading_level, 0);
  EXPECT_FALSE(h1.heading_run);
  ASSERT_TRUE(h1.paragraph_style.tab_stops);
  // Tab positions are in twentieths of a point. Body gives 1440 and 2880; H1 clears 1440 and adds
  // 4320, which leaves 2880 / 20 = 144 and 4320 / 20 = 216.
  std::vector<double> positions;
  for (const model::TabStop& stop : *h1.paragraph_style.tab_stops) positions.push_back(stop.position);
  EXPECT_EQ(positions, (std::vector<double>{144, 216}));
  EXPECT_TRUE(table.at("H2").heading_run);
  EXPECT_EQ(table.at("H2").text_style.bold, model::TriState::On);
}

// Each style is resolved once on its parent's record: a chain 20,000 styles deep reads in
// linear time. A style further than 256 links from the root ignores its basedOn, and one
// whose chain loops stands alone, as a style based on itself does.
TEST(StyleTable, LongChainsResolveOnceAndLoopsStandAlone) {
  // The root is the only style in the chain with bold and a size, so finding either further down
  // proves that inheritance reached S0. The size is in half-points: 40 is 20 pt.
  std::string inner =
      "<w:style w:type=\"paragraph\" w:styleId=\"S0\"><w:rPr><w:b/><w:sz w:val=\"40\"/></w:rPr></w:style>";
  constexpr int kDepth = 20'000;
  // Only S100 adds italic, a second marker partway down. Up to S99 a style can show the root's
  // values alone; from S100 on it can show both.
  for (int i = 1; i < kDepth; ++i) {
    inner += "<w:style w:type=\"paragraph\" w:styleId=\"S" + std::to_string(i) + "\"><w:basedOn w:val=\"S" +
             std::to_string(i - 1) + "\"/>" + (i == 100 ? "<w:rPr><w:i/></w:rPr>" : "") + "</w:style>";
  }
  // A, B and C form a closed ring. OnLoop is not part of it but leads into it, so walking its
  // parents would never reach a root either.
  inner +=
      "<w:style w:type=\"paragraph\" w:styleId=\"A\"><w:basedOn w:val=\"B\"/></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"B\"><w:basedOn w:val=\"C\"/><w:rPr><w:b/></w:rPr></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"C\"><w:basedOn w:val=\"A\"/><w:rPr><w:i/></w:rPr></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"OnLoop\"><w:basedOn w:val=\"C\"/></w:style>";
  const StyleTable table = build_style_table(read_docx_styles(styles_xml(inner)), ThemeFonts{}, StylePrescan{});

  struct Case {
    const char* id;
    model::TriState bold;
    model::TriState italic;
    bool root_size;  // the 20 pt of S0
  };
  // S255 is the deepest style that still inherits: its chain holds 256 styles, itself included.
  // S256 drops everything above it, S100's italic as well as S0's bold. Within the ring, B keeps
  // its bold without C's italic, and C the reverse. OnLoop states nothing itself, so it ends up
  // with neither.
  const Case cases[] = {
      {"S1", model::TriState::On, model::TriState::NotSet, true},
      {"S99", model::TriState::On, model::TriState::NotSet, true},
      {"S255", model::TriState::On, model::TriState::On, true},
      {"S256", model::TriState::NotSet, model::TriState::NotSet, false},
      {"S19999", model::TriState::NotSet, model::TriState::NotSet, false},
      {"B", model::TriState::On, model::TriState::NotSet, false},
      {"C", model::TriState::NotSet, model::TriState::On, false},
      {"OnLoop", model::TriState::NotSet, model::TriState::NotSet, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const StyleRecord& record = table.at(c.id);
    EXPECT_EQ(record.text_style.bold, c.bold);
    EXPECT_EQ(record.text_style.italic, c.italic);
    // Compares two yes-or-no answers. A missing size and a size other than 20 both count as "not
    // the root's", so the cut-off styles are not tied to a particular value.
    EXPECT_EQ(record.text_style.size == std::optional<double>(20.0), c.root_size);
  }
}

// The flag passed to apply_builtin_doc_defaults tells whether the package has a styles part.
// Without one, the fuller defaults are written into doc_defaults and later read as if stated; with
// one, the older plain fallbacks apply.
TEST(StyleTable, BuiltInDefaultsOnlyForAPackageWithoutStyles) {
  DocxStyles none;
  apply_builtin_doc_defaults(none, false, ThemeFonts{});
  DefaultTextStyle text = build_document_default_text_style(none.doc_defaults, {}, model::kerning::Off{}, {});
  EXPECT_EQ(text.style.font_family, "Aptos");
  EXPECT_EQ(text.style.size, 12.0);
  // The 12 pt was put into the defaults, so it does not count as a fallback, unlike the 10 pt in
  // the last case below.
  EXPECT_FALSE(text.size_defaulted);
  ASSERT_TRUE(document_default_paragraph_style(none.doc_defaults).line_spacing);
  // Line spacing is in 240ths of a line, so 278 gives a factor of about 1.158.
  EXPECT_DOUBLE_EQ(document_default_paragraph_style(none.doc_defaults).line_spacing->value, 278.0 / 240.0);

  DocxStyles themed;
  // A minor theme font takes the place of the built-in font name.
  apply_builtin_doc_defaults(themed, false, ThemeFonts{std::nullopt, "Minor Face"});
  EXPECT_EQ(build_document_default_text_style(themed.doc_defaults, {}, model::kerning::Off{}, {}).style.font_family,
            "Minor Face");

  DocxStyles with_part;
  apply_builtin_doc_defaults(with_part, true, ThemeFonts{});
  text = build_document_default_text_style(with_part.doc_defaults, {}, model::kerning::From{7}, {});
  EXPECT_EQ(text.style.font_family, "Times New Roman");
  EXPECT_EQ(text.style.size, 10.0);
  EXPECT_TRUE(text.size_defaulted);
  EXPECT_EQ(text.style.kerning, (model::Kerning{model::kerning::From{7}}));
}

// Merges direct properties over a style record. Space after and alignment are left unset on the
// direct side at first, so they must come from the style.
TEST(StyleTable, ParagraphMerge) {
  StyleRecord style;
  style.paragraph_style.space_after = 8;
  style.paragraph_style.alignment = 1;
  style.paragraph_style.borders = model::ParagraphBorders{.top = model::LineStyle{}, .bottom = model::LineStyle{}};
  // The style's stops sit on the record itself, not in its paragraph_style. They are the base to
  // which the direct changes are applied.
  style.tab_stops = std::vector<model::TabStop>{{72, 0, 0}, {144, 0, 0}};
  style.heading_level = 0;
  model::ParagraphStyle direct;
  direct.borders = model::ParagraphBorders{.bottom = model::LineStyle{.width = 2}};
  // The clear marker sits in the leader field and removes the stop at the same position. From 72
  // and 144, clearing 72 and adding 216 leaves 144 and 216.
  const std::vector<model::TabStop> changes = {{72, 0, kClearTabLeader}, {216, 0, 0}};
  const model::ParagraphStyle merged = merge_paragraph_style(direct, changes, &style);
  EXPECT_EQ(merged.space_after, 8.0);
  EXPECT_EQ(merged.alignment, 1);
  // Borders are replaced as a whole: the direct set has only a bottom line, and the style's top
  // line is not merged into it.
  EXPECT_EQ(merged.borders, direct.borders);
  // The merged outline level is one-based while heading_level is zero-based, so 0 becomes 1.
  EXPECT_EQ(merged.outline_level, 1);
  ASSERT_TRUE(merged.tab_stops);
  ASSERT_EQ(merged.tab_stops->size(), 2u);
  EXPECT_EQ((*merged.tab_stops)[0].position, 144);
  EXPECT_EQ((*merged.tab_stops)[1].position, 216);

  // A direct 0 is a stated value and beats the style's 8; only an unset field falls through to the
  // style.
  direct.space_after = 0;
  EXPECT_EQ(merge_paragraph_style(direct, std::nullopt, &style).space_after, 0.0);
  // A null style is allowed. With no tab changes either, the stops stay unset rather than becoming
  // an empty list.
  const model::ParagraphStyle alone = merge_paragraph_style(direct, std::nullopt, nullptr);
  EXPECT_EQ(alone.outline_level, std::nullopt);
  EXPECT_EQ(alone.tab_stops, std::nullopt);
}

// The five levels cover the ways to write the flag: absent, bare, "off", "on", and nested inside
// w:pPr. A bare element means true, and the nested one is ignored because only a direct child of
// the level counts.
TEST(StyleTable, LegalNumberingFlagsAreReadPerLevel) {
  const DocxNumbering numbering = read_docx_numbering(
      "<w:numbering xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
      "<w:abstractNum w:abstractNumId=\"5\"><w:lvl w:ilvl=\"1\"/><w:lvl w:ilvl=\"2\"><w:isLgl/></w:lvl>"
      "<w:lvl w:ilvl=\"3\"><w:isLgl w:val=\"off\"/></w:lvl><w:lvl w:ilvl=\"4\"><w:isLgl w:val=\"on\"/></w:lvl>"
      "<w:lvl w:ilvl=\"5\"><w:pPr><w:isLgl/></w:pPr></w:lvl></w:abstractNum>"
      "<w:num w:numId=\"9\"><w:abstractNumId w:val=\"5\"/><w:lvlOverride w:ilvl=\"1\"><w:startOverride "
      "w:val=\"3\"/><w:lvl w:ilvl=\"1\"><w:isLgl w:val=\"1\"/></w:lvl></w:lvlOverride></w:num></w:numbering>");
  ASSERT_EQ(numbering.abstract_numberings.size(), 1u);
  std::vector<bool> flags;
  for (const DocxLevel& level : numbering.abstract_numberings[0].levels) flags.push_back(level.is_lgl);
  EXPECT_EQ(flags, (std::vector<bool>{false, true, false, true, false}));
  ASSERT_EQ(numbering.instances.size(), 1u);
  const DocxNumberingInstance& instance = numbering.instances[0];
  EXPECT_EQ(instance.abstract_id, 5u);
  ASSERT_EQ(instance.overrides.size(), 1u);
  // One override carries both a new start number and a replacement level. The replacement has its
  // own flag, true here although level 1 of the abstract numbering has none.
  EXPECT_EQ(instance.overrides[0].start_override, 3u);
  ASSERT_TRUE(instance.overrides[0].level);
  EXPECT_TRUE(instance.overrides[0].level->is_lgl);
}

}  // namespace
}  // namespace kestrevane::parser::docx
