// Escaping for writing: what is written here reads back, through this reader, as the
// text that was given.
#pragma once

#include <string>
#include <string_view>

namespace kestrevane::xml {

// &, <, > and CR (which a reader would turn into LF) are escaped.
void append_escaped_text(std::string& out, std::string_view text);
// For a double-quoted value: also ", and tab, LF, CR, which normalisation would turn into spaces.
void append_escaped_attribute(std::string& out, std::string_view value);

std::string escape_text(std::string_view text);
std::string escape_attribute(std::string_view value);

}  // namespace kestrevane::xml
