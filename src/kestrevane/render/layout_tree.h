// The laid-out pages as the post-passes edit them: plain copies of the snapshot's frames
// and items, changed in place, then written back to the snapshot as edits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "kestrevane/render/typst_frames.h"

namespace kestrevane::render {

// The face's own advance of a glyph in em, by snapshot font index; none when the
// face has no advance for it.
using NominalAdvance = std::function<std::optional<double>(std::uint32_t font, std::uint16_t glyph)>;

struct LayoutTree {
  std::vector<LayoutFrame> frames;  // frame i below page_count is page i's frame
  std::vector<LayoutItem> items;
  std::size_t page_count = 0;
  NominalAdvance nominal_advance;

  LayoutItem& item(std::size_t id) { return items.at(id); }
  const LayoutItem& item(std::size_t id) const { return items.at(id); }
  const LayoutFrame& frame(std::size_t index) const { return frames.at(index); }
};

// A copy of the snapshot's frames and items.
LayoutTree layout_tree_of(const LayoutSnapshot& snapshot);
// The snapshot's items moved into the tree; the snapshot keeps what it compares against.
LayoutTree layout_tree_from(LayoutSnapshot& snapshot);

// Records on the snapshot every change the tree holds against the laid-out pages:
// positions, sizes, glyph advances, then frame orders.
qv::base::Result<void> write_back(const LayoutTree& tree, LayoutSnapshot& snapshot);

// Affine maps of Transform: `then(first, second)` applies first, then second.
Transform translation(double x, double y);
Transform then(const Transform& first, const Transform& second);
std::optional<Transform> inverse(const Transform& t);

// The value of a metadata element's start tag; none for every other item.
const MetaValue* metadata_value(const LayoutItem& item);
bool is_metadata_string(const LayoutItem& item, std::string_view text);
bool is_table_start(const LayoutItem& item);

// True when `pred` holds for an item of the frame or, through groups, of any frame
// below it.
bool frame_holds(const LayoutTree& tree, std::size_t frame, const std::function<bool(const LayoutItem&)>& pred);

// A finite value, else 0: positions that are not numbers are stored as 0.
double finite_or_zero(double value);

}  // namespace kestrevane::render
