/*
 * Sends a chart to the writer for its classified layout, so the kind of drawing is decided in one
 * place before any output.
 */
#include "kestrevane/charts/render_chart.h"

#include "kestrevane/model/chart_layout.h"

namespace kestrevane::charts {

void render_chart(std::string& out, const model::Chart& chart, const std::optional<FrameSize>& frame,
                  const std::optional<SheetOffset>& offset) {
  // There is no default case, so a layout kind added without a case here would write nothing. The
  // pie and data table writers take no sheet offset.
  switch (model::classify_chart_layout(chart)) {
    case model::ChartLayoutKind::Bars:
      write_bar_plot(out, chart, frame, offset);
      return;
    case model::ChartLayoutKind::LinePlot:
      write_line_plot(out, chart, frame, offset);
      return;
    case model::ChartLayoutKind::Pie:
      write_pie_chart(out, chart, frame);
      return;
    case model::ChartLayoutKind::Radar:
      write_radar_chart(out, chart, frame, offset);
      return;
    case model::ChartLayoutKind::Scatter:
      write_scatter_plot(out, chart, frame, offset);
      return;
    case model::ChartLayoutKind::DataTable:
      write_data_table(out, chart, frame);
      return;
  }
}

}  // namespace kestrevane::charts
