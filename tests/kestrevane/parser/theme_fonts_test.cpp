#include <gtest/gtest.h>

#include "kestrevane/parser/theme_fonts.h"
#include "kestrevane/parser/xlsx_rich_text.h"

namespace kestrevane::parser {
namespace {

TEST(ThemeFonts, SlotsAndReferences) {
  EXPECT_EQ(parse_theme_font_slot("major"), ThemeSlot::Major);
  EXPECT_EQ(parse_theme_font_slot("minor"), ThemeSlot::Minor);
  EXPECT_EQ(parse_theme_font_slot("Major"), ThemeSlot::None);
  EXPECT_EQ(parse_theme_font_slot(" minor"), ThemeSlot::None);

  const ThemeFonts theme{.major = "Calibri Light", .minor = std::nullopt};
  EXPECT_EQ(resolve_theme_font_ref(theme, "+mj-lt"), "Calibri Light");
  EXPECT_EQ(resolve_theme_font_ref(theme, "+mn-lt"), std::nullopt);
  EXPECT_EQ(resolve_theme_font_ref(theme, "+mj-ea"), "+mj-ea");
  EXPECT_EQ(resolve_theme_font_ref(theme, ""), std::nullopt);
}

TEST(ThemeFonts, ChartTypefaces) {
  model::Chart chart;
  chart.value_axis_typeface = "+mn-lt";
  resolve_theme_fonts({.major = std::nullopt, .minor = "Calibri"}, chart);
  EXPECT_EQ(chart.font_family, "Calibri");
  EXPECT_EQ(chart.value_axis_typeface, "Calibri");
  EXPECT_EQ(chart.category_axis_typeface, std::nullopt);

  model::Chart major;
  major.font_family = "+mj-lt";
  major.secondary_value_axis = model::SecondaryValueAxis{};
  major.secondary_value_axis->typeface = "+mj-lt";
  resolve_theme_fonts({.major = std::nullopt, .minor = "Calibri"}, major);
  EXPECT_EQ(major.font_family, std::nullopt);
  EXPECT_EQ(major.secondary_value_axis->typeface, std::nullopt);
}

TEST(ThemeFonts, SheetDefaultTypeface) {
  SheetDefaultFont font{.name = "Arial", .minor_typeface = "Aptos", .scheme = ThemeSlot::Minor};
  EXPECT_EQ(theme_font_typeface(font), "Aptos");
  font.scheme = ThemeSlot::None;
  EXPECT_EQ(theme_font_typeface(font), "Arial");
  font.scheme = ThemeSlot::Minor;
  font.minor_typeface.reset();
  EXPECT_EQ(theme_font_typeface(font), "Arial");
}

TEST(RichText, RunsTakeThemeFontsAndKeepTheBase) {
  const SheetDefaultFont sheet{.name = "Calibri", .minor_typeface = "Calibri"};
  model::TextStyle base;
  base.bold = model::TriState::On;
  base.size = 11;
  base.font_family = "Base";
  const std::vector<XlsxRichTextRun> runs = {
      {"", XlsxFont{.name = "Skipped"}},
      {"a", XlsxFont{.size = 0, .name = "Arial", .scheme = ThemeSlot::Minor, .bold = false}},
      {"b", XlsxFont{.size = 14, .name = "Arial", .italic = true,
                     .underline = XlsxUnderline::DoubleAccounting, .color = {.rgb = "FF112233"}}},
      {"c", std::nullopt},
  };
  XlsxRichTextRuns walk(runs, base, &sheet, nullptr);
  const auto a = walk.next_xlsx_rich_text_run();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->text, "a");
  EXPECT_EQ(a->style.font_family, "Calibri");
  EXPECT_EQ(a->style.bold, model::TriState::On);
  EXPECT_EQ(a->style.size, 11);
  const auto b = walk.next_xlsx_rich_text_run();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->style.font_family, "Arial");
  EXPECT_EQ(b->style.size, 14);
  EXPECT_EQ(b->style.italic, model::TriState::On);
  EXPECT_EQ(b->style.underline, model::TriState::On);
  EXPECT_EQ(b->style.color, (model::Rgb{0x11, 0x22, 0x33}));
  const auto c = walk.next_xlsx_rich_text_run();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->style, base);
  EXPECT_FALSE(walk.next_xlsx_rich_text_run());
}

}  // namespace
}  // namespace kestrevane::parser
