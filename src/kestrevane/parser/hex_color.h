// Hexadecimal colour texts of the three readers.
#pragma once

#include <optional>
#include <string_view>

#include "kestrevane/model/common.h"

namespace kestrevane::parser {

// Exactly six bytes, RRGGBB, in either letter case.
std::optional<model::Rgb> parse_hex_rgb(std::string_view text);

// AARRGGBB (the alpha pair is never read) or RRGGBB.
std::optional<model::Rgb> parse_hex_argb(std::string_view text);

}  // namespace kestrevane::parser
