#include "kestrevane/typst_gen/service_seams.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "kestrevane/markup/escape.h"
#include "kestrevane/typst_gen/blocks/block_writer.h"
#include "kestrevane/typst_gen/blocks/paragraph_decorations.h"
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

const char* image_extension(model::ImageFormat format) {
  switch (format) {
    case model::ImageFormat::Png: return "png";
    case model::ImageFormat::Jpeg: return "jpg";
    case model::ImageFormat::Gif: return "gif";
    case model::ImageFormat::Svg: return "svg";
    default: return nullptr;
  }
}

std::string rgb(const model::Rgb& color) {
  return "rgb(" + std::to_string(color.r) + ", " + std::to_string(color.g) + ", " + std::to_string(color.b) + ")";
}

bool has_border_side(const model::ParagraphStyle& style) {
  return style.borders && (style.borders->top || style.borders->bottom || style.borders->left || style.borders->right);
}

ConvertOutcome<void> write_block_list_plain(std::string& out, const std::vector<model::Block>& blocks,
                                            TypstGenContext& context) {
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (i > 0) out += "\n";
    auto written = write_block_spaced(out, blocks[i], context);
    if (!written) return written;
  }
  return {};
}

}  // namespace

ConvertOutcome<void> write_blocks(std::string& out, std::span<const model::Block> blocks, TypstGenContext& context,
                                  std::optional<CarriedSpace> carried, bool, bool, bool) {
  std::optional<double> space_after;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const model::Block& block = blocks[i];
    if (i > 0) out += "\n";
    if (carried && carried->index == i && carried->amount > 0) write_space_after(out, carried->amount);
    context.pending_space = space_after;
    const auto* frame = std::get_if<model::Box<model::FrameBox>>(&block.kind);
    context.next_block_is_generic_frame = false;
    if (i + 1 < blocks.size()) {
      const auto* next = std::get_if<model::Box<model::FrameBox>>(&blocks[i + 1].kind);
      context.next_block_is_generic_frame = next && (*next)->anchor == 0 && (*next)->wrap != 2;
    }
    if (!frame) context.table_carry.reset();
    auto written = write_block_spaced(out, block, context);
    if (!written) return written;
    if (const auto spacing = model::block_spacing(block)) {
      space_after = spacing->after;
    } else if (!std::holds_alternative<model::Box<model::FloatingTable>>(block.kind) && !frame &&
               !std::holds_alternative<model::FloatingImage>(block.kind) &&
               !std::holds_alternative<model::FloatingTextBox>(block.kind) &&
               !std::holds_alternative<model::PlacedShape>(block.kind)) {
      space_after.reset();
    }
  }
  return {};
}

const model::Paragraph* first_paragraph_of_block(const model::Block& block) {
  if (const auto* paragraph = std::get_if<model::Paragraph>(&block.kind)) return paragraph;
  if (const auto* caption = std::get_if<model::CaptionParagraph>(&block.kind)) return &caption->paragraph;
  if (const auto* list = std::get_if<model::List>(&block.kind)) {
    if (!list->items.empty() && !list->items.front().paragraphs.empty()) return &list->items.front().paragraphs.front();
  }
  return nullptr;
}

model::Paragraph* first_paragraph_of_block(model::Block& block) {
  return const_cast<model::Paragraph*>(first_paragraph_of_block(static_cast<const model::Block&>(block)));
}

bool block_has_paragraph_borders(const model::Block& block) {
  if (const auto* paragraph = std::get_if<model::Paragraph>(&block.kind)) return has_border_side(paragraph->style);
  if (const auto* caption = std::get_if<model::CaptionParagraph>(&block.kind)) {
    return has_border_side(caption->paragraph.style);
  }
  return false;
}

bool paragraphs_share_borders(const model::Block& first, const model::Block& second) {
  const auto* a = std::get_if<model::Paragraph>(&first.kind);
  const auto* b = std::get_if<model::Paragraph>(&second.kind);
  return a && b && has_border_side(a->style) && a->style.borders == b->style.borders;
}

void strip_paragraph_border_sides(model::Block& block, bool top, bool bottom) {
  auto* paragraph = std::get_if<model::Paragraph>(&block.kind);
  if (!paragraph || !paragraph->style.borders) return;
  if (top) paragraph->style.borders->top.reset();
  if (bottom) paragraph->style.borders->bottom.reset();
}

std::optional<double> take_block_space_before(model::Block& block, double previous, bool) {
  model::Paragraph* paragraph = first_paragraph_of_block(block);
  if (!paragraph || !paragraph->style.space_before) return std::nullopt;
  const double remaining = *paragraph->style.space_before - previous;
  paragraph->style.space_before.reset();
  if (!std::isfinite(remaining) || remaining <= 0) return std::nullopt;
  return remaining;
}

