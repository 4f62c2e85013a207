/*
 * Narrows a view from both ends while white space is found there, byte by byte for the ASCII set
 * or by decoded UTF-8 character for the full property. The result points into the caller's text,
 * so that text must outlive it.
 */
#include "base/trim.h"

#include "base/unicode.h"
#include "base/utf8.h"

namespace qv::base {
namespace {

constexpr bool is_ascii_white_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// Length of the white-space character ending `text`, 0 when it ends otherwise. Every
// White_Space character takes at most three bytes.
std::size_t trailing_white_space_length(std::string_view text) {
  // Tries the shortest tail first: for U+3000, bytes E3 80 80, the tails of one and two bytes
  // start with continuation bytes, and only the three-byte tail is a whole character.
  for (std::size_t length = 1; length <= 3 && length <= text.size(); ++length) {
    const DecodedChar decoded = decode_utf8_char(text.substr(text.size() - length));
    if (decoded.valid && decoded.length == length) {
      return is_white_space(decoded.code_point) ? length : 0;
    }
  }
  return 0;
}

}  // namespace

std::string_view trim_ascii_white_space(std::string_view text) noexcept {
  while (!text.empty() && is_ascii_white_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_ascii_white_space(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    const DecodedChar decoded = decode_utf8_char(text);
    if (!decoded.valid || !is_white_space(decoded.code_point)) break;
    text.remove_prefix(decoded.length);
  }
  while (!text.empty()) {
    const std::size_t length = trailing_white_space_length(text);
    if (length == 0) break;
    text.remove_suffix(length);
  }
  return text;
}

}  // namespace qv::base
