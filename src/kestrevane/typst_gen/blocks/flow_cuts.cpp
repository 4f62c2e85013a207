#include "kestrevane/typst_gen/blocks/flow_cuts.h"

#include <variant>

#include "kestrevane/typst_gen/blocks/block_sequence.h"
#include "kestrevane/typst_gen/lists/paragraph_settings.h"

namespace kestrevane::typst_gen {
namespace {

// Kinds the writer always wraps in a block of their own: a mark before a picture or an
// equation could join the line it stands on.
bool plain_kind(const model::Block& block) {
  return std::holds_alternative<model::Paragraph>(block.kind) || std::holds_alternative<model::Table>(block.kind) ||
         std::holds_alternative<model::List>(block.kind);
}

// A paragraph without settings of its own is written as bare text, which a mark beside it
// would join.
bool wrapped(const model::Block& block) {
  const auto* paragraph = std::get_if<model::Paragraph>(&block.kind);
  return !paragraph || paragraph_has_layout_settings(paragraph->style) || paragraph->style.alignment <= 2;
}

bool cut_stands_alone(const model::Block& block) {
  if (!plain_kind(block) || !wrapped(block) || block_has_paragraph_borders(block)) return false;
  const model::Paragraph* paragraph = first_paragraph_of_block(block);
  return !paragraph || !paragraph->style.shading;
}

// Word lets a run of paragraphs kept with the next break across a page when it is this
// long; the engine would move the whole run and leave its page empty.
constexpr std::size_t kLongestKeptRun = 5;

}  // namespace

bool keeps_with_next(const model::Block& block) {
  const model::Paragraph* last = nullptr;
  if (const auto* paragraph = std::get_if<model::Paragraph>(&block.kind)) last = paragraph;
  if (const auto* list = std::get_if<model::List>(&block.kind); list && !list->items.empty() &&
                                                                 !list->items.back().paragraphs.empty()) {
    last = &list->items.back().paragraphs.back();
  }
  return last && last->style.keep_next == model::TriState::On;
}

bool kept_run_fits(std::span<const model::Block> blocks, std::size_t index) {
  if (index >= blocks.size()) return true;
  std::size_t first = index;
  while (first > 0 && index - first <= kLongestKeptRun && keeps_with_next(blocks[first - 1])) --first;
  std::size_t end = index + 1;
  while (end < blocks.size() && end - first <= kLongestKeptRun && keeps_with_next(blocks[end])) ++end;
  return end - first <= kLongestKeptRun;
}

void release_keep_with_next(model::Block& block) {
  if (auto* paragraph = std::get_if<model::Paragraph>(&block.kind)) paragraph->style.keep_next = model::TriState::Off;
  if (auto* list = std::get_if<model::List>(&block.kind)) {
    for (model::ListItem& item : list->items) {
      for (model::Paragraph& paragraph : item.paragraphs) paragraph.style.keep_next = model::TriState::Off;
    }
  }
}

bool flow_cut_allowed(std::span<const model::Block> blocks, std::size_t index) {
  return index > 0 && index < blocks.size() && cut_stands_alone(blocks[index - 1]) && cut_stands_alone(blocks[index]) &&
         !keeps_with_next(blocks[index - 1]);
}

void write_flow_cut_mark(std::string& out, const model::Block& block, const TypstGenContext& context) {
  if (context.flow_cuts_from == markup::kNoFlowCuts || context.block_depth != 0 || !context.flow_section) return;
  const std::span<const model::Block> blocks = context.flow_cut_blocks;
  if (blocks.empty() || &block < blocks.data() || &block >= blocks.data() + blocks.size()) return;
  const auto index = static_cast<std::size_t>(&block - blocks.data());
  const std::uint64_t place = markup::flow_place(context.section_index, index);
  if (place < context.flow_cuts_from || !flow_cut_allowed(blocks, index)) return;
  out += "#metadata(" + std::to_string(place) + ") <" + std::string(markup::kFlowCutLabel) + ">\n";
}

void write_flow_top_mark(std::string& out, const TypstGenContext& context) {
  if (context.flow_cuts_from == markup::kNoFlowCuts) return;
  out += "#place(top + left)[#metadata(" + std::to_string(context.section_index) + ") <" +
         std::string(markup::kFlowTopLabel) + ">]\n";
}

}  // namespace kestrevane::typst_gen
