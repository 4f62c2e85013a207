#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kestrevane/model/box.h"
#include "kestrevane/model/chart.h"
#include "kestrevane/model/common.h"
#include "kestrevane/model/fixed_element.h"
#include "kestrevane/model/image.h"
#include "kestrevane/model/list.h"
#include "kestrevane/model/paragraph.h"
#include "kestrevane/model/shape.h"
#include "kestrevane/model/table.h"

namespace kestrevane::model {

enum class WrapKind : std::uint8_t {
  Square = 0,
  Tight = 1,  // tight and through
  TopAndBottom = 2,
  // 3 and 4 are placed over the text without wrapping, like None.
  BehindText = 3,
  InFrontOfText = 4,
  None = 5,
};

// A table with a floating position.
struct FloatingTable {
  Table table;
  std::optional<double> x;
  std::optional<double> y;
  double distance_left = 0.0;
  double distance_right = 0.0;
  double distance_top = 0.0;
  double distance_bottom = 0.0;
  // The vertical offset counts from the current position, not the page area's top.
  std::uint8_t from_paragraph = 0;
  // In place of `y`: 0 top, 1 centre, 2 bottom of the page (`vertical_area` 0) or of its
  // margins (1).
  std::uint8_t vertical_alignment = kCodeNotSet;
  std::uint8_t vertical_area = 1;
  bool operator==(const FloatingTable&) const = default;
};

// Paragraphs with equal frame properties, grouped into one frame.
struct FrameBox {
  std::vector<Block> blocks;
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;
  std::optional<double> height;  // an exact frame height
  double space_after = 0.0;
  std::uint32_t anchor = 0;
  std::uint8_t wrap = 0;  // 2 at the paragraph's place, 3 at its place on the page with text beside
  double side_space = 0.0;  // pt text keeps from the left and right of a frame it flows beside
  // In place of `y`: 0 top, 1 centre, 2 bottom of the page (`vertical_area` 0) or of its
  // margins (1).
  std::uint8_t vertical_alignment = kCodeNotSet;
  std::uint8_t vertical_area = 1;
  bool operator==(const FrameBox&) const = default;
};

// The sides of a square- or tight-wrapped object that text takes: both (the wider one where
// only one has room), only its left or right, or only the wider.
inline constexpr std::uint8_t kWrapBothSides = 0;
inline constexpr std::uint8_t kWrapLeftSide = 1;
inline constexpr std::uint8_t kWrapRightSide = 2;
inline constexpr std::uint8_t kWrapLargestSide = 3;

struct FloatingImage {
  Image image;
  double offset_x = 0.0;
  double offset_y = 0.0;
  WrapKind wrap = WrapKind::Square;
  std::uint8_t anchor = 0;
  // In place of `offset_x`: 0 left, 1 centre, 2 right of the margins (or the column), or
  // 3, 4, 5 the same of the page.
  std::uint8_t horizontal_alignment = kCodeNotSet;
  // What the offsets count from: 0 the page, 1 the margins; not set, the column and the
  // paragraph. With an alignment of 0 to 2, 1 tells the margins from the column.
  std::uint8_t horizontal_from = kCodeNotSet;
  std::uint8_t vertical_from = kCodeNotSet;
  // In place of `offset_y`: 0 top, 1 centre, 2 bottom of what `vertical_from` names.
  std::uint8_t vertical_alignment = kCodeNotSet;
  std::uint8_t wrap_side = kWrapBothSides;
  Insets wrap_distances;  // pt that text keeps from each side
  bool operator==(const FloatingImage&) const = default;
};

// A text box anchored to the page, the margins or the paragraph.
struct FloatingTextBox {
  std::optional<double> rotation;  // degrees; 0 is ignored
  std::vector<Block> blocks;
  std::optional<LineStyle> border;
  double width = 0.0;
  double height = 0.0;
  Insets insets;
  double offset_x = 0.0;  // used when no alignment applies
  double offset_y = 0.0;
  std::optional<Rgb> fill;
  std::uint8_t wrap = 0;
  std::uint8_t vertical_anchor = 0;  // 0 page, 1 margin, 2 paragraph
  std::uint8_t relative_to_margins = 0;
  std::uint8_t vertical_alignment = kCodeNotSet;    // 1 centre, 2 bottom
  std::uint8_t horizontal_alignment = kCodeNotSet;  // 0 start, 1 centre, 2 end
  std::uint8_t content_anchor = 1;                  // 0 top, 2 bottom, else centre
  Insets wrap_distances;  // pt that text keeps from each side
  std::uint8_t wrap_side = kWrapBothSides;
  std::uint8_t outline_shape = 0;  // 0 rectangle, 1 ellipse, 2 rounded rectangle
  double corner_radius = 0.0;      // pt, of a rounded rectangle
  bool operator==(const FloatingTextBox&) const = default;
};

// A shape that takes no room in the flow.
struct PlacedShape {
  Shape shape;
  double width = 0.0;
  double height = 0.0;
  double x = 0.0;
  double y = 0.0;
  std::uint8_t wrap = 0;
  // As a floating picture's: 0 the page, 1 the margins, not set the anchor.
  std::uint8_t horizontal_from = kCodeNotSet;
  std::uint8_t vertical_from = kCodeNotSet;
  // In place of `x` and `y`: 0 left or top, 1 centre, 2 right or bottom of the page or
  // margins that `horizontal_from` and `vertical_from` name.
  std::uint8_t horizontal_alignment = kCodeNotSet;
  std::uint8_t vertical_alignment = kCodeNotSet;
  bool behind_text = false;
  bool operator==(const PlacedShape&) const = default;
};

struct GroupPosition {
  double x = 0.0;
  double y = 0.0;
  WrapKind wrap = WrapKind::Square;     // 0 to 2 make the group float
  std::uint8_t horizontal_anchor = 0;  // 0 page, 1 margin, 2 current position
  std::uint8_t vertical_anchor = 0;
  // In place of `x` or `y` on the page or the margins: 0 start, 1 centre, 2 end.
  std::uint8_t horizontal_alignment = kCodeNotSet;
  std::uint8_t vertical_alignment = kCodeNotSet;
  bool operator==(const GroupPosition&) const = default;
};

// A drawing canvas or group.
struct DrawingGroup {
  std::vector<FixedElement> elements;
  std::optional<GroupPosition> position;
  double width = 0.0;
  double height = 0.0;
  std::array<double, 4> frame{};  // the group's own coordinate frame
  bool operator==(const DrawingGroup&) const = default;
};

namespace toc_source {

// Headings up to this outline level.
struct Headings {
  std::uint8_t max_level = 0;
  bool operator==(const Headings&) const = default;
};
// The captions of one sequence (a table of figures).
struct Captions {
  std::string sequence_id;
  bool operator==(const Captions&) const = default;
};

}  // namespace toc_source

using TocSource = std::variant<toc_source::Headings, toc_source::Captions>;

struct CaptionParagraph {
  std::string sequence_id;
  std::string entry_text;  // what a table of captions lists
  Paragraph paragraph;
  bool operator==(const CaptionParagraph&) const = default;
};

namespace block {

struct ImageGroup {
  std::vector<Image> images;
  bool operator==(const ImageGroup&) const = default;
};
struct TableOfContents {
  TocSource source;
  bool operator==(const TableOfContents&) const = default;
};
struct PageBreak {
  bool operator==(const PageBreak&) const = default;
};
struct ColumnBreak {
  bool operator==(const ColumnBreak&) const = default;
};

}  // namespace block

// Alternatives in discriminant order; the alternative of variant `Shape` is
// `PlacedShape`.
using BlockKind =
    std::variant<Paragraph, Table, Box<FloatingTable>, Box<FrameBox>, Image, block::ImageGroup,
                 FloatingImage, FloatingTextBox, PlacedShape, Box<DrawingGroup>, List, Box<Chart>,
                 block::TableOfContents, Box<CaptionParagraph>, block::PageBreak,
                 block::ColumnBreak>;

// Flowing content.
struct Block {
  BlockKind kind;
  bool operator==(const Block&) const = default;
};

// The caption paragraph a block holds, or null.
inline CaptionParagraph* caption_of(Block& block) {
  auto* boxed = std::get_if<Box<CaptionParagraph>>(&block.kind);
  return boxed ? boxed->get() : nullptr;
}
inline const CaptionParagraph* caption_of(const Block& block) {
  const auto* boxed = std::get_if<Box<CaptionParagraph>>(&block.kind);
  return boxed ? boxed->get() : nullptr;
}

struct BlockSpacing {
  double before = 0.0;
  double after = 0.0;
  bool operator==(const BlockSpacing&) const = default;
};

// The space before and after a block that the block writer collapses between
// neighbours; each side is the value when set and positive, else 0. None for
// blocks without spacing of their own.
std::optional<BlockSpacing> block_spacing(const Block& block);

// "zvk-seq-" and the identifier, every character but an ASCII letter or digit
// written as "-" and its code point in lower-case hex.
std::string caption_label(std::string_view sequence_id);

}  // namespace kestrevane::model
