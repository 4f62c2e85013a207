// Theme colour maps shared by the readers.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/model/common.h"

namespace kestrevane::parser {

// Scheme colour name ("dk1", "accent1", ...) to its colour, from a theme's colour scheme.
using ThemeColorMap = std::map<std::string, model::Rgb>;

// Scheme colour name to scheme colour name, as a master's clrMap gives it.
using ColorMap = std::map<std::string, std::string>;

// The twelve names bg1, tx1, bg2, tx2, accent1 to accent6, hlink and folHlink, each
// mapped to itself.
ColorMap identity_color_map();

// The entry "accent" followed by `n` in decimal.
std::optional<model::Rgb> theme_accent_color(const ThemeColorMap& map, unsigned n);

// The twelve slots of a theme part's colour scheme; modifiers are not applied and the
// colour read last wins. An unreadable part gives what was read before the fault.
ThemeColorMap parse_theme_color_scheme(std::string_view text);

}  // namespace kestrevane::parser
