// What a TrueType or OpenType program itself says about its glyphs' characters, where the
// character map gives nothing: the glyph names of its `post` table, and the characters of
// the Macintosh Roman codes its (1,0) map is keyed by.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qv::convert::pdf_word {

// The name of each glyph, indexed by glyph id; empty where the table names none. Empty when
// the program has no `post` table of version 1 or 2, or the table is damaged.
std::vector<std::string> post_glyph_names(std::span<const std::uint8_t> program);

// The Unicode character of a Macintosh Roman code.
char32_t mac_roman_char(std::uint8_t code);

// The Unicode character of a Windows ANSI code; none for the five codes it leaves unused.
std::optional<char32_t> win_ansi_char(std::uint8_t code);

}  // namespace qv::convert::pdf_word
