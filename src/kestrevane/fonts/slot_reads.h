// Which faces of a collection a stretch of work read, such as writing a document's
// markup: the faces the document was measured in are the ones it is laid out in.
#pragma once
#include <unordered_set>

#include "kestrevane/fonts/font_collection.h"

namespace kestrevane::fonts {

// Notes the slots read on this thread from its making to its end, also those read while
// a record made later is open.
class SlotReads {
 public:
  SlotReads();
  ~SlotReads();
  SlotReads(const SlotReads&) = delete;
  SlotReads& operator=(const SlotReads&) = delete;

  bool read(const FontSlot& slot) const { return read_.contains(slot.key()); }

 private:
  friend void note_slot_read(const FontSlot& slot);
  std::unordered_set<const void*> read_;
  SlotReads* outer_;
};

// Called for every read of a slot's face; noted in each record open on the thread.
void note_slot_read(const FontSlot& slot);

}  // namespace kestrevane::fonts
