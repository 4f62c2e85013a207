// The text a glyph name stands for, so that fonts that name their glyphs can be read.
#pragma once

#include <string>
#include <string_view>

namespace qv::convert::richdoc {

// The characters of `name` (without its leading slash) by the glyph list's rules: a
// suffix after the first period is ignored, components joined by underscores each give
// their text, and "uniXXXX…" and "uXXXX" to "uXXXXXX" spell code points in hex. Empty
// when no component is known.
std::u32string glyph_name_text(std::string_view name);

}  // namespace qv::convert::richdoc
