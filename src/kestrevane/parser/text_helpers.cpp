#include "kestrevane/parser/text_helpers.h"

#include "base/unicode.h"
#include "base/utf8.h"

namespace kestrevane::parser {

std::string remove_whitespace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const qv::base::DecodedChar decoded = qv::base::decode_utf8_char(text);
    const std::string_view piece = text.substr(0, decoded.length);
    if (!(decoded.valid && qv::base::is_white_space(decoded.code_point))) out += piece;
    text.remove_prefix(decoded.length);
  }
  return out;
}

std::string double_each_char(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  while (!text.empty()) {
    const std::string_view piece = text.substr(0, qv::base::decode_utf8_char(text).length);
    out += piece;
    out += piece;
    text.remove_prefix(piece.size());
  }
  return out;
}

}  // namespace kestrevane::parser
