#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kestrevane/model/chart.h"

namespace kestrevane::parser::chart {

// The first of `texts`, from `cursor` on, that equals the name of a series; `cursor` is
// left just after the match (at the end when nothing matches).
std::optional<std::string> find_first_name_in_series(const std::vector<std::string>& texts,
                                                     std::size_t& cursor,
                                                     std::span<const model::ChartSeries> series);

}  // namespace kestrevane::parser::chart
