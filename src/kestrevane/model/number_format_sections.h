// The sections of a spreadsheet number-format code (positive; negative; zero; text), and
// the text a section prints when it holds nothing but literals.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrevane::model {

// One to four views into `code`, without the separating semicolons; none for an
// unterminated quote, a trailing escape or more than four sections.
std::optional<std::vector<std::string_view>> split_number_format_sections(std::string_view code);

// The section that formats `value`; none when the code does not split or any section
// holds a condition ("[<0]", "[=1]", "[>=100]").
std::optional<std::string_view> select_number_format_section(std::string_view code, double value);

// What the chosen section prints when it holds only quoted text, escaped characters,
// white space and colour or locale tags; none for anything a number formatter must read.
std::optional<std::string> format_section_literal_text(std::string_view code, double value);

}  // namespace kestrevane::model
