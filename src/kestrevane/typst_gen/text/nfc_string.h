// The one escaper of document text written as Typst markup.
#pragma once

#include <string>
#include <string_view>

namespace kestrevane::typst_gen {

// The text composed (NFC) and escaped so that it typesets as written: every character
// markup or code gives a meaning gets a backslash, the engine's newlines become
// "#linebreak();", every other control character (tabs aside) is dropped, and runs of two or more
// spaces become a string so that they are not collapsed. A full-width opening bracket gets
// an empty box before it, so that it keeps its width at the start of a paragraph or after
// a line break; a line the engine breaks between the box and the bracket still starts
// with the narrowed bracket.
// A closing mark after a space (": ! ? ; , . ) ] } » ›") gets one too, so that the
// line may break at that space, as Word's does.
std::string nfc_string(std::string_view text);

// A full-width opening bracket: 〈 《 「 『 【 〔 〖 （ ［ ｛.
bool is_wide_opening_bracket(char32_t c);

// Whether the text holds a full-width opening bracket, which `nfc_string` writes as more
// than its characters.
bool has_wide_opening_bracket(std::string_view text);

// Whether `nfc_string` breaks a word of the text: one with no break opportunity for
// longer than the engine can hold.
bool has_overlong_word(std::string_view text);

// The characters that `nfc_string` writes as line breaks.
bool is_engine_newline(char32_t c);

}  // namespace kestrevane::typst_gen
