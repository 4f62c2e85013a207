// Paints, strokes, frames, markers and clipped rectangles of chart markup.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/charts/chart_markup.h"
#include "kestrevane/model/chart.h"

namespace kestrevane::charts {

using Palette = std::array<std::string_view, 6>;

// Entries are Typst colour expressions that go into markup as they stand. The views point at
// string literals, so they stay valid for the whole run. The alias fixes the length at six, so a
// longer list means changing Palette, which the other palette shares.
inline constexpr Palette SERIES_PALETTE = {"rgb(68, 114, 196)", "rgb(237, 125, 49)", "rgb(165, 165, 165)",
                                           "rgb(255, 192, 0)",  "rgb(91, 155, 213)",  "rgb(112, 173, 71)"};
// The bar list of the data table picks its fallback colours here by series index modulo 4, so only
// the first four entries appear there. Reordering those recolours both its bars and its legend.
inline constexpr Palette SLICE_PALETTE = {"rgb(66, 133, 244)", "rgb(219, 68, 55)",  "rgb(244, 180, 0)",
                                          "rgb(15, 157, 88)",  "rgb(171, 71, 188)", "rgb(0, 172, 193)"};

// The returned text is placed directly after `fill:` in markup, so it has to be a complete Typst
// colour expression.
std::string color_text(const model::Rgb& color, std::optional<double> alpha = std::nullopt);
std::string palette_color(const std::vector<model::Rgb>& colors, std::size_t index, const Palette& builtin);
std::string series_point_color(const model::ChartSeries& series, std::size_t palette_index, std::size_t point,
                               const std::vector<model::Rgb>& colors);
// The slice table passes the category index as `point` and calls this only where the series has a
// finite value at that index.
std::string point_fill_color(const model::ChartSeries& series, std::size_t point,
                             const std::vector<model::Rgb>& colors);
std::string chart_text_color_or_white(const model::Chart& chart);
std::optional<std::string> line_stroke_text(const model::ChartLine& line);
Fragment series_line_stroke(const model::ChartSeries& series, std::string_view paint);

std::string chart_area_fill_text(const model::ChartAreaFill& fill, std::uint8_t source_profile);
Fragment chart_area_stroke_text(const model::ChartAreaLine& line, std::uint8_t source_profile);
// A frame whose size is not finite still opens, as a zero-sized box, so that its closing
// brackets stay balanced.
void write_chart_frame_open(std::string& out, double width, double height, std::string_view fill,
                            const Fragment& stroke);
std::string title_style_suffix(const model::Chart& chart);

std::string marker_paint_text(std::optional<model::Rgb> color, std::optional<double> alpha,
                              std::string_view series_paint);
Fragment x_marker_polygon(double size, std::string_view fill, const Fragment& stroke);
struct MarkerPaint {
  std::string fill;
  // The default is a complete stroke argument marked finite, so a marker without an outline can
  // still be placed into a larger fragment unchanged.
  Fragment stroke{"none", true};
};
// Swept markers ask for this once and paint every band of the series with the result, so it
// depends on the series and not on a point.
MarkerPaint marker_paint(const model::ChartSeries& series, std::string_view series_paint);
// The series' own symbol, else the symbol its place in the chart gives.
model::MarkerSymbol marker_symbol_of(std::size_t series_index, const model::ChartSeries& series);
// Empty for a series without markers.
Fragment marker_markup(std::size_t series_index, const model::ChartSeries& series, double x, double y,
                    std::string_view series_paint, double size);

struct ClipRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// The content carries its finite flag along with its text; callers that join pieces into one path
// must combine the flags before passing it here.
void write_clipped(std::string& out, const std::optional<ClipRect>& clip, const Fragment& content);
void write_plot_rect(std::string& out, const std::optional<ClipRect>& clip, double px, double py, double pw,
                     double ph, double x, double y, double width, double height, std::string_view fill,
                     std::string_view stroke = "none");

}  // namespace kestrevane::charts
