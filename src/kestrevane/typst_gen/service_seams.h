// Interim forms of the text, table, picture and shape services that other writers of
// the generator build. Each keeps the real name and arguments; the interim form writes
// the content plainly so that no text is lost, and measuring helpers answer "no result".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "kestrevane/convert.h"
#include "kestrevane/model/block.h"
#include "kestrevane/model/fixed_element.h"
#include "kestrevane/model/page.h"
#include "kestrevane/typst_gen/context.h"
#include "kestrevane/typst_gen/blocks/block_sequence.h"
#include "kestrevane/typst_gen/shapes/placed_elements.h"
#include "kestrevane/typst_gen/text/text_boxes.h"
#include "kestrevane/typst_gen/text/cjk_text.h"
#include "kestrevane/typst_gen/text/styled_text.h"

namespace kestrevane::typst_gen {

// A space carried to the block at `index` of a block list, written before it.
struct CarriedSpace {
  std::size_t index = 0;
  double amount = 0.0;
};

// Each block through `write_block_spaced`, one line feed between blocks; sets
// `pending_space` and `next_block_is_generic_frame` before each block.
ConvertOutcome<void> write_blocks(std::string& out, std::span<const model::Block> blocks, TypstGenContext& context,
                                  std::optional<CarriedSpace> carried, bool joins_before, bool joins_after,
                                  bool blocks_follow);

// The paragraph of a paragraph or caption, or the first paragraph of a list's first item.
const model::Paragraph* first_paragraph_of_block(const model::Block& block);
model::Paragraph* first_paragraph_of_block(model::Block& block);

bool block_has_paragraph_borders(const model::Block& block);

// Removes the block's space before, less `previous`; what remains of it, if anything.
std::optional<double> take_block_space_before(model::Block& block, double previous, bool earlier_bordered);

// Paragraph settings: justification and right-to-left direction; the leading unless the
// settings written next set it again.
void write_paragraph_settings(std::string& out, const model::Paragraph& paragraph, TypstGenContext& context,
                              bool leading_set_next = false);
bool paragraph_has_layout_settings(const model::ParagraphStyle& style);

// A paragraph cut where it passes a float: two pieces, each with its wrap-piece byte.
struct FloatWrapPiece {
  model::Paragraph paragraph;
  std::uint8_t piece = 0;
};
std::optional<std::pair<FloatWrapPiece, FloatWrapPiece>> compute_float_wrap(const model::Paragraph& paragraph);

// Stroke text of a line: "{}pt + rgb(r, g, b)".
std::string format_line_stroke(const model::LineStyle& line);
// The picture's markup; its file is appended to the context's files.
ConvertOutcome<std::string> write_image(TypstGenContext& context, const model::Image& image);
ConvertOutcome<void> write_image_block(std::string& out, const model::Image& image, TypstGenContext& context);
ConvertOutcome<void> write_table(std::string& out, const model::Table& table, TypstGenContext& context);
ConvertOutcome<void> write_chart_block(std::string& out, const model::Chart& chart, TypstGenContext& context);
ConvertOutcome<void> write_floating_text_box_at_anchor(std::string& out, const model::FloatingTextBox& box,
                                                       TypstGenContext& context,
                                                       std::optional<double> explicit_offset);
// The link destination of a slide link area; none when it has none.

// Measuring helpers: no result until the font line metrics are merged.
struct FirstLineEdges {
  double top = 0.0;
  double bottom = 0.0;
};
std::optional<double> runs_natural_line_height(std::span<const model::Run> runs);

// The fields both styles set to the same value.
// The style common to the runs with visible text; none when no run has any.
std::optional<model::TextStyle> common_run_style(const std::vector<model::Paragraph>& paragraphs);

}  // namespace kestrevane::typst_gen