void write_paragraph_settings(std::string& out, const model::Paragraph& paragraph, TypstGenContext& context) {
  write_paragraph_settings(out, paragraph.style, paragraph.runs, false);
  if (paragraph.style.right_to_left == model::TriState::On) context.wrote_right_to_left = true;
}

std::optional<std::pair<FloatWrapPiece, FloatWrapPiece>> compute_float_wrap(const model::Paragraph& paragraph) {
  auto split = split_paragraph_for_float_wrap(paragraph);
  if (!split) return std::nullopt;
  // The first piece keeps the mode the paragraph was entered with (255: unset).
  return std::pair{FloatWrapPiece{std::move(split->first), 255}, FloatWrapPiece{std::move(split->rest), split->mode}};
}

std::string format_line_stroke(const model::LineStyle& line) {
  return pt(std::max(0.0, finite_or(line.width, 0.0))) + " + " + rgb(line.color);
}

void push_paragraph_border_side(std::vector<std::string>& strokes, std::vector<std::string>& insets,
                                const char* side, const model::LineStyle& line, double spacing) {
  strokes.push_back(std::string(side) + ": " + format_line_stroke(line));
  insets.push_back(std::string(side) + ": " + pt(spacing));
}

std::pair<double, double> border_group_horizontal_outsets(const model::ParagraphStyle&, double left_spacing,
                                                          double right_spacing) {
  const auto outset = [](double spacing) { return std::round((1.44 + finite_or(spacing, 0.0)) * 100) / 100; };
  return {outset(left_spacing), outset(right_spacing)};
}

ConvertOutcome<std::string> write_image(TypstGenContext& context, const model::Image& image) {
  const char* extension = image_extension(image.format);
  std::string size;
  if (image.width && std::isfinite(*image.width) && *image.width > 0) size += ", width: " + pt(*image.width);
  if (image.height && std::isfinite(*image.height) && *image.height > 0) size += ", height: " + pt(*image.height);
  if (!extension || image.data.empty()) return "#box(" + (size.empty() ? std::string() : size.substr(2)) + ")";
  const std::string name = "img-" + std::to_string(context.image_counter++) + "." + extension;
  context.image_files.push_back({name, image.data});
  return "#image(\"" + name + "\"" + size + ")";
}

ConvertOutcome<void> write_fixed_element(std::string& out, const model::FixedElement& element, double,
                                         TypstGenContext& context) {
  const bool saved = std::exchange(context.in_fixed_element, true);
  out += "#place(top + left, dx: " + pt(element.x) + ", dy: " + pt(element.y) + ")[";
  ConvertOutcome<void> result;
  if (const auto* box = std::get_if<model::TextBoxShape>(&element.kind)) {
    out += "#block(width: " + pt(std::max(0.0, finite_or(element.width, 0.0))) + ")[\n";
    result = write_block_list_plain(out, box->blocks, context);
    out += "]";
  } else if (const auto* image = std::get_if<model::Image>(&element.kind)) {
    model::Image sized = *image;
    sized.width = element.width;
    sized.height = element.height;
    auto markup = write_image(context, sized);
    if (!markup) result = markup.error();
    else out += markup.value();
  } else if (const auto* shape = std::get_if<model::Shape>(&element.kind)) {
    shapes::write_shape(out, *shape, element.width, element.height, context);
  } else if (const auto* table = std::get_if<model::Table>(&element.kind)) {
    result = write_table(out, *table, context);
  } else if (const auto* art = std::get_if<model::fixed_element_kind::SmartArt>(&element.kind)) {
    for (const model::SmartArtNode& node : art->nodes) out += nfc_string(node.text) + "#linebreak();";
  }
  out += "]\n";
  context.in_fixed_element = saved;
  return result;
}

void write_placed_shape(std::string& out, const model::PlacedShape& shape, TypstGenContext& context) {
  out += "#place(top + left, dx: " + pt(shape.x) + ", dy: " + pt(shape.y) + ")[";
  shapes::write_shape(out, shape.shape, shape.width, shape.height, context);
  out += "]\n";
}

ConvertOutcome<void> write_floating_text_box_at_anchor(std::string& out, const model::FloatingTextBox& box,
                                                       TypstGenContext& context,
                                                       std::optional<double> explicit_offset) {
  const double dy = explicit_offset.value_or(box.offset_y);
  out += "#place(top + left, dx: " + pt(box.offset_x) + ", dy: " + pt(dy) + ")[#block(width: " +
         pt(std::max(0.0, finite_or(box.width, 0.0))) + ")[\n";
  const bool saved = std::exchange(context.in_text_box, true);
  auto written = write_block_list_plain(out, box.blocks, context);
  context.in_text_box = saved;
  if (!written) return written;
  out += "]]\n";
  return {};
}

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
