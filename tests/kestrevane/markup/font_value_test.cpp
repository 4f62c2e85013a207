/*
 * Checks the font value written for chart text: the family chain for that text as a Typst array of
 * quoted names. resolve_chart_font_families takes no context, so the one set by FontSubstScope has
 * to be in place during the calls.
 */
#include "kestrevane/markup/font_value.h"

#include <gtest/gtest.h>

#include "kestrevane/fonts/subst_context.h"

namespace kestrevane::markup {
namespace {

fonts::FontSubstContext conversion_without_aptos() {
  fonts::FontSubstContext context;
  context.available_families = {"liberation sans", "noto sans", "noto sans cjk jp"};
  context.default_family = "Kest Default";
  return context;
}

TEST(ChartFontFamilies, Cases) {
  // The arrow adds only Arial, because the other symbol families already stand in Calibri's chain.
  // The quoted name has no substitutes and its text is empty, so only the default follows.
  const struct {
    std::string_view family;
    std::string_view text;
    std::string_view value;
  } cases[] = {
      // Aptos is left out unless the conversion brings it; its substitutes and the
      // default family follow.
      {"Aptos", "Sales", R"(("Noto Sans", "Liberation Sans", "Calibri", "Arimo", "DejaVu Sans", "Helvetica", "Kest Default"))"},
      // The substitutes come before the CJK and symbol fallbacks.
      {"Calibri", "\xE6\x97\xA5\xE6\x9C\xAC\xE3\x81\xAE", R"(("Calibri", "Liberation Sans", "Carlito", "Arimo", "DejaVu Sans", "Helvetica", "Yu Gothic", "Hiragino Sans", "Noto Sans CJK JP", "MS Gothic", "Kest Default"))"},
      {"Calibri", "\xE2\x86\x92", R"(("Calibri", "Liberation Sans", "Carlito", "Arimo", "DejaVu Sans", "Helvetica", "Arial", "Kest Default"))"},
      {"Kest \"Quoted\"", "", R"(("Kest \"Quoted\"", "Kest Default"))"},
  };
  const fonts::FontSubstContext context = conversion_without_aptos();
  // Takes the context by address, so the context is declared first and outlives it.
  const fonts::FontSubstScope scope(&context);
  for (const auto& c : cases) {
    EXPECT_EQ(resolve_chart_font_families(c.family, c.text), c.value) << c.family << " " << c.text;
  }
}

}  // namespace
}  // namespace kestrevane::markup
