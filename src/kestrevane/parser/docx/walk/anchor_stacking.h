// Word paints the anchored drawings of a paragraph by their stacking heights, not in the
// order they stand in the file: those behind the text first, then the others, each layer
// from its lowest relativeHeight up. The engine paints in markup order, so the blocks of
// drawings that stand side by side in the flow are put in that order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kestrevane/model/block.h"
#include "kestrevane/parser/docx/prescan/scan_pictures.h"

namespace kestrevane::parser::docx::inline walk {

// The drawing's place in the stacking, lowest first; none without an anchor that says.
std::optional<std::uint64_t> stacking_key(const PictureAnchorInfo* anchor);

// The stacking keys of a paragraph's blocks, recorded as its drawings are placed.
class BlockStacking {
 public:
  // The blocks from `at` on are drawings with these keys (none for one without).
  void place(std::size_t at, std::span<const std::optional<std::uint64_t>> keys);
  // Each row of neighbouring blocks that all have keys, put in stacking order; a block
  // with no key (text, a break, a drawing without an anchor) stays where it stands.
  void apply(std::vector<model::Block>& blocks) const;

 private:
  std::vector<std::optional<std::uint64_t>> keys_;
};

}  // namespace kestrevane::parser::docx::inline walk
