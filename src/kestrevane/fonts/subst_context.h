// The font state of one conversion, and the per-thread slots through which the text
// writers and measurements of that conversion see it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kestrevane/fonts/font_collection.h"
#include "kestrevane/render/typst_fonts.h"

namespace kestrevane::fonts {

// Family sets and maps are keyed by family_key (trimmed, ASCII letters lowered).
struct FontSubstContext {
  std::vector<FontSource> font_sources;     // the key of the shared font cache
  render::FontBook book;                    // the conversion's own fonts
  std::vector<render::Font> fonts;          // the faces of `book`, same order
  std::optional<std::string> default_family;
  std::set<std::string> available_families;
  std::set<std::string> preferred_families;  // found in the default font folders
  std::set<std::string> supplied_families;   // the options' folders and own fonts
  std::set<std::string> italic_families;
  std::map<std::string, std::uint8_t> family_coverage;
  std::map<std::string, std::set<std::uint16_t>> family_weights;
  SharedFontCollection collection;           // folders and system fonts; may be empty
  // With fonts of its own: `fonts`, then the shared collection of `font_sources`, the
  // faces the engine's world offers in its order; text measuring selects in it.
  render::FontBook world_book;
};

// The context installed on this thread; none outside a conversion.
const FontSubstContext* current_font_subst_context();

// Installs a context on this thread for its lifetime and puts back what was there.
class FontSubstScope {
 public:
  explicit FontSubstScope(const FontSubstContext* context);
  FontSubstScope(const FontSubstScope&) = delete;
  FontSubstScope& operator=(const FontSubstScope&) = delete;
  ~FontSubstScope();

 private:
  const FontSubstContext* previous_;
};

// Lower-case family name to its generic class in the low byte: 0 serif, 1 sans-serif,
// 2 monospace, anything else unknown; with kHasCharset set, the next byte is the
// face's Windows character set (the document's style map).
using GenericClassMap = std::map<std::string, std::uint64_t>;
inline constexpr std::uint64_t kUnknownGenericClass = 0xFF;
inline constexpr std::uint64_t kHasCharset = 1u << 16;
constexpr std::uint64_t generic_class_entry(std::uint64_t generic_class, std::optional<std::uint8_t> charset) {
  return (generic_class & 0xFF) | (charset ? kHasCharset | (std::uint64_t{*charset} << 8) : 0);
}

const GenericClassMap& current_generic_class_map();

class GenericClassScope {
 public:
  explicit GenericClassScope(GenericClassMap map);
  GenericClassScope(const GenericClassScope&) = delete;
  GenericClassScope& operator=(const GenericClassScope&) = delete;
  ~GenericClassScope();

 private:
  GenericClassMap previous_;
};

// The family that stands in, before any generic list, for a family no table names
// substitutes for (a deck's theme font, for faces the deck's program would not have).
const std::optional<std::string>& current_fallback_family();

class FamilyFallbackScope {
 public:
  explicit FamilyFallbackScope(std::optional<std::string> family);
  FamilyFallbackScope(const FamilyFallbackScope&) = delete;
  FamilyFallbackScope& operator=(const FamilyFallbackScope&) = delete;
  ~FamilyFallbackScope();

 private:
  std::optional<std::string> previous_;
};

}  // namespace kestrevane::fonts
