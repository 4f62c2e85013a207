// Theme font references ("+mj-lt", a spreadsheet font's scheme) resolved to families.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kestrevane/model/chart.h"
#include "kestrevane/model/common.h"

namespace kestrevane::parser {

// The typefaces of a theme's font scheme: Latin, East Asian and complex script.
struct ThemeFonts {
  std::optional<std::string> major;
  std::optional<std::string> minor;
  std::optional<std::string> major_east_asian;
  std::optional<std::string> minor_east_asian;
  std::optional<std::string> major_complex;
  std::optional<std::string> minor_complex;
  bool operator==(const ThemeFonts&) const = default;
};

enum class ThemeSlot : std::uint8_t { None = 0, Major = 1, Minor = 2 };

// The first font of a workbook's styles, as a sheet keeps it.
struct SheetDefaultFont {
  std::string name;
  std::optional<std::string> major_typeface;
  std::optional<std::string> minor_typeface;
  double size = 11.0;
  std::optional<model::Rgb> colour;
  ThemeSlot scheme = ThemeSlot::None;
  // Saved by Excel for Mac, which prints the screen's grid as it stands.
  bool mac_print = false;
  bool operator==(const SheetDefaultFont&) const = default;
};

// "major" and "minor" exactly; anything else is none.
ThemeSlot parse_theme_font_slot(std::string_view text);

// "+mj-lt", "+mn-ea" and the other slot references become the theme's typeface, or none
// when the theme has no such face: a reference is never a family. Other names stay.
std::optional<std::string> resolve_theme_font_ref(const ThemeFonts& theme, std::string_view name);

// Rewrites the chart's base and axis typefaces; an absent base becomes the minor font.
void resolve_theme_fonts(const ThemeFonts& theme, model::Chart& chart);

// The typeface of the font's effective slot, when the sheet's default font has one.
std::optional<std::string> resolve_theme_font_name(ThemeSlot default_slot,
                                                   std::optional<ThemeSlot> explicit_slot,
                                                   const SheetDefaultFont* sheet_font);

// The theme face behind a name Excel for Mac writes for a theme slot in the user's language,
// "Calibri (Body)" or "Calibri (Textkörper)": the face the base names when it is one of the
// theme's, else the slot the label names. None for any other name.
std::optional<std::string> theme_face_behind_label(std::string_view name, const ThemeFonts& theme);

// The family a sheet's default font stands for.
std::string theme_font_typeface(const SheetDefaultFont& font);

// The sheet default font's typeface for `slot`, when it has one.
const std::optional<std::string>& typeface_for_slot(const SheetDefaultFont& font, ThemeSlot slot);

}  // namespace kestrevane::parser
