// What a deck's slides ask of the engine together, counted slide by slide as they are read,
// so that a deck too much for it is refused before all of it is held.
#pragma once

#include <cstdint>
#include <optional>

#include "kestrevane/convert.h"
#include "kestrevane/model/page.h"

namespace kestrevane::parser::pptx {

class DeckBudget {
 public:
  // The safety-limit error once the deck's slides together pass a bound.
  std::optional<ConvertError> add(const model::FixedPage& slide);

 private:
  std::uint64_t text_shapes_ = 0;
  std::uint64_t table_cells_ = 0;
};

}  // namespace kestrevane::parser::pptx
