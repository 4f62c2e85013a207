/*
 * Writes a chart as Typst markup, drawn by `charts::render_chart` inside up to two wrappers: an
 * unbreakable block and a font scope. The overload that takes a context turns the chart's extent
 * into a fixed size and hands it to the other one. A chart of fixed size gets no unbreakable
 * block; without one its layout kind, or an estimate of its height, decides.
 */
#include <cmath>

#include "kestrevane/charts/plot_area.h"
#include "kestrevane/charts/render_chart.h"
#include "kestrevane/fonts/document_families.h"
#include "kestrevane/markup/font_value.h"
#include "kestrevane/model/chart_layout.h"
#include "kestrevane/typst_gen/blocks/picture_blocks.h"
#include "kestrevane/typst_gen/number_text.h"
#include "kestrevane/typst_gen/text/nfc_string.h"
#include "kestrevane/typst_gen/text/tab_stops.h"
#include "kestrevane/typst_gen/text/text_runs.h"

namespace kestrevane::typst_gen {
namespace {

constexpr double kUnbreakableHeight = 620;

// Only table and bar layouts are estimated; with no estimate the caller leaves the chart
// breakable. A data table counts 16 per category plus 90, so 33 categories give 618 and stay whole
// under the limit of 620, while 34 give 634 and may break.
std::optional<double> estimated_height(const model::Chart& chart, model::ChartLayoutKind kind) {
  if (kind == model::ChartLayoutKind::DataTable) return static_cast<double>(chart.categories.size()) * 16 + 90;
  if (kind == model::ChartLayoutKind::Bars) return charts::measure_bar_chart_height(chart).height + 24;
  return std::nullopt;
}

}  // namespace

void write_chart_block(std::string& out, const model::Chart& chart, std::optional<Size2> fixed_size,
                       std::optional<model::Point> page_position) {
  bool unbreakable = false;
  if (!fixed_size) {
    const model::ChartLayoutKind kind = model::classify_chart_layout(chart);
    if (kind == model::ChartLayoutKind::LinePlot || kind == model::ChartLayoutKind::Pie ||
        kind == model::ChartLayoutKind::Radar || kind == model::ChartLayoutKind::Scatter) {
      unbreakable = true;
    } else if (const auto height = estimated_height(chart, kind)) {
      unbreakable = *height <= kUnbreakableHeight;
    }
  }
  if (unbreakable) out += "#block(breakable: false)[\n";
  const bool font_scope = chart.font_family.has_value();
  // The font scope opens inside the block, so its bracket has to close first below.
  if (font_scope) {
    out += "#[\n#set text(font: " +
           markup::resolve_chart_font_families(*chart.font_family, fonts::collect_chart_text(chart)) + ")\n";
  }
  std::optional<charts::FrameSize> frame;
  if (fixed_size) frame = charts::FrameSize{fixed_size->width, fixed_size->height};
  charts::render_chart(out, chart, frame, page_position);
  if (font_scope) out += "]\n";
  if (unbreakable) out += "]\n";
}

ConvertOutcome<void> write_chart_block(std::string& out, const model::Chart& chart, TypstGenContext&) {
  // A document's chart is as large as the drawing that holds it.
  std::optional<Size2> size;
  // An extent that is not finite counts as none.
  if (chart.extent && std::isfinite((*chart.extent)[0]) && std::isfinite((*chart.extent)[1])) {
    size = Size2{(*chart.extent)[0], (*chart.extent)[1]};
  }
  write_chart_block(out, chart, size, std::nullopt);
  return {};
}

}  // namespace kestrevane::typst_gen
