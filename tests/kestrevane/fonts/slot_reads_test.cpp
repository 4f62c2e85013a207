/*
 * Checks which font slots a SlotReads record notes: those loaded on its own thread during its
 * lifetime. The test loads one slot for each situation (before, inside, nested, on another thread,
 * after closing) and then asks the records about them, so the order of loads and scopes is what it
 * tests.
 */
#include "kestrevane/fonts/slot_reads.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace kestrevane::fonts {
namespace {

// A slot whose file is missing is read all the same: its load fails.
FontSlot slot_named(const char* name) { return FontSlot(std::filesystem::path("/nonexistent-fonts") / name, 0); }

TEST(SlotReads, NoteTheSlotsReadOnTheirThreadWhileOpen) {
  const FontSlot before = slot_named("before.ttf");
  const FontSlot read_in_outer = slot_named("outer.ttf");
  const FontSlot read_in_inner = slot_named("inner.ttf");
  const FontSlot read_elsewhere = slot_named("elsewhere.ttf");
  const FontSlot after = slot_named("after.ttf");
  const FontSlot copy_of_outer = read_in_outer;

  (void)load_slot_font(before);
  // Held in an optional so that reset() can close it before fresh opens.
  std::optional<SlotReads> outer;
  outer.emplace();
  (void)load_slot_font(read_in_outer);
  std::thread([&] { (void)load_slot_font(read_elsewhere); }).join();
  {
    const SlotReads inner;
    (void)load_slot_font(read_in_inner);
    EXPECT_TRUE(inner.read(read_in_inner));
    EXPECT_FALSE(inner.read(read_in_outer));
  }
  EXPECT_TRUE(outer->read(read_in_outer));
  // A copy counts as the slot it was copied from.
  EXPECT_TRUE(outer->read(copy_of_outer));
  // A read under a nested record also reaches the one around it.
  EXPECT_TRUE(outer->read(read_in_inner));
  EXPECT_FALSE(outer->read(before));
  EXPECT_FALSE(outer->read(read_elsewhere));
  outer.reset();  // a closed record is no longer written to
  const SlotReads fresh;
  (void)load_slot_font(after);
  EXPECT_TRUE(fresh.read(after));
  EXPECT_FALSE(fresh.read(read_in_outer));
}

}  // namespace
}  // namespace kestrevane::fonts
