/*
 * Folds marks that lie closer than a hairline into fewer ones. Coordinates are reduced to integer
 * cells one hairline wide, and marks that share a cell are thinned, merged or reported as repeats.
 * Thin bars are collected first and written afterwards: all of them must be added before writing,
 * because the width each paint gets depends on how many paints ended up in its column. The
 * remaining functions are stateless tests that decide whether a mark is worth drawing separately.
 */
#include "kestrevane/charts/dense_marks.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kestrevane::charts {
namespace {

// The hairline cell a coordinate falls in; none for a coordinate too large to index.
std::optional<std::int64_t> cell_of(double v) {
  const double k = std::floor(v / kHairline);
  if (!std::isfinite(k) || std::fabs(k) > 1e15) return std::nullopt;
  return static_cast<std::int64_t>(k);
}

// Indices are sorted back into input order and repeats removed, as the first point may also be the
// lowest. Heights 5, 1, 7, 3, 4 keep indices 0, 1, 2 and 4, and only the 3 is dropped.
void keep_extremes(std::span<const XY> column, std::vector<XY>& out) {
  if (column.size() <= 4) {
    out.insert(out.end(), column.begin(), column.end());
    return;
  }
  std::size_t lowest = 0;
  std::size_t highest = 0;
  for (std::size_t i = 1; i < column.size(); ++i) {
    if (column[i].y < column[lowest].y) lowest = i;
    if (column[i].y > column[highest].y) highest = i;
  }
  std::vector<std::size_t> kept{0, lowest, highest, column.size() - 1};
  std::sort(kept.begin(), kept.end());
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  for (const std::size_t i : kept) out.push_back(column[i]);
}

}  // namespace

std::vector<XY> thin_polyline(std::span<const XY> points) {
  std::vector<XY> out;
  out.reserve(std::min<std::size_t>(points.size(), 4096));
  std::size_t start = 0;
  while (start < points.size()) {
    // A point without a cell forms a run of its own and passes through. Only consecutive points
    // are grouped, so a line that returns to an earlier column starts a new run there.
    const auto cell = cell_of(points[start].x);
    std::size_t end = start + 1;
    if (cell) {
      while (end < points.size() && cell_of(points[end].x) == cell) ++end;
    }
    keep_extremes(points.subspan(start, end - start), out);
    start = end;
  }
  return out;
}

void BarSilhouette::add(double x, double y, double width, double height, const std::string& paint,
                        const std::string& stroke) {
  const double along = horizontal_ ? y : x;
  const double length = horizontal_ ? height : width;
  const double origin = horizontal_ ? plot_.y : plot_.x;
  // Bars past the plot are cut at its edge, as the clip of a single bar would.
  const double edge = horizontal_ ? plot_.x : plot_.y;
  const double extent = horizontal_ ? plot_.width : plot_.height;
  // The span on the value axis is clamped to the plot, which needs a plot extent that is not
  // negative.
  const double lo = std::clamp(horizontal_ ? x : y, edge, edge + extent);
  const double hi = std::clamp(horizontal_ ? x + width : y + height, edge, edge + extent);
  // Written as negated comparisons so that NaN is rejected too.
  if (!(length >= 0) || !(hi >= lo)) return;
  // A bar without area paints nothing unless it has an outline, which still shows as a line.
  if (stroke == "none" && !(length > 0 && hi > lo)) return;
  // The bar's middle decides its column: with the origin at 10, a bar at 10.3 and 0.02 wide has
  // its middle at 0.31 and falls in cell 1.
  const auto cell = cell_of(along + length / 2 - origin);
  if (!cell) return;
  const auto key = std::make_pair(paint, stroke);
  auto found = index_.find(key);
  if (found == index_.end()) {
    // The map stores a position in the vector, which stays valid as the vector grows and keeps the
    // groups in order of arrival.
    found = index_.emplace(key, groups_.size()).first;
    groups_.push_back({paint, stroke, {}});
  }
  auto& columns = groups_[found->second].columns;
  const auto [at, fresh] = columns.try_emplace(*cell, Column{lo, hi});
  if (fresh) {
    // A paint takes the next free place in the column once, when it first arrives; later bars of
    // that paint only widen the span.
    at->second.share = paints_in_column_[*cell]++;
    return;
  }
  at->second.lo = std::min(at->second.lo, lo);
  at->second.hi = std::max(at->second.hi, hi);
}

void BarSilhouette::write(std::string& out, const std::optional<ClipRect>& clip) const {
  const double origin = horizontal_ ? plot_.y : plot_.x;
  for (const Group& g : groups_) {
    Fragment path;
    for (const auto& [k, c] : g.columns) {
      // With two paints in cell 3 and the origin at 10, each gets 0.125 pt: place 0 starts at
      // 10.75 and place 1 at 10.875.
      const double width = kHairline / static_cast<double>(paints_in_column_.at(k));
      const double a = origin + static_cast<double>(k) * kHairline + static_cast<double>(c.share) * width;
      const double x = horizontal_ ? c.lo : a;
      const double y = horizontal_ ? a : c.lo;
      const double w = horizontal_ ? c.hi - c.lo : width;
      const double h = horizontal_ ? width : c.hi - c.lo;
      const Fragment p = fill("{}curve.move(({}pt, {}pt)), curve.line(({}pt, {}pt)), curve.line(({}pt, {}pt)), "
                              "curve.line(({}pt, {}pt)), curve.close(mode: \"straight\")",
                              {std::string_view(path.text.empty() ? "" : ", "), x, y, x + w, y, x + w, y + h, x, y + h});
      path.text += p.text;
      path.finite = path.finite && p.finite;
    }
    if (path.text.empty()) continue;
    write_clipped(out, clip, fill("#place(top + left, curve(fill: {}, stroke: {}, {}))", {g.paint, g.stroke, path}));
  }
}

// Only the right and bottom limits count, and a NaN coordinate passes as reachable. A chart 400
// wide accepts x up to 1984.
bool legend_entry_reachable(const XY& at, double chart_width, double chart_height) {
  return !(at.x > chart_width + kLargestPageSide) && !(at.y > chart_height + kLargestPageSide);
}

// At radius 100 the rim holds about 2513.3 hairlines, so 2514 slices are dense and 2513 are not.
bool is_dense_pie(std::size_t slices, double radius) {
  return static_cast<double>(slices) > 2 * std::numbers::pi * radius / kHairline;
}

// Sweep is in radians, so sweep times radius is the arc length.
bool is_hairline_slice(double sweep, double radius) { return sweep * radius < kHairline; }

// A position that cannot be indexed always returns true and is not remembered, so such markers are
// not treated as repeats.
bool MarkerCells::first_in_cell(double x, double y) {
  const auto cx = cell_of(x);
  const auto cy = cell_of(y);
  if (!cx || !cy) return true;
  return seen_.emplace(*cx, *cy).second;
}

}  // namespace kestrevane::charts
