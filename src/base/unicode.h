// Unicode character properties, normalisation and case mapping. Texts are UTF-8; an
// ill-formed input is first decoded with U+FFFD replacements (decode_utf8_lossy).
// The Unicode library is loaded when a text first needs it; where it is missing, texts
// come back uncomposed and mapped within ASCII alone, and characters beyond ASCII have
// the properties of an unassigned one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::base {

// Canonical composition (NFC).
std::string to_nfc(std::string_view text);

// Whether the character is left as it is by composition wherever it stands: below U+0300
// and from U+2002 to U+206F. Other characters may still be; this is what is known without
// the Unicode library.
constexpr bool is_composed_as_it_stands(char32_t code_point) {
  return code_point < 0x300 || (code_point >= 0x2002 && code_point < 0x2070);
}

// Full, locale-independent case mappings: one character may map to several ("ß" gives
// "SS" in upper case) and the final sigma lowers by context.
std::string to_upper(std::string_view text);
std::string to_lower(std::string_view text);
std::string case_fold(std::string_view text);

// The White_Space property (25 characters: tab to carriage return, space, U+0085, U+00A0,
// U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
bool is_white_space(char32_t code_point);

// The Alphabetic property.
bool is_alphabetic(char32_t code_point);

// The XID_Start and XID_Continue properties (Unicode 15.1): what identifiers are made of.
bool is_xid_start(char32_t code_point);
bool is_xid_continue(char32_t code_point);

// Grapheme_Cluster_Break=Prepend: the character joins the one after it into one cluster.
bool is_grapheme_prepend(char32_t code_point);
// Grapheme_Cluster_Break=Extend, SpacingMark or ZWJ: it joins the one before it.
bool is_grapheme_extend(char32_t code_point);

// Whether the canonical decomposition of the character has more than one character.
bool decomposes_to_several(char32_t code_point);

// The General_Category values, in the order of the standard's table.
enum class GeneralCategory : std::uint8_t {
  uppercase_letter,       // Lu
  lowercase_letter,       // Ll
  titlecase_letter,       // Lt
  modifier_letter,        // Lm
  other_letter,           // Lo
  nonspacing_mark,        // Mn
  spacing_mark,           // Mc
  enclosing_mark,         // Me
  decimal_number,         // Nd
  letter_number,          // Nl
  other_number,           // No
  connector_punctuation,  // Pc
  dash_punctuation,       // Pd
  open_punctuation,       // Ps
  close_punctuation,      // Pe
  initial_punctuation,    // Pi
  final_punctuation,      // Pf
  other_punctuation,      // Po
  math_symbol,            // Sm
  currency_symbol,        // Sc
  modifier_symbol,        // Sk
  other_symbol,           // So
  space_separator,        // Zs
  line_separator,         // Zl
  paragraph_separator,    // Zp
  control,                // Cc
  format,                 // Cf
  surrogate,              // Cs
  private_use,            // Co
  unassigned,             // Cn
};

// Surrogates and values past U+10FFFF give `surrogate` and `unassigned` respectively.
GeneralCategory general_category(char32_t code_point);

}  // namespace qv::base
