// Office Math text runs as Typst math: characters regrouped into words, variables, symbol
// names and upright text, and every character that Typst math reads as syntax protected,
// so that the math text can be written into markup as it is.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::docx::math {

// Reads an `m:r` (the reader just after its start tag) to its end tag and appends the
// run's math text to `container`.
void convert_math_run(xml::Reader& reader, std::string& container);

// The pending ASCII word: a function name whole, any other word letter by letter.
void write_math_word(std::string& out, std::string_view word, bool& name_flag);
// Letters outside ASCII as one upright string.
void write_upright_group(std::string& out, std::string_view group, bool& name_flag);

// The Typst symbol name of a character, for the 109 characters that have one.
std::optional<std::string_view> math_symbol_name(char32_t c);
bool is_math_function_name(std::string_view word);

// Appends math text to math text, with the blank that keeps the two from reading as one
// token: two alphanumeric characters, or a letter and a character that would continue an
// identifier ("x" then "2" would be the unknown variable x2).
void append_math_text(std::string& out, std::string_view text);

// Appends with a blank only where the two would make one identifier.
void append_math_token(std::string& out, std::string_view text);

// A script or fraction mark ("_", "^", "/") that ends the text, with nothing after it to
// attach, gets a backslash.
void escape_dangling_mark(std::string& text);

// Backslashes before the second character of every "//", "/*" and "*/" outside string
// literals and escapes, so that no comment opens or closes.
void break_comment_markers(std::string& text);

// Unicode math class Opening or Closing, as the engine classes characters.
bool is_math_opening(char32_t c);
bool is_math_closing(char32_t c);

// The last and first code points of a UTF-8 text; none when it is empty.
std::optional<char32_t> last_code_point(std::string_view text);
std::optional<char32_t> first_code_point(std::string_view text);

bool is_math_alphanumeric(char32_t c);

}  // namespace kestrevane::parser::docx::math
