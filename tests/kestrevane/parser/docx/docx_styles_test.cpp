/*
 * Checks how parsed DOCX formatting values become the model's paragraph, border, tab, run and
 * numbering styles. Inputs are structs with optional fields, so a field left out stands for a
 * setting that is absent. Absence is carried on as an empty optional, TriState::NotSet or the code
 * 255, which keeps it distinct from an explicit value such as Off or 0. The run tests build on
 * this: first one run is converted alone, then resolve_docx_run_style layers it over a character
 * style, theme fonts and heading defaults.
 */
#include "kestrevane/parser/docx/objects/docx_styles.h"

#include <gtest/gtest.h>

namespace kestrevane::parser {
namespace {

using model::TriState;

TEST(DocxStyles, JustificationIndentAndSpacing) {
  EXPECT_EQ(docx::parse_docx_justification("both"), 3);
  EXPECT_EQ(docx::parse_docx_justification("end"), 2);
  // Matching is by exact case, and an unknown word gives 255, the same code a paragraph without
  // justification gets.
  EXPECT_EQ(docx::parse_docx_justification("Center"), 255);

  EXPECT_EQ(docx::convert_docx_indent(docx::DocxIndent{.first_line = 720}).first_line, 36);
  // A hanging indent is the negated first-line offset: 720 / 20 is 36, so -36. The start of 400
  // does not shift it.
  EXPECT_EQ(docx::convert_docx_indent(docx::DocxIndent{.start = 400, .hanging = 720}).first_line, -36);
  EXPECT_EQ(docx::convert_docx_indent(docx::DocxIndent{.start = 400}).left, 20);
  EXPECT_FALSE(docx::convert_docx_indent(std::nullopt).left);

  // Without a line rule, line counts in 240ths of a line, so 360 is a multiple of 1.5. Paragraph
  // spacing stays in twentieths of a point: 120 gives 6.
  const auto multiple = docx::read_line_spacing_json({.before = 120, .line = 360});
  EXPECT_EQ(multiple.before, 6);
  EXPECT_EQ(multiple.rule, 0);
  EXPECT_EQ(multiple.value, 1.5);
  // Under "exact" the same field is a length instead, so 240 / 20 gives 12 points.
  const auto exact = docx::read_line_spacing_json({.line = 240, .line_rule = "exact"});
  EXPECT_EQ(exact.rule, 1);
  EXPECT_EQ(exact.value, 12);
  // Spacing after the paragraph alone leaves the line rule unset, as 0 would mean a multiple.
  EXPECT_EQ(docx::read_line_spacing_json({.after = 200}).rule, 255);
}

TEST(DocxStyles, TabsMergeAndClear) {
  // The last tab has no position and is dropped. The others land at 1440 / 20 = 72 and 2880 / 20 =
  // 144 points.
  const std::vector<docx::DocxTab> tabs = {{1440, "left", std::nullopt}, {2880, "right", "dot"}, {std::nullopt, "center", {}}};
  std::vector<model::TabStop> stops;
  docx::merge_tab_stops(stops, docx::convert_docx_tab_stops(tabs));
  EXPECT_EQ(stops, (std::vector<model::TabStop>{{72, 0, 0}, {144, 2, 1}}));
  // The clear entry sits at 72.005 points yet removes the stop at 72, so positions need not match
  // exactly. The new stop at 36 goes before 144, keeping the list in order of position.
  const std::vector<docx::DocxTab> clear = {{1440.1, "clear", std::nullopt}, {720, "decimal", "underscore"}};
  docx::merge_tab_stops(stops, docx::convert_docx_tab_stops(clear));
  EXPECT_EQ(stops, (std::vector<model::TabStop>{{36, 3, 3}, {144, 2, 1}}));
}

TEST(DocxStyles, BorderSides) {
  // Size is in eighths of a point, so 12 gives 1.5, and a missing size gives 0.5. The
  // thinThickSmallGap row expects half of 24 / 8. A size without a style name draws no border at
  // all.
  const struct {
    const char* name;
    std::optional<docx::DocxBorder> side;
    std::optional<model::LineStyle> expected;
  } cases[] = {
      {"size 4, no colour", docx::DocxBorder{.val = "single", .size = 4}, model::LineStyle{.width = 0.5}},
      {"size 12", docx::DocxBorder{.val = "single", .size = 12, .color = "FF0000"},
       model::LineStyle{.width = 1.5, .color = {255, 0, 0}}},
      {"auto colour", docx::DocxBorder{.val = "wave", .color = "auto"}, model::LineStyle{.width = 0.5}},
      {"double", docx::DocxBorder{.val = "double"}, model::LineStyle{.width = 0.5, .dash = model::DashStyle::Double}},
      {"thick and thin, small gap", docx::DocxBorder{.val = "thinThickSmallGap", .size = 24},
       model::LineStyle{.width = 1.5, .dash = model::DashStyle::Double}},
      {"border type", docx::DocxBorder{.border_type = "dotted"}, model::LineStyle{.width = 0.5, .dash = model::DashStyle::Dot}},
      {"nil", docx::DocxBorder{.val = "nil"}, std::nullopt},
      {"no style", docx::DocxBorder{.size = 8}, std::nullopt},
      {"absent", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(docx::read_border_side_json(c.side), c.expected) << c.name;

  // Sides that are present but say "nil" or "none" must not create an empty border set or any
  // border spacing.
  docx::DocxParagraphProperties none{.borders = docx::DocxParagraphBorders{.top = docx::DocxBorder{.val = "nil"},
                                                               .bottom = docx::DocxBorder{.val = "none"}}};
  const auto plain = docx::convert_docx_paragraph_properties(none);
  EXPECT_FALSE(plain.borders);
  EXPECT_FALSE(plain.border_spacing);
  docx::DocxParagraphProperties boxed{.borders = docx::DocxParagraphBorders{.top = docx::DocxBorder{.val = "single", .space = 4},
                                                                .right = docx::DocxBorder{.val = "single", .space = 2}}};
  const auto style = docx::convert_docx_paragraph_properties(boxed);
  ASSERT_TRUE(style.border_spacing);
  // Space is already in points and is not scaled. Sides without a border contribute 0.
  EXPECT_EQ(*style.border_spacing, (model::Insets{4, 2, 0, 0}));
  EXPECT_EQ(style.alignment, 255);
  EXPECT_EQ(style.marker_suffix, 255);
}

TEST(DocxStyles, RunProperties) {
  // Size and kern are in half-points, so 21 becomes 10.5 and 28 a threshold of 14, while character
  // spacing of 20 is in twentieths and becomes 1. When both hi_ansi and h_ansi name a font,
  // hi_ansi wins.
  const model::TextStyle style = docx::read_run_style_json({
      .vert_align = "superscript", .bold = true, .italic = false, .underline = "none", .strike = true,
      .sz = 21, .color = "auto",
      .fonts = docx::DocxFonts{.hi_ansi = "Cambria", .h_ansi = "Arial", .east_asia = "MS Mincho"},
      .highlight = "darkYellow", .character_spacing = 20, .kern = 28});
  EXPECT_EQ(style.vertical_align, model::VerticalAlign::Superscript);
  EXPECT_EQ(style.bold, TriState::On);
  EXPECT_EQ(style.italic, TriState::Off);
  // An Off here would override an underlined character style, as italic's Off does in the next
  // test.
  EXPECT_EQ(style.underline, TriState::NotSet);
  EXPECT_EQ(style.strike, TriState::On);
  EXPECT_EQ(style.size, 10.5);
  EXPECT_EQ(style.color, std::nullopt);
  EXPECT_EQ(style.font_family, "Cambria");
  EXPECT_EQ(style.east_asian_family, "MS Mincho");
  EXPECT_EQ(style.highlight, (model::Rgb{128, 128, 0}));
  EXPECT_EQ(style.letter_spacing, 1);
  EXPECT_EQ(style.kerning, model::Kerning(model::kerning::From{14}));
  // A zero kern is an explicit Off, not a threshold of zero.
  EXPECT_EQ(docx::read_run_style_json({.kern = 0}).kerning, model::Kerning(model::kerning::Off{}));
  EXPECT_EQ(docx::read_run_style_json({.highlight = "none"}).highlight, std::nullopt);
}

TEST(DocxStyles, ResolvedRunStyleLayersCharacterStyleThemeAndHeading) {
  model::TextStyle emphasis;
  emphasis.underline = TriState::On;
  emphasis.italic = TriState::On;
  const docx::CharacterStyleMap characters = {{"Emphasis", emphasis}};
  const ThemeFonts theme{.major = "Aptos Display", .minor = "Aptos"};

  // The run's own italic = false beats the style's On, and the theme reference resolves to the
  // minor font.
  const docx::DocxRunProperties run{.style = "Emphasis", .italic = false, .underline = "none",
                              .fonts = docx::DocxFonts{.ascii_theme = "minorHAnsi"}};
  const model::TextStyle resolved = docx::resolve_docx_run_style(run, true, std::nullopt, characters, theme);
  EXPECT_EQ(resolved.underline, TriState::On);  // "none" leaves it to the character style
  EXPECT_EQ(resolved.italic, TriState::Off);
  // Neither the run nor Emphasis sets small caps; it comes from the true passed as the second
  // argument.
  EXPECT_EQ(resolved.small_caps, TriState::On);
  EXPECT_EQ(resolved.font_family, "Aptos");

  // Heading levels count from zero, so level 0 is the first heading, with a default of 24 points
  // and bold.
  const docx::HeadingInfo heading1{.is_heading = true, .level = 0};
  const auto h1 = docx::resolve_docx_run_style({}, false, heading1, characters, theme);
  EXPECT_EQ(h1.size, 24);
  EXPECT_EQ(h1.bold, TriState::On);
  docx::HeadingInfo sized = heading1;
  // A size from the heading's style replaces the default 24. With size_always set the default wins
  // again, but the run's own sz still beats both: 18 half-points give 9.
  sized.style.size = 18;
  EXPECT_EQ(docx::resolve_docx_run_style({}, false, sized, characters, theme).size, 18);
  sized.size_always = true;
  EXPECT_EQ(docx::resolve_docx_run_style({}, false, sized, characters, theme).size, 24);
  EXPECT_EQ(docx::resolve_docx_run_style({.sz = 18}, false, sized, characters, theme).size, 9);
  docx::HeadingInfo not_bold = heading1;
  not_bold.style.bold = TriState::Off;
  EXPECT_EQ(docx::resolve_docx_run_style({}, false, not_bold, characters, theme).bold, TriState::Off);
  docx::HeadingInfo keep = heading1;
  // Suppresses the default bold without turning bold off, so the result stays NotSet.
  keep.keep_bold_unset = true;
  EXPECT_EQ(docx::resolve_docx_run_style({}, false, keep, characters, theme).bold, TriState::NotSet);
  // Past the six defaults a heading keeps its style's size (here none).
  docx::HeadingInfo deep{.is_heading = true, .level = 7, .size_always = true};
  // The bold default does not depend on the size defaults, so it still applies at level 7.
  const auto h8 = docx::resolve_docx_run_style({}, false, deep, characters, theme);
  EXPECT_EQ(h8.size, std::nullopt);
  EXPECT_EQ(h8.bold, TriState::On);
}

TEST(DocxStyles, NumberingLevels) {
  // A restart of 9 at index 2 comes out as 0, while the same value at index 0 below is kept.
  const docx::DocxLevel level{.index = 2, .suffix = "space", .format = "lowerRoman", .text = "%3.", .restart = 9, .start = 4,
                        .is_lgl = true};
  const docx::DocxNumberingLevel converted = docx::convert_numbering_level(level, {}, {});
  EXPECT_EQ(converted.paragraph_style.marker_suffix, 1);
  EXPECT_FALSE(converted.marker_style);
  EXPECT_EQ(converted.number_format, "lowerRoman");
  EXPECT_EQ(converted.level_text, "%3.");
  EXPECT_EQ(converted.restart_level, 0u);
  EXPECT_EQ(converted.start, 4u);
  EXPECT_TRUE(converted.legal_numbering);
  // Leaves out format and suffix to pin their defaults. The suffix becomes 0 here, not the 255
  // that an ordinary paragraph gets.
  const docx::DocxNumberingLevel first = docx::convert_numbering_level({.index = 0, .run_properties = docx::DocxRunProperties{.bold = true},
                                                            .restart = 9}, {}, {});
  EXPECT_EQ(first.number_format, "decimal");
  EXPECT_EQ(first.restart_level, 9u);
  EXPECT_EQ(first.paragraph_style.marker_suffix, 0);
  ASSERT_TRUE(first.marker_style);
  EXPECT_EQ(first.marker_style->bold, TriState::On);
  // The symbol keeps only the kind of numbering, so the leading zero is not expressed, and a
  // bullet has no symbol.
  EXPECT_EQ(docx::docx_number_format_symbol("decimalZero"), '1');
  EXPECT_EQ(docx::docx_number_format_symbol("upperLetter"), 'A');
  EXPECT_EQ(docx::docx_number_format_symbol("bullet"), std::nullopt);
}

}  // namespace
}  // namespace kestrevane::parser
