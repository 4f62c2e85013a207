// Text in a named character set turned into UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv::base {

// The charset name is any name or alias the converter knows ("utf-8", "iso-8859-1",
// "windows-1252", ...); none for an unknown name. Ill-formed input becomes U+FFFD.
std::optional<std::string> decode_charset_to_utf8(std::string_view bytes, std::string_view charset);

}  // namespace qv::base
