/*
 * Builds the complex-script style of a run by layering: one overload lays the properties a run
 * states over a style, the other lays one style over another. Unstated values leave the style
 * below untouched, so sources must be laid from the weakest to the strongest.
 */
#include "kestrevane/parser/docx/objects/complex_script.h"

#include <cmath>

#include "kestrevane/parser/docx/objects/word_bounds.h"

namespace kestrevane::parser::docx::inline objects {
namespace {

std::optional<std::string> theme_complex_family(std::string_view slot, const ThemeFonts& theme) {
  const std::optional<std::string> face = slot == "majorBidi" ? theme.major_complex
                                          : slot == "minorBidi" ? theme.minor_complex
                                                                : std::optional<std::string>{};
  // A theme without a face of its own for the slot names the script's face elsewhere.
  if (!face || face->empty()) return std::nullopt;
  return face;
}

}  // namespace

void lay_complex_script(ComplexScriptStyle& style, const DocxRunProperties& properties, const ThemeFonts& theme) {
  if (properties.fonts) {
    const DocxFonts& fonts = *properties.fonts;
    // A literal cs face wins over the theme slot. An empty one counts as absent, so the slot is
    // still tried.
    if (fonts.complex && !fonts.complex->empty()) {
      style.family = fonts.complex;
    } else if (fonts.complex_theme) {
      if (auto family = theme_complex_family(*fonts.complex_theme, theme)) style.family = std::move(family);
    }
    if (fonts.hint) style.hint_cs = *fonts.hint == "cs";
  }
  if (properties.sz_cs && std::isfinite(*properties.sz_cs) && *properties.sz_cs > 0) {
    // szCs counts half-points, so 24 becomes 12 points before it is bounded.
    style.size = bounded_font_size(*properties.sz_cs * 0.5);
  }
  if (properties.bold_cs) style.bold = properties.bold_cs;
  if (properties.italic_cs) style.italic = properties.italic_cs;
  if (properties.complex_script) style.forced = properties.complex_script;
  // An rtl stated as off leaves `forced` alone, while rtl on wins even over a cs stated as off.
  if (properties.right_to_left && *properties.right_to_left) style.forced = true;
}

void lay_complex_script(ComplexScriptStyle& base, const ComplexScriptStyle& over) {
  if (over.family) base.family = over.family;
  if (over.size) base.size = over.size;
  if (over.bold) base.bold = over.bold;
  if (over.italic) base.italic = over.italic;
  if (over.forced) base.forced = over.forced;
  if (over.hint_cs) base.hint_cs = over.hint_cs;
}

}  // namespace kestrevane::parser::docx::inline objects
