#include "kestrevane/parser/theme_colors.h"

namespace kestrevane::parser {

ColorMap identity_color_map() {
  ColorMap map;
  for (const char* name : {"bg1", "tx1", "bg2", "tx2", "accent1", "accent2", "accent3", "accent4",
                           "accent5", "accent6", "hlink", "folHlink"}) {
    map.emplace(name, name);
  }
  return map;
}

std::optional<model::Rgb> theme_accent_color(const ThemeColorMap& map, unsigned n) {
  const auto found = map.find("accent" + std::to_string(n));
  if (found == map.end()) return std::nullopt;
  return found->second;
}

std::vector<model::Rgb> workbook_accent_colors(const ThemeColorMap& map) {
  std::vector<model::Rgb> accents;
  for (unsigned n = 1; n <= 6; ++n) {
    const auto colour = theme_accent_color(map, n);
    if (!colour) break;
    accents.push_back(*colour);
  }
  return accents;
}

}  // namespace kestrevane::parser
