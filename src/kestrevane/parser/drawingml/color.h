// DrawingML colour elements with their modifiers, and the theme helpers the readers share.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/model/common.h"
#include "kestrevane/parser/theme_colors.h"
#include "kestrevane/parser/theme_fonts.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::drawingml {

struct DrawingColor {
  std::optional<model::Rgb> color;
  std::optional<double> alpha;  // 0 to 1 as written, not clamped
  bool operator==(const DrawingColor&) const = default;
};

// Kind codes: 0 tint, 1 shade, 2 hueOff (degrees), 3 satMod, 4 satOff, 5 lumMod, 6 lumOff, 7 hueMod,
// 8 hue (degrees), 9 sat, 10 lum, 11 comp, 12 inv, 13 gray, 14 to 22 red, redMod, redOff, green,
// greenMod, greenOff, blue, blueMod, blueOff. Alpha and its modifiers are read apart.
struct ColorTransform {
  std::uint8_t kind = 0;
  double value = 0.0;
  bool operator==(const ColorTransform&) const = default;
};

// The six colour elements: srgbClr, schemeClr, sysClr, prstClr, scrgbClr and hslClr.
bool is_color_element(std::string_view local_name);

// The element's own colour, no modifiers.
std::optional<model::Rgb> color_from_element(const xml::Event& tag, const ThemeColorMap& theme,
                                             const ColorMap& color_map);
// Every kind but schemeClr, which needs a theme.
std::optional<model::Rgb> simple_color_from_element(const xml::Event& tag);
std::optional<model::Rgb> scheme_color_from_value(const std::optional<std::string>& value,
                                                  const ThemeColorMap& theme, const ColorMap& color_map);
std::optional<model::Rgb> resolve_scheme_color(const ThemeColorMap& theme, const ColorMap& color_map,
                                               std::string_view name);
// tx1, bg1, tx2 and bg2 to the slots they stand for.
std::optional<std::string_view> scheme_color_alias(std::string_view name);
std::optional<ColorTransform> parse_color_transform(const xml::Event& tag);

// Called right after the colour element's start event; returns after its end tag. An
// empty element is read from its tag alone.
DrawingColor read_color(xml::Reader& reader, const xml::Event& tag, const ThemeColorMap& theme,
                        const ColorMap& color_map);
// Called right after a duotone's start event; returns after its end tag. Its two
// colours, the tone of black first; none unless both resolve.
std::optional<std::array<model::Rgb, 2>> read_duotone(xml::Reader& reader, const ThemeColorMap& theme,
                                                      const ColorMap& color_map);
// The base colour with the modifiers applied in linear light, then in HSL.
model::Rgb apply_color_transforms(model::Rgb base, const std::vector<ColorTransform>& transforms);

// accent1 to accent6, or nothing when one of them is missing.
std::vector<model::Rgb> theme_accent_colors(const ThemeColorMap& theme);
ThemeFonts read_theme_fonts(std::string_view theme_xml);

}  // namespace kestrevane::parser::drawingml
