// What the Symbol face lacks: Word does not hand its codes to another face, so a code
// without a glyph prints the face's missing-glyph box.
#pragma once

namespace kestrevane::fonts {

// The Symbol face's missing-glyph box, in em of the run's size: its advance, and the frame
// standing on the baseline that it draws.
struct MissingGlyphBox {
  double advance = 0.0;
  double left = 0.0;  // from the pen to the frame's outer edge
  double width = 0.0;
  double height = 0.0;
  double stroke = 0.0;  // drawn inside the outer edge
};

inline constexpr MissingGlyphBox kSymbolMissingGlyph{1229.0 / 2048, 103.0 / 2048, 1024.0 / 2048, 1280.0 / 2048,
                                                     32.0 / 2048};

// `code` (the byte or its private-use form U+F0xx) is one the Symbol face has no glyph for.
bool symbol_code_without_glyph(char32_t code);

}  // namespace kestrevane::fonts
