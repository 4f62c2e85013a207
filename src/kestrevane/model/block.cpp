/*
 * Works out the vertical space a block asks for at its outer edges, and spells caption sequence
 * identifiers as plain ASCII labels. Spacing is chosen by the block's kind, and composite blocks
 * take "before" from their first member and "after" from their last. No state is kept between
 * calls.
 */
#include "kestrevane/model/block.h"

#include <cstdint>

#include "base/utf8.h"

namespace kestrevane::model {
namespace {

// A NaN fails the comparison too, so it gives 0 like an unset or negative value.
double positive_or_zero(const std::optional<double>& value) {
  return value && *value > 0.0 ? *value : 0.0;
}

BlockSpacing paragraph_spacing(const ParagraphStyle& style) {
  return {positive_or_zero(style.space_before), positive_or_zero(style.space_after)};
}

std::optional<BlockSpacing> image_spacing(const Image& image) {
  if (!image.spacing) {
    return std::nullopt;
  }
  return BlockSpacing{positive_or_zero(image.spacing->before),
                      positive_or_zero(image.spacing->after)};
}

// One image without spacing at either end leaves the whole group without any; images in between
// are not looked at. A group of one image uses it for both ends.
std::optional<BlockSpacing> image_group_spacing(const block::ImageGroup& group) {
  if (group.images.empty()) {
    return std::nullopt;
  }
  const auto first = image_spacing(group.images.front());
  const auto last = image_spacing(group.images.back());
  if (!first || !last) {
    return std::nullopt;
  }
  return BlockSpacing{first->before, last->after};
}

// The emptiness checks must come before the front() and back() calls, which are undefined on an
// empty vector. Only the first and last items need paragraphs.
std::optional<BlockSpacing> list_spacing(const List& list) {
  if (list.items.empty() || list.items.front().paragraphs.empty() ||
      list.items.back().paragraphs.empty()) {
    return std::nullopt;
  }
  return BlockSpacing{
      paragraph_spacing(list.items.front().paragraphs.front().style).before,
      paragraph_spacing(list.items.back().paragraphs.back().style).after};
}

bool is_ascii_letter_or_digit(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
}

// Digits come out lowest first, so they are buffered and written back in reverse: 0xE9 stores '9',
// 'e' and appends "e9". Eight places hold any 32-bit value, and the do-while makes zero give "0".
void append_lower_hex(std::string& out, std::uint32_t value) {
  static constexpr char digits[] = "0123456789abcdef";
  char buffer[8];
  int count = 0;
  do {
    buffer[count++] = digits[value & 0xFu];
    value >>= 4;
  } while (value != 0);
  while (count > 0) {
    out.push_back(buffer[--count]);
  }
}

}  // namespace

std::optional<BlockSpacing> block_spacing(const Block& block) {
  if (const auto* paragraph = std::get_if<Paragraph>(&block.kind)) {
    return paragraph_spacing(paragraph->style);
  }
  if (const auto* caption = caption_of(block)) {
    return paragraph_spacing(caption->paragraph.style);
  }
  if (const auto* image = std::get_if<Image>(&block.kind)) {
    return image_spacing(*image);
  }
  if (const auto* group = std::get_if<block::ImageGroup>(&block.kind)) {
    return image_group_spacing(*group);
  }
  if (const auto* list = std::get_if<List>(&block.kind)) {
    return list_spacing(*list);
  }
  return std::nullopt;
}

// "My Fig" gives "zvk-seq-My-20Fig"; a hyphen is itself escaped, as "-2d".
std::string caption_label(std::string_view sequence_id) {
  std::string label = "zvk-seq-";
  for (const char32_t c : qv::base::utf8_code_points(sequence_id)) {
    if (is_ascii_letter_or_digit(c)) {
      label.push_back(static_cast<char>(c));
    } else {
      label.push_back('-');
      append_lower_hex(label, static_cast<std::uint32_t>(c));
    }
  }
  return label;
}

}  // namespace kestrevane::model
