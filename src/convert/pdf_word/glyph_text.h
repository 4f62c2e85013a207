// Whether a glyph's Unicode text can be trusted, with the substitutes for the private-use
// codes that symbol fonts give their bullets and arrows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv::convert::pdf_word {

struct GlyphText {
  std::string text;  // UTF-8
  bool unmapped = false;
};

// The character a symbol font's private-use code stands for, when it is one of the bullets
// and arrows documents use.
std::optional<char32_t> symbol_substitute(char32_t code);

// `code_points` is the glyph's text; empty means the font gave none.
GlyphText classify_glyph_text(std::u32string_view code_points);

}  // namespace qv::convert::pdf_word
