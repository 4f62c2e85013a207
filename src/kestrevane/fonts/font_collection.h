// The faces a font discovery found: the engine's font book over them and, beside it,
// where each face comes from, with its font loaded on first request.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kestrevane/fonts/family_index.h"
#include "kestrevane/fonts/file_stamp.h"
#include "kestrevane/render/typst_fonts.h"

namespace kestrevane::fonts {

// A font folder, scanned with all its sub-folders.
struct FontSource {
  std::filesystem::path path;
};

// One discovered face. Copies share the lazily loaded font.
class FontSlot {
 public:
  FontSlot(std::filesystem::path path, std::uint32_t index);

  const std::filesystem::path& path() const { return state_->path; }
  std::uint32_t index() const { return state_->index; }
  // The same for every copy of the slot.
  const void* key() const { return state_.get(); }

 private:
  friend std::optional<render::Font> load_slot_font(const FontSlot& slot);
  friend std::optional<FileIdentity> loaded_slot_identity(const FontSlot& slot);
  struct State {
    std::filesystem::path path;
    std::uint32_t index = 0;
    std::once_flag once;
    std::optional<render::Font> font;
    FileIdentity identity;  // of the file `font` reads
  };
  std::shared_ptr<State> state_;
};

// The slot's font, read from its file on the first request; a failed load stays
// failed for the life of the slot.
std::optional<render::Font> load_slot_font(const FontSlot& slot);

// The file the slot's font was read from, as it was when mapped; none before a load
// succeeded.
std::optional<FileIdentity> loaded_slot_identity(const FontSlot& slot);

// Face i of the book is infos[i] and slots[i]. Read-only once built.
struct FontCollection {
  render::FontBook book;
  std::vector<render::FontInfo> infos;
  std::vector<FontSlot> slots;
  FamilyIndex families;  // of infos, made by indexed_collection
};

using SharedFontCollection = std::shared_ptr<const FontCollection>;

// Shared, with its family index: built where the collection is discovered (ahead of the
// document, on the discovery thread) rather than by each conversion that checks families.
SharedFontCollection indexed_collection(FontCollection collection);

render::FontBook build_font_book(const std::vector<render::FontInfo>& infos);

// Every family name of the face's naming table, in record order; the first of them.
std::vector<std::string> font_family_names(const render::Font& font);
std::optional<std::string> first_font_family_name(const render::Font& font);

// The first family name of face `index` of a font file, read with bounded reads and
// without loading the font; none when anything fails.
std::optional<std::string> file_first_family_name(const std::filesystem::path& path,
                                                  std::uint32_t index);

}  // namespace kestrevane::fonts
