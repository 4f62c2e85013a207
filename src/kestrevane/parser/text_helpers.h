// Small text helpers shared by the readers' scans.
#pragma once

#include <string>
#include <string_view>

namespace kestrevane::parser {

// The text without its White_Space characters; ill-formed UTF-8 is kept as it is.
std::string remove_whitespace(std::string_view text);

// Every character written twice: "abc" gives "aabbcc".
std::string double_each_char(std::string_view text);

}  // namespace kestrevane::parser
