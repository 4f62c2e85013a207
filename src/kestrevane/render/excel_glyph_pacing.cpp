#include "kestrevane/render/excel_glyph_pacing.h"

#include <cmath>
#include <optional>
#include <vector>

#include "kestrevane/render/excel_fill_paint.h"

namespace kestrevane::render {
namespace {

// A sheet table, or the block whose cells were placed instead of laid out in one.
std::optional<double> sheet_table_step(const LayoutItem& item) {
  const bool sheet_element = is_table_start(item) || (item.kind == ItemKind::TagStart && item.element == "block");
  if (!sheet_element || !item.label) return std::nullopt;
  return excel_label_step(*item.label);
}

void pace_text(const LayoutTree& tree, LayoutItem& item, double step) {
  const double t = item.size;
  const std::size_t n = item.glyphs.size();
  if (!(t > 0) || n < 2 || !tree.nominal_advance) return;
  std::vector<double> nominal(n), actual(n);
  for (std::size_t k = 0; k < n; ++k) {
    const Glyph& g = item.glyphs[k];
    if (g.y_advance != 0) return;
    const auto em = tree.nominal_advance(item.font, g.id);
    if (!em) return;
    nominal[k] = finite_or_zero(*em * t / kRawPerPoint);
    actual[k] = finite_or_zero(g.x_advance * t / kRawPerPoint);
  }
  const double d0 = actual[0] - nominal[0];
  for (std::size_t k = 0; k + 1 < n; ++k) {
    if (std::abs(actual[k] - nominal[k] - d0) > 0.0001) return;
  }
  std::vector<double> snapped(n - 1);
  double snapped_sum = 0, actual_sum = 0;
  for (std::size_t k = 0; k + 1 < n; ++k) {
    snapped[k] = std::round(nominal[k] / step) * step;
    snapped_sum += snapped[k];
    actual_sum += actual[k];
  }
  if (std::abs(snapped_sum - actual_sum) > 1e-7) return;
  for (std::size_t k = 0; k + 1 < n; ++k) {
    item.glyphs[k].x_advance = finite_or_zero(snapped[k] * kRawPerPoint / t);
  }
}

}  // namespace

bool page_has_sheet_tables(const LayoutTree& tree, std::size_t frame) {
  return frame_holds(tree, frame, [](const LayoutItem& item) { return sheet_table_step(item).has_value(); });
}

void pace_excel_glyphs(LayoutTree& tree, std::size_t frame, bool active0, double step0) {
  bool active = active0;
  double step = step0;
  std::optional<ElementLocation> table;
  const std::vector<std::size_t> items = tree.frame(frame).items;
  for (std::size_t id : items) {
    LayoutItem& item = tree.item(id);
    if (item.kind == ItemKind::Group) {
      pace_excel_glyphs(tree, item.child_frame, active, step);
    } else if (const auto table_step = sheet_table_step(item)) {
      active = true;
      step = *table_step;
      table = item.location;
    } else if (item.kind == ItemKind::TagEnd && table) {
      if (item.location == *table) {
        active = active0;
        step = step0;
        table.reset();
      }
    } else if (item.kind == ItemKind::Text && active) {
      pace_text(tree, item, step);
    }
  }
}

}  // namespace kestrevane::render
