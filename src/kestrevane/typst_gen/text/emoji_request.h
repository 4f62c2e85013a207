// Emoji sequences whose text asks for the picture (U+FE0F): the engine would draw their
// base from the first face that has a glyph for it, mostly a black text face.
#pragma once

#include <cstddef>
#include <string_view>

namespace kestrevane::typst_gen {

// The byte length of the emoji sequence at the text's start (its pieces joined by U+200D,
// with their selectors, skin tones, keycap and tags) when one of its pieces is followed by
// U+FE0F; 0 otherwise, also for a base the colour face has no picture of.
std::size_t emoji_request_length(std::string_view text);

}  // namespace kestrevane::typst_gen
