/*
 * Draws the markers of a crowded series as a few merged shapes in one path. Points are sorted into
 * hairline cells, cells that touch are joined into bands, and each band becomes the convex hull of
 * the marker outlines placed at its points. The hulls are then painted together with the series'
 * marker paint. The hull step relies on the outline being convex, so the symbol is checked before
 * anything is written.
 */
#include "kestrevane/charts/dense_markers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "kestrevane/charts/chart_paint.h"
#include "kestrevane/charts/dense_marks.h"

namespace kestrevane::charts {
namespace {

// The outline of a marker of size s around its centre; none for a symbol that is not convex.
std::optional<std::vector<XY>> convex_outline(model::MarkerSymbol symbol, double s) {
  // Outlines are offsets from the centre with y growing downwards, so the triangle's tip lies at
  // -h.
  const double h = s / 2;
  switch (symbol) {
    case model::MarkerSymbol::Diamond: return std::vector<XY>{{0, -h}, {h, 0}, {0, h}, {-h, 0}};
    case model::MarkerSymbol::Square: return std::vector<XY>{{-h, -h}, {h, -h}, {h, h}, {-h, h}};
    case model::MarkerSymbol::Triangle: return std::vector<XY>{{0, -h}, {h, h}, {-h, h}};
    case model::MarkerSymbol::Circle: {
      // 32 sides stay within 0.005 of the radius: far under a hairline for any marker size.
      std::vector<XY> ring;
      for (int k = 0; k < 32; ++k) {
        const double a = k * std::numbers::pi / 16;
        ring.push_back({h * std::cos(a), h * std::sin(a)});
      }
      return ring;
    }
    // The caller turns this into false, leaving the markers to be drawn singly.
    default: return std::nullopt;
  }
}

// Twice the signed area of the triangle o, a, b. It is 1 for (0,0), (1,0), (0,1), negative for the
// opposite turn and 0 when the three lie on one line.
double cross(const XY& o, const XY& a, const XY& b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Monotone chain: after sorting, one pass builds one side of the hull and a pass backwards builds
// the other. Popping on a zero cross product as well drops repeated points and those in the middle
// of an edge.
std::vector<XY> convex_hull(std::vector<XY> p) {
  std::sort(p.begin(), p.end(), [](const XY& a, const XY& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  if (p.size() < 3) return p;
  std::vector<XY> h(2 * p.size());
  std::size_t k = 0;
  for (const XY& q : p) {
    while (k >= 2 && cross(h[k - 2], h[k - 1], q) <= 0) --k;
    h[k++] = q;
  }
  // The last sorted point is already in the hull, so the walk starts one before it. The bound t
  // keeps this pass from popping points of the first chain.
  for (std::size_t i = p.size() - 1, t = k + 1; i-- > 0;) {
    while (k >= t && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
    h[k++] = p[i];
  }
  // The backward pass ends on the starting point again; it is dropped because the path is closed
  // explicitly.
  h.resize(k - 1);
  return h;
}

using Cell = std::pair<std::int64_t, std::int64_t>;

std::optional<Cell> marker_cell_of(const XY& p) {
  const double cx = std::floor(p.x / kHairline);
  const double cy = std::floor(p.y / kHairline);
  if (!std::isfinite(cx) || !std::isfinite(cy) || std::fabs(cx) > 1e15 || std::fabs(cy) > 1e15) return std::nullopt;
  return Cell{static_cast<std::int64_t>(cx), static_cast<std::int64_t>(cy)};
}

using CellPoints = std::map<Cell, XY>;

// The points of the cells that follow `it` one step apart along the key's second
// coordinate, `it`'s own first; the entry after them.
CellPoints::const_iterator touching_run(const CellPoints& cells, CellPoints::const_iterator it, std::vector<XY>& run) {
  run.push_back(it->second);
  auto next = std::next(it);
  // The map is ordered by key, so cells that touch along the second coordinate are neighbouring
  // entries, and one forward walk finds the run.
  while (next != cells.end() && next->first.first == it->first.first &&
         next->first.second == std::prev(next)->first.second + 1) {
    run.push_back(next->second);
    ++next;
  }
  return next;
}

// Runs of touching cells: first along each row, then the cells left alone along each column.
std::vector<std::vector<XY>> bands_of(std::span<const XY> points) {
  CellPoints by_row;  // (row, column)
  for (const XY& p : points) {
    // The first point in a cell stands for all later ones there. Points without a cell are left
    // out.
    if (const auto c = marker_cell_of(p)) by_row.try_emplace({c->second, c->first}, p);
  }
  std::vector<std::vector<XY>> bands;
  CellPoints alone;  // (column, row)
  for (auto it = by_row.cbegin(); it != by_row.cend();) {
    std::vector<XY> run;
    const auto next = touching_run(by_row, it, run);
    if (run.size() > 1) {
      bands.push_back(std::move(run));
    } else {
      // The key is turned round so that the second pass can join along columns. Cells (0,0), (1,0)
      // and (0,1) give a row band of the first two, and the third forms a band by itself.
      alone.emplace(Cell{it->first.second, it->first.first}, it->second);
    }
    it = next;
  }
  for (auto it = alone.cbegin(); it != alone.cend();) {
    std::vector<XY> run;
    it = touching_run(alone, it, run);
    bands.push_back(std::move(run));
  }
  return bands;
}

}  // namespace

bool write_swept_markers(std::string& out, std::size_t series_index, const model::ChartSeries& series,
                         std::span<const XY> points, std::string_view series_paint) {
  const model::MarkerSymbol symbol = marker_symbol_of(series_index, series);
  // Nothing to draw counts as done, so the caller does not fall back to single markers.
  if (symbol == model::MarkerSymbol::NoMarker) return true;
  const auto outline = convex_outline(symbol, series.marker.size.value_or(5));
  if (!outline) return false;
  Fragment path;
  for (const auto& band : bands_of(points)) {
    std::vector<XY> corners;
    for (const XY& c : band)
      for (const XY& v : *outline) corners.push_back({c.x + v.x, c.y + v.y});
    const std::vector<XY> hull = convex_hull(std::move(corners));
    for (std::size_t i = 0; i < hull.size(); ++i) {
      const Fragment p = fill(i == 0 ? "{}curve.move(({}pt, {}pt))" : "{}curve.line(({}pt, {}pt))",
                              {std::string_view(path.text.empty() ? "" : ", "), hull[i].x, hull[i].y});
      path.text += p.text;
      // One coordinate that is not finite marks the whole path, since all bands share it.
      path.finite = path.finite && p.finite;
    }
    path.text += ", curve.close(mode: \"straight\")";
  }
  if (path.text.empty()) return true;
  const MarkerPaint paint = marker_paint(series, series_paint);
  emit(out, fill("#place(top + left, curve(fill: {}, stroke: {}, {}))\n", {paint.fill, paint.stroke, path}));
  return true;
}

}  // namespace kestrevane::charts
