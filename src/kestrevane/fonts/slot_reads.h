// Which faces of a collection a stretch of work read, such as writing a document's
// markup: the faces the document was measured in are the ones it is laid out in.
#pragma once
#include <cstdint>
#include <set>
#include <unordered_set>
#include <utility>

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
  // A face of the conversion's own (a twin among them), known by its file's bytes.
  bool read(const render::Font& face) const { return faces_read_.contains(face_key(face)); }

 private:
  using FaceKey = std::pair<const void*, std::uint32_t>;
  static FaceKey face_key(const render::Font& face) { return {face.data().data(), face.face_index()}; }
  friend void note_slot_read(const FontSlot& slot);
  friend void note_face_read(const render::Font& face);
  std::unordered_set<const void*> read_;
  std::set<FaceKey> faces_read_;
  SlotReads* outer_;
};

// Called for every read of a slot's face; noted in each record open on the thread.
void note_slot_read(const FontSlot& slot);
// The same for a face the conversion holds itself.
void note_face_read(const render::Font& face);

}  // namespace kestrevane::fonts
