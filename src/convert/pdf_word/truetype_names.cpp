/*
 * Reads glyph names out of a font program's `post` table and maps one-byte Macintosh Roman and
 * Windows ANSI codes to Unicode. For names, the table directory is searched first, then the
 * table's version decides whether the standard list is returned whole or each glyph's index picks
 * a standard name or a string stored in the table. Sizes and offsets from the program are checked
 * against the data before they are used. The code mappings are plain lookups that need no font,
 * and no state is kept between calls.
 */
#include "convert/pdf_word/truetype_names.h"

#include <array>
#include <optional>
#include <string_view>

namespace qv::convert::pdf_word {
namespace {

// The 258 glyphs of the standard Macintosh order, which `post` tables index into.
constexpr std::array<std::string_view, 258> kMacGlyphNames = {
    ".notdef", ".null", "nonmarkingreturn", "space", "exclam", "quotedbl", "numbersign", "dollar", "percent",
    "ampersand", "quotesingle", "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period",
    "slash", "zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "colon",
    "semicolon", "less", "equal", "greater", "question", "at", "A", "B", "C", "D", "E", "F", "G", "H", "I",
    "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "bracketleft",
    "backslash", "bracketright", "asciicircum", "underscore", "grave", "a", "b", "c", "d", "e", "f", "g", "h",
    "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "braceleft",
    "bar", "braceright", "asciitilde", "Adieresis", "Aring", "Ccedilla", "Eacute", "Ntilde", "Odieresis",
    "Udieresis", "aacute", "agrave", "acircumflex", "adieresis", "atilde", "aring", "ccedilla", "eacute",
    "egrave", "ecircumflex", "edieresis", "iacute", "igrave", "icircumflex", "idieresis", "ntilde", "oacute",
    "ograve", "ocircumflex", "odieresis", "otilde", "uacute", "ugrave", "ucircumflex", "udieresis", "dagger",
    "degree", "cent", "sterling", "section", "bullet", "paragraph", "germandbls", "registered", "copyright",
    "trademark", "acute", "dieresis", "notequal", "AE", "Oslash", "infinity", "plusminus", "lessequal",
    "greaterequal", "yen", "mu", "partialdiff", "summation", "product", "pi", "integral", "ordfeminine",
    "ordmasculine", "Omega", "ae", "oslash", "questiondown", "exclamdown", "logicalnot", "radical", "florin",
    "approxequal", "Delta", "guillemotleft", "guillemotright", "ellipsis", "nonbreakingspace", "Agrave",
    "Atilde", "Otilde", "OE", "oe", "endash", "emdash", "quotedblleft", "quotedblright", "quoteleft",
    "quoteright", "divide", "lozenge", "ydieresis", "Ydieresis", "fraction", "currency", "guilsinglleft",
    "guilsinglright", "fi", "fl", "daggerdbl", "periodcentered", "quotesinglbase", "quotedblbase",
    "perthousand", "Acircumflex", "Ecircumflex", "Aacute", "Edieresis", "Egrave", "Iacute", "Icircumflex",
    "Idieresis", "Igrave", "Oacute", "Ocircumflex", "apple", "Ograve", "Uacute", "Ucircumflex", "Ugrave",
    "dotlessi", "circumflex", "tilde", "macron", "breve", "dotaccent", "ring", "cedilla", "hungarumlaut",
    "ogonek", "caron", "Lslash", "lslash", "Scaron", "scaron", "Zcaron", "zcaron", "brokenbar", "Eth", "eth",
    "Yacute", "yacute", "Thorn", "thorn", "minus", "multiply", "onesuperior", "twosuperior", "threesuperior",
    "onehalf", "onequarter", "threequarters", "franc", "Gbreve", "gbreve", "Idotaccent", "Scedilla",
    "scedilla", "Cacute", "cacute", "Ccaron", "ccaron", "dcroat",
};

// Indexed by code minus 0x80; the lower half of the set equals ASCII and needs no table.
constexpr std::array<char16_t, 128> kMacRomanHigh = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

// 0x80..0x9F; zero where the code is unused.
constexpr std::array<char16_t, 32> kWinAnsiHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Big-endian access to font bytes. Only `has` checks bounds: the other methods trust their
// arguments, so a successful `has` over the same range must come before them. It is a view, and
// the bytes must outlive it and its slices.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  // Subtracts instead of adding `at + n`, which could wrap around for huge values. With 100 bytes,
  // `at` 90 and `n` 20, the second test compares 20 with 10 and fails.
  [[nodiscard]] bool has(std::size_t at, std::size_t n) const { return at <= bytes_.size() && n <= bytes_.size() - at; }
  [[nodiscard]] std::uint32_t u16(std::size_t at) const { return std::uint32_t{bytes_[at]} << 8 | bytes_[at + 1]; }
  [[nodiscard]] std::uint32_t u32(std::size_t at) const { return u16(at) << 16 | u16(at + 2); }
  [[nodiscard]] std::span<const std::uint8_t> slice(std::size_t at, std::size_t n) const {
    return bytes_.subspan(at, n);
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

// Returns a view into `program`, not a copy. The first record with the tag decides: if its range
// doesn't fit in the file, the search ends with none.
std::optional<std::span<const std::uint8_t>> find_table(std::span<const std::uint8_t> program, std::string_view tag) {
  const Reader file(program);
  if (!file.has(0, 12)) return std::nullopt;
  const std::uint32_t tables = file.u16(4);
  for (std::uint32_t i = 0; i < tables; ++i) {
    // A 12-byte header is followed by 16-byte records of tag, checksum, offset and length, so
    // record 2 starts at 12 + 32 = 44.
    const std::size_t record = 12 + 16 * std::size_t{i};
    // The table count comes from the file and may promise more records than there are bytes.
    if (!file.has(record, 16)) return std::nullopt;
    if (std::string_view(reinterpret_cast<const char*>(program.data() + record), 4) != tag) continue;
    // The offset counts from the start of the program, not from the record.
    const std::uint32_t offset = file.u32(record + 8), length = file.u32(record + 12);
    if (!file.has(offset, length)) return std::nullopt;
    return file.slice(offset, length);
  }
  return std::nullopt;
}

// The Pascal strings after the index, in order; the table's own length bounds them.
std::vector<std::string_view> pascal_strings(std::span<const std::uint8_t> data) {
  std::vector<std::string_view> out;
  for (std::size_t at = 0; at < data.size();) {
    const std::size_t n = data[at];
    // `at` is below the size here, so the subtraction can't wrap. A string running past the end
    // stops the list, and those before it are kept.
    if (n > data.size() - at - 1) break;
    // Zero-length strings are kept as well, because glyphs refer to strings by position. The bytes
    // 2 `h` `i` 0 1 `x` give "hi", "" and "x"; skipping the empty one would shift "x" to the wrong
    // index.
    out.emplace_back(reinterpret_cast<const char*>(data.data() + at + 1), n);
    at += 1 + n;
  }
  return out;
}

}  // namespace

std::vector<std::string> post_glyph_names(std::span<const std::uint8_t> program) {
  const auto table = find_table(program, "post");
  if (!table) return {};
  const Reader post(*table);
  if (!post.has(0, 32)) return {};
  const std::uint32_t version = post.u32(0);
  std::vector<std::string> names;
  // Versions are 16.16 fixed-point numbers, so this is 1.0. Such a table stores no names: glyph
  // ids follow the standard order directly, and 258 names come back whatever number of glyphs the
  // program has.
  if (version == 0x10000) {
    names.assign(kMacGlyphNames.begin(), kMacGlyphNames.end());
    return names;
  }
  if (version != 0x20000 || !post.has(32, 2)) return {};
  const std::uint32_t glyphs = post.u16(32);  // a 16-bit count: at most 65,535 names
  // The header and count take 34 bytes and each glyph's index two more, so with 3 glyphs the
  // strings start at 40.
  const std::size_t strings_at = 34 + 2 * std::size_t{glyphs};
  // Must pass before the `subspan` below, which is undefined for a start beyond the table's end.
  if (!post.has(34, 2 * std::size_t{glyphs})) return {};
  const std::vector<std::string_view> strings = pascal_strings(table->subspan(strings_at));
  names.resize(glyphs);
  for (std::uint32_t g = 0; g < glyphs; ++g) {
    const std::uint32_t index = post.u16(34 + 2 * std::size_t{g});
    // Indexes below 258 name a standard glyph; higher ones count on into the table's own strings,
    // so 260 means string 2. An index past the last string leaves the name empty.
    if (index < kMacGlyphNames.size()) {
      names[g] = kMacGlyphNames[index];
    } else if (index - kMacGlyphNames.size() < strings.size()) {
      // Copies the characters, so the result doesn't depend on `program` staying alive.
      names[g] = strings[index - kMacGlyphNames.size()];
    }
  }
  return names;
}

// Code 0x8A, for example, reads entry 10 and gives U+00E4.
char32_t mac_roman_char(std::uint8_t code) { return code < 0x80 ? code : kMacRomanHigh[code - 0x80]; }

std::optional<char32_t> win_ansi_char(std::uint8_t code) {
  // Outside 0x80..0x9F the code is its own Unicode value, as in Latin-1: 0xE9 gives U+00E9.
  if (code < 0x80 || code >= 0xA0) return code;
  // Zero marks an unused code and must not leave as U+0000: 0x80 gives U+20AC, 0x81 none.
  if (kWinAnsiHigh[code - 0x80] == 0) return std::nullopt;
  return kWinAnsiHigh[code - 0x80];
}

}  // namespace qv::convert::pdf_word
