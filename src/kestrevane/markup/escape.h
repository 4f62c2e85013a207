// Document text written into generated Typst markup. Every generator escapes through
// these two, so that no document text can become markup or code.
#pragma once

#include <string>
#include <string_view>

namespace kestrevane::markup {

// Text for markup mode: every character that starts markup, code, math, a comment, a
// label, a reference, a shorthand or a smart quote is preceded by a backslash, so the
// text typesets as written.
std::string escape_typst_text(std::string_view text);

// Chart text for markup mode, composed to NFC: line feeds become "#linebreak();",
// carriage returns are dropped, and the full stop after leading digits that would start
// a numbered item ("1. ") is escaped. "=" and "+" are escaped only where nothing but
// blanks precede them, since there they would open a heading or an enumeration.
std::string escape_typst_markup(std::string_view text);

// Text for the inside of a "…" string literal: backslashes doubled, then double quotes
// preceded by a backslash.
std::string escape_typst_string(std::string_view text);

}  // namespace kestrevane::markup
