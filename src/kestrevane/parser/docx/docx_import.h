// Small shared steps of the DOCX reader: contextual-spacing style ids, header/footer
// shapes as anchored objects, plain-text paragraphs and listed-paragraph tests.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "kestrevane/model/block.h"
#include "kestrevane/model/header_footer.h"
#include "kestrevane/model/shape.h"

namespace kestrevane::parser::docx {

struct ContextualSpacingStyles {
  std::set<std::string> paragraph_style_ids;
  std::optional<std::string> default_paragraph_style;
};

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

std::optional<std::string> known_style_or_default(const ContextualSpacingStyles& styles,
                                                  const std::optional<std::string>& style_id);

bool is_page_relative_anchor(const AnchoredDrawing& drawing);

// None unless the drawing holds a shape with an extent, anchored to the page or to the
// column and a known paragraph.
std::optional<model::AnchoredObject> build_anchored_shape_element(const AnchoredDrawing& drawing);

// Each non-empty text as a paragraph of one plain run.
class PlainTextParagraphs {
 public:
  explicit PlainTextParagraphs(std::vector<std::string> texts) : texts_(std::move(texts)) {}
  std::optional<model::Block> next_plain_text_paragraph();

 private:
  std::vector<std::string> texts_;
  std::size_t index_ = 0;
};

// Whether a paragraph or caption at one of the positions has a run.
bool any_listed_paragraph_has_runs(std::span<const std::size_t> positions,
                                   std::span<const model::Block> blocks);

}  // namespace kestrevane::parser::docx
