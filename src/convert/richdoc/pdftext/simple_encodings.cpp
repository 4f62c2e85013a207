/*
 * Builds the tables that turn a one-byte character code of a simple PDF font into a glyph name.
 * Each table starts from the shared ASCII range, then gets its own replacements and upper half.
 * The three tables are built together on the first lookup and then handed out by reference, while
 * a separate function maps the encoding's PDF name to the enum that selects one.
 */
#include "convert/richdoc/pdftext/simple_encodings.h"

#include <initializer_list>
#include <utility>

namespace qv::convert::richdoc {
namespace {

using Codes = std::initializer_list<std::pair<unsigned, std::string_view>>;

// Codes 32 to 126 as in ASCII; the standard encoding differs at 39 and 96.
constexpr std::array<std::string_view, 95> kAscii = {
    "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quotesingle",
    "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash",
    "zero", "one", "two", "three", "four", "five", "six", "seven",
    "eight", "nine", "colon", "semicolon", "less", "equal", "greater", "question",
    "at", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "bracketleft",
    "backslash", "bracketright", "asciicircum", "underscore", "grave",
    "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "braceleft",
    "bar", "braceright", "asciitilde"};

// Value-initializes the array, so a code that nobody sets keeps an empty name, which means
// undefined. The names are views of string literals and stay valid for the whole run.
EncodingNames with_ascii(Codes codes) {
  EncodingNames names{};
  // The first entry belongs to code 32, so "A", at index 33, lands on code 65.
  for (std::size_t i = 0; i < kAscii.size(); ++i) names[32 + i] = kAscii[i];
  // Runs after the ASCII fill so that a listed code replaces the ASCII name. With {0x27,
  // "quoteright"}, code 39 ends as quoteright instead of quotesingle.
  for (const auto& [code, name] : codes) names[code] = name;
  return names;
}

// The first two pairs override ASCII codes 39 and 96; the displaced glyphs quotesingle and grave
// appear again at 0xA9 and 0xC1. The gaps in the upper half, such as 0xB0 and 0xB5, are left out
// on purpose of the table's rule: they stay empty and so undefined.
EncodingNames standard() {
  return with_ascii({{0x27, "quoteright"}, {0x60, "quoteleft"},
                     {0xA1, "exclamdown"}, {0xA2, "cent"}, {0xA3, "sterling"}, {0xA4, "fraction"},
                     {0xA5, "yen"}, {0xA6, "florin"}, {0xA7, "section"}, {0xA8, "currency"},
                     {0xA9, "quotesingle"}, {0xAA, "quotedblleft"}, {0xAB, "guillemotleft"},
                     {0xAC, "guilsinglleft"}, {0xAD, "guilsinglright"}, {0xAE, "fi"}, {0xAF, "fl"},
                     {0xB1, "endash"}, {0xB2, "dagger"}, {0xB3, "daggerdbl"}, {0xB4, "periodcentered"},
                     {0xB6, "paragraph"}, {0xB7, "bullet"}, {0xB8, "quotesinglbase"}, {0xB9, "quotedblbase"},
                     {0xBA, "quotedblright"}, {0xBB, "guillemotright"}, {0xBC, "ellipsis"},
                     {0xBD, "perthousand"}, {0xBF, "questiondown"},
                     {0xC1, "grave"}, {0xC2, "acute"}, {0xC3, "circumflex"}, {0xC4, "tilde"},
                     {0xC5, "macron"}, {0xC6, "breve"}, {0xC7, "dotaccent"}, {0xC8, "dieresis"},
                     {0xCA, "ring"}, {0xCB, "cedilla"}, {0xCD, "hungarumlaut"}, {0xCE, "ogonek"},
                     {0xCF, "caron"}, {0xD0, "emdash"},
                     {0xE1, "AE"}, {0xE3, "ordfeminine"}, {0xE8, "Lslash"}, {0xE9, "Oslash"},
                     {0xEA, "OE"}, {0xEB, "ordmasculine"},
                     {0xF1, "ae"}, {0xF5, "dotlessi"}, {0xF8, "lslash"}, {0xF9, "oslash"},
                     {0xFA, "oe"}, {0xFB, "germandbls"}});
}

// Codes 160 to 255 of WinAnsiEncoding, which are those of Latin-1 by name, except that
// 160 is the space and 173 the hyphen.
constexpr std::array<std::string_view, 96> kWinAnsiHigh = {
    "space", "exclamdown", "cent", "sterling", "currency", "yen", "brokenbar", "section",
    "dieresis", "copyright", "ordfeminine", "guillemotleft", "logicalnot", "hyphen", "registered", "macron",
    "degree", "plusminus", "twosuperior", "threesuperior", "acute", "mu", "paragraph", "periodcentered",
    "cedilla", "onesuperior", "ordmasculine", "guillemotright", "onequarter", "onehalf", "threequarters",
    "questiondown",
    "Agrave", "Aacute", "Acircumflex", "Atilde", "Adieresis", "Aring", "AE", "Ccedilla",
    "Egrave", "Eacute", "Ecircumflex", "Edieresis", "Igrave", "Iacute", "Icircumflex", "Idieresis",
    "Eth", "Ntilde", "Ograve", "Oacute", "Ocircumflex", "Otilde", "Odieresis", "multiply",
    "Oslash", "Ugrave", "Uacute", "Ucircumflex", "Udieresis", "Yacute", "Thorn", "germandbls",
    "agrave", "aacute", "acircumflex", "atilde", "adieresis", "aring", "ae", "ccedilla",
    "egrave", "eacute", "ecircumflex", "edieresis", "igrave", "iacute", "icircumflex", "idieresis",
    "eth", "ntilde", "ograve", "oacute", "ocircumflex", "otilde", "odieresis", "divide",
    "oslash", "ugrave", "uacute", "ucircumflex", "udieresis", "yacute", "thorn", "ydieresis"};

// Three pieces cover codes 32 to 255 without a gap: ASCII up to 126, the pairs for 127 to 159, and
// the Latin-1 names from 160. Codes 0 to 31 stay undefined.
EncodingNames win_ansi() {
  // Unused codes above 32 show the bullet.
  EncodingNames names = with_ascii({{0x7F, "bullet"}, {0x80, "Euro"}, {0x81, "bullet"}, {0x82, "quotesinglbase"},
                                    {0x83, "florin"}, {0x84, "quotedblbase"}, {0x85, "ellipsis"}, {0x86, "dagger"},
                                    {0x87, "daggerdbl"}, {0x88, "circumflex"}, {0x89, "perthousand"},
                                    {0x8A, "Scaron"}, {0x8B, "guilsinglleft"}, {0x8C, "OE"}, {0x8D, "bullet"},
                                    {0x8E, "Zcaron"}, {0x8F, "bullet"}, {0x90, "bullet"}, {0x91, "quoteleft"},
                                    {0x92, "quoteright"}, {0x93, "quotedblleft"}, {0x94, "quotedblright"},
                                    {0x95, "bullet"}, {0x96, "endash"}, {0x97, "emdash"}, {0x98, "tilde"},
                                    {0x99, "trademark"}, {0x9A, "scaron"}, {0x9B, "guilsinglright"}, {0x9C, "oe"},
                                    {0x9D, "bullet"}, {0x9E, "zcaron"}, {0x9F, "Ydieresis"}});
  // The offset is the code of the first entry: index 13, the hyphen, becomes code 173. The pairs
  // above stop at 0x9F, so this loop overwrites none of them.
  for (std::size_t i = 0; i < kWinAnsiHigh.size(); ++i) names[160 + i] = kWinAnsiHigh[i];
  return names;
}

// Codes 128 to 255 in order, so a name's position is its code minus 128: "space" at index 74 is
// code 202. Inserting or dropping a name shifts the ones after it, and a list that is too short
// still compiles, leaving the last codes undefined.
constexpr std::array<std::string_view, 128> kMacRomanHigh = {
    "Adieresis", "Aring", "Ccedilla", "Eacute", "Ntilde", "Odieresis", "Udieresis", "aacute",
    "agrave", "acircumflex", "adieresis", "atilde", "aring", "ccedilla", "eacute", "egrave",
    "ecircumflex", "edieresis", "iacute", "igrave", "icircumflex", "idieresis", "ntilde", "oacute",
    "ograve", "ocircumflex", "odieresis", "otilde", "uacute", "ugrave", "ucircumflex", "udieresis",
    "dagger", "degree", "cent", "sterling", "section", "bullet", "paragraph", "germandbls",
    "registered", "copyright", "trademark", "acute", "dieresis", "notequal", "AE", "Oslash",
    "infinity", "plusminus", "lessequal", "greaterequal", "yen", "mu", "partialdiff", "summation",
    "product", "pi", "integral", "ordfeminine", "ordmasculine", "Omega", "ae", "oslash",
    "questiondown", "exclamdown", "logicalnot", "radical", "florin", "approxequal", "Delta", "guillemotleft",
    "guillemotright", "ellipsis", "space", "Agrave", "Atilde", "Otilde", "OE", "oe",
    "endash", "emdash", "quotedblleft", "quotedblright", "quoteleft", "quoteright", "divide", "lozenge",
    "ydieresis", "Ydieresis", "fraction", "currency", "guilsinglleft", "guilsinglright", "fi", "fl",
    "daggerdbl", "periodcentered", "quotesinglbase", "quotedblbase", "perthousand", "Acircumflex", "Ecircumflex",
    "Aacute",
    "Edieresis", "Egrave", "Iacute", "Icircumflex", "Idieresis", "Igrave", "Oacute", "Ocircumflex",
    "apple", "Ograve", "Uacute", "Ucircumflex", "Ugrave", "dotlessi", "circumflex", "tilde",
    "macron", "breve", "dotaccent", "ring", "cedilla", "hungarumlaut", "ogonek", "caron"};

// Needs no replacements in the ASCII range, hence the empty list. Code 127 lies between the two
// ranges and stays undefined here, whereas the WinAnsi table gives it the bullet.
EncodingNames mac_roman() {
  EncodingNames names = with_ascii({});
  for (std::size_t i = 0; i < kMacRomanHigh.size(); ++i) names[128 + i] = kMacRomanHigh[i];
  return names;
}

}  // namespace

// The returned reference stays valid until the program ends, so callers can keep it instead of
// copying 256 views.
const EncodingNames& base_encoding_names(BaseEncoding encoding) {
  // Function-local statics are initialized once, even when several threads make the first call
  // together. That call builds all three tables, whichever encoding it asks for.
  static const EncodingNames kStandard = standard();
  static const EncodingNames kWinAnsi = win_ansi();
  static const EncodingNames kMacRoman = mac_roman();
  switch (encoding) {
    case BaseEncoding::win_ansi: return kWinAnsi;
    case BaseEncoding::mac_roman: return kMacRoman;
    // Leaves the switch for the return below, which also serves a value outside the enumerators.
    // Without a default label, a compiler can warn when a new enumerator has no case.
    case BaseEncoding::standard: break;
  }
  return kStandard;
}

// The match is exact and case-sensitive. Another name, such as "MacExpertEncoding", gives nullopt,
// and the caller has to choose what to use instead.
std::optional<BaseEncoding> base_encoding_by_name(std::string_view name) {
  if (name == "StandardEncoding") return BaseEncoding::standard;
  if (name == "WinAnsiEncoding") return BaseEncoding::win_ansi;
  if (name == "MacRomanEncoding") return BaseEncoding::mac_roman;
  return std::nullopt;
}

}  // namespace qv::convert::richdoc
