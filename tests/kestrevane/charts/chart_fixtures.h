// Small charts and readers of the markup the renderer writes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/model/chart.h"

namespace kestrevane::charts::testing {

model::ChartSeries series(std::vector<double> values, const char* name = nullptr);
model::Chart chart_of(model::KnownChartKind kind, std::vector<std::string> categories,
                      std::vector<model::ChartSeries> series);

struct Rect {
  double x, y, width, height;
};
// The rectangles of the markup, in order (bars, clipped or not).
std::vector<Rect> rects_in(std::string_view markup);

// Whether a number slot of the markup holds a non-finite value.
bool has_non_finite(std::string_view markup);

std::size_t count_of(std::string_view text, std::string_view needle);

}  // namespace kestrevane::charts::testing
