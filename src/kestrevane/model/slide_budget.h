// What slides ask of the engine: their text shapes and table cells, against the budget.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kestrevane/model/page.h"

namespace kestrevane::model {

struct SlideWork {
  std::uint64_t text_shapes = 0;
  std::uint64_t table_cells = 0;
};

SlideWork slide_work(const FixedPage& slide);

// The "safety limit" text for the first slide past a bound of its own; none when each fits.
std::optional<std::string> slide_over_budget(const std::vector<Page>& pages);

}  // namespace kestrevane::model
