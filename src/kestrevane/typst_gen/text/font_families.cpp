/*
 * Finds the faces and families that draw a piece of text. The collection functions turn a family
 * name into a slot index and the index into a loaded font, while the chain functions walk the
 * candidate families for a text and stop at the first whose recorded coverage includes its script.
 * Functions that look up the current substitution context do so afresh at each call, so the same
 * question can get another answer once a context is installed or removed.
 */
#include "kestrevane/typst_gen/text/font_families.h"

#include <algorithm>

#include "base/trim.h"
#include "base/unicode.h"
#include "kestrevane/fonts/face_resolution.h"
#include "kestrevane/fonts/family_chain.h"
#include "kestrevane/fonts/family_names.h"
#include "kestrevane/fonts/family_style.h"
#include "kestrevane/fonts/font_cache.h"

namespace kestrevane::typst_gen {
namespace {

// The script's enum value is the bit number: value 3 tests mask 8. With eight bits per family, a
// value of 8 or more would never match.
bool covers_bit(std::uint8_t bits, fonts::CjkScript script) {
  return (bits & (1u << static_cast<unsigned>(script))) != 0;
}

// Narrows the base family to the faces that carry the full wanted name, then lets a temporary book
// choose among just those by variant. Each candidate font is loaded to read its names, so this
// costs more than a plain book lookup.
std::optional<std::size_t> select_named_member(const fonts::FontCollection& collection, std::string_view trimmed,
                                               const render::FontVariant& variant) {
  const std::string base = qv::base::to_lower(fonts::strip_family_style_suffixes(trimmed));
  const std::string wanted = qv::base::to_lower(trimmed);
  std::vector<std::size_t> kept;
  for (const std::size_t index : collection.book.select_family(base)) {
    if (index >= collection.slots.size()) continue;
    // A face that cannot be loaded is passed over, so one bad font file does not hide the others.
    const auto font = fonts::load_slot_font(collection.slots[index]);
    if (!font) continue;
    const auto names = fonts::font_family_names(*font);
    const bool named = std::any_of(names.begin(), names.end(),
                                   [&](const std::string& name) { return qv::base::to_lower(name) == wanted; });
    if (!named) continue;
    kept.push_back(index);
  }
  if (kept.empty()) return std::nullopt;
  render::FontBook scoped;
  for (const std::size_t index : kept) {
    const auto info = collection.book.info(index);
    // Positions in scoped and kept must run in parallel. Skipping one entry would shift all later
    // ones, so a missing info gives up the whole selection.
    if (!info) return std::nullopt;
    scoped.push(fonts::scoped_font_info(*info));
  }
  const auto selected = scoped.select("scoped", variant);
  if (!selected || *selected >= kept.size()) return std::nullopt;
  // Translates back to the collection's numbering: with kept holding 4, 9 and 12, a selected
  // position of 1 means slot 9.
  return kept[*selected];
}

}  // namespace

std::optional<std::vector<fonts::FontSource>> scoped_font_sources() {
  const fonts::FontSubstContext* context = fonts::current_font_subst_context();
  if (!context) return std::nullopt;
  return context->font_sources;
}

fonts::SharedFontCollection current_font_cache_entry() {
  const auto sources = scoped_font_sources();
  return fonts::font_collection_for_sources(sources ? *sources : fonts::default_font_sources());
}

std::optional<render::Font> lookup_scoped_font_face(std::string_view family, const render::FontVariant& variant) {
  const fonts::FontSubstContext* context = fonts::current_font_subst_context();
  // Without a context there is no fallback to the default collection, unlike in
  // current_font_cache_entry.
  if (!context) return std::nullopt;
  return fonts::select_face(*context, family, variant);
}

std::optional<std::size_t> select_collection_face(const fonts::FontCollection& collection, std::string_view family,
                                                  const render::FontVariant& variant) {
  const std::string_view trimmed = qv::base::trim_white_space(family);
  if (const auto weight = fonts::weight_from_family_name(trimmed); weight && *weight == variant.weight) {
    // When no member carries the name, the search goes on below with the full name in the book.
    if (auto member = select_named_member(collection, trimmed, variant)) return member;
  }
  return collection.book.select(qv::base::to_lower(trimmed), variant);
}

std::optional<render::Font> collection_slot_font(const fonts::FontCollection& collection, std::size_t index) {
  // The check catches an index past the end, but not one taken from another collection; the index
  // has to come from this same collection.
  if (index >= collection.slots.size()) return std::nullopt;
  return fonts::load_slot_font(collection.slots[index]);
}

bool family_covers_script(const fonts::FontSubstContext& context, std::string_view family, fonts::CjkScript script) {
  // Without coverage data no family counts as covering a script, and the key need not be built.
  if (context.family_coverage.empty()) return false;
  const auto found = context.family_coverage.find(fonts::family_key(family));
  return found != context.family_coverage.end() && covers_bit(found->second, script);
}

bool family_supports_script(const fonts::FontSubstContext& context, std::string_view family, fonts::CjkScript script) {
  if (family_covers_script(context, family, script)) return true;
  const auto latin = fonts::latin_family_for_native_name(family);
  return latin && family_covers_script(context, *latin, script);
}

bool family_has_italic_face(const fonts::FontSubstContext& context, std::string_view family) {
  return context.italic_families.count(fonts::family_key(family)) != 0;
}

fonts::Families family_chain_for_text(std::string_view family, std::optional<std::string_view> east_asian_family,
                                      std::string_view text, const fonts::FontSubstContext* context) {
  // The same family given twice, even in different case, needs only the simple chain.
  if (!east_asian_family || fonts::equal_ignoring_ascii_case(*east_asian_family, family)) {
    return fonts::build_family_chain(family, text, context);
  }
  return fonts::build_family_chain_east_asian(family, *east_asian_family, text, context);
}

std::string font_family_for_text(std::string_view family, std::optional<std::string_view> east_asian_family,
                                 std::string_view text) {
  // The East Asian family is requested only when the text holds such a script; otherwise the main
  // family is, even if both are given.
  const fonts::CjkScript script = fonts::detect_cjk_script(text);
  const std::string_view requested =
      (script != fonts::CjkScript::None && east_asian_family) ? *east_asian_family : family;
  const fonts::FontSubstContext* context = fonts::current_font_subst_context();
  // Coverage is known only through a context, so without one the requested name is returned
  // unchecked. The same name is the answer when no family in the chain supports the script.
  if (!context) return std::string(requested);
  for (const std::string& candidate : family_chain_for_text(family, east_asian_family, text, context)) {
    if (family_supports_script(*context, candidate, script)) return candidate;
  }
  return std::string(requested);
}

bool needs_synthetic_italic(std::optional<std::string_view> east_asian_family, std::string_view family,
                            std::string_view text, fonts::CjkScript script) {
  const fonts::FontSubstContext* context = fonts::current_font_subst_context();
  if (!context) return false;
  const fonts::Families chain = family_chain_for_text(family, east_asian_family, text, context);
  const auto drawing = std::find_if(chain.begin(), chain.end(), [&](const std::string& candidate) {
    return family_supports_script(*context, candidate, script);
  });
  // With no family known to draw the text, nothing can be said about its italic, so no slant is
  // asked for.
  if (drawing == chain.end()) return false;
  if (family_has_italic_face(*context, *drawing)) return false;
  // Italic faces may be recorded under the Latin name only, so both names must lack one before a
  // slant is needed.
  if (const auto latin = fonts::latin_family_for_native_name(*drawing)) {
    return !family_has_italic_face(*context, *latin);
  }
  return true;
}

}  // namespace kestrevane::typst_gen
