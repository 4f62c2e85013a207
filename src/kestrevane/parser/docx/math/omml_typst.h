// Office Math structures as Typst math: one construct per structure, its parts converted
// into strings of their own and placed into it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::docx::math {

// Structures nested deeper than this are skipped whole and write nothing.
inline constexpr std::size_t kMaxMathNesting = 32;

// Appends the math text of the events up to the end tag named `end_name`. `depth` is the
// number of structures this container lies in.
void convert_omml_to_typst(xml::Reader& reader, std::string& out, std::string_view end_name,
                           std::size_t depth = 0);

// One part of a structure, converted into a string of its own and trimmed.
std::string convert_omml_child(xml::Reader& reader, std::string_view end_name, std::size_t depth = 0);

void space_after_alphanumeric(std::string& out);
std::string wrap_script_argument(std::string_view text);
std::optional<std::string> merge_brace_annotation(std::string_view base, std::string_view brace_name,
                                                  std::string_view annotation);
std::string normalize_delimiter(std::string_view text);

// The property readers, each given the reader just inside its property element.
void read_accent_char(xml::Reader& reader, std::string& value);
void read_bar_position(xml::Reader& reader, std::string& value);
void read_nary_char(xml::Reader& reader, std::string& value);
void read_group_char(xml::Reader& reader, std::string& value);
bool read_degree_hidden(xml::Reader& reader);

std::string_view accent_function_name(std::string_view accent);
std::string_view nary_operator_name(std::string_view character);

}  // namespace kestrevane::parser::docx::math
