#include "kestrevane/parser/theme_fonts.h"

#include "kestrevane/parser/text_helpers.h"

namespace kestrevane::parser {
namespace {

void resolve_present(const ThemeFonts& theme, std::optional<std::string>& typeface) {
  if (typeface) typeface = resolve_theme_font_ref(theme, *typeface);
}

}  // namespace

ThemeSlot parse_theme_font_slot(std::string_view text) {
  if (text == "major") return ThemeSlot::Major;
  if (text == "minor") return ThemeSlot::Minor;
  return ThemeSlot::None;
}

std::optional<std::string> resolve_theme_font_ref(const ThemeFonts& theme, std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (name.size() < 4 || name[0] != '+' || (name.substr(1, 3) != "mj-" && name.substr(1, 3) != "mn-"))
    return bounded_family_name(name);
  const bool major = name[2] == 'j';
  const std::string_view script = name.substr(4);
  if (script == "lt") return major ? theme.major : theme.minor;
  if (script == "ea") return major ? theme.major_east_asian : theme.minor_east_asian;
  if (script == "cs") return major ? theme.major_complex : theme.minor_complex;
  return std::nullopt;
}

void resolve_theme_fonts(const ThemeFonts& theme, model::Chart& chart) {
  if (chart.font_family) {
    chart.font_family = resolve_theme_font_ref(theme, *chart.font_family);
  } else {
    chart.font_family = theme.minor;
  }
  if (chart.secondary_value_axis) resolve_present(theme, chart.secondary_value_axis->typeface);
  resolve_present(theme, chart.category_axis_typeface);
  resolve_present(theme, chart.value_axis_typeface);
}

const std::optional<std::string>& typeface_for_slot(const SheetDefaultFont& font, ThemeSlot slot) {
  static const std::optional<std::string> kNone;
  if (slot == ThemeSlot::Major) return font.major_typeface;
  if (slot == ThemeSlot::Minor) return font.minor_typeface;
  return kNone;
}

std::optional<std::string> resolve_theme_font_name(ThemeSlot default_slot,
                                                   std::optional<ThemeSlot> explicit_slot,
                                                   const SheetDefaultFont* sheet_font) {
  if (!sheet_font) return std::nullopt;
  return typeface_for_slot(*sheet_font, explicit_slot.value_or(default_slot));
}

std::string theme_font_typeface(const SheetDefaultFont& font) {
  const auto& typeface = typeface_for_slot(font, font.scheme);
  return typeface ? *typeface : font.name;
}

}  // namespace kestrevane::parser
