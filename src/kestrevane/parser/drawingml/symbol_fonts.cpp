/*
 * Turns text set in a symbol font into Unicode text that shows the same signs. Both entry points
 * first classify the family name and return none when it is no symbol font, so the caller can keep
 * its text as it is. Each code is then looked up in that font's table. The two differ on a code
 * the lookup does not know: a single bullet character becomes U+2022, while run text keeps the
 * character it had.
 */
#include "kestrevane/parser/drawingml/symbol_fonts.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "base/trim.h"
#include "base/utf8.h"
#include "kestrevane/fonts/symbol_glyphs.h"

namespace kestrevane::parser::drawingml {
namespace {

// None means the family is no symbol font and nothing is converted. Other is a symbol font without
// a table here, so each lookup in it fails and the caller's own fallback applies.
enum class SymbolFont { None, Wingdings, Wingdings2, Wingdings3, Symbol, Other };

using Glyph = std::pair<char32_t, char32_t>;  // code in the font, Unicode character

// The codes decks use for bullets.
constexpr Glyph kWingdings[] = {
    {0x6C, 0x25CF}, {0x6D, 0x274D}, {0x6E, 0x25A0}, {0x6F, 0x25A1}, {0x71, 0x2751}, {0x72, 0x2752},
    {0x73, 0x2B27}, {0x74, 0x29EB}, {0x75, 0x25C6}, {0x76, 0x2756}, {0x77, 0x2B25}, {0x7A, 0x2318},
    {0x9E, 0x00B7}, {0x9F, 0x2022}, {0xA1, 0x25CB}, {0xA7, 0x25AA}, {0xA8, 0x25FB}, {0xAB, 0x2605},
    {0xD8, 0x27A2}, {0xE0, 0x2192}, {0xE8, 0x2794}, {0xF0, 0x21E8}, {0xFB, 0x2717}, {0xFC, 0x2713}, {0xFD, 0x2612},
    {0xFE, 0x2611}};

// The boxes and marks forms use.
constexpr Glyph kWingdings2[] = {{0x4F, 0x2717}, {0x50, 0x2713}, {0x52, 0x2611}, {0x53, 0x2612},
                                 {0x54, 0x2612}, {0x97, 0x2022}, {0xA3, 0x2610}};

// The arrowhead many themes' bullets use.
constexpr Glyph kWingdings3[] = {{0x75, 0x25B6}};

// Bullets, and the Greek letters and signs text sets in Symbol.
constexpr Glyph kSymbol[] = {
    {0x20, 0x0020}, {0x22, 0x2200}, {0x24, 0x2203}, {0x41, 0x0391}, {0x42, 0x0392}, {0x43, 0x03A7}, {0x44, 0x0394}, {0x45, 0x0395},
    {0x46, 0x03A6}, {0x47, 0x0393}, {0x48, 0x0397}, {0x49, 0x0399}, {0x4A, 0x03D1}, {0x4B, 0x039A}, {0x4C, 0x039B},
    {0x4D, 0x039C}, {0x4E, 0x039D}, {0x4F, 0x039F}, {0x50, 0x03A0}, {0x51, 0x0398}, {0x52, 0x03A1}, {0x53, 0x03A3},
    {0x54, 0x03A4}, {0x55, 0x03A5}, {0x56, 0x03C2}, {0x57, 0x03A9}, {0x58, 0x039E}, {0x59, 0x03A8}, {0x5A, 0x0396},
    {0x61, 0x03B1}, {0x62, 0x03B2}, {0x63, 0x03C7}, {0x64, 0x03B4}, {0x65, 0x03B5}, {0x66, 0x03C6}, {0x67, 0x03B3},
    {0x68, 0x03B7}, {0x69, 0x03B9}, {0x6A, 0x03D5}, {0x6B, 0x03BA}, {0x6C, 0x03BB}, {0x6D, 0x03BC}, {0x6E, 0x03BD},
    {0x6F, 0x03BF}, {0x70, 0x03C0}, {0x71, 0x03B8}, {0x72, 0x03C1}, {0x73, 0x03C3}, {0x74, 0x03C4}, {0x75, 0x03C5},
    {0x76, 0x03D6}, {0x77, 0x03C9}, {0x78, 0x03BE}, {0x79, 0x03C8}, {0x7A, 0x03B6}, {0xA3, 0x2264}, {0xA5, 0x221E},
    {0xA7, 0x2663}, {0xA8, 0x2666}, {0xA9, 0x2665}, {0xAA, 0x2660}, {0xAC, 0x2190}, {0xAD, 0x2191}, {0xAE, 0x2192},
    {0xAF, 0x2193}, {0xB0, 0x00B0}, {0xB1, 0x00B1}, {0xB3, 0x2265}, {0xB4, 0x00D7}, {0xB6, 0x2202}, {0xB7, 0x2022},
    {0xB8, 0x00F7}, {0xB9, 0x2260}, {0xBB, 0x2248}, {0xBC, 0x2026}, {0xC7, 0x2229}, {0xC8, 0x222A}, {0xCE, 0x2208},
    {0xD6, 0x221A}, {0xD8, 0x00AC}, {0xD9, 0x2227}, {0xDA, 0x2228}, {0xDB, 0x21D4}, {0xDE, 0x21D2}, {0xE5, 0x2211},
    {0xF2, 0x222B}};

// Taking unsigned char matters: std::tolower is undefined for negative values, which bytes of 0x80
// and above would give where char is signed.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The whole trimmed name has to match, so " WINGDINGS 2 " is found but a name with anything added,
// such as "Wingdings 2 Bold", gives None.
SymbolFont classify(std::string_view family) {
  const std::string name = lower(qv::base::trim_white_space(family));
  if (name == "wingdings") return SymbolFont::Wingdings;
  if (name == "symbol") return SymbolFont::Symbol;
  if (name == "wingdings 2") return SymbolFont::Wingdings2;
  if (name == "wingdings 3") return SymbolFont::Wingdings3;
  if (name == "webdings") return SymbolFont::Other;
  return SymbolFont::None;
}

// The Unicode character of `code` (the byte or its private-use form) in `font`.
std::optional<char32_t> glyph_of(SymbolFont font, char32_t code) {
  // Folds the private-use form onto the byte the tables are keyed by: 0xF0FC becomes 0xFC, which
  // Wingdings maps to U+2713. Codes outside that range are looked up unchanged.
  if (code >= 0xF000 && code <= 0xF0FF) code -= 0xF000;
  const auto find = [&](const auto& table) -> std::optional<char32_t> {
    for (const auto& [from, to] : table)
      if (from == code) return to;
    // None lets each caller choose its own fallback, so no default character belongs here.
    return std::nullopt;
  };
  if (font == SymbolFont::Wingdings) return find(kWingdings);
  if (font == SymbolFont::Wingdings2) return find(kWingdings2);
  if (font == SymbolFont::Wingdings3) return find(kWingdings3);
  if (font == SymbolFont::Symbol) {
    // Left as the code Word writes, for the writer to draw the face's missing-glyph box.
    if (fonts::symbol_code_without_glyph(code)) return 0xF000 + code;
    return find(kSymbol);
  }
  return std::nullopt;
}

}  // namespace

// For family "Wingdings" and U+F0A7 the code folds to 0xA7 and the result is U+25AA in UTF-8. With
// "Webdings" there is no table, so the result is a plain bullet.
std::optional<std::string> symbol_font_character(std::string_view family, std::string_view character) {
  const SymbolFont font = classify(family);
  if (font == SymbolFont::None) return std::nullopt;
  // Empty input is not decoded; it counts as code 0, which no table lists.
  const char32_t code = character.empty() ? 0 : qv::base::decode_utf8_char(character).code_point;
  std::string out;
  qv::base::append_utf8(out, glyph_of(font, code).value_or(0x2022));
  return out;
}

std::optional<std::string> symbol_font_text(std::string_view family, std::string_view text) {
  const SymbolFont font = classify(family);
  if (font == SymbolFont::None) return std::nullopt;
  std::string out;
  // Characters are mapped one at a time, so converted and plain ones can mix: in Symbol, "a"
  // becomes U+03B1, while a character that is in no table is appended again as it came.
  for (const char32_t c : qv::base::utf8_code_points(text)) qv::base::append_utf8(out, glyph_of(font, c).value_or(c));
  return out;
}

}  // namespace kestrevane::parser::drawingml
