// Slide paragraphs whose lines sit on a whole-point grid, and list bullets that follow
// the first line of their paragraph. Driven by the metadata marks the slide writers put
// around each snapped paragraph and each slide list.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

#include "kestrevane/render/layout_tree.h"

namespace kestrevane::render {

struct SlideLineMark {
  enum class Kind { ParagraphMark, ListMarker };
  Kind kind = Kind::ParagraphMark;
  double delta = 0;                          // points
  std::optional<std::array<double, 3>> grid;  // raw seat, target, non-final seat
  std::optional<std::array<double, 6>> size_seats;
};

struct ParagraphLine {
  double baseline = 0;  // points
  double size = 0;      // points
};

using OffsetQueue = std::deque<double>;

std::optional<SlideLineMark> read_slide_mark(const LayoutItem& item);
std::vector<ParagraphLine> collect_paragraph_lines(const LayoutTree& tree, const std::vector<std::size_t>& items);
std::vector<double> snap_line_offsets(const SlideLineMark& mark, const std::vector<ParagraphLine>& lines);

void align_pptx_list_markers(LayoutTree& tree, std::size_t frame, OffsetQueue& queue);

}  // namespace kestrevane::render
