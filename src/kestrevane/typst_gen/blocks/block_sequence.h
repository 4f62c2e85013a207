// A slice of blocks written in order: separators, runs of placed drawings, bordered
// paragraph groups with their shaded gaps, and the fixed space after manual breaks.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "kestrevane/convert.h"
#include "kestrevane/model/block.h"
#include "kestrevane/typst_gen/context.h"

namespace kestrevane::typst_gen {

// Before the block at `index`, a fixed space of `points`.
struct PendingSpace {
  bool present = false;
  std::size_t index = 0;
  double points = 0.0;
};

// [start, end) of consecutive paragraphs that share their borders.
struct BorderGroup {
  std::size_t start = 0;
  std::size_t end = 0;
};

ConvertOutcome<void> write_block_sequence(std::string& out, std::span<const model::Block> blocks,
                                          TypstGenContext& context, PendingSpace pending_space,
                                          bool continues_above, bool continues_below, bool more_follows);

bool block_has_runs(const model::Block& block);
bool first_paragraph_style_flag(const model::Block& block);
std::optional<std::size_t> find_last_flow_block(std::span<const model::Block> blocks, std::size_t index);
bool paragraphs_share_borders(const model::Block& first, const model::Block& second);
std::optional<BorderGroup> find_shared_border_group(std::span<const model::Block> blocks, std::size_t index);
void strip_paragraph_border_sides(model::Block& block, bool strip_top, bool strip_bottom);
// (left, right), rounded to hundredths.
std::pair<double, double> border_group_horizontal_outsets(const model::ParagraphBorders* borders,
                                                          double right_spacing, double left_spacing);
std::string format_border_stroke(const model::LineStyle& side);
std::optional<std::string> format_named_border_stroke(const char* name, const std::optional<model::LineStyle>& side);
void write_shaded_gap(std::string& out, const model::ParagraphStyle& style, double height);
// Takes the space before out of the block: (whether any remains, the amount).
std::pair<bool, double> take_block_space_before(model::Block& block, bool reduce);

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

}  // namespace kestrevane::typst_gen
