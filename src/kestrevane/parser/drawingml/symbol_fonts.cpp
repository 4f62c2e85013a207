#include "kestrevane/parser/drawingml/symbol_fonts.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "base/trim.h"
#include "base/utf8.h"

namespace kestrevane::parser::drawingml {
namespace {

enum class SymbolFont { None, Wingdings, Symbol, Other };

using Glyph = std::pair<char32_t, char32_t>;  // code in the font, Unicode character

// The codes decks use for bullets.
constexpr Glyph kWingdings[] = {
    {0x6C, 0x25CF}, {0x6D, 0x274D}, {0x6E, 0x25A0}, {0x6F, 0x25A1}, {0x71, 0x2751}, {0x72, 0x2752},
    {0x73, 0x2B27}, {0x74, 0x29EB}, {0x75, 0x25C6}, {0x76, 0x2756}, {0x77, 0x2B25}, {0x7A, 0x2318},
    {0x9E, 0x00B7}, {0x9F, 0x2022}, {0xA1, 0x25CB}, {0xA7, 0x25AA}, {0xA8, 0x25FB}, {0xAB, 0x2605},
    {0xD8, 0x27A2}, {0xE0, 0x2192}, {0xE8, 0x2794}, {0xF0, 0x21E8}, {0xFB, 0x2717}, {0xFC, 0x2713}, {0xFD, 0x2612},
    {0xFE, 0x2611}};

constexpr Glyph kSymbol[] = {{0xA7, 0x2663}, {0xA8, 0x2666}, {0xA9, 0x2665}, {0xAA, 0x2660}, {0xAC, 0x2190},
                             {0xAD, 0x2191}, {0xAE, 0x2192}, {0xAF, 0x2193}, {0xB7, 0x2022}, {0xDE, 0x21D2}};

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

SymbolFont classify(std::string_view family) {
  const std::string name = lower(qv::base::trim_white_space(family));
  if (name == "wingdings") return SymbolFont::Wingdings;
  if (name == "symbol") return SymbolFont::Symbol;
  if (name == "wingdings 2" || name == "wingdings 3" || name == "webdings") return SymbolFont::Other;
  return SymbolFont::None;
}

// The Unicode character of `code` (the byte or its private-use form) in `font`.
std::optional<char32_t> glyph_of(SymbolFont font, char32_t code) {
  if (code >= 0xF000 && code <= 0xF0FF) code -= 0xF000;
  const auto find = [&](const auto& table) -> std::optional<char32_t> {
    for (const auto& [from, to] : table)
      if (from == code) return to;
    return std::nullopt;
  };
  if (font == SymbolFont::Wingdings) return find(kWingdings);
  if (font == SymbolFont::Symbol) return find(kSymbol);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> symbol_font_character(std::string_view family, std::string_view character) {
  const SymbolFont font = classify(family);
  if (font == SymbolFont::None) return std::nullopt;
  const char32_t code = character.empty() ? 0 : qv::base::decode_utf8_char(character).code_point;
  std::string out;
  qv::base::append_utf8(out, glyph_of(font, code).value_or(0x2022));
  return out;
}

std::optional<std::string> symbol_font_text(std::string_view family, std::string_view text) {
  const SymbolFont font = classify(family);
  if (font == SymbolFont::None) return std::nullopt;
  std::string out;
  for (const char32_t c : qv::base::utf8_code_points(text)) qv::base::append_utf8(out, glyph_of(font, c).value_or(c));
  return out;
}

}  // namespace kestrevane::parser::drawingml
