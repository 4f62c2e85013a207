// Whether a glyph's Unicode text can be trusted, with the substitutes for the private-use
// codes that symbol fonts give their bullets and arrows.
#pragma once

#include <string>
#include <string_view>

namespace qv::convert::pdf_word {

struct GlyphText {
  std::string text;  // UTF-8
  bool unmapped = false;
};

// `code_points` is the glyph's text; empty means the font gave none.
GlyphText classify_glyph_text(std::u32string_view code_points);

}  // namespace qv::convert::pdf_word
