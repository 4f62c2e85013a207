/*
 * Checks how a spreadsheet colour, given as a palette index, a theme slot with a tint or a plain
 * hex value, becomes RGB or no colour at all. Most cases pass a twelve-slot theme scheme into the
 * resolver and pin which source wins when several are set. The later tests cover an empty theme
 * slot, the rounding of tints, and the variant that takes no scheme and so cannot use a theme.
 */
#include <gtest/gtest.h>

#include "kestrevane/parser/xlsx/workbook/xlsx_color.h"

namespace kestrevane::parser {
namespace {

using model::Rgb;

// Slots are looked up by position: theme 0 is white, 1 is black and 4 is 4472C4. With twelve
// entries, theme 12 is the first index past the end.
xlsx::workbook::WorkbookColorScheme office_scheme() {
  return {"FFFFFF", "000000", "E7E6E6", "44546A", "4472C4", "ED7D31",
          "A5A5A5", "FFC000", "5B9BD5", "70AD47", "0563C1", "954F72"};
}

TEST(XlsxColor, ResolvesIndexedRgbAndThemeWithTint) {
  const xlsx::workbook::WorkbookColorScheme scheme = office_scheme();
  // The order of precedence is index, then theme, then rgb, and a source that cannot be resolved
  // gives way to the next. Tint acts on theme colours only: white at -0.5 halves 255 to 127.5,
  // which rounds to 128.
  const struct {
    const char* name;
    xlsx::workbook::SpreadsheetColor color;
    bool with_scheme;
    std::optional<Rgb> expected;
  } cases[] = {
      {"theme 4 tint 0.8", {.theme = 4, .tint = 0.8}, true, Rgb{217, 225, 242}},
      {"theme 4 tint -0.25", {.theme = 4, .tint = -0.25}, true, Rgb{48, 84, 150}},
      {"theme 1 no tint", {.theme = 1}, true, Rgb{0, 0, 0}},
      {"theme 0 tint -0.5", {.theme = 0, .tint = -0.5}, true, Rgb{128, 128, 128}},
      {"theme 12 falls back to rgb", {.theme = 12, .rgb = "FF102030"}, true, Rgb{16, 32, 48}},
      {"indexed wins over theme", {.indexed = 10, .theme = 4, .rgb = "FF00FF00"}, true, Rgb{255, 0, 0}},
      {"system index, no rgb", {.indexed = 64}, true, std::nullopt},
      {"system index with rgb", {.indexed = 64, .rgb = "FF010203"}, true, Rgb{1, 2, 3}},
      {"tint on rgb ignored", {.tint = 0.5, .rgb = "FF808080"}, true, Rgb{128, 128, 128}},
      {"theme only without scheme", {.theme = 4}, false, std::nullopt},
      {"indexed 63", {.indexed = 63}, false, Rgb{0x33, 0x33, 0x33}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(xlsx::workbook::resolve_xlsx_color(c.color, c.with_scheme ? &scheme : nullptr), c.expected) << c.name;
  }
}

TEST(XlsxColor, EmptyThemeSlotWithTintHasNoColour) {
  xlsx::workbook::WorkbookColorScheme scheme = office_scheme();
  // An empty slot must yield no colour, with or without a tint, rather than a tinted black.
  scheme[5] = "";
  EXPECT_EQ(xlsx::workbook::resolve_xlsx_color({.theme = 5, .tint = 0.4}, &scheme), std::nullopt);
  EXPECT_EQ(xlsx::workbook::resolve_xlsx_color({.theme = 5}, &scheme), std::nullopt);
}

TEST(XlsxColor, TintSnapsToHundredthsOnlyWithinTolerance) {
  // 0.39998 lies 0.00002 from 0.40, inside the tolerance of 1/32767 (about 0.00003), so both give
  // the same colour. 0.405 is 0.005 away from either neighbour and stays as it is.
  EXPECT_EQ(xlsx::workbook::apply_theme_tint("4472C4", 0.39998), xlsx::workbook::apply_theme_tint("4472C4", 0.40));
  // 0.405 would snap to 0.41 (or 0.40) if it were within 1/32767.
  EXPECT_NE(xlsx::workbook::apply_theme_tint("808080", 0.405), xlsx::workbook::apply_theme_tint("808080", 0.41));
}

TEST(XlsxColor, RuleColourIgnoresTheme) {
  EXPECT_EQ(xlsx::workbook::spreadsheet_color_rgb({.indexed = 2, .rgb = "FF0000FF"}), (Rgb{255, 0, 0}));
  EXPECT_EQ(xlsx::workbook::spreadsheet_color_rgb({.theme = 4, .rgb = "FF0000FF"}), (Rgb{0, 0, 255}));
  EXPECT_EQ(xlsx::workbook::spreadsheet_color_rgb({.theme = 4}), std::nullopt);
}

}  // namespace
}  // namespace kestrevane::parser
