/*
 * Checks the drawing order of anchored shapes: first the key computed from an anchor, then the
 * reordering of blocks by such keys. Shapes are told apart by their width, which the helpers set
 * and read back. Keys are handed over for runs of neighbouring blocks with place, and apply then
 * moves the blocks.
 */
#include "kestrevane/parser/docx/walk/anchor_stacking.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace kestrevane::parser::docx {
namespace anchor_stacking_test {
namespace {

model::Block stacked_shape(double width) {
  model::PlacedShape shape;
  shape.width = width;
  return model::Block{shape};
}

double stacked_width(const model::Block& block) {
  const auto* shape = std::get_if<model::PlacedShape>(&block.kind);
  // A block that is not a shape reads as -1, which marks the paragraph in the expected list.
  return shape ? shape->width : -1.0;
}

PictureAnchorInfo stacked_anchor(std::optional<std::uint32_t> height, bool behind) {
  PictureAnchorInfo info;
  info.placement.emplace();
  info.placement->stack_height = height;
  info.placement->behind_text = behind;
  return info;
}

TEST(AnchorStacking, BehindTheTextComesFirstThenEachLayerByHeight) {
  const PictureAnchorInfo front_low = stacked_anchor(5, false);
  const PictureAnchorInfo front_high = stacked_anchor(9, false);
  const PictureAnchorInfo behind_high = stacked_anchor(100, true);
  const PictureAnchorInfo no_height = stacked_anchor(std::nullopt, false);
  EXPECT_LT(*stacking_key(&front_low), *stacking_key(&front_high));
  // The layer outweighs the height: 100 behind the text sorts before 5 in front of it.
  EXPECT_LT(*stacking_key(&behind_high), *stacking_key(&front_low));
  EXPECT_FALSE(stacking_key(&no_height));
  EXPECT_FALSE(stacking_key(nullptr));
  // Without a placement there is no key, just as for a null anchor or one without a height.
  PictureAnchorInfo in_line;
  EXPECT_FALSE(stacking_key(&in_line));
}

// Drawings side by side are put in order; one after the text keeps its place after it, and
// a drawing without a height stays where it stands.
TEST(AnchorStacking, OnlyNeighbouringDrawingsChangePlaces) {
  std::vector<model::Block> blocks;
  blocks.push_back(stacked_shape(3));
  blocks.push_back(stacked_shape(1));
  blocks.push_back(stacked_shape(2));
  blocks.push_back(model::Block{model::Paragraph{}});
  blocks.push_back(stacked_shape(0));
  blocks.push_back(stacked_shape(7));
  blocks.push_back(stacked_shape(6));
  BlockStacking stacking;
  // These keys equal the widths of blocks 0 to 2, so 3, 1, 2 must come out as 1, 2, 3.
  const std::vector<std::optional<std::uint64_t>> first = {3, 1, 2};
  stacking.place(0, first);
  // This run starts at block 4. The shape of width 7 has no key and keeps its place between 0 and
  // 6, which are already in order.
  const std::vector<std::optional<std::uint64_t>> second = {0, std::nullopt, 6};
  stacking.place(4, second);
  stacking.apply(blocks);
  const std::vector<double> expected = {1, 2, 3, -1, 0, 7, 6};
  ASSERT_EQ(blocks.size(), expected.size());
  for (std::size_t i = 0; i < blocks.size(); ++i) EXPECT_EQ(stacked_width(blocks[i]), expected[i]) << i;
}

}  // namespace
}  // namespace anchor_stacking_test
}  // namespace kestrevane::parser::docx
