// The bands around a plot and the legend's room and entries, estimated from text sizes,
// measured label widths and fixed coefficients per source profile.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/charts/value_scale.h"
#include "kestrevane/model/chart.h"

namespace kestrevane::charts {

struct PlotFrame {
  bool framed = false;
  double width = 0;
  double height = 0;
};

struct Extent {
  double width = 0;
  double height = 0;
};

struct CategoryLabelMode {
  bool rotate = false;
  std::size_t lines = 1;
};

struct ValueAxisLabelMeasure {
  double gap = 0;
  double width = 0;
  double line_height = 0;
};

struct LabelBox {
  double gap = 0;
  double width = 0;
};

struct AxisBands {
  double left = 0;
  double bottom = 0;
  double left_extra = 0;  // of `left`, the room a value table's names take past the value labels
};

struct EdgeReserves {
  double top = 0;
  double right = 0;
};

struct LegendMargins {
  double left = 0;
  double right = 0;
  double top = 0;
  double bottom = 0;
  bool horizontal = false;
};
// The room a line or scatter plot leaves its legend, by where the legend stands.
LegendMargins plot_legend_margins(const model::Chart& chart);


struct LegendKeyBox {
  double width = 0;
  double height = 0;
  double inset = 0;
};

bool is_column_chart(const model::Chart& chart);
bool is_bar_chart(const model::Chart& chart);

// The words of a label, split at any run of Unicode white space.
std::vector<std::string> split_label_words(std::string_view text);

std::optional<double> widest_category_label_pt(const model::Chart& chart);
std::optional<double> label_width_pt(const model::Chart& chart, std::string_view text);
std::optional<std::vector<std::string>> wrap_label_words(const model::Chart& chart, std::string_view text,
                                                         double limit);
double category_slot_width(const model::Chart& chart, bool framed, double frame_width);
CategoryLabelMode category_label_mode(const model::Chart& chart, const PlotFrame& frame);
double category_label_band_width(const model::Chart& chart);
double horizontal_category_label_width(const model::Chart& chart);

std::vector<std::string> value_tick_label_texts(const model::Chart& chart);
std::optional<double> widest_value_label_pt(const model::Chart& chart);
std::optional<double> value_label_line_height(const model::Chart& chart);
std::optional<ValueAxisLabelMeasure> measure_value_axis_labels(const model::Chart& chart);
std::optional<double> workbook_value_band_width(const model::Chart& chart);
std::optional<ValueAxisLabelMeasure> presentation_value_label_metrics(const model::Chart& chart);
double value_axis_band_width(const model::Chart& chart);
LabelBox value_label_box(const model::Chart& chart);
double value_label_overhang(const model::Chart& chart);
double secondary_axis_band_width(const model::Chart& chart);
AxisMax presentation_value_scale(const model::Chart& chart, bool horizontal, double plot_length, double data_max);

// An axis title beside or under the plot.
struct AxisTitle {
  const std::string* text = nullptr;  // none when the axis has no title
  double size = 10;
  bool bold = true;
  double band = 0;  // the room it takes across the axis
};
// The title of the axis along the left edge, or of the one along the bottom.
AxisTitle axis_title(const model::Chart& chart, bool left);

AxisBands axis_band_size(const model::Chart& chart, const PlotFrame& frame);
std::optional<double> presentation_title_height(const model::Chart& chart);
EdgeReserves plot_edge_reserves(const model::Chart& chart, bool on, double title_height);
Extent bar_plot_area_size(const model::Chart& chart, const PlotFrame& frame, double title_height);
Extent measure_bar_chart_height(const model::Chart& chart);

double legend_text_size(const model::Chart& chart);
bool legend_size_given(const model::Chart& chart);
std::string legend_family(const model::Chart& chart);
bool legend_bold(const model::Chart& chart);
double legend_row_height(const model::Chart& chart);
std::optional<double> legend_key_size(const model::Chart& chart);
LegendKeyBox legend_key_box(const model::Chart& chart);
std::optional<double> legend_label_gap(const model::Chart& chart, std::span<const std::string> texts);
std::vector<double> legend_entry_widths(const model::Chart& chart, double key_width, double gap,
                                        std::span<const std::string> names);
LegendMargins legend_margins(const model::Chart& chart);
// The legend room of pies and radars.
LegendMargins round_legend_margins(const model::Chart& chart);

}  // namespace kestrevane::charts
