#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "kestrevane/model/common.h"
#include "kestrevane/model/image.h"
#include "kestrevane/model/paragraph.h"
#include "kestrevane/model/shape.h"
#include "kestrevane/model/table.h"
#include "kestrevane/model/text_style.h"

namespace kestrevane::model {

// Where a placed object or a framed paragraph goes.
struct AnchorPlacement {
  std::optional<double> x;  // absent when `h_align` places the object
  std::optional<double> y;  // absent when `v_align` places the object
  std::optional<double> width;
  std::optional<double> height;
  std::optional<double> bottom;  // distance from the bottom edge, in place of `y`
  std::array<double, 2> shift{};
  bool block = false;  // laid out as a block of `width` rather than a box sized by content
  std::uint8_t h_anchor = 0;  // 0 page, 1 margin, 2 column or text
  std::uint8_t v_anchor = 0;
  std::uint8_t h_align = kCodeNotSet;  // 0 left, 1 centre, 2 right
  std::uint8_t v_align = kCodeNotSet;  // 0 top, 1 centre, 2 bottom
  // A text box's paragraph whose anchors still count from the margins, the column or its
  // paragraph: its section places it on the page.
  bool section_relative = false;
  bool operator==(const AnchorPlacement&) const = default;
};

namespace inline_object {

struct Image {
  model::Image image;
  Insets distances;  // from the text
  std::uint8_t wrap = 0;  // 0 square, 1 tight, 2 top and bottom, 3 behind the text, 5 none
  bool operator==(const Image&) const = default;
};

}  // namespace inline_object

// The object an anchored record carries; alternatives in declaration order.
using InlineObject = std::variant<Shape, Table, inline_object::Image>;

struct AnchoredObject {
  AnchorPlacement placement;
  std::optional<std::uint64_t> paragraph_link;
  InlineObject object;
  double width = 0.0;
  double height = 0.0;
  bool behind_text = false;
  bool table_without_position = false;
  bool operator==(const AnchoredObject&) const = default;
};

namespace inline_item {

struct PageNumber {
  TextStyle style;
  bool operator==(const PageNumber&) const = default;
};
struct PageCount {
  TextStyle style;
  bool operator==(const PageCount&) const = default;
};
struct PositionalTab {
  std::uint8_t relative_to = 0;  // 0 indent, 1 margin
  std::uint8_t alignment = 0;    // 0 centre, 1 left, 2 right
  std::uint8_t leader = 0;       // 0 none, 1 dot, 2 hyphen, 3 underscore
  bool operator==(const PositionalTab&) const = default;
};

}  // namespace inline_item

// One piece of a header or footer paragraph; alternatives in declaration order.
using InlineItem = std::variant<Run, Image, inline_item::PageNumber, inline_item::PageCount,
                                inline_item::PositionalTab>;

// A paragraph of a header, a footer or a header text box.
struct ParagraphFragment {
  ParagraphStyle style;
  std::optional<Insets> border_spacing;
  std::optional<AnchorPlacement> placement;  // framed paragraphs only
  std::vector<InlineItem> items;
  std::optional<ParagraphBorders> borders;
  bool sheet_flag = false;
  bool operator==(const ParagraphFragment&) const = default;
};

// A header or footer of a section or a sheet.
struct HeaderFooter {
  std::optional<double> distance;  // pt from the top edge (header) or bottom edge (footer)
  std::optional<double> scale;     // sheet pages only
  std::vector<ParagraphFragment> paragraphs;
  std::vector<AnchoredObject> anchored;
  bool operator==(const HeaderFooter&) const = default;
};

}  // namespace kestrevane::model
