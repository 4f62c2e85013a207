// Placement, wraps, crops and the hidden flag of each w:drawing of a story part, which the
// DOCX object model loses: one record per counted drawing, in document order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/model/block.h"
#include "kestrevane/model/shape.h"
#include "kestrevane/xml/event.h"

namespace kestrevane::parser::docx::inline prescan {

template <typename T>
struct DrawingCursor {
  std::vector<T> items;
  std::size_t position = 0;

  const T* take() { return position < items.size() ? &items[position++] : nullptr; }
};

// Wrap codes: 0 square, 1 tight or through, 2 top and bottom, 3 behind the text, 5 none.
inline constexpr std::uint8_t kWrapSquare = 0;
inline constexpr std::uint8_t kWrapTight = 1;
inline constexpr std::uint8_t kWrapTopAndBottom = 2;
inline constexpr std::uint8_t kWrapBehind = 3;
inline constexpr std::uint8_t kWrapNone = 5;
inline constexpr std::uint8_t kAnchorCodeNotSet = 255;

// Fractions cut away on each side; negative extends the picture.
struct PictureCrop {
  double left = 0.0;
  double top = 0.0;
  double right = 0.0;
  double bottom = 0.0;
  bool operator==(const PictureCrop&) const = default;
};

struct AnchorAxis {
  std::optional<double> offset;                        // pt
  std::uint8_t relative_from = kAnchorCodeNotSet;      // 0 page, 1 margin, 2 column
  std::uint8_t align = kAnchorCodeNotSet;              // 0 left/top, 1 center, 2 right/bottom
  bool operator==(const AnchorAxis&) const = default;
};

struct PicturePlacement {
  AnchorAxis horizontal;
  AnchorAxis vertical;
  double dist_top = 0.0;  // pt
  double dist_right = 0.0;
  double dist_bottom = 0.0;
  double dist_left = 0.0;
  bool behind_text = false;
  // The anchor's relativeHeight: Word paints a higher one over a lower one in its layer.
  std::optional<std::uint32_t> stack_height;
  std::optional<std::uint8_t> wrap;
  std::uint8_t wrap_side = model::kWrapBothSides;  // the wrap element's wrapText
  bool operator==(const PicturePlacement&) const = default;
};

struct PictureAnchorInfo {
  std::optional<PictureCrop> crop;
  std::optional<PicturePlacement> placement;  // none for inline drawings
  bool hidden = false;
  // One past the last record made inside this drawing (pictures of its text boxes).
  std::size_t subtree_end = 0;
  // The anchored drawings opened up to this drawing's end, this one and nested ones
  // included: where the anchor-wrap cursor stands once the drawing is done.
  std::size_t anchors_end = 0;
  std::optional<model::LineStyle> outline;  // the picture's own line, when it has a fill
  bool operator==(const PictureAnchorInfo&) const = default;
};

// The theme gives the outline its scheme colours.
DrawingCursor<PictureAnchorInfo> scan_picture_anchors(const std::string* part_xml,
                                                     const std::string* theme_xml = nullptr);

// Deleted and moved-away text, alternate-content fallbacks, VML and embedded objects: the
// object model reads no w:drawing inside them, so no drawing scan counts one there.
bool is_unread_drawing_subtree(std::string_view local_name);

// Passes over those subtrees in a pull read, and over every choice of alternate content
// after its first, which the object model does not read either: true for every event
// that lies in one, the opening and closing tags included.
class UnreadDrawingSubtrees {
 public:
  bool skip(const xml::Event& event);

 private:
  std::size_t depth_ = 0;
  std::vector<bool> choice_taken_;  // per open mc:AlternateContent
};

std::optional<PictureCrop> read_picture_crop(const xml::Event& tag);
bool read_hidden_flag(const xml::Event& tag);
// Full name equal to `name`; decoded, then trimmed of Unicode white space.
std::optional<std::string> read_attr_trimmed(const xml::Event& tag, std::string_view name);
std::uint8_t relative_from_code(const std::optional<std::string>& value, bool horizontal);
std::uint8_t anchor_align_code(std::string_view text);

}  // namespace kestrevane::parser::docx::prescan
