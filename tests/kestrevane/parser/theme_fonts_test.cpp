/*
 * Checks how theme font references turn into typeface names, from parsing a scheme word up to
 * applying the theme to a chart and to a sheet's default font. In the reference and chart cases a
 * face the theme does not set gives no name at all, instead of borrowing the other slot's face.
 */
#include <gtest/gtest.h>

#include "kestrevane/parser/theme_fonts.h"

namespace kestrevane::parser {
namespace {

TEST(ThemeFonts, SlotsAndReferences) {
  // The match is exact, so a capital letter or a leading space gives None.
  EXPECT_EQ(parse_theme_font_slot("major"), ThemeSlot::Major);
  EXPECT_EQ(parse_theme_font_slot("minor"), ThemeSlot::Minor);
  EXPECT_EQ(parse_theme_font_slot("Major"), ThemeSlot::None);
  EXPECT_EQ(parse_theme_font_slot(" minor"), ThemeSlot::None);

  const ThemeFonts theme{.major = "Calibri Light", .minor = std::nullopt, .minor_east_asian = "MS Gothic",
                         .major_complex = "Times New Roman"};
  // A slot reference is never a family: the theme's face, or nothing.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"+mj-lt", "Calibri Light"}, {"+mn-lt", std::nullopt},     {"+mn-ea", "MS Gothic"},
      {"+mj-ea", std::nullopt},    {"+mj-cs", "Times New Roman"}, {"+mn-cs", std::nullopt},
      {"+mn-xx", std::nullopt},    {"", std::nullopt},            {"Arial", "Arial"},
      {"+Plus", "+Plus"}};
  for (const auto& [reference, family] : cases) EXPECT_EQ(resolve_theme_font_ref(theme, reference), family) << reference;
}

// Excel for Mac names a theme slot's face with the slot's label in the user's language.
TEST(ThemeFonts, FacesNamedForTheirSlot) {
  const ThemeFonts theme{.major = "Calibri Light", .minor = "Aptos"};
  // The result takes the theme's spelling, so aptos comes back as Aptos. A label without a name
  // before it and a bracket left open do not count as labels.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"Calibri Light (Headings)", "Calibri Light"},
      {"aptos (Textkörper)", "Aptos"},
      {"Calibri (Textkörper)", "Aptos"},       // the label wins when the theme has changed
      {"Calibri (Überschriften)", "Calibri Light"},
      {"Calibri (本文)", "Aptos"},
      {"Calibri (Ohne)", std::nullopt},        // no slot: the name stays
      {"Calibri", std::nullopt},
      {"(Body)", std::nullopt},
      {"Calibri (Body", std::nullopt},
  };
  for (const auto& [name, face] : cases) EXPECT_EQ(theme_face_behind_label(name, theme), face) << name;
  EXPECT_EQ(theme_face_behind_label("Calibri (Body)", ThemeFonts{}), std::nullopt);
}

TEST(ThemeFonts, ChartTypefaces) {
  model::Chart chart;
  chart.value_axis_typeface = "+mn-lt";
  resolve_theme_fonts({.major = std::nullopt, .minor = "Calibri"}, chart);
  // The chart had no font of its own, so it takes the theme's minor face, while the category axis
  // stays unset.
  EXPECT_EQ(chart.font_family, "Calibri");
  EXPECT_EQ(chart.value_axis_typeface, "Calibri");
  EXPECT_EQ(chart.category_axis_typeface, std::nullopt);

  model::Chart major;
  major.font_family = "+mj-lt";
  major.secondary_value_axis = model::SecondaryValueAxis{};
  major.secondary_value_axis->typeface = "+mj-lt";
  resolve_theme_fonts({.major = std::nullopt, .minor = "Calibri"}, major);
  // This theme has no major face, so the reference is removed; it is neither kept as a literal
  // name nor replaced by Calibri.
  EXPECT_EQ(major.font_family, std::nullopt);
  EXPECT_EQ(major.secondary_value_axis->typeface, std::nullopt);
}

TEST(ThemeFonts, SheetDefaultTypeface) {
  // The minor face wins while the scheme is Minor. With None, or with no minor face stored, the
  // font's own name is used.
  SheetDefaultFont font{.name = "Arial", .minor_typeface = "Aptos", .scheme = ThemeSlot::Minor};
  EXPECT_EQ(theme_font_typeface(font), "Aptos");
  font.scheme = ThemeSlot::None;
  EXPECT_EQ(theme_font_typeface(font), "Arial");
  font.scheme = ThemeSlot::Minor;
  font.minor_typeface.reset();
  EXPECT_EQ(theme_font_typeface(font), "Arial");
}

}  // namespace
}  // namespace kestrevane::parser
