// Bullet characters of the symbol fonts: the byte a file names in Wingdings or Symbol
// stands for a picture glyph, which Unicode has as a character of its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrevane::parser::drawingml {

// Symbol fonts: Wingdings, Wingdings 2 and 3, Webdings and Symbol, in any letter case.

// The Unicode text the glyph at `character` (one UTF-8 character, the byte itself or its
// private-use form U+F0xx) of a symbol font shows; none when `family` is no symbol font.
// A code this table lacks becomes a plain bullet: the byte's own letter is never right. A
// Symbol code the face has no glyph for stays its private-use form U+F0xx.
std::optional<std::string> symbol_font_character(std::string_view family, std::string_view character);

// Run text in a symbol font with each glyph this table knows as its Unicode character;
// other characters stay, a Symbol code without a glyph in its private-use form. None when
// `family` is no symbol font.
std::optional<std::string> symbol_font_text(std::string_view family, std::string_view text);

}  // namespace kestrevane::parser::drawingml
