/*
 * Adjusts the cell fills of specially labelled tables in a laid-out tree. The labels are collected
 * first, giving a map from a table's span to its step and reach; painting then looks up plain
 * filled rectangles by span, shifts and enlarges them and reorders them within their frame.
 * Painting changes the tree in place, so a second run would shift and enlarge them again.
 */
#include "kestrevane/render/excel_fill_paint.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>
#include <vector>

namespace kestrevane::render {
namespace {

constexpr std::string_view kLabelPrefix = "zvk-excel-fill-";

// Ascending by the total order of doubles: NaN sorts after every number.
bool total_less(double a, double b) {
  // A plain comparison would make NaN equivalent to every number and break the strict ordering the
  // sort needs.
  const bool an = std::isnan(a), bn = std::isnan(b);
  if (an || bn) return !an && bn;
  return a < b;
}

}  // namespace

std::optional<double> excel_label_step(std::string_view label) {
  if (!label.starts_with(kLabelPrefix)) return std::nullopt;
  // The text after the last dash must be a number to its very end: "zvk-excel-fill-0.24" gives
  // 0.24, "zvk-excel-fill-0.24pt" gives nothing.
  const std::string_view number = label.substr(label.rfind('-') + 1);
  double value = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (number.empty() || ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
  if (!std::isfinite(value) || value <= 0) return std::nullopt;
  return value;
}

double excel_label_reach(std::string_view label) {
  if (!excel_label_step(label)) return kExcelPrinterDot;
  // With the step cut off, the last part is a reach only if it starts with r:
  // "zvk-excel-fill-r0.5-0.24" leaves "r0.5" and gives 0.5, while "zvk-excel-fill-0.24" leaves
  // "fill" and gives the default.
  const std::string_view head = label.substr(0, label.rfind('-'));
  const std::size_t dash = head.rfind('-');
  if (dash == std::string_view::npos || head.substr(dash + 1, 1) != "r") return kExcelPrinterDot;
  const std::string_view number = head.substr(dash + 2);
  double value = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (number.empty() || ec != std::errc() || end != number.data() + number.size()) return kExcelPrinterDot;
  return std::isfinite(value) && value > 0 && value < 1 ? value : kExcelPrinterDot;
}

void collect_excel_fill_labels(const LayoutTree& tree, std::size_t frame, ExcelFillMap& map) {
  for (std::size_t id : tree.frame(frame).items) {
    const LayoutItem& item = tree.item(id);
    if (item.kind == ItemKind::Group) {
      collect_excel_fill_labels(tree, item.child_frame, map);
    } else if (is_table_start(item) && item.label) {
      const auto step = excel_label_step(*item.label);
      // A table with a step above 1 stays out of the map, so its fills are left as they are.
      if (step && *step <= 1) map[item.span] = ExcelFillTable{*step, excel_label_reach(*item.label)};
    }
  }
}

void paint_excel_cell_fills(LayoutTree& tree, std::size_t frame, const ExcelFillMap& map) {
  std::map<std::uint64_t, std::vector<std::size_t>> slots;  // positions in the frame's item list
  const std::vector<std::size_t> items = tree.frame(frame).items;
  for (std::size_t pos = 0; pos < items.size(); ++pos) {
    LayoutItem& item = tree.item(items[pos]);
    if (item.kind == ItemKind::Group) {
      paint_excel_cell_fills(tree, item.child_frame, map);
      continue;
    }
    if (item.kind != ItemKind::Shape || !item.has_fill || item.has_stroke || item.geometry != ShapeGeometry::Rect) {
      continue;
    }
    const auto table = map.find(item.span);
    if (table == map.end()) continue;
    const double h = kExcelFillInset * kRawPerPoint;
    const double dot = table->second.reach * kRawPerPoint;
    // The corner moves by the inset and the size grows by the reach, so the far edges move by the
    // sum of both.
    item.x = finite_or_zero(item.x + h);
    item.y = finite_or_zero(item.y + h);
    item.width = finite_or_zero(item.width + dot);
    item.height = finite_or_zero(item.height + dot);
    slots[item.span].push_back(pos);
  }
  std::vector<std::size_t> order = items;
  for (const auto& [span, positions] : slots) {
    std::vector<std::size_t> fills;
    for (std::size_t pos : positions) fills.push_back(items[pos]);
    std::stable_sort(fills.begin(), fills.end(), [&](std::size_t a, std::size_t b) {
      const LayoutItem& ia = tree.item(a);
      const LayoutItem& ib = tree.item(b);
      const double ay = ia.y / kRawPerPoint, by = ib.y / kRawPerPoint;
      if (total_less(ay, by)) return true;
      if (total_less(by, ay)) return false;
      return total_less(ia.x / kRawPerPoint, ib.x / kRawPerPoint);
    });
    // Sorted fills return only to the positions this span's fills held: three fills at 2, 5 and 7
    // take those places again from top to bottom, then left to right, and other items do not move.
    for (std::size_t k = 0; k < positions.size(); ++k) order[positions[k]] = fills[k];
  }
  tree.frames.at(frame).items = std::move(order);
}

}  // namespace kestrevane::render
