// Font questions the text writers ask, answered under the conversion's font scope when
// one is installed on the thread, else with the process-wide font cache alone.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/fonts/font_collection.h"
#include "kestrevane/fonts/subst_context.h"
#include "kestrevane/fonts/substitute_tables.h"
#include "kestrevane/fonts/substitution.h"
#include "kestrevane/render/typst_fonts.h"

namespace kestrevane::typst_gen {

// A copy of the scope's font folders; none outside a conversion.
std::optional<std::vector<fonts::FontSource>> scoped_font_sources();
// The shared collection for the scope's folders, or for the default list.
fonts::SharedFontCollection current_font_cache_entry();
std::optional<render::Font> lookup_scoped_font_face(std::string_view family, const render::FontVariant& variant);
// A named member of the base family first ("Kelp Bold" filed under "Kelp"), when the
// name's weight word is the weight asked for; else the book's own match.
std::optional<std::size_t> select_collection_face(const fonts::FontCollection& collection, std::string_view family,
                                                  const render::FontVariant& variant);
std::optional<render::Font> collection_slot_font(const fonts::FontCollection& collection, std::size_t index);

bool family_covers_script(const fonts::FontSubstContext& context, std::string_view family, fonts::CjkScript script);
// Also through the Latin name of a family written in its own script.
bool family_supports_script(const fonts::FontSubstContext& context, std::string_view family, fonts::CjkScript script);
bool family_has_italic_face(const fonts::FontSubstContext& context, std::string_view family);

fonts::Families family_chain_for_text(std::string_view family, std::optional<std::string_view> east_asian_family,
                                      std::string_view text, const fonts::FontSubstContext* context);
// The one family that draws the text, after the scope's fallbacks.
std::string font_family_for_text(std::string_view family, std::optional<std::string_view> east_asian_family,
                                 std::string_view text);
// The family that will draw the text (for `script`) has no italic face.
bool needs_synthetic_italic(std::optional<std::string_view> east_asian_family, std::string_view family,
                            std::string_view text, fonts::CjkScript script);

}  // namespace kestrevane::typst_gen
