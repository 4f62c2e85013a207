/*
 * Checks two optional-like holders used for rarely set properties. HeapOptional behaves like
 * std::optional but copies its value into storage of its own, while the holder behind a cell's
 * borders lets copies share one record until a write separates them. Both compare by value, so
 * sharing and separate storage have to be checked through addresses or shares_with.
 */
#include "kestrevane/model/heap_optional.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "kestrevane/model/paragraph.h"
#include "kestrevane/model/shared_optional.h"
#include "kestrevane/model/table.h"

namespace kestrevane::model {
namespace {

TEST(ModelHeapOptional, CopyIsDeepAndEqualityComparesValues) {
  HeapOptional<std::string> original = std::string("left");
  HeapOptional<std::string> copy = original;
  *copy = "right";
  EXPECT_EQ(*original, "left");
  EXPECT_NE(original, copy);
  copy = original;
  EXPECT_EQ(original, copy);
  // The values are equal again after the assignment, but their addresses must still differ.
  EXPECT_NE(&*original, &*copy);

  HeapOptional<std::string>& alias = copy;
  copy = alias;
  EXPECT_EQ(*copy, "left");
}

TEST(ModelHeapOptional, ReadsAndWritesAsAStdOptional) {
  HeapOptional<std::string> value;
  EXPECT_FALSE(value);
  EXPECT_EQ(value, std::nullopt);
  EXPECT_EQ(value.value_or("fallback"), "fallback");
  // Checked access on an empty holder throws the standard exception, so code written for
  // std::optional can catch it unchanged.
  EXPECT_THROW((void)value.value(), std::bad_optional_access);

  value = "text";
  EXPECT_EQ(value, "text");
  EXPECT_EQ(value, std::optional<std::string>("text"));
  const std::optional<std::string> out = value;
  EXPECT_EQ(out, "text");

  // Assigning an empty std::optional clears the stored text; it does not store an empty string.
  value = std::optional<std::string>();
  EXPECT_FALSE(value.has_value());
  // Passes its arguments to the string constructor, giving three x characters, and works on a
  // holder that was just emptied.
  value.emplace(3, 'x');
  EXPECT_EQ(*value, "xxx");
  value.reset();
  EXPECT_NE(value, "xxx");
}

TEST(ModelHeapOptional, UnsetAndMovedFromValuesCompareEqual) {
  HeapOptional<std::string> source = std::string("payload");
  HeapOptional<std::string> target = std::move(source);
  EXPECT_EQ(*target, "payload");
  // NOLINTNEXTLINE(bugprone-use-after-move): the moved-from state is what is tested.
  EXPECT_EQ(source, HeapOptional<std::string>());
}

// A copied paragraph style owns its rare properties: editing the copy leaves the original.
TEST(ModelHeapOptional, CopiedParagraphStyleOwnsItsRareProperties) {
  ParagraphStyle style;
  style.mark_style = TextStyle{};
  // The arrow reaches the stored style, so the style must be set first, as the line above does.
  style.mark_style->size = 11.0;
  style.tab_stops = std::vector<TabStop>{{72.0, 0, 0}};
  ParagraphStyle copy = style;
  copy.mark_style->size = 14.0;
  copy.tab_stops->push_back({144.0, 2, 1});
  EXPECT_EQ(style.mark_style->size, 11.0);
  // The copy now has two tab stops, and the original must still have its one.
  EXPECT_EQ(style.tab_stops->size(), 1U);
  EXPECT_NE(style, copy);
  copy = style;
  EXPECT_EQ(style, copy);
}

// Copied cells share one border record; a write through any of them is that cell's alone.
TEST(ModelSharedOptional, CopiesShareUntilOneIsWritten) {
  TableCell cell;
  cell.borders = CellBorders{.top = LineStyle{.width = 0.5}};
  TableCell copy = cell;
  EXPECT_TRUE(copy.borders.shares_with(cell.borders));
  // Access through the arrow on a non-const cell gives the copy its own record before the write.
  // The new record keeps the top line it had shared, and the original gains no bottom line.
  copy.borders->bottom = LineStyle{.width = 1.0, .color = Rgb{255, 0, 0}};
  EXPECT_FALSE(copy.borders.shares_with(cell.borders));
  EXPECT_FALSE(cell.borders->bottom);
  EXPECT_TRUE(copy.borders->top);

  TableCell third = cell;
  (*third.borders).top.reset();
  EXPECT_TRUE(cell.borders->top);
  // Clearing one cell's borders lets go of that cell's record alone; the source cell keeps its
  // own.
  third.borders = std::nullopt;
  EXPECT_TRUE(cell.borders);
  EXPECT_NE(cell, third);
  third = cell;
  EXPECT_EQ(cell, third);
  EXPECT_EQ(cell.borders, *cell.borders);
  EXPECT_EQ(cell.borders.value_or(CellBorders{}), *cell.borders);
}

}  // namespace
}  // namespace kestrevane::model
