// Plain text as the lines of a compact PDF: Latin-1 characters only, tabs expanded to
// stops of 4, lines wrapped at 94 characters.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::convert::richdoc {

inline constexpr std::size_t kCompactLineBytes = 94;

// Each line holds the WinAnsiEncoding bytes of its characters. None when the text has a
// character outside tab, CR, LF, U+0020 to U+007E and U+00A0 to U+00FF.
std::optional<std::vector<std::string>> compact_text_lines(std::string_view text);

}  // namespace qv::convert::richdoc
