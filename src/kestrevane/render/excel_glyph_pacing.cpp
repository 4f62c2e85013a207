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

void pace_text(const LayoutTree& tree, LayoutItem& item, double step, bool placed) {
  const double t = item.size;
  const std::size_t n = item.glyphs.size();
  if (!(t > 0) || n < 2 || !tree.nominal_advance) return;
  std::vector<double> nominal(n), actual(n), ems(n);
  for (std::size_t k = 0; k < n; ++k) {
    const Glyph& g = item.glyphs[k];
    if (g.y_advance != 0) return;
    const auto em = tree.nominal_advance(item.font, g.id);
    if (!em) return;
    ems[k] = *em;
    nominal[k] = finite_or_zero(*em * t / kRawPerPoint);
    actual[k] = finite_or_zero(g.x_advance * t / kRawPerPoint);
  }
  const double d0 = actual[0] - nominal[0];
  for (std::size_t k = 0; k + 1 < n; ++k) {
    if (std::abs(actual[k] - nominal[k] - d0) > 0.0001) return;
  }
  if (placed && std::abs(d0) < 1e-9) {
    const double size = t / kRawPerPoint;
    const double tracking = excel_dot_tracking(ems, size);
    if (tracking == 0) return;
    for (std::size_t k = 0; k + 1 < n; ++k) {
      item.glyphs[k].x_advance = finite_or_zero(ems[k] + tracking / size);
      actual[k] = finite_or_zero(item.glyphs[k].x_advance * t / kRawPerPoint);
    }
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

bool is_placed_text_start(const LayoutItem& item) {
  return item.kind == ItemKind::TagStart && item.element == "block" && item.label &&
         *item.label == kExcelPlacedTextLabel;
}

}  // namespace

double excel_dot_tracking(std::span<const double> em, double size) {
  const std::size_t n = em.size();
  if (n < 2) return 0.0;
  double exact = 0, paced = 0;
  for (std::size_t k = 0; k + 1 < n; ++k) {
    exact += em[k] * size;
    paced += std::round(em[k] * (size / kExcelPrinterDot)) * kExcelPrinterDot;
  }
  const double tracking = (paced - exact) / static_cast<double>(n - 1);
  return std::isfinite(tracking) ? tracking : 0.0;
}

bool page_has_sheet_tables(const LayoutTree& tree, std::size_t frame) {
  return frame_holds(tree, frame, [](const LayoutItem& item) { return sheet_table_step(item).has_value(); });
}

void pace_excel_glyphs(LayoutTree& tree, std::size_t frame, bool active0, double step0, bool placed0) {
  bool active = active0;
  double step = step0;
  bool placed = placed0;
  std::optional<ElementLocation> table;
  std::optional<ElementLocation> placed_text;
  const std::vector<std::size_t> items = tree.frame(frame).items;
  for (std::size_t id : items) {
    LayoutItem& item = tree.item(id);
    if (item.kind == ItemKind::Group) {
      pace_excel_glyphs(tree, item.child_frame, active, step, placed);
    } else if (is_placed_text_start(item)) {
      placed = true;
      placed_text = item.location;
    } else if (item.kind == ItemKind::TagEnd && placed_text && item.location == *placed_text) {
      placed = placed0;
      placed_text.reset();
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
      pace_text(tree, item, step, placed);
    }
  }
}

}  // namespace kestrevane::render
