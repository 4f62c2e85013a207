// Drawing primitives the chart writers share: frame and title, manual plot rectangle,
// lines and ticks, the secondary axis, curves, markers, legend keys and positions, and
// the user shapes drawn over a chart.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/charts/chart_markup.h"
#include "kestrevane/charts/plot_area.h"
#include "kestrevane/charts/value_scale.h"
#include "kestrevane/model/chart.h"

namespace kestrevane::charts {

struct PlotBox {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

bool write_chart_frame_and_title(std::string& out, const model::Chart& chart, const std::optional<std::string>& title,
                                 const std::optional<FrameSize>& frame, double pw, double ph, double band,
                                 bool banded);
void close_chart_frame(std::string& out, bool title_written);
std::optional<PlotBox> manual_plot_rect(const model::Chart& chart, const std::optional<FrameSize>& frame,
                                        double band);

void write_vline(std::string& out, double x, double y, double length, std::string_view stroke);
void write_hline(std::string& out, double x, double y, double length, std::string_view stroke);
// The left axis's title turned up the band `left_band` wide left of the plot, and the bottom
// axis's title in the band that ends at `bottom_edge`.
void write_axis_titles(std::string& out, const AxisTitle& left, const AxisTitle& bottom, const PlotBox& plot,
                       double left_band, double bottom_edge);
void write_htick(std::string& out, double x, double y, double left, double right, std::string_view stroke);
void write_vtick(std::string& out, double x, double y, double below, double above, std::string_view stroke);

// Every how many categories a category axis draws a tick and a label: 1 up to a thousand
// categories, more past them so that no axis draws more than 1,001 ticks. A hundred
// thousand labels in slots narrower than a glyph show nothing and cost the engine gigabytes.
std::size_t category_mark_step(std::size_t categories);

// Outside and inside lengths of a tick mark.
struct TickLengths {
  double outside = 0;
  double inside = 0;
  bool drawn = false;
};
TickLengths tick_lengths(model::TickMark mark, double length);
// s × 0.9521484375 / 3, or 3.173828125 without a size.
double tick_length(std::optional<double> size);

// At most 1,001 offsets; none unless length and step are finite and the step positive.
std::vector<double> tick_offsets(double length, double step);

struct AxisGeometry {
  double plot_x = 0;
  double plot_y = 0;
  double plot_width = 0;
  double plot_height = 0;
  double label_gap = 0;
  double label_width = 0;
};
void write_secondary_value_axis(std::string& out, const model::Chart& chart, const model::SecondaryValueAxis& axis,
                                const ValueAxisScale& scale, const AxisGeometry& geometry);

struct XY {
  double x = 0;
  double y = 0;
};
struct CurvePoint {
  double x = 0;
  double y = 0;
  XY in;
  XY out;
};
Fragment curve_path_elements(std::span<const XY> points);
void write_filled_curve(std::string& out, std::string_view paint, std::span<const CurvePoint> points,
                        std::string_view stroke = "none");

void write_point_marker(std::string& out, std::size_t series_index, const model::ChartSeries& series, double x,
                        double y, std::string_view paint, const std::optional<SheetOffset>& snap);
// The stroke of a series' own outline, "none" without one.
std::string series_outline_stroke(const model::ChartSeries& series);
// The legend key of a filled series (an area): a square in the room of a line sample.
Fragment legend_area_key(const model::ChartSeries& series, std::string_view paint, double text_size);
Fragment legend_line_sample(std::size_t series_index, const model::ChartSeries& series, std::string_view paint,
                         double row_height);

struct LegendLayout {
  bool right_aligned = false;
  double column_width = 0;
  double right_inset = 0;
  std::vector<double> entry_widths;
  double row_height = 14;
  double y_offset = 0;
  double width_reduction = 0;
  double x_offset = 0;
};
XY legend_entry_position(const LegendMargins& margins, model::LegendPosition position, std::size_t i, std::size_t n,
                         const PlotBox& box, const LegendLayout& layout);

void write_chart_user_shapes(std::string& out, std::span<const model::ChartUserShape> shapes, double width,
                             double height, double offset);

}  // namespace kestrevane::charts
