// The advance of the space character in the face a family resolves to, for the indent
// step of sheet cells.
#pragma once

#include <optional>
#include <string_view>

namespace kestrevane::fonts {

// In em; none when no face with a space glyph serves the family. Outside a conversion the
// answer is kept process-wide per (family as passed, bold from its style words).
std::optional<double> space_advance_em(std::string_view family);

}  // namespace kestrevane::fonts
