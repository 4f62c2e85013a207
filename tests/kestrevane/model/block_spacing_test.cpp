/*
 * Checks what block_spacing reports as the space before and after a block. Small helpers build
 * paragraphs, images and list items with given spacing, and one loop compares the result for a
 * table of blocks. Where a block holds several paragraphs or images, the first supplies the space
 * before and the last the space after. Blocks with no spacing to report are expected to give
 * nullopt, which differs from two zeros.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kestrevane/model/block.h"

namespace kestrevane::model {
namespace {

Paragraph spaced_paragraph(std::optional<double> before, std::optional<double> after) {
  Paragraph p;
  p.style.space_before = before;
  p.style.space_after = after;
  return p;
}

// Sets the spacing record even when a side is nullopt. Such an image gives zero for the unset
// side, while a plain Image{} has no record and gives nullopt.
Image spaced_image(std::optional<double> before, std::optional<double> after) {
  Image image;
  image.spacing = ImageSpacing{before, after};
  return image;
}

ListItem item_of(std::vector<Paragraph> paragraphs) {
  ListItem item;
  item.paragraphs = std::move(paragraphs);
  return item;
}

TEST(BlockSpacing, GivesEachSideWhenSetAndPositiveElseZero) {
  struct Case {
    const char* name;
    Block block;
    std::optional<BlockSpacing> expected;
  };
  // The outer values 4 and 9 are the expected ones; 100, 50, 70 and 1 sit on inner sides, so
  // reading the wrong paragraph changes the result.
  List two_items;
  two_items.items.push_back(item_of({spaced_paragraph(4.0, 100.0), spaced_paragraph(50.0, 50.0)}));
  two_items.items.push_back(item_of({spaced_paragraph(70.0, 70.0), spaced_paragraph(1.0, 9.0)}));
  List without_items;
  // The first item has a space before, yet the missing last paragraph makes the whole result
  // nullopt, not {4, 0}.
  List last_item_empty;
  last_item_empty.items.push_back(item_of({spaced_paragraph(4.0, 4.0)}));
  last_item_empty.items.push_back(item_of({}));

  const std::vector<Case> cases = {
      {"paragraph", Block{spaced_paragraph(-6.0, 12.0)}, BlockSpacing{0.0, 12.0}},
      {"paragraph without spacing", Block{Paragraph{}}, BlockSpacing{0.0, 0.0}},
      {"caption", Block{CaptionParagraph{"Figure", "entry", spaced_paragraph(3.0, 0.0)}},
       BlockSpacing{3.0, 0.0}},
      {"image", Block{spaced_image(std::nullopt, 8.0)}, BlockSpacing{0.0, 8.0}},
      {"image without spacing", Block{Image{}}, std::nullopt},
      {"group of one image", Block{block::ImageGroup{{spaced_image(5.0, 7.0)}}},
       BlockSpacing{5.0, 7.0}},
      {"group: first before, last after",
       Block{block::ImageGroup{{spaced_image(5.0, 99.0), spaced_image(99.0, 7.0)}}},
       BlockSpacing{5.0, 7.0}},
      {"empty group", Block{block::ImageGroup{}}, std::nullopt},
      {"list: first paragraph before, last paragraph after", Block{two_items},
       BlockSpacing{4.0, 9.0}},
      {"list without items", Block{without_items}, std::nullopt},
      {"list whose last item has no paragraph", Block{last_item_empty}, std::nullopt},
      {"table", Block{Table{}}, std::nullopt},
      {"page break", Block{block::PageBreak{}}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(block_spacing(c.block), c.expected);
  }
}

}  // namespace
}  // namespace kestrevane::model
