/*
 * Adapts simple arguments to the calls that write blocks, paragraph settings, images and floating
 * text boxes, and answers a few questions about model blocks and runs. Most writers here rearrange
 * or default their arguments and hand over to an overload or helper that does the real work. No
 * state is kept between calls: lasting effects go into the output string, the context or the block
 * passed in. One query also edits the model, since taking a block's space before removes it, so it
 * has to run before that block is written.
 */
#include "kestrevane/typst_gen/service_seams.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "kestrevane/markup/escape.h"
#include "kestrevane/typst_gen/blocks/block_writer.h"
#include "kestrevane/typst_gen/blocks/paragraph_decorations.h"
#include "kestrevane/typst_gen/images/images.h"
#include "kestrevane/typst_gen/text/text_cells.h"
#include "kestrevane/typst_gen/number_text.h"
#include "kestrevane/typst_gen/lists/common_run_style.h"
#include "kestrevane/typst_gen/lists/paragraph_settings.h"
#include "kestrevane/typst_gen/text/tab_stops.h"
#include "kestrevane/typst_gen/shapes/shape_writer.h"
#include "kestrevane/typst_gen/text/chunked_runs.h"
#include "kestrevane/typst_gen/text_seams.h"

namespace kestrevane::typst_gen {
namespace {

std::string rgb(const model::Rgb& color) {
  return "rgb(" + std::to_string(color.r) + ", " + std::to_string(color.g) + ", " + std::to_string(color.b) + ")";
}

// A borders value with no side set counts as having no borders.
bool has_border_side(const model::ParagraphStyle& style) {
  return style.borders && (style.borders->top || style.borders->bottom || style.borders->left || style.borders->right);
}

}  // namespace

// Space carried over from earlier output becomes the starting pending space of the sequence;
// without it the sequence starts from a default PendingSpace.
ConvertOutcome<void> write_blocks(std::string& out, std::span<const model::Block> blocks, TypstGenContext& context,
                                  std::optional<CarriedSpace> carried, bool joins_before, bool joins_after,
                                  bool blocks_follow) {
  PendingSpace pending;
  if (carried) pending = PendingSpace{true, carried->index, carried->amount};
  return write_block_sequence(out, blocks, context, pending, joins_before, joins_after, blocks_follow);
}

// The pointer refers into the block and lasts no longer than it. For a list only the first
// paragraph of the first item counts: if that item is empty the result is null, even when later
// items have paragraphs.
const model::Paragraph* first_paragraph_of_block(const model::Block& block) {
  if (const auto* paragraph = std::get_if<model::Paragraph>(&block.kind)) return paragraph;
  if (const auto* caption = std::get_if<model::CaptionParagraph>(&block.kind)) return &caption->paragraph;
  if (const auto* list = std::get_if<model::List>(&block.kind)) {
    if (!list->items.empty() && !list->items.front().paragraphs.empty()) return &list->items.front().paragraphs.front();
  }
  return nullptr;
}

model::Paragraph* first_paragraph_of_block(model::Block& block) {
  // The cast only gives back the write access the caller's reference already had.
  return const_cast<model::Paragraph*>(first_paragraph_of_block(static_cast<const model::Block&>(block)));
}

// Lists are not searched, so a list whose first paragraph has borders still gives false.
bool block_has_paragraph_borders(const model::Block& block) {
  if (const auto* paragraph = std::get_if<model::Paragraph>(&block.kind)) return has_border_side(paragraph->style);
  if (const auto* caption = std::get_if<model::CaptionParagraph>(&block.kind)) {
    return has_border_side(caption->paragraph.style);
  }
  return false;
}

// Returns the part of the space before that exceeds the space already present. With 12 before and
// 8 previous it returns 4; with 12 and 15 it returns nothing.
std::optional<double> take_block_space_before(model::Block& block, double previous, bool) {
  model::Paragraph* paragraph = first_paragraph_of_block(block);
  if (!paragraph || !paragraph->style.space_before) return std::nullopt;
  const double remaining = *paragraph->style.space_before - previous;
  // Cleared even when nothing remains, so that writing the block later does not add the same space
  // again.
  paragraph->style.space_before.reset();
  if (!std::isfinite(remaining) || remaining <= 0) return std::nullopt;
  return remaining;
}

void write_paragraph_settings(std::string& out, const model::Paragraph& paragraph, TypstGenContext& context,
                              bool leading_set_next) {
  write_paragraph_settings(out, paragraph.style, paragraph.runs, false, leading_set_next);
  // The flag is only ever raised here, so one right-to-left paragraph marks the whole context.
  if (paragraph.style.right_to_left == model::TriState::On) context.wrote_right_to_left = true;
}

std::optional<std::pair<FloatWrapPiece, FloatWrapPiece>> compute_float_wrap(const model::Paragraph& paragraph) {
  auto split = split_paragraph_for_float_wrap(paragraph);
  if (!split) return std::nullopt;
  // The first piece keeps the mode the paragraph was entered with (255: unset).
  return std::pair{FloatWrapPiece{std::move(split->first), 255}, FloatWrapPiece{std::move(split->rest), split->mode}};
}

std::string format_line_stroke(const model::LineStyle& line) {
  // A negative width is raised to zero.
  return pt(std::max(0.0, finite_or(line.width, 0.0))) + " + " + rgb(line.color);
}

ConvertOutcome<std::string> write_image(TypstGenContext& context, const model::Image& image) {
  std::string size;
  if (image.width && std::isfinite(*image.width) && *image.width > 0) size += ", width: " + pt(*image.width);
  if (image.height && std::isfinite(*image.height) && *image.height > 0) size += ", height: " + pt(*image.height);
  // An image without data, or one that yields no name, is not an error: an empty box of the same
  // size holds its place.
  const auto name = image.data.empty() ? std::nullopt : images::write_image(context, image);
  // Each size part starts with a comma and a space to follow the file name; as first argument of
  // the box, those two characters must go.
  if (!name) return "#box(" + (size.empty() ? std::string() : size.substr(2)) + ")";
  return "#image(\"" + *name + "\"" + size + ")";
}

ConvertOutcome<void> write_floating_text_box_at_anchor(std::string& out, const model::FloatingTextBox& box,
                                                       TypstGenContext& context,
                                                       std::optional<double> explicit_offset) {
  // A given offset is the in-flow form of square and tight wrapping; the other codes sit
  // in a zero-size box or a block, at the box's own offset only when they take no room.
  if (explicit_offset) return write_floating_text_box_at_anchor(out, box, context, true, *explicit_offset);
  // Wrap 4 with an offset of 20 passes 20, while wrap 2 passes 0.
  const double fallback = box.wrap >= 3 && box.wrap <= 5 ? box.offset_y : 0.0;
  return write_floating_text_box_at_anchor(out, box, context, false, fallback);
}

// Folds the visible runs in document order, the first one supplying the starting style. Runs
// without visible text have no influence, and with no visible run at all the result is empty.
std::optional<model::TextStyle> common_run_style(const std::vector<model::Paragraph>& paragraphs) {
  std::optional<model::TextStyle> common;
  for (const model::Paragraph& paragraph : paragraphs) {
    for (const model::Run& run : paragraph.runs) {
      if (!run_has_visible_text(run)) continue;
      common = common ? merge_run_into_common_style(std::move(*common), run) : run.style;
    }
  }
  return common;
}

}  // namespace kestrevane::typst_gen
