// The engine's reading of a numbering pattern such as "1.a)".
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace kestrevane::render {

// How many counting symbols the engine's numbering-pattern parser finds in the text;
// none when it refuses the pattern.
std::optional<std::size_t> numbering_pattern_pieces(std::string_view pattern);

}  // namespace kestrevane::render
