/*
 * Steps one walker through a list of rich text runs and checks how each run's font is laid over a
 * shared base style; the calls share the walker's position, so their order matters.
 */
#include <gtest/gtest.h>

#include "kestrevane/parser/xlsx/xlsx_rich_text.h"

namespace kestrevane::parser {
namespace {

TEST(RichText, RunsTakeThemeFontsAndKeepTheBase) {
  const SheetDefaultFont sheet{.name = "Calibri", .minor_typeface = "Calibri"};
  model::TextStyle base;
  base.bold = model::TriState::On;
  base.size = 11;
  base.font_family = "Base";
  const std::vector<xlsx::workbook::XlsxRichTextRun> runs = {
      {"", xlsx::workbook::XlsxFont{.name = "Skipped"}},
      {"a", xlsx::workbook::XlsxFont{.size = 0, .name = "Arial", .scheme = ThemeSlot::Minor, .bold = false}},
      {"b", xlsx::workbook::XlsxFont{.size = 14, .name = "Arial", .italic = true,
                     .underline = xlsx::workbook::XlsxUnderline::DoubleAccounting, .color = {.rgb = "FF112233"}}},
      {"c", std::nullopt},
  };
  xlsx::XlsxRichTextRuns walk(runs, base, &sheet, nullptr);
  const auto a = walk.next_xlsx_rich_text_run();
  ASSERT_TRUE(a);
  // The first run has empty text, so the walk passes over it and "Skipped" never surfaces.
  EXPECT_EQ(a->text, "a");
  // The Minor scheme outranks the run's own "Arial".
  EXPECT_EQ(a->style.font_family, "Calibri");
  // A false bold and a zero size count as unset, so the base's On and 11 remain.
  EXPECT_EQ(a->style.bold, model::TriState::On);
  EXPECT_EQ(a->style.size, 11);
  const auto b = walk.next_xlsx_rich_text_run();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->style.font_family, "Arial");
  EXPECT_EQ(b->style.size, 14);
  EXPECT_EQ(b->style.italic, model::TriState::On);
  EXPECT_EQ(b->style.underline, model::TriState::On);
  // The leading FF pair is dropped, leaving 11, 22, 33.
  EXPECT_EQ(b->style.color, (model::Rgb{0x11, 0x22, 0x33}));
  const auto c = walk.next_xlsx_rich_text_run();
  ASSERT_TRUE(c);
  // Without a font the run equals the base, so nothing from "b", such as size 14, carries over.
  EXPECT_EQ(c->style, base);
  EXPECT_FALSE(walk.next_xlsx_rich_text_run());
}

}  // namespace
}  // namespace kestrevane::parser
