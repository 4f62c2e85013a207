// Markers of a series whose points lie closer than a hairline overlap into bands: a row or
// column of touching cells is drawn as the convex hull of its markers, and every band of
// the series goes into one path.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "kestrevane/charts/chart_drawing.h"
#include "kestrevane/model/chart.h"

namespace kestrevane::charts {

// Writes the series' markers at `points`; false, writing nothing, for a symbol that is not
// convex (its bands would fill its notches): the caller then writes the markers one by one.
bool write_swept_markers(std::string& out, std::size_t series_index, const model::ChartSeries& series,
                         std::span<const XY> points, std::string_view series_paint);

}  // namespace kestrevane::charts
