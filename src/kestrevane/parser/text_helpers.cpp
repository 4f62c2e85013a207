#include "kestrevane/parser/text_helpers.h"

#include "base/unicode.h"
#include "base/utf8.h"
#include "kestrevane/model/budget.h"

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

std::string bounded_family_name(std::string_view name) {
  if (name.size() <= model::budget::kMaxFamilyNameBytes) return std::string(name);
  std::size_t end = 0;
  while (end < name.size()) {
    const std::size_t length = qv::base::decode_utf8_char(name.substr(end)).length;
    if (end + length > model::budget::kMaxFamilyNameBytes) break;
    end += length;
  }
  return std::string(name.substr(0, end));
}

std::optional<std::string> bounded_family_name(std::optional<std::string> name) {
  if (!name || name->size() <= model::budget::kMaxFamilyNameBytes) return name;
  return bounded_family_name(std::string_view(*name));
}

}  // namespace kestrevane::parser
