/*
 * Turns a symbol's hexadecimal code into UTF-8 text. The font's symbol mapping is tried first,
 * then the private-use offset is removed, and otherwise the character stands as it is.
 */
#include "kestrevane/parser/docx/objects/symbol_characters.h"

#include <charconv>
#include <cstdint>

#include "base/utf8.h"
#include "kestrevane/parser/drawingml/symbol_fonts.h"

namespace kestrevane::parser::docx::inline objects {
namespace {

std::optional<char32_t> parse_code(const std::string& text) {
  std::uint32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value, 16);
  // The whole text must be hexadecimal digits, so trailing characters void the code.
  if (error != std::errc{} || at != end || text.empty()) return std::nullopt;
  // Keeps out control codes below the space, surrogates and values past Unicode's end.
  if (value < 0x20 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return static_cast<char32_t>(value);
}

}  // namespace

std::string symbol_character_text(const std::optional<std::string>& font, const std::optional<std::string>& code) {
  const std::optional<char32_t> character = code ? parse_code(*code) : std::nullopt;
  if (!character) return {};
  std::string own;
  qv::base::append_utf8(own, *character);
  if (font) {
    if (auto shown = drawingml::symbol_font_character(*font, own)) return std::move(*shown);
  }
  // Word writes a symbol font's codes in the private-use range; in another font the
  // code stands for the character itself.
  if (*character >= 0xF020 && *character <= 0xF0FF) {
    // For example, F0B7 less F000 is B7, the middle dot.
    own.clear();
    qv::base::append_utf8(own, *character - 0xF000);
  }
  return own;
}

}  // namespace kestrevane::parser::docx::objects
