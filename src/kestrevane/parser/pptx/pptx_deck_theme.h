// The deck's theme: colour scheme, Latin typefaces and the format scheme's style lists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/model/page.h"
#include "kestrevane/parser/drawingml/line_fill.h"
#include "kestrevane/parser/theme_colors.h"
#include "kestrevane/parser/theme_fonts.h"

namespace kestrevane::parser::pptx {

struct Theme {
  std::vector<std::string> fill_styles;  // raw XML of each entry
  std::vector<std::string> background_fill_styles;
  std::vector<drawingml::ThemeLineStyle> line_styles;
  std::vector<std::string> effect_styles;
  std::optional<std::string> major_latin_font;
  std::optional<std::string> minor_latin_font;
  std::optional<std::string> major_east_asian_font;
  std::optional<std::string> minor_east_asian_font;
  std::optional<std::string> major_complex_font;
  std::optional<std::string> minor_complex_font;
  ThemeColorMap colors;
  std::string part_path;  // whose relationships name the pictures of the style lists

  ThemeFonts fonts() const {
    return {major_latin_font,      minor_latin_font,   major_east_asian_font,
            minor_east_asian_font, major_complex_font, minor_complex_font};
  }
};

// Never fails: malformed XML keeps what each pass gathered before the fault.
Theme parse_theme(std::string_view xml);

// No colours, no typefaces, empty lists: what a deck without a theme uses.
const Theme& empty_theme();

// A bgRef's style entry: 1 to 1000 the fill styles, 1001 on the background fill styles.
const std::string* background_style_entry(const Theme& theme, std::int64_t idx);

// A shape style's reference into the theme's format scheme, with its own colour.
struct StyleReference {
  std::int64_t idx = 0;
  std::optional<model::Rgb> color;
};

// The family a run without one is drawn in: the theme's minor font, else the one
// PowerPoint's default theme names, so that the engine never falls back on its own.
std::string default_run_family(const Theme& theme);

// Gives every run of the page's text boxes and tables that names no family `family`.
void fill_missing_run_families(model::FixedPage& page, const std::string& family);

// A master's clrMap; the identity map when it has none or gives no name.
ColorMap read_master_color_map(std::string_view master_xml);

// A slide's or layout's clrMapOvr over the master's map. A partial override keeps only
// its own entries.
ColorMap read_color_map_override(std::string_view xml, const ColorMap& base);

}  // namespace kestrevane::parser::pptx
