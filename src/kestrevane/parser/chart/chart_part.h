// A chart part with its chart-style part, and the user-shape drawing over it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "kestrevane/model/chart.h"
#include "kestrevane/parser/chart/chart_space.h"
#include "kestrevane/parser/theme_colors.h"
#include "kestrevane/parser/theme_fonts.h"
#include "zip/archive.h"

namespace kestrevane::parser::chart {

inline constexpr std::string_view kChartStyleRelationshipType =
    "http://schemas.microsoft.com/office/2011/relationships/chartStyle";

// A theme line style's join and cap; 255 where the theme gives none.
struct ThemeLineStyle {
  std::uint8_t join = 255;
  std::uint8_t cap = 255;
};

// The data-point line defaults of a chart-style part's text; all unset when the part is
// malformed or ends with elements still open.
ChartStyleLineDefaults read_chart_style_line_defaults(std::string_view style_text);

std::optional<model::Chart> load_chart_part(const qv::zip::Archive& archive, std::string_view chart_path,
                                            std::string_view chart_text, const ThemeColorMap& theme,
                                            const ColorMap& color_map, std::size_t* dropped_series = nullptr);

std::vector<model::ChartUserShape> parse_chart_user_shapes(const qv::zip::Archive& archive,
                                                           std::string_view chart_path,
                                                           std::string_view chart_text,
                                                           const ThemeColorMap& theme,
                                                           const ColorMap& color_map, const ThemeFonts& fonts,
                                                           const std::vector<ThemeLineStyle>& line_styles);

// The scan of a user-shape drawing's text, for callers that read the part themselves.
std::vector<model::ChartUserShape> read_chart_user_shapes(std::string_view drawing_text,
                                                          const ThemeColorMap& theme, const ColorMap& color_map,
                                                          const ThemeFonts& fonts,
                                                          const std::vector<ThemeLineStyle>& line_styles);

}  // namespace kestrevane::parser::chart
