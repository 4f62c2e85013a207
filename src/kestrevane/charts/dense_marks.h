// Charts of very many points draw far more marks than a page can show: hundreds of
// thousands of bars, line vertices or markers inside a plot a few hundred points wide.
// Each mark is an element the engine lays out, so marks closer than a hairline are
// folded into a few elements that paint the same picture at any printable resolution.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "kestrevane/charts/chart_drawing.h"
#include "kestrevane/charts/chart_paint.h"

namespace kestrevane::charts {

// A pixel at 288 dpi: detail finer than this does not reach a printed page.
inline constexpr double kHairline = 0.25;

// Keeps, in each hairline-wide column of consecutive points, the first, the lowest, the
// highest and the last point, in their order: the drawn line keeps its extent in every
// column. A polyline whose points are farther apart than a hairline comes back unchanged.
std::vector<XY> thin_polyline(std::span<const XY> points);

// Bars this thin are gathered: a viewer shows a run of them as one solid shape.
inline constexpr double kDenseBarWidth = kHairline / 8;
// Markers this close are drawn as bands.
inline constexpr double kDenseMarkSpacing = kHairline / 8;

// Bars thinner than kDenseBarWidth, gathered into one column per hairline of the category
// axis and one path per paint and outline. A column spans the extent its bars reach; the
// paints met in one column share its width, so a run of many series keeps its mix.
class BarSilhouette {
 public:
  BarSilhouette(const PlotBox& plot, bool horizontal) : plot_(plot), horizontal_(horizontal) {}

  void add(double x, double y, double width, double height, const std::string& paint, const std::string& stroke);
  // One placed path per paint and outline, in the order the paints first came.
  void write(std::string& out, const std::optional<ClipRect>& clip) const;

 private:
  struct Column {
    double lo = 0;
    double hi = 0;
    std::size_t share = 0;  // this paint's place among the column's paints
  };
  struct Group {
    std::string paint;
    std::string stroke;
    std::map<std::int64_t, Column> columns;
  };
  PlotBox plot_;
  bool horizontal_ = false;
  std::vector<Group> groups_;
  std::map<std::pair<std::string, std::string>, std::size_t> index_;
  std::map<std::int64_t, std::size_t> paints_in_column_;
};

// Word's largest page side, 22 in: a mark farther than this past its chart's box is on no page.
inline constexpr double kLargestPageSide = 1584;

// Whether a legend entry placed at `at` can reach a page: entries of a legend far longer
// than its chart run past the largest page side beyond the chart's box.
bool legend_entry_reachable(const XY& at, double chart_width, double chart_height);

// A pie of more slices than its rim holds hairlines draws its thinnest ones together;
// a pie of fewer is drawn slice by slice.
bool is_dense_pie(std::size_t slices, double radius);
// A pie slice whose arc is shorter than a hairline.
bool is_hairline_slice(double sweep, double radius);

// Remembers which hairline cells already hold a marker of a series: a second marker in
// the same cell lands on the first and adds nothing to the page.
class MarkerCells {
 public:
  // True the first time a cell is asked for.
  bool first_in_cell(double x, double y);

 private:
  std::set<std::pair<std::int64_t, std::int64_t>> seen_;
};

}  // namespace kestrevane::charts
