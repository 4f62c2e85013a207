// The character a w:sym element shows.
#pragma once

#include <optional>
#include <string>

namespace kestrevane::parser::docx::inline objects {

// The Unicode text of the glyph `code` (hexadecimal, as w:char writes it) names in `font`:
// a symbol font's picture glyphs become the characters they show, any other font's code
// is that character. Empty when the code is no character.
std::string symbol_character_text(const std::optional<std::string>& font, const std::optional<std::string>& code);

}  // namespace kestrevane::parser::docx::objects
