// The Unicode text a glyph name stands for, by the Adobe Glyph List rules.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv::convert::pdf {

// None for names that say nothing about their character: ".notdef", private names such as
// "g12" or "a12", and malformed "uni"/"u" forms. A ligature name ("f_f_i") gives the text
// of its known parts; a suffix after the first '.' ("a.sc") is ignored.
std::optional<std::u32string> glyph_name_text(std::string_view name);

}  // namespace qv::convert::pdf
