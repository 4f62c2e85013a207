/*
 * Gives drawings a sortable key and reorders neighbouring keyed blocks by it. The keys are held
 * index for index with the paragraph's blocks, so place must be told the true block positions
 * before apply runs.
 */
#include "kestrevane/parser/docx/walk/anchor_stacking.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace kestrevane::parser::docx::inline walk {

std::optional<std::uint64_t> stacking_key(const PictureAnchorInfo* anchor) {
  if (!anchor || !anchor->placement || !anchor->placement->stack_height) return std::nullopt;
  const std::uint64_t layer = anchor->placement->behind_text ? 0 : 1;
  // The layer sits above the low 32 bits, so it outranks the height: 900 behind the text gives
  // 900, 5 in front gives 4294967301.
  return (layer << 32) | *anchor->placement->stack_height;
}

void BlockStacking::place(std::size_t at, std::span<const std::optional<std::uint64_t>> keys) {
  // Pads the blocks since the last drawing with empty keys, and cuts off keys recorded from `at`
  // on.
  keys_.resize(at);
  keys_.insert(keys_.end(), keys.begin(), keys.end());
}

void BlockStacking::apply(std::vector<model::Block>& blocks) const {
  const std::size_t count = std::min(blocks.size(), keys_.size());
  std::size_t start = 0;
  while (start < count) {
    if (!keys_[start]) {
      ++start;
      continue;
    }
    std::size_t end = start + 1;
    while (end < count && keys_[end]) ++end;
    if (end - start >= 2 &&
        !std::is_sorted(keys_.begin() + static_cast<std::ptrdiff_t>(start),
                        keys_.begin() + static_cast<std::ptrdiff_t>(end),
                        [](const auto& a, const auto& b) { return *a < *b; })) {
      std::vector<std::size_t> order(end - start);
      std::iota(order.begin(), order.end(), start);
      // Stable, so equal heights keep their markup order.
      std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return *keys_[a] < *keys_[b]; });
      std::vector<model::Block> sorted;
      sorted.reserve(order.size());
      // Collected aside first, as moving in place would overwrite blocks still to be read.
      for (const std::size_t i : order) sorted.push_back(std::move(blocks[i]));
      std::move(sorted.begin(), sorted.end(), blocks.begin() + static_cast<std::ptrdiff_t>(start));
    }
    start = end;
  }
}

}  // namespace kestrevane::parser::docx::inline walk

