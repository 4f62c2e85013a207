/*
 * Chains a thread's open SlotReads from the innermost outward through outer_ and walks that chain
 * to enter a read in each; records must therefore end in the reverse order of their making.
 */
#include "kestrevane/fonts/slot_reads.h"

namespace kestrevane::fonts {
namespace {

SlotReads*& innermost() {
  thread_local SlotReads* record = nullptr;
  return record;
}

}  // namespace

SlotReads::SlotReads() : outer_(innermost()) { innermost() = this; }

SlotReads::~SlotReads() { innermost() = outer_; }

void note_slot_read(const FontSlot& slot) {
  for (SlotReads* record = innermost(); record != nullptr; record = record->outer_) record->read_.insert(slot.key());
}

void note_face_read(const render::Font& face) {
  for (SlotReads* record = innermost(); record != nullptr; record = record->outer_) {
    record->faces_read_.insert(SlotReads::face_key(face));
  }
}

}  // namespace kestrevane::fonts
