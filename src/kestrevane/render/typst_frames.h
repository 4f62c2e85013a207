// The laid-out pages as plain values for the layout post-passes, and the edits
// they make, applied back to the document before export.
//
// Lengths are the engine's raw units (kRawPerPoint to the point); glyph advances
// and offsets are em of their text item's size. Items are named by stable ids:
// edits never add or remove items, and reordering a frame changes only its
// `items` order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/result.h"
#include "kestrevane/render/typst_engine.h"
#include "kestrevane/render/typst_fonts.h"

struct TbSnapshot;

namespace kestrevane::render {

inline constexpr double kRawPerPoint = 127.0;

enum class ItemKind : std::uint32_t { Group = 0, Text = 1, Shape = 2, Image = 3, Link = 4, TagStart = 5, TagEnd = 6 };
enum class ShapeGeometry : std::uint32_t { Line = 0, Rect = 1, Curve = 2 };

// (x, y) maps to (sx·x + kx·y + tx, ky·x + sy·y + ty).
struct Transform {
  double sx = 1, ky = 0, kx = 0, sy = 1, tx = 0, ty = 0;
};

struct Glyph {
  std::uint16_t id = 0;
  double x_advance = 0;
  double x_offset = 0;
  double y_advance = 0;
  double y_offset = 0;
  std::uint32_t range_start = 0;  // byte range in the item's text
  std::uint32_t range_end = 0;
};

// A metadata element's value.
struct MetaValue {
  enum class Kind : std::uint32_t { None = 0, Bool = 1, Int = 2, Float = 3, Str = 4, Array = 5, Other = 6 };
  Kind kind = Kind::None;
  bool boolean = false;
  std::int64_t integer = 0;
  double number = 0;    // floats, and integers as floats
  std::string text;     // a string's text; the engine's written form of other kinds
  std::vector<MetaValue> items;  // an array's elements
};

struct ElementLocation {
  std::uint64_t hi = 0;
  std::uint64_t lo = 0;
  bool operator==(const ElementLocation&) const = default;
};

struct LayoutItem {
  ItemKind kind = ItemKind::TagEnd;
  std::uint32_t frame = 0;  // the frame holding the item
  double x = 0;             // the item's origin in its frame
  double y = 0;
  // group
  std::uint32_t child_frame = 0;
  Transform transform;
  bool has_clip = false;
  // text
  std::uint32_t font = 0;  // index of LayoutSnapshot::font
  double size = 0;
  std::string text;
  std::vector<Glyph> glyphs;
  // shape: rectangle size, line end point or curve bounding box size; image and link: their size
  ShapeGeometry geometry = ShapeGeometry::Rect;
  double width = 0;
  double height = 0;
  bool has_fill = false;
  bool has_stroke = false;
  std::uint64_t span = 0;  // source span of a shape, image or started element; 0 when none
  // tags
  std::string element;  // element name of a start tag ("table", "metadata", ...)
  std::optional<std::string> label;
  ElementLocation location;  // the same in an element's start and end tags
  std::optional<MetaValue> value;  // metadata elements only
};

struct LayoutFrame {
  std::uint32_t page = 0;
  std::optional<std::size_t> group;  // the group item holding it; none for a page frame
  double width = 0;
  double height = 0;
  std::optional<double> baseline;
  std::vector<std::size_t> items;  // item ids in paint order
};

// What a snapshot holds beyond the frames, items, glyph advances and tags. Left out, an
// item's text is empty, its glyphs' ranges 0, and a metadata element has no value.
struct SnapshotParts {
  bool text = true;    // each text item's text, and its glyphs' ranges in it
  bool values = true;  // metadata elements' values
};

class LayoutSnapshot {
 public:
  static qv::base::Result<LayoutSnapshot> take(const LaidOutDocument& document, SnapshotParts parts = {});

  LayoutSnapshot(LayoutSnapshot&&) noexcept = default;
  LayoutSnapshot& operator=(LayoutSnapshot&&) noexcept = default;
  ~LayoutSnapshot();

  // Frame i below page_count() is page i's frame.
  std::size_t page_count() const { return page_count_; }
  const std::vector<LayoutFrame>& frames() const { return frames_; }
  const LayoutFrame& page_frame(std::size_t page) const { return frames_.at(page); }
  const std::vector<LayoutItem>& items() const { return items_; }
  const LayoutItem& item(std::size_t id) const { return items_.at(id); }
  const Font& font(std::uint32_t index) const { return fonts_.at(index); }
  std::size_t font_count() const { return fonts_.size(); }

  // The items handed over to be changed in place, without a copy: items() is empty
  // afterwards, and edits are still checked against the laid-out pages.
  std::vector<LayoutItem> release_items();

  // An item as laid out, whatever was edited since: what edits are checked against.
  struct LaidOut {
    ItemKind kind = ItemKind::TagEnd;
    ShapeGeometry geometry = ShapeGeometry::Rect;
    double x = 0, y = 0, width = 0, height = 0;
    std::size_t first_advance = 0;  // in laid_out_advances()
    std::size_t glyph_count = 0;
  };
  const std::vector<LaidOut>& laid_out() const { return laid_out_; }
  // Every text item's glyph advances as laid out, one item after another.
  const std::vector<double>& laid_out_advances() const { return laid_out_advances_; }

  // Edits change this snapshot at once and are applied to the document by `apply`.
  qv::base::Result<void> move_item(std::size_t id, double x, double y);
  // A rectangle's size, a line's end point, or a link area's size.
  qv::base::Result<void> resize_item(std::size_t id, double width, double height);
  qv::base::Result<void> set_glyph_advance(std::size_t id, std::size_t glyph, double x_advance);
  // `order`: every item id of the frame exactly once, in the new paint order.
  qv::base::Result<void> reorder_frame(std::size_t frame, std::vector<std::size_t> order);

  bool edited() const { return !edits_.empty(); }
  // The document with every edit applied, its metadata kept; the snapshot's own
  // document when nothing was edited.
  qv::base::Result<LaidOutDocument> apply() const;

 private:
  struct Move { std::size_t id; double x, y; };
  struct Resize { std::size_t id; double width, height; };
  struct Advance { std::size_t id, glyph; double x_advance; };
  struct Reorder { std::size_t frame; std::vector<std::size_t> order; };
  using Edit = std::variant<Move, Resize, Advance, Reorder>;
  struct Free {
    void operator()(TbSnapshot* snapshot) const;
  };

  LayoutSnapshot(LaidOutDocument document, TbSnapshot* handle)
      : document_(std::move(document)), handle_(handle) {}
  qv::base::Result<void> check_item(std::size_t id) const;

  LaidOutDocument document_;
  std::unique_ptr<TbSnapshot, Free> handle_;
  std::size_t page_count_ = 0;
  std::vector<LayoutFrame> frames_;
  std::vector<LayoutItem> items_;
  std::vector<LaidOut> laid_out_;
  std::vector<double> laid_out_advances_;
  std::vector<Font> fonts_;
  std::vector<Edit> edits_;
};

}  // namespace kestrevane::render
