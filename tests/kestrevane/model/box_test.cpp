/*
 * Pins down the value semantics of Box, a heap holder that copies deeply, moves by handing over
 * its pointer and compares by content. Several tests compare addresses from get() as well as
 * values, because equal values alone cannot show whether an allocation was shared, kept or
 * replaced.
 */
#include "kestrevane/model/box.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace kestrevane::model {
namespace {

TEST(ModelBox, CopyIsIndependentOfTheOriginal) {
  Box<std::vector<std::string>> original(std::vector<std::string>{"a", "b"});
  Box<std::vector<std::string>> copy = original;
  copy->push_back("c");
  (*copy)[0] = "z";
  EXPECT_EQ(*original, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(*copy, (std::vector<std::string>{"z", "b", "c"}));
  EXPECT_NE(original.get(), copy.get());
}

TEST(ModelBox, CopyAssignmentReplacesTheValueAndSelfAssignmentKeepsIt) {
  Box<std::string> a(std::string("left"));
  Box<std::string> b(std::string("right"));
  a = b;
  *b = "changed";
  EXPECT_EQ(*a, "right");

  // The address is taken before the self-assignment, so the last check shows that the allocation
  // survived and not just the text.
  const std::string* before = a.get();
  Box<std::string>& alias = a;
  a = alias;
  EXPECT_EQ(*a, "right");
  EXPECT_EQ(a.get(), before);
}

TEST(ModelBox, MoveHandsOverTheAllocation) {
  Box<std::string> source(std::string("payload"));
  const std::string* allocation = source.get();
  Box<std::string> target = std::move(source);
  EXPECT_EQ(target.get(), allocation);
  EXPECT_EQ(*target, "payload");
}

TEST(ModelBox, MovedFromBoxCanBeCopiedComparedAndReassigned) {
  Box<std::string> source(std::string("x"));
  Box<std::string> target = std::move(source);
  // NOLINTBEGIN(bugprone-use-after-move): the moved-from state is what is tested.
  Box<std::string> copy_of_empty = source;
  // Both boxes are empty here, so the comparison has to work without a value on either side. The
  // next two checks put the empty box on the left and then on the right.
  EXPECT_EQ(copy_of_empty, source);
  EXPECT_NE(source, target);
  EXPECT_NE(target, source);
  source = target;
  EXPECT_EQ(*source, "x");
  // NOLINTEND(bugprone-use-after-move)
}

TEST(ModelBox, EqualityComparesValuesNotAllocations) {
  const Box<int> a(7);
  const Box<int> b(7);
  const Box<int> c(8);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}

TEST(ModelBox, DefaultHoldsADefaultValue) {
  const Box<std::string> box;
  // ASSERT ends the test on a null pointer, before the next line would dereference it.
  ASSERT_NE(box.get(), nullptr);
  EXPECT_EQ(*box, "");
}

}  // namespace
}  // namespace kestrevane::model
