/*
 * Decides whether a glyph's text is used as it is, replaced by a symbol's substitute, or kept and
 * marked unmapped.
 */
#include "convert/pdf_word/glyph_text.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/utf8.h"

namespace qv::convert::pdf_word {
namespace {

constexpr std::array<std::pair<char32_t, char32_t>, 12> kSymbols = {{
    {0xF06E, 0x25A0}, {0xF071, 0x2751}, {0xF076, 0x2756}, {0xF0A7, 0x25AA},
    {0xF0A8, 0x25FB}, {0xF0AE, 0x2192}, {0xF0B2, 0x2265}, {0xF0B7, 0x2022},
    {0xF0D7, 0x2022}, {0xF0D8, 0x27A2}, {0xF0E0, 0x2192}, {0xF0FC, 0x2713},
}};

bool replacement_or_private(char32_t c) { return c == 0xFFFD || (c >= 0xE000 && c <= 0xF8FF); }

// A lone control character other than a tab is suspect; in a longer text only U+FFFD and
// private-use characters count.
bool suspect(std::u32string_view text) {
  if (text.size() == 1) return replacement_or_private(text[0]) || (text[0] < 0x20 && text[0] != U'\t');
  return std::any_of(text.begin(), text.end(), replacement_or_private);
}

}  // namespace

std::optional<char32_t> symbol_substitute(char32_t code) {
  for (const auto& [from, to] : kSymbols) {
    if (code == from) return to;
  }
  return std::nullopt;
}

GlyphText classify_glyph_text(std::u32string_view code_points) {
  if (code_points.empty()) return {"", true};
  if (!suspect(code_points)) return {base::encode_utf8(code_points), false};
  // Substitution needs a lone code: U+F0B7 becomes the bullet U+2022, but inside a longer text it
  // leaves the whole text unmapped.
  if (code_points.size() == 1) {
    if (const auto to = symbol_substitute(code_points[0])) return {base::encode_utf8(std::u32string(1, *to)), false};
  }
  return {base::encode_utf8(code_points), true};
}

}  // namespace qv::convert::pdf_word
