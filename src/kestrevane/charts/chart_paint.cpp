/*
 * Turns the colours, fills and lines of a chart model into Typst paint and stroke text, and draws
 * markers and plot rectangles with them. The colour functions go from the most specific setting to
 * the most general and end at a palette or a fixed default. marker_markup joins the symbol choice
 * and the marker's paint into one placed element, and write_plot_rect hands its rectangle to
 * write_clipped. Functions that return a Fragment pass the finite flag on, so their callers can
 * still drop the element.
 */
#include "kestrevane/charts/chart_paint.h"

#include <algorithm>
#include <cmath>
#include <variant>

namespace kestrevane::charts {
namespace {

std::string paint_rgb(const model::Rgb& c) {
  return "rgb(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

const char* cap_name(std::uint8_t code) {
  switch (code) {
    case 0: return "butt";
    case 1: return "round";
    case 2: return "square";
    default: return nullptr;
  }
}

const char* join_name(std::uint8_t code) {
  switch (code) {
    case 0: return "round";
    case 1: return "bevel";
    case 2: return "miter";
    default: return nullptr;
  }
}

}  // namespace

// Without an alpha the colour has three components. With one, it is clamped to 0 to 1 and scaled
// to a byte, so 0.5 gives 127.5 and is written as 128; a NaN counts as fully transparent.
std::string color_text(const model::Rgb& color, std::optional<double> alpha) {
  if (!alpha) return paint_rgb(color);
  double a = std::isnan(*alpha) ? 0.0 : std::clamp(*alpha, 0.0, 1.0);
  a = std::clamp(std::round(a * 255), 0.0, 255.0);
  return "rgb(" + std::to_string(color.r) + ", " + std::to_string(color.g) + ", " + std::to_string(color.b) + ", " +
         std::to_string(static_cast<int>(a)) + ")";
}

// The index wraps round, so a chart may have more series or points than colours: index 7 of 6
// colours takes the second one. The builtin palette serves only when the chart brings no colours.
std::string palette_color(const std::vector<model::Rgb>& colors, std::size_t index, const Palette& builtin) {
  if (!colors.empty()) return paint_rgb(colors[index % colors.size()]);
  return std::string(builtin[index % builtin.size()]);
}

// The point's own colour wins over the series' fill, and that over the palette. The palette index
// is the series' own if it has one, so the points of a series share one palette colour.
std::string series_point_color(const model::ChartSeries& series, std::size_t palette_index, std::size_t point,
                               const std::vector<model::Rgb>& colors) {
  if (point < series.point_colors.size() && series.point_colors[point]) return paint_rgb(*series.point_colors[point]);
  if (series.fill_color) return paint_rgb(*series.fill_color);
  return palette_color(colors, series.palette_index.value_or(palette_index), SERIES_PALETTE);
}

std::string point_fill_color(const model::ChartSeries& series, std::size_t point,
                             const std::vector<model::Rgb>& colors) {
  // The point's mode comes before the series': a point set to NoFill is empty whatever the series
  // says, and only an unspecified point takes over the series' NoFill.
  const model::ChartFillMode mode =
      point < series.point_fill_modes.size() ? series.point_fill_modes[point] : model::ChartFillMode::Unspecified;
  if (mode == model::ChartFillMode::NoFill) return "none";
  if (mode == model::ChartFillMode::Unspecified && series.fill_mode == model::ChartFillMode::NoFill) return "none";
  if (point < series.point_colors.size() && series.point_colors[point]) return paint_rgb(*series.point_colors[point]);
  if (series.fill_color) return paint_rgb(*series.fill_color);
  // Unlike series_point_color this picks by point, so that the points of one series differ in
  // colour.
  return palette_color(colors, point, SLICE_PALETTE);
}

std::string chart_text_color_or_white(const model::Chart& chart) {
  if (chart.text_style.color) return color_text(*chart.text_style.color, chart.text_style.alpha);
  return "white";
}

// An empty result means that no line is to be drawn, while a line left unspecified gets the
// default grey stroke. A non-finite width falls back to 0.75, so the text is usable without
// checking a flag.
std::optional<std::string> line_stroke_text(const model::ChartLine& line) {
  if (std::holds_alternative<model::chart_line::NoLine>(line)) return std::nullopt;
  const auto* l = std::get_if<model::chart_line::Line>(&line);
  if (!l) return std::string("0.75pt + rgb(134, 134, 134)");
  const double width = l->width && std::isfinite(*l->width) ? *l->width : 0.75;
  // An alpha counts only together with the line's own colour; the default grey stays opaque.
  const std::string paint = color_text(l->color.value_or(model::Rgb{134, 134, 134}), l->color ? l->alpha : std::nullopt);
  return fill("{}pt + {}", {width, paint}).text;
}

Fragment series_line_stroke(const model::ChartSeries& series, std::string_view paint) {
  const double w = series.line_width.value_or(2);
  const char* cap = series.line_cap ? cap_name(*series.line_cap) : nullptr;
  const char* join = series.line_join ? join_name(*series.line_join) : nullptr;
  // The short form is enough until a cap, a join or a miter limit has to be named, which takes a
  // Typst dictionary. Codes without a name give a null pointer and are left out like an unset
  // value.
  if (!cap && !join && !series.miter_limit) return fill("{}pt + {}", {w, paint});
  Fragment p = fill("(paint: {}, thickness: {}pt", {paint, w});
  if (cap) p.text += std::string(", cap: \"") + cap + "\"";
  if (join) p.text += std::string(", join: \"") + join + "\"";
  if (series.miter_limit) {
    const Fragment m = fill(", miter-limit: {}", {*series.miter_limit});
    p.text += m.text;
    p.finite = p.finite && m.finite;
  }
  p.text += ")";
  return p;
}

std::string chart_area_fill_text(const model::ChartAreaFill& f, std::uint8_t source_profile) {
  if (f.mode == model::ChartFillMode::Solid) return paint_rgb(f.color);
  // Excel's and PowerPoint's automatic chart area is white: cells or shapes under the chart
  // never show through. A slide's dark styles come with their own area from the reader.
  if (f.mode == model::ChartFillMode::Unspecified && source_profile <= 2) return paint_rgb(model::Rgb{255, 255, 255});
  return "none";
}

// An unspecified outline is drawn as a thin grey line, except for profile 2, where it is none.
Fragment chart_area_stroke_text(const model::ChartAreaLine& line, std::uint8_t source_profile) {
  if (std::holds_alternative<model::chart_area_line::NoLine>(line)) return {"none", true};
  const auto* l = std::get_if<model::chart_area_line::Line>(&line);
  if (!l) return {source_profile == 2 ? "none" : "0.75pt + rgb(134, 134, 134)", true};
  return fill("{}pt + {}", {l->width.value_or(0.75), paint_rgb(l->color.value_or(model::Rgb{134, 134, 134}))});
}

// Appends directly and not through emit: close_chart_frame writes the closing bracket in any case,
// so the opening one must not be dropped. Non-finite sizes therefore become 0 and a non-finite
// stroke becomes none.
void write_chart_frame_open(std::string& out, double width, double height, std::string_view fill_text,
                            const Fragment& stroke) {
  const double w = std::isfinite(width) ? width : 0;
  const double h = std::isfinite(height) ? height : 0;
  out += fill("#box(width: {}pt, height: {}pt, fill: {}, stroke: {})[\n",
              {w, h, fill_text, stroke.finite ? stroke.text : std::string("none")})
             .text;
}

// Each part starts with a comma, because the suffix follows a size argument. Bold falls back from
// the title to the chart text, and alpha is taken from the same style as the colour.
std::string title_style_suffix(const model::Chart& chart) {
  const bool bold = chart.title_style.bold.value_or(chart.text_style.bold.value_or(false));
  std::string out;
  if (bold) out += ", weight: \"bold\"";
  if (chart.title_style.color) {
    out += ", fill: " + color_text(*chart.title_style.color, chart.title_style.alpha);
  } else if (chart.text_style.color) {
    out += ", fill: " + color_text(*chart.text_style.color, chart.text_style.alpha);
  }
  return out;
}

std::string marker_paint_text(std::optional<model::Rgb> color, std::optional<double> alpha,
                              std::string_view series_paint) {
  std::string base = color ? paint_rgb(*color) : std::string(series_paint);
  if (!alpha) return base;
  const double a = std::isnan(*alpha) ? 0.0 : std::clamp(*alpha, 0.0, 1.0);
  // Typst's transparentize takes the share to remove, so an alpha of 0.25 becomes 75%. It works on
  // any colour expression, which lets the series' paint be passed in as text.
  return fill("{}.transparentize({}%)", {base, (1 - a) * 100}).text;
}

// Walks the twelve corners of a cross whose arms are a third of the size wide: with s 6 the
// coordinates are 0, 2, 4 and 6. The order of the arguments is the order of the outline, so
// swapping two pairs would make it cross itself.
Fragment x_marker_polygon(double s, std::string_view fill_text, const Fragment& stroke) {
  const double t = s / 3;
  const double u = s * 2 / 3;
  return fill(
      "polygon(fill: {}, stroke: {}, ({}pt, 0pt), ({}pt, 0pt), ({}pt, {}pt), ({}pt, {}pt), ({}pt, {}pt), "
      "({}pt, {}pt), ({}pt, {}pt), ({}pt, {}pt), ({}pt, {}pt), (0pt, {}pt), (0pt, {}pt), ({}pt, {}pt))",
      {fill_text, stroke, t, u, u, t, s, t, s, u, u, u, u, s, t, s, t, u, u, t, t, t});
}

MarkerPaint marker_paint(const model::ChartSeries& series, std::string_view series_paint) {
  MarkerPaint paint;
  paint.fill = series.marker.fill_mode == model::ChartFillMode::NoFill
                   ? std::string("none")
                   : marker_paint_text(series.marker.fill_color, series.marker.fill_alpha, series_paint);
  // Only an explicit line sets the stroke; otherwise it keeps the default of MarkerPaint. Fill and
  // line both fall back to the series' paint when they have no colour of their own.
  if (const auto* l = std::get_if<model::chart_line::Line>(&series.marker.line)) {
    paint.stroke = fill("{}pt + {}", {l->width.value_or(0.75), marker_paint_text(l->color, l->alpha, series_paint)});
  }
  return paint;
}

model::MarkerSymbol marker_symbol_of(std::size_t series_index, const model::ChartSeries& series) {
  if (series.marker_symbol) return *series.marker_symbol;
  static constexpr model::MarkerSymbol kCycle[] = {model::MarkerSymbol::Diamond, model::MarkerSymbol::Square,
                                                   model::MarkerSymbol::Triangle, model::MarkerSymbol::X};
  // Series without a symbol go through the four shapes in turn: index 5 takes the second, a
  // square.
  return kCycle[series_index % 4];
}

// x and y are the marker's centre. Each shape is drawn in a square of side s from its top left
// corner, so the placement moves it back by half of s.
Fragment marker_markup(std::size_t series_index, const model::ChartSeries& series, double x, double y,
                    std::string_view series_paint, double s) {
  const MarkerPaint paint = marker_paint(series, series_paint);
  const std::string& fill_text = paint.fill;
  const Fragment& stroke = paint.stroke;
  const double h = s / 2;
  const model::MarkerSymbol symbol = marker_symbol_of(series_index, series);
  Fragment shape;
  switch (symbol) {
    case model::MarkerSymbol::NoMarker:
      // An empty fragment still counts as finite, so callers can emit or nest it and nothing is
      // drawn.
      return {};
    case model::MarkerSymbol::Circle:
      shape = fill("circle(radius: {}pt, fill: {}, stroke: {})", {h, fill_text, stroke});
      break;
    case model::MarkerSymbol::Diamond:
      shape = fill("polygon(fill: {}, stroke: {}, ({}pt, 0pt), ({}pt, {}pt), ({}pt, {}pt), (0pt, {}pt))",
                   {fill_text, stroke, h, s, h, h, s, h});
      break;
    case model::MarkerSymbol::Square:
      shape = fill("rect(width: {}pt, height: {}pt, fill: {}, stroke: {})", {s, s, fill_text, stroke});
      break;
    case model::MarkerSymbol::Triangle:
      shape = fill("polygon(fill: {}, stroke: {}, ({}pt, 0pt), ({}pt, {}pt), (0pt, {}pt))",
                   {fill_text, stroke, h, s, s, s});
      break;
    case model::MarkerSymbol::X:
      shape = x_marker_polygon(s, fill_text, stroke);
      break;
  }
  return fill("#place(top + left, dx: {}pt, dy: {}pt, {})\n", {x - h, y - h, shape});
}

void write_clipped(std::string& out, const std::optional<ClipRect>& clip, const Fragment& content) {
  if (!clip) {
    emit(out, fill("{}\n", {content}));
    return;
  }
  // The inner placement takes the clip's origin off again, so the content keeps its chart
  // coordinates: with a clip at x 30, something at 50 sits at 20 inside the box and still appears
  // at 50.
  emit(out, fill("#place(top + left, dx: {}pt, dy: {}pt, box(width: {}pt, height: {}pt, clip: true)[#place(top + "
                 "left, dx: {}pt, dy: {}pt)[{}]])\n",
                 {clip->x, clip->y, clip->width, clip->height, -clip->x, -clip->y, content}));
}

void write_plot_rect(std::string& out, const std::optional<ClipRect>& clip, double px, double py, double pw,
                     double ph, double x, double y, double width, double height, std::string_view fill_text,
                     std::string_view stroke) {
  // A rectangle without area or outline paints nothing; a chart of many categories holds
  // hundreds of thousands of them, each an element the engine lays out.
  if (stroke == "none" && !(width > 0 && height > 0)) return;
  // Rectangles that reach past the plot get a clipping box of their own. The tolerance keeps
  // rounding errors at the edges from adding that box to rectangles that just fill the plot.
  const bool outside = x < px - 1e-6 || y < py - 1e-6 || x + width > px + pw + 1e-6 || y + height > py + ph + 1e-6;
  Fragment rect;
  if (outside) {
    // The box sits at the plot's corner, so the rectangle's position is taken relative to it: x 25
    // with px 40 becomes -15, and those 15pt are cut off.
    rect = fill("#place(top + left, dx: {}pt, dy: {}pt, box(width: {}pt, height: {}pt, clip: true)[#place(top + left, "
                "dx: {}pt, dy: {}pt, rect(width: {}pt, height: {}pt, fill: {}, stroke: {}))])",
                {px, py, pw, ph, x - px, y - py, width, height, fill_text, stroke});
  } else {
    rect = fill("#place(top + left, dx: {}pt, dy: {}pt, rect(width: {}pt, height: {}pt, fill: {}, stroke: {}))",
                {x, y, width, height, fill_text, stroke});
  }
  // The caller's clip applies on top of the plot's, so only what lies inside both is seen.
  write_clipped(out, clip, rect);
}

}  // namespace kestrevane::charts
