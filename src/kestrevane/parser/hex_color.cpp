/*
 * Turns hexadecimal colour text into RGB by parsing three two-digit pairs; the eight-digit form
 * drops its first pair and takes the same six-digit path.
 */
#include "kestrevane/parser/hex_color.h"

#include "base/number_parse.h"

namespace kestrevane::parser {

std::optional<model::Rgb> parse_hex_rgb(std::string_view text) {
  // The size check keeps the substr calls below in range, since substr throws when its start lies
  // past the end.
  if (text.size() != 6) return std::nullopt;
  const qv::base::IntSyntax hex{.allow_plus = true, .radix = 16};
  const auto r = qv::base::parse_u8(text.substr(0, 2), hex);
  const auto g = qv::base::parse_u8(text.substr(2, 2), hex);
  const auto b = qv::base::parse_u8(text.substr(4, 2), hex);
  if (!r || !g || !b) return std::nullopt;
  return model::Rgb{*r, *g, *b};
}

std::optional<model::Rgb> parse_hex_argb(std::string_view text) {
  if (text.size() == 8) return parse_hex_rgb(text.substr(2));
  if (text.size() == 6) return parse_hex_rgb(text);
  return std::nullopt;
}

}  // namespace kestrevane::parser
