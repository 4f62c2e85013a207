#include <cmath>

#include "kestrevane/document_families.h"
#include "kestrevane/markup/font_value.h"
#include "kestrevane/model/chart_layout.h"
#include "kestrevane/typst_gen/blocks/picture_blocks.h"
#include "kestrevane/typst_gen/number_text.h"
#include "kestrevane/typst_gen/service_seams.h"
#include "kestrevane/typst_gen/text_seams.h"

namespace kestrevane::typst_gen {
namespace {

constexpr double kUnbreakableHeight = 620;

// The chart renderer's drawing is not available in this build: a framed box of the
// chart's size holds its place, with the chart's title when it has one.
void write_chart_placeholder(std::string& out, const model::Chart& chart, std::optional<Size2> fixed_size) {
  out += "#rect(";
  if (fixed_size && std::isfinite(fixed_size->width) && std::isfinite(fixed_size->height)) {
    out += "width: " + pt(std::max(0.0, fixed_size->width)) + ", height: " + pt(std::max(0.0, fixed_size->height));
  } else {
    out += "width: 100%, height: 216pt";
  }
  out += ", stroke: 0.5pt + rgb(191, 191, 191))[";
  if (chart.title && !chart.title->empty()) out += "#align(center + horizon)[" + nfc_string(*chart.title) + "]";
  out += "]\n";
}

// None while the bar layout cannot be measured without the renderer.
std::optional<double> estimated_height(const model::Chart& chart, model::ChartLayoutKind kind) {
  if (kind == model::ChartLayoutKind::DataTable) return static_cast<double>(chart.categories.size()) * 16 + 90;
  return std::nullopt;
}

}  // namespace

void write_chart_block(std::string& out, const model::Chart& chart, std::optional<Size2> fixed_size,
                       std::optional<model::Point> /*page_position*/) {
  bool unbreakable = false;
  if (!fixed_size) {
    const model::ChartLayoutKind kind = model::classify_chart_layout(chart);
    if (kind == model::ChartLayoutKind::LinePlot || kind == model::ChartLayoutKind::Pie ||
        kind == model::ChartLayoutKind::Radar) {
      unbreakable = true;
    } else if (const auto height = estimated_height(chart, kind)) {
      unbreakable = *height <= kUnbreakableHeight;
    }
  }
  if (unbreakable) out += "#block(breakable: false)[\n";
  const bool font_scope = chart.font_family.has_value();
  if (font_scope) {
    out += "#[\n#set text(font: " +
           markup::resolve_chart_font_families(*chart.font_family, collect_chart_text(chart)) + ")\n";
  }
  write_chart_placeholder(out, chart, fixed_size);
  if (font_scope) out += "]\n";
  if (unbreakable) out += "]\n";
}

ConvertOutcome<void> write_chart_block(std::string& out, const model::Chart& chart, TypstGenContext&) {
  write_chart_block(out, chart, std::nullopt, std::nullopt);
  return {};
}

}  // namespace kestrevane::typst_gen
