// Type 3 glyphs: their text, read from the font's own dictionary rather than the
// interpreter's guesses, and the size of their em.
#pragma once

#include <CharTypes.h>

#include <cstddef>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "convert/pdf_word/glyph_text.h"
#include "convert/richdoc/pdftext/cmap_reader.h"

class GfxFont;
class XRef;

namespace qv::convert::pdf_word {

// One text space unit (the font size) unless the font's bounding box or widths say its
// glyphs are drawn at another scale: producers give the font matrix whatever scale their
// glyph procedures were written in, so 1000 glyph units are an em only by convention.
double type3_em(const GfxFont& font);

// The ToUnicode maps of the Type 3 fonts one page draws with, each read once.
class Type3Text {
 public:
  explicit Type3Text(XRef* xref) : xref_(xref) {}

  // The font's ToUnicode entry for the code; where it has none that can be trusted, the
  // character the encoding's glyph name stands for. Names the interpreter would read as
  // numbers ("g12") say nothing. A font whose dictionary can't be read again (one written
  // inline in the resources) keeps `interpreted`, the interpreter's text, first.
  GlyphText text(const GfxFont& font, CharCode code, std::u32string_view interpreted);
  // `type3_em` of the font, worked out once.
  double em(const GfxFont& font);

 private:
  struct Font {
    bool read = false;
    std::optional<richdoc::CMap> map;
    double em = 1;
  };

  const Font& font_of(const GfxFont& font);

  XRef* xref_;
  std::map<std::pair<int, int>, Font> fonts_;  // by the font dictionary's reference
  std::size_t map_bytes_ = 0;                  // of the maps read so far
  Font unread_;
};

}  // namespace qv::convert::pdf_word
