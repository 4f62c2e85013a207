// Escaping for the XML and HTML that the converters write as text.
#pragma once

#include <string>
#include <string_view>

namespace qv::convert {

// "&", "<" and ">" escaped.
std::string escape_markup_text(std::string_view text);
// The same, and the double quote too, for a double-quoted attribute value.
std::string escape_markup_attribute(std::string_view text);

}  // namespace qv::convert
