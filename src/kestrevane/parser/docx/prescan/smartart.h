// SmartArt diagrams of a Word body: the object model keeps only their relationship ids,
// so the pre-scan follows the data model to its drawing part and keeps the shapes drawn
// there for the body walk to place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kestrevane/convert.h"
#include "kestrevane/model/block.h"
#include "kestrevane/model/fixed_element.h"
#include "kestrevane/parser/opened_package.h"

namespace kestrevane::parser::docx::inline prescan {

struct SmartArtDrawing {
  std::vector<model::FixedElement> elements;  // in the drawing's own space, pt
  double width_pt = 0.0;
  double height_pt = 0.0;
  double effect_left_pt = 0.0;
  double effect_top_pt = 0.0;
  double effect_right_pt = 0.0;
  double effect_bottom_pt = 0.0;
  bool anchored = false;
  std::uint8_t horizontal_reference = 2;  // 0 page, 1 margin, 2 any other or none
  std::uint8_t vertical_reference = 2;
  double x_pt = 0.0;
  double y_pt = 0.0;
  // In place of the offsets: 0 left or top, 1 centre, 2 right or bottom; 255 not aligned.
  std::uint8_t x_align = 255;
  std::uint8_t y_align = 255;
  bool operator==(const SmartArtDrawing&) const = default;
};

// One per collected w:drawing, in document order.
struct SmartArtSlot {
  std::optional<SmartArtDrawing> drawing;
  // The drawing's number among those the object model reads, which the picture-anchor
  // records count too; for a drawing it passes over, the number of the next one it reads.
  std::size_t body_drawing = 0;
  bool read_by_object_model = true;
  bool operator==(const SmartArtSlot&) const = default;
};

struct SmartArtDrawings {
  std::vector<SmartArtSlot> slots;
  std::vector<ConversionWarning> warnings;  // all "DOCX"
};

// Elements placed for all SmartArt drawings of one document together, and the picture
// bytes they carry: one diagram repeated in thousands of drawings copies its shapes
// into each, so past these the further drawings stay empty.
inline constexpr std::size_t kMaxSmartArtElements = 100'000;
inline constexpr std::size_t kMaxSmartArtPictureBytes = std::size_t{256} << 20;

// Every drawing of the document part; nothing when `document_xml` is none.
SmartArtDrawings collect_smartart_drawings(const OpenedPackage& package, const std::string* document_xml);

// The filled slot of the object model's drawing number `drawing`, if there is one.
const SmartArtDrawing* smartart_for_drawing(const std::vector<SmartArtSlot>& slots, std::size_t drawing);

// The diagram as a drawing group of its extent; with `wrap`, positioned at its anchor's
// references and offsets.
model::DrawingGroup smartart_drawing_group(const SmartArtDrawing& drawing, std::optional<model::WrapKind> wrap);

}  // namespace kestrevane::parser::docx::prescan
