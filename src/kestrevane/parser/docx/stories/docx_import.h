// Small shared steps of the DOCX reader: contextual-spacing style ids, header/footer
// shapes as anchored objects, plain-text paragraphs and listed-paragraph tests.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kestrevane/model/block.h"
#include "kestrevane/model/header_footer.h"
#include "kestrevane/model/shape.h"

namespace kestrevane::parser::docx::inline stories {

// The reader's scan of one anchored drawing.
struct AnchoredDrawing {
  std::optional<double> extent_width;  // pt
  std::optional<double> extent_height;
  std::optional<double> offset_x;
  std::optional<double> offset_y;
  std::optional<std::string> h_relative_from;
  std::optional<std::string> v_relative_from;
  std::uint8_t h_align = model::kCodeNotSet;
  std::uint8_t v_align = model::kCodeNotSet;
  std::optional<std::uint64_t> anchor_paragraph;
  std::optional<model::Shape> shape;
  bool behind_text = false;
  std::uint8_t placement = 0;
};

bool is_page_relative_anchor(const AnchoredDrawing& drawing);

// None unless the drawing holds a shape with an extent, anchored to the page or to the
// column and a known paragraph.
std::optional<model::AnchoredObject> build_anchored_shape_element(const AnchoredDrawing& drawing);

}  // namespace kestrevane::parser::docx::stories
