#include "kestrevane/typst_gen/text/run_face.h"

#include <cstdint>
#include <string>

#include "kestrevane/fonts/face_resolution.h"
#include "kestrevane/markup/text_style_args.h"
#include "kestrevane/typst_gen/text/font_families.h"

namespace kestrevane::typst_gen {
namespace {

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

}  // namespace

std::optional<render::Font> run_face(const model::TextStyle& style, std::string_view text) {
  const std::string family = font_family_for_text(
      style.font_family.value_or("Libertinus Serif"),
      style.east_asian_family ? std::optional<std::string_view>(*style.east_asian_family) : std::nullopt, text);
  const auto weight = weight_of_keyword(markup::typst_weight_name(style));
  render::FontVariant variant = fonts::family_variant(family, weight.has_value(), weight.value_or(400));
  if (style.italic == model::TriState::On) variant.style = render::FontStyle::Italic;
  const fonts::SharedFontCollection collection = current_font_cache_entry();
  for (const std::string& candidate : fonts::candidate_families(family)) {
    if (auto face = lookup_scoped_font_face(candidate, variant)) return face;
    if (!collection) continue;
    if (const auto index = select_collection_face(*collection, candidate, variant)) {
      if (auto face = collection_slot_font(*collection, *index)) return face;
    }
  }
  return std::nullopt;
}

}  // namespace kestrevane::typst_gen
