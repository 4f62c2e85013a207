// Text boxes: inline in a line of text, floating at their anchors, and the paragraphs
// inside them and inside slide text shapes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "kestrevane/convert.h"
#include "kestrevane/model/block.h"
#include "kestrevane/typst_gen/context.h"
#include "kestrevane/typst_gen/tables/cell_strokes.h"

namespace kestrevane::typst_gen {

ConvertOutcome<void> write_inline_text_box(std::string& out, const model::InlineTextBox& box, double baseline_drop,
                                           bool clip_allowed, double clip_height, TypstGenContext& context);
// Where a box measured from the page or its margins stands on the page, per axis; none
// on an axis it takes from its paragraph, or while the page is not known.
struct BoxPagePosition {
  std::optional<double> x;
  std::optional<double> y;
};
BoxPagePosition floating_text_box_page_position(const model::FloatingTextBox& box, const TypstGenContext& context);

// The same for a picture's or shape's offsets `x`, `y` measured from the page (0) or the
// margins (1); none on an axis that counts from the anchor.
BoxPagePosition offset_page_position(std::uint8_t horizontal_from, std::uint8_t vertical_from, double x, double y,
                                     const TypstGenContext& context);

// `place` ("#place(left" or "#place(top + left") with the offsets, those on the page
// taken back to where it stands. Closed by "]\n", and one more "]\n" when `at` holds one.
void open_page_place(std::string& out, const char* place, const BoxPagePosition& at, double x, double y);

// `flow_anchored`: written straight in the flow (square and tight wrapping), not inside a
// zero-size box.
ConvertOutcome<void> write_floating_text_box_at_anchor(std::string& out, const model::FloatingTextBox& box,
                                                       TypstGenContext& context, bool flow_anchored,
                                                       double fallback_dy);
// With an offset: in the flow at that offset (square and tight wrapping); without: in a
// zero-size box at the box's own offset when it takes no room.
ConvertOutcome<void> write_floating_text_box_at_anchor(std::string& out, const model::FloatingTextBox& box,
                                                       TypstGenContext& context,
                                                       std::optional<double> explicit_offset);
ConvertOutcome<void> write_floating_text_box_body(std::string& out, const model::FloatingTextBox& box,
                                                  TypstGenContext& context);
ConvertOutcome<void> write_text_box_block(std::string& out, const model::Block& block, TypstGenContext& context,
                                          double width, bool no_wrap, std::uint8_t snap_mode);
void write_placed_shape(std::string& out, const model::PlacedShape& shape, TypstGenContext& context);
// The shape's offsets from where `horizontal_from` and `vertical_from` count, its
// alignments applied.
std::pair<double, double> placed_shape_offsets(const model::PlacedShape& shape, const TypstGenContext& context);

// One paragraph of a text box or text shape at a known width; cannot fail. `word_lines`
// sets its lines as Word sets a body paragraph's, for a Word text box.
void write_text_box_paragraph(std::string& out, const model::Paragraph& paragraph, double width, bool no_wrap,
                              std::uint8_t snap_mode, bool word_lines = false);

}  // namespace kestrevane::typst_gen
