// Trimming of white space at both ends of a text, without copying.
#pragma once

#include <string_view>

namespace qv::base {

// Space, tab, line feed, form feed and carriage return.
std::string_view trim_ascii_white_space(std::string_view text) noexcept;

// Every character with the White_Space property. Ill-formed UTF-8 at an end stops the
// trimming there.
std::string_view trim_white_space(std::string_view text);

}  // namespace qv::base
