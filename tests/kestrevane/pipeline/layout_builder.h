// Small synthetic layouts for the post-pass tests. Lengths are given in points and
// stored in raw units, as the engine's snapshot holds them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kestrevane/render/layout_tree.h"

namespace kestrevane::testing {

// Factor from points to raw units. Glyph advances are not multiplied by it, since they stay in em.
inline constexpr double kRaw = render::kRawPerPoint;

// Collects frames and items in one tree, where frames refer to items by index and items name their
// frame by index. A new builder already holds page 0 as frame 0.
class LayoutBuilder {
 public:
  LayoutBuilder() { page(); }

  // Returns the page number, not the frame index. They differ once frame() has been called: after
  // one such call the next page is number 1 but sits at frame index 2.
  std::size_t page() {
    tree.frames.push_back(render::LayoutFrame{.page = static_cast<std::uint32_t>(tree.page_count)});
    return tree.page_count++;
  }
  // Returns an index into tree.frames, the number add() expects. The new frame is not placed in
  // another one.
  std::size_t frame(double width_pt, double height_pt) {
    tree.frames.push_back(render::LayoutFrame{.width = width_pt * kRaw, .height = height_pt * kRaw});
    return tree.frames.size() - 1;
  }
  // Overwrites the item's frame and returns its index in tree.items. The order of calls is the
  // order of items within the frame.
  std::size_t add(std::size_t frame, render::LayoutItem item) {
    item.frame = static_cast<std::uint32_t>(frame);
    tree.items.push_back(std::move(item));
    // at() throws if the frame does not exist, so `frame` must be an index already in tree.frames.
    tree.frames.at(frame).items.push_back(tree.items.size() - 1);
    return tree.items.size() - 1;
  }

  render::LayoutTree tree;
};

inline render::LayoutItem at(render::ItemKind kind, double x_pt, double y_pt) {
  render::LayoutItem item;
  item.kind = kind;
  item.x = x_pt * kRaw;
  item.y = y_pt * kRaw;
  return item;
}

// A text of one glyph per byte, advances in em.
inline render::LayoutItem text(double x_pt, double y_pt, double size_pt, std::string content,
                               const std::vector<double>& advances, std::uint32_t font = 0) {
  render::LayoutItem item = at(render::ItemKind::Text, x_pt, y_pt);
  item.size = size_pt * kRaw;
  item.font = font;
  std::uint32_t byte = 0;
  for (std::size_t k = 0; k < advances.size(); ++k) {
    // A lead byte 0xC2 starts a two-byte UTF-8 character, which gets one glyph. Text "\xC2\xA0b"
    // with two advances gives ranges 0 to 2 and 2 to 3. The size test keeps the read inside the
    // text.
    const std::uint32_t len = content.size() > byte && static_cast<unsigned char>(content[byte]) == 0xC2 ? 2 : 1;
    item.glyphs.push_back(render::Glyph{.id = static_cast<std::uint16_t>(k + 1), .x_advance = advances[k],
                                        .range_start = byte, .range_end = byte + len});
    byte += len;
  }
  // Moved only now, because the loop above still reads the bytes.
  item.text = std::move(content);
  return item;
}

inline render::LayoutItem rect(double x_pt, double y_pt, double w_pt, double h_pt, std::uint64_t span,
                               bool fill = true, bool stroke = false) {
  render::LayoutItem item = at(render::ItemKind::Shape, x_pt, y_pt);
  item.geometry = render::ShapeGeometry::Rect;
  item.width = w_pt * kRaw;
  item.height = h_pt * kRaw;
  item.span = span;
  item.has_fill = fill;
  item.has_stroke = stroke;
  return item;
}

// For a line, width carries the end x and height keeps its default.
inline render::LayoutItem line(double x_pt, double y_pt, double end_x_pt) {
  render::LayoutItem item = at(render::ItemKind::Shape, x_pt, y_pt);
  item.geometry = render::ShapeGeometry::Line;
  item.width = end_x_pt * kRaw;
  item.has_stroke = true;
  return item;
}

inline render::LayoutItem table_start(double x_pt, double y_pt, std::uint64_t span, std::string label,
                                      std::uint64_t location) {
  render::LayoutItem item = at(render::ItemKind::TagStart, x_pt, y_pt);
  item.element = "table";
  item.span = span;
  item.label = std::move(label);
  item.location = {0, location};
  return item;
}

// Pair it with table_start by passing the same location number; both store it in the second slot
// behind a 0.
inline render::LayoutItem tag_end(std::uint64_t location) {
  render::LayoutItem item = at(render::ItemKind::TagEnd, 0, 0);
  item.location = {0, location};
  return item;
}

inline render::MetaValue str_value(std::string text) {
  render::MetaValue v;
  v.kind = render::MetaValue::Kind::Str;
  v.text = std::move(text);
  return v;
}

// The kind is Float even for whole numbers.
inline render::MetaValue num_value(double n) {
  render::MetaValue v;
  v.kind = render::MetaValue::Kind::Float;
  v.number = n;
  return v;
}

inline render::MetaValue none_value() { return render::MetaValue{}; }

inline render::MetaValue array_value(std::vector<render::MetaValue> items) {
  render::MetaValue v;
  v.kind = render::MetaValue::Kind::Array;
  v.items = std::move(items);
  return v;
}

// Shares the TagStart kind with table_start, so the element name is what tells the two apart. No
// location is set.
inline render::LayoutItem metadata(render::MetaValue value, double x_pt = 0, double y_pt = 0) {
  render::LayoutItem item = at(render::ItemKind::TagStart, x_pt, y_pt);
  item.element = "metadata";
  item.value = std::move(value);
  return item;
}

}  // namespace kestrevane::testing
