/*
 * Finds the font face for a run by walking an ordered list of families and returning the first
 * face that turns up. Both entry points turn the style's weight and italic into a font variant,
 * fetch the current font collection once, and put each family through the same lookup. They differ
 * in where the families come from: the run's whole font chain, or the candidates for the one
 * family chosen for its text.
 */
#include "kestrevane/typst_gen/text/run_face.h"

#include <cstdint>
#include <string>

#include "kestrevane/fonts/face_resolution.h"
#include "kestrevane/fonts/family_names.h"
#include "kestrevane/markup/text_style_args.h"
#include "kestrevane/typst_gen/text/font_families.h"

namespace kestrevane::typst_gen {
namespace {

// No keyword stays empty, so a caller can tell an unset weight from a regular one; a keyword not
// listed counts as 400.
std::optional<std::uint16_t> weight_of_keyword(std::optional<std::string_view> keyword) {
  if (!keyword) return std::nullopt;
  if (*keyword == "thin") return 100;
  if (*keyword == "extralight") return 200;
  if (*keyword == "light") return 300;
  if (*keyword == "medium") return 500;
  if (*keyword == "semibold") return 600;
  if (*keyword == "bold") return 700;
  if (*keyword == "extrabold") return 800;
  if (*keyword == "black") return 900;
  return 400;
}

// Overrides only what the style sets, so a stretch or weight already in `variant` survives.
render::FontVariant written_variant(const model::TextStyle& style, render::FontVariant variant) {
  if (const auto weight = weight_of_keyword(markup::typst_weight_name(style))) variant.weight = *weight;
  if (style.italic == model::TriState::On) variant.style = render::FontStyle::Italic;
  return variant;
}

// The engine's book holds the conversion's own faces and then the collection's: a family
// found in both is drawn with the closer variant of the two, the own face on a tie.
std::optional<render::Font> face_of_family(std::string_view family, const render::FontVariant& variant,
                                           const fonts::SharedFontCollection& collection) {
  std::optional<render::Font> own = lookup_scoped_font_face(family, variant);
  const auto index = collection ? select_collection_face(*collection, family, variant) : std::nullopt;
  if (!index || *index >= collection->infos.size()) return own;
  if (own) {
    render::FontBook pair;
    pair.push(fonts::scoped_font_info(own->info()));
    pair.push(fonts::scoped_font_info(collection->infos[*index]));
    // Index 1 is the collection's face because it was pushed second; any other result keeps the
    // conversion's own.
    if (pair.select("scoped", variant) != 1) return own;
  }
  return collection_slot_font(*collection, *index);
}

}  // namespace

std::optional<render::Font> font_list_face(const model::TextStyle& style, const markup::StyleTexts& texts) {
  if (!style.font_family) return std::nullopt;
  render::FontVariant variant;
  // The stretch is read from the style's own family name but applies to every family in the chain,
  // fallbacks included.
  if (const auto stretch = fonts::stretch_from_family_name(*style.font_family)) variant.stretch = *stretch;
  variant = written_variant(style, variant);
  const fonts::SharedFontCollection collection = current_font_cache_entry();
  for (const std::string& family : markup::text_style_font_chain(style, texts)) {
    if (auto face = face_of_family(family, variant, collection)) return face;
  }
  return std::nullopt;
}

std::optional<render::Font> run_face(const model::TextStyle& style, std::string_view text) {
  const std::string family = font_family_for_text(
      style.font_family.value_or("Libertinus Serif"),
      style.east_asian_family ? std::optional<std::string_view>(*style.east_asian_family) : std::nullopt, text);
  const auto weight = weight_of_keyword(markup::typst_weight_name(style));
  // The variant starts from the family chosen for the text, which may differ from the style's own;
  // the flag tells an explicit 400 from the default 400.
  render::FontVariant variant = fonts::family_variant(family, weight.has_value(), weight.value_or(400));
  if (style.italic == model::TriState::On) variant.style = render::FontStyle::Italic;
  const fonts::SharedFontCollection collection = current_font_cache_entry();
  for (const std::string& candidate : fonts::candidate_families(family)) {
    if (auto face = face_of_family(candidate, variant, collection)) return face;
  }
  return std::nullopt;
}

}  // namespace kestrevane::typst_gen
