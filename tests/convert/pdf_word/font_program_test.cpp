// Text of glyphs whose fonts carry no Unicode map, read from the embedded font programs.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "convert/pdf/glyph_names.h"
#include "convert/pdf_word/pdf_to_docx.h"
#include "convert/pdf_word/truetype_names.h"
#include "font_program_fixtures.h"
#include "pdf_word_fixtures.h"

namespace qv::convert::pdf_word {
namespace {

using namespace testing;  // NOLINT: the fixture builders

// An empty optional means a name says nothing, so `.notdef` and the empty name expect no value
// rather than an empty string. In the accepted forms a dot starts a suffix that is dropped,
// underscores join components, and `uni` takes groups of four hex digits: `uni00410042` splits
// into 0041 and 0042 and gives "AB".
TEST(GlyphNameText, FollowsTheGlyphListRules) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"A", "A"},
      {"space", " "},
      {"eacute", "é"},
      {"Lcommaaccent", "\u013B"},
      {"dalethatafpatah", "\u05D3\u05B2"},
      {"uni0041", "A"},
      {"uni00410042", "AB"},
      {"u1F600", "😀"},
      {"u00E9", "é"},
      {"a.sc", "a"},
      {"uni0041.alt", "A"},
      {"f_f_i", "ffi"},
      {"f_i", "fi"},
      {"T_h.liga", "Th"},
      {".notdef", std::nullopt},
      {"", std::nullopt},
      // Private names of subsetting tools say nothing, nor do the dingbat names.
      {"g12", std::nullopt},
      {"a12", std::nullopt},
      {"glyph7", std::nullopt},
      {"cid00042", std::nullopt},
      // Malformed forms: lower-case hex, a surrogate, a short group, beyond U+10FFFF.
      {"uni00e9", std::nullopt},
      {"uniD800", std::nullopt},
      {"uni004", std::nullopt},
      {"u110000", std::nullopt},
  };
  for (const auto& [name, want] : cases) {
    const auto got = pdf::glyph_name_text(name);
    if (!want) {
      EXPECT_FALSE(got) << name;
    } else {
      EXPECT_EQ(got ? base::encode_utf8(*got) : "<none>", *want) << name;
    }
  }
}

// Copies by length, so the zero bytes that fill these programs survive, and chars above 0x7F keep
// their bit pattern as unsigned bytes.
std::vector<std::uint8_t> program_bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(PostGlyphNames, ReadsStandardAndOwnNames) {
  // Version 2 with glyph 1 from the standard order (index 36 is "A") and glyph 2 its own.
  std::string post;
  put32(post, 0x20000);
  // Version and zeros together make the 32-byte fixed header, so the glyph count lands at offset
  // 32 and the name indices start at 34.
  post += std::string(28, '\0');
  put16(post, 3);
  // Indices below 258 pick from the standard order; from 258 on they count the table's own
  // strings, so 258 is the first one, "alpha".
  for (const unsigned index : {0U, 36U, 258U}) put16(post, index);
  // The literal is split because a hex escape takes every hex digit that follows: joined up, the
  // `a` of "alpha" would become part of the length byte.
  post += "\x05" "alpha";
  const auto names = post_glyph_names(program_bytes(sfnt(0x10000, {{"post", post}})));
  EXPECT_EQ(names, (std::vector<std::string>{".notdef", "A", "alpha"}));

  std::string version1;
  put32(version1, 0x10000);
  version1 += std::string(28, '\0');
  // Version 1 has no count or indices after its header. The names are the 258 of the standard
  // order, which makes 257 the last valid position.
  const auto standard = post_glyph_names(program_bytes(sfnt(0x10000, {{"post", version1}})));
  ASSERT_EQ(standard.size(), 258U);
  EXPECT_EQ(standard[3], "space");
  EXPECT_EQ(standard[257], "dcroat");

  // With no names given, `post_table` writes version 0x30000 and stops after the header.
  EXPECT_TRUE(post_glyph_names(program_bytes(truetype_program(3, {}))).empty()) << "version 3 names nothing";
}

TEST(PostGlyphNames, DamagedTablesStayInBounds) {
  // The count written is independent of how many indices follow, so a case can declare more glyphs
  // than the table holds. In the three-glyph case, index 259 asks for the second string, whose
  // length byte 0x40 promises 64 bytes where two remain; that glyph's name comes back empty while
  // index 258 still yields "x".
  auto post_with = [](unsigned glyphs, const std::vector<unsigned>& indices, const std::string& strings) {
    std::string post;
    put32(post, 0x20000);
    post += std::string(28, '\0');
    put16(post, glyphs);
    for (const unsigned index : indices) put16(post, index);
    return sfnt(0x10000, {{"post", post + strings}});
  };
  // A count of 65,535 glyphs over an index of two.
  EXPECT_TRUE(post_glyph_names(program_bytes(post_with(0xFFFF, {0, 258}, "\x01x"))).empty());
  // An index past the strings, and a string whose length runs past the table.
  EXPECT_EQ(post_glyph_names(program_bytes(post_with(3, {0, 259, 258}, "\x01x\x40yz"))),
            (std::vector<std::string>{".notdef", "", "x"}));
  // A table record that points past the file.
  std::string program = sfnt(0x10000, {{"post", std::string(32, '\0')}});
  // The first directory record starts at 12 and its offset field lies 8 bytes in. Changing the top
  // byte turns the offset 28 (0x1C) into 0x7F00001C.
  program[12 + 8] = '\x7F';
  EXPECT_TRUE(post_glyph_names(program_bytes(program)).empty());
  // Six bytes: a version and a table count of 65,535 with no records behind it. The explicit
  // length is needed because the literal begins with a zero byte.
  EXPECT_TRUE(post_glyph_names(program_bytes(std::string("\0\1\0\0\xFF\xFF", 6))).empty());
}

// Every character is ASCII and there are 14 distinct ones, so the programs built from it have 15
// glyphs with .notdef. Sorted, they run from space (glyph 1), H (2) and W (3) to t (14).
constexpr char kText[] = "Hello World from embedded fonts";

// The characters of the text, each once, ascending: glyph i + 1 draws chars()[i].
std::string chars() {
  std::string out;
  for (const char c : std::string(kText)) {
    if (out.find(c) == std::string::npos) out += c;
  }
  // `codes_of` walks this order, and `cmap_format4` needs ascending codes, so the sort is what
  // keeps the character maps well formed.
  std::sort(out.begin(), out.end());
  return out;
}

// Glyph 0 is .notdef, hence the + 1. A character outside the text also gives 0, because npos + 1
// wraps around; the bullet tests therefore treat '*' separately.
unsigned glyph_of(char c) { return static_cast<unsigned>(chars().find(c) + 1); }

// The position in the list is the glyph number, as `post_table` expects. A letter is its own glyph
// name, while the space has to be spelled out.
std::vector<std::string> glyph_names() {
  std::vector<std::string> names = {".notdef"};
  for (const char c : chars()) names.push_back(c == ' ' ? "space" : std::string(1, c));
  return names;
}

// Pairs come out ascending for both `ascii_code` and `subset_code`, since each grows with the
// glyph number. An offset of 0xF000 moves the codes into the range symbol maps use: H, 0x48, goes
// to 0xF048.
CodeGlyphs codes_of(unsigned (*code)(char), unsigned offset = 0) {
  CodeGlyphs out;
  for (const char c : chars()) out.emplace_back(offset + code(c), glyph_of(c));
  return out;
}

// Codes that are not the characters: 0x21, 0x22, ... in glyph order, as subsetting tools
// number the glyphs they keep.
unsigned subset_code(char c) { return 0x20 + glyph_of(c); }
// Going through unsigned char keeps a char above 0x7F from turning into a huge code where char is
// signed.
unsigned ascii_code(char c) { return static_cast<unsigned char>(c); }

// Each code becomes a three-digit octal escape for a PDF literal string. Raw bytes would not do:
// `subset_code` gives l the code 0x28 and m 0x29, which are the parentheses that delimit the
// string.
std::string shown_bytes(unsigned (*code)(char)) {
  std::string out;
  for (const char c : std::string(kText)) {
    char octal[6];
    std::snprintf(octal, sizeof octal, "\\%03o", code(c));
    out += octal;
  }
  return out;
}

// Has one entry for each code from 32 to 255, 224 in all, to agree with /FirstChar and /LastChar
// in `simple_font_page`. The 600 matches the advance `metric_tables` gives each glyph.
std::string widths_array() {
  std::string out = "[";
  for (int c = 32; c <= 255; ++c) out += "600 ";
  return out + "]";
}

// A simple font of `subtype` drawn by its codes; `encoding` is its /Encoding entry (none, as
// symbolic fonts are written), `file` the descriptor's font file entry.
std::string simple_font_page(const std::string& subtype, const std::string& file, const std::string& stream_extra,
                             const std::string& program, const std::string& shown,
                             const std::string& encoding = "") {
  // The references assume that the listed objects are numbered from 5 in order: font 5, descriptor
  // 6, program 7. Adding or moving one means renumbering them. /Flags 4 marks the font as
  // symbolic.
  return one_page_pdf(
      {"BT /F1 12 Tf 72 700 Td (" + shown + ") Tj ET", "/Font<</F1 5 0 R>>",
       {"<</Type/Font/Subtype/" + subtype + "/BaseFont/ABCDEF+Embedded/FirstChar 32/LastChar 255/Widths " +
            widths_array() + encoding + "/FontDescriptor 6 0 R>>",
        "<</Type/FontDescriptor/FontName/ABCDEF+Embedded/Flags 4/ItalicAngle 0/Ascent 900/Descent -200"
        "/CapHeight 700/StemV 80/FontBBox[0 -200 1000 900]/" + file + " 7 0 R>>",
        stream_object(program, stream_extra)}});
}

// An Identity-H font whose CIDs are `cid(c)` for each character of `text`; without a
// ToUnicode map unless `to_unicode` holds one.
std::string cid_font_page(const std::string& subtype, const std::string& file, const std::string& stream_extra,
                          const std::string& program, unsigned (*cid)(char), const std::string& text = kText,
                          const std::string& to_unicode = "") {
  // Identity-H reads two bytes per character and takes them as the CID, so each is written as four
  // hex digits: H by `glyph_cid` is 0002.
  std::string shown;
  for (const char c : text) {
    char hex[5];
    std::snprintf(hex, sizeof hex, "%04X", cid(c));
    shown += hex;
  }
  // The map belongs to TrueType-based CID fonts, where Identity makes the CID the glyph index. A
  // compact font finds its glyph through its own program instead.
  const std::string to_gid = subtype == "CIDFontType2" ? "/CIDToGIDMap/Identity" : "";
  std::vector<std::string> objects = {
      "<</Type/Font/Subtype/Type0/BaseFont/ABCDEF+Embedded/Encoding/Identity-H/DescendantFonts[6 0 R]" +
          std::string(to_unicode.empty() ? "" : "/ToUnicode 9 0 R") + ">>",
      "<</Type/Font/Subtype/" + subtype + "/BaseFont/ABCDEF+Embedded/CIDSystemInfo<</Registry(Adobe)"
      "/Ordering(Identity)/Supplement 0>>/FontDescriptor 7 0 R/DW 600" + to_gid + ">>",
      "<</Type/FontDescriptor/FontName/ABCDEF+Embedded/Flags 4/ItalicAngle 0/Ascent 900/Descent -200"
      "/CapHeight 700/StemV 80/FontBBox[0 -200 1000 900]/" + file + " 8 0 R>>",
      stream_object(program, stream_extra)};
  // Has to stay last: the font refers to this stream as object 9, right after the program at 8.
  if (!to_unicode.empty()) objects.push_back(stream_object(to_unicode));
  return one_page_pdf({"BT /F1 12 Tf 72 700 Td <" + shown + "> Tj ET", "/Font<</F1 5 0 R>>", objects});
}

unsigned glyph_cid(char c) { return glyph_of(c); }
// Gives CIDs that differ from the glyph numbers and lie past the 15 glyphs: H, glyph 2, is CID
// 106. Taking the CID for a glyph index would therefore find nothing.
unsigned spread_cid(char c) { return 100 + 3 * glyph_of(c); }

std::string length1(const std::string& program) { return "/Length1 " + std::to_string(program.size()); }

// A failed conversion returns its error in angle brackets, so a comparison shows the reason, and a
// test can expect a particular error, as with "<no text>".
std::string document_text(const std::string& pdf) {
  auto document = pdf_to_word_document(bytes_of(pdf));
  if (!document) return "<" + document.error() + ">";
  return document->text;
}

TEST(FontProgramText, TextComesFromTheProgramWhereTheFontMapsNone) {
  const unsigned glyphs = static_cast<unsigned>(chars().size() + 1);
  // The codes 0xF021 onwards are mere numbering, so reading them as characters would give wrong
  // text; the glyph names are what identify the letters here.
  const std::string named_symbolic =
      truetype_program(glyphs, {{3, 0, cmap_format4(codes_of(subset_code, 0xF000))}}, glyph_names());
  const std::string symbol_map_only = truetype_program(glyphs, {{3, 0, cmap_format4(codes_of(ascii_code, 0xF000))}});
  const std::string names_only = truetype_program(glyphs, {}, glyph_names());
  const std::string mac_only = truetype_program(glyphs, {{1, 0, cmap_format0(codes_of(ascii_code))}});
  std::vector<unsigned> builtin;
  // Follows the order of `chars()`, because `compact_font` assigns codes[g] to glyph g + 1. The
  // names and CIDs below are lined up the same way.
  for (const char c : chars()) builtin.push_back(subset_code(c));
  std::vector<std::string> bare_names = glyph_names();
  bare_names.erase(bare_names.begin());  // a compact font names its .notdef itself
  std::vector<unsigned> cids;
  for (const char c : chars()) cids.push_back(spread_cid(c));
  // No names are passed, and a CID-keyed font has none, so the text depends on two steps: the
  // charset takes CID 106 to glyph 2, and the wrapper's Unicode map takes glyph 2 back to H.
  const std::string cid_keyed_otf =
      opentype_cff(compact_font({}, {}, cids), glyphs, {{3, 1, cmap_format4(codes_of(ascii_code))}});

  const std::string text = std::string(kText) + "\n";
  const std::vector<std::tuple<std::string, std::string>> cases = {
      {"symbolic TrueType without an encoding, codes of a subset, glyph names",
       simple_font_page("TrueType", "FontFile2", length1(named_symbolic), named_symbolic, shown_bytes(subset_code))},
      {"symbolic TrueType whose symbol map holds text codes",
       simple_font_page("TrueType", "FontFile2", length1(symbol_map_only), symbol_map_only, shown_bytes(ascii_code))},
      {"Identity-H TrueType with glyph names only",
       cid_font_page("CIDFontType2", "FontFile2", length1(names_only), names_only, glyph_cid)},
      {"Identity-H TrueType with a Macintosh map only",
       cid_font_page("CIDFontType2", "FontFile2", length1(mac_only), mac_only, glyph_cid)},
      {"Identity-H TrueType with a symbol map only",
       cid_font_page("CIDFontType2", "FontFile2", length1(symbol_map_only), symbol_map_only, glyph_cid)},
      {"Type1C subset with a custom built-in encoding",
       simple_font_page("Type1", "FontFile3", "/Subtype/Type1C", compact_font(bare_names, builtin),
                        shown_bytes(subset_code))},
      {"Identity-H compact font keyed by name",
       cid_font_page("CIDFontType0", "FontFile3", "/Subtype/CIDFontType0C", compact_font(bare_names), glyph_cid)},
      {"Identity-H OpenType compact font keyed by CID",
       cid_font_page("CIDFontType0", "FontFile3", "/Subtype/OpenType", cid_keyed_otf, spread_cid)},
  };
  for (const auto& [name, pdf] : cases) EXPECT_EQ(document_text(pdf), text) << name;
}

TEST(FontProgramText, FontThatNamesItsEncodingKeepsTheInterpretersText) {
  // Glyph names that disagree with the codes the Macintosh map gives: each glyph named for
  // the next character.
  std::vector<std::string> names = glyph_names();
  // Starts past .notdef, so glyph 1 (space) is named H, H is named W, and t gets "space". If the
  // names won over /WinAnsiEncoding, the text would begin with W.
  std::rotate(names.begin() + 1, names.begin() + 2, names.end());
  const auto glyphs = static_cast<unsigned>(chars().size() + 1);
  const std::string program = truetype_program(glyphs, {{1, 0, cmap_format0(codes_of(ascii_code))}}, names);
  EXPECT_EQ(document_text(simple_font_page("TrueType", "FontFile2", length1(program), program,
                                           shown_bytes(ascii_code), "/Encoding/WinAnsiEncoding")),
            std::string(kText) + "\n");
}

TEST(FontProgramText, SymbolMapBulletsReadAsBullets) {
  // Word's list bullet in a symbol font: code 0xB7 at U+F0B7, next to ordinary letters.
  const auto glyphs = static_cast<unsigned>(chars().size() + 1);
  CodeGlyphs codes = codes_of(ascii_code, 0xF000);
  // `glyphs` counts .notdef, so it is also the next free glyph number, 15. The code lies above the
  // last letter's 0xF074, which keeps the list ascending without a sort.
  codes.emplace_back(0xF0B7, glyphs);
  const std::string program = truetype_program(glyphs + 1, {{3, 0, cmap_format4(codes)}});
  // Octal 267 is 0xB7. The space after it is a plain byte 0x20, drawn through 0xF020 like the
  // other spaces.
  EXPECT_EQ(document_text(simple_font_page("TrueType", "FontFile2", length1(program), program,
                                           "\\267 " + shown_bytes(ascii_code))),
            "\u2022 " + std::string(kText) + "\n");
  // The same program as an Identity-H font; '*' stands for the bullet's glyph.
  auto bullet_last = [](char c) { return c == '*' ? static_cast<unsigned>(chars().size() + 1) : glyph_of(c); };
  EXPECT_EQ(document_text(cid_font_page("CIDFontType2", "FontFile2", length1(program), program, bullet_last,
                                        "* " + std::string(kText))),
            "\u2022 " + std::string(kText) + "\n");
}

TEST(FontProgramText, SymbolGlyphsTheFontMapsToPrivateCodesStayPictures) {
  // Word's Wingdings bullet: its map says U+F06C, which names no character we know; the
  // program's symbol and Macintosh maps say only that its code was the byte 0x6C ("l").
  const auto bullet = static_cast<unsigned>(chars().size() + 1);
  CodeGlyphs symbol_codes = codes_of(ascii_code, 0xF000);
  symbol_codes.emplace_back(0xF06C, bullet);
  // The appended code would otherwise follow 0xF074. The letter l already holds 0xF06C, and pairs
  // with equal codes order by glyph, so l (8) precedes the bullet (15).
  std::sort(symbol_codes.begin(), symbol_codes.end());
  const std::string program = truetype_program(
      bullet + 1, {{1, 0, cmap_format0({{0x6C, bullet}})}, {3, 0, cmap_format4(symbol_codes)}});
  std::string chars_map;
  for (const char c : chars()) {
    char line[32];
    std::snprintf(line, sizeof line, "<%04X> <%04X>\n", glyph_of(c), static_cast<unsigned>(c));
    chars_map += line;
  }
  char bullet_line[32];
  std::snprintf(bullet_line, sizeof bullet_line, "<%04X> <F06C>\n", bullet);
  chars_map += bullet_line;
  // The number before beginbfchar has to equal the lines in `chars_map`: 14 characters and the
  // bullet make 15.
  const std::string to_unicode =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /U def\n"
      "1 begincodespacerange <0000> <FFFF> endcodespacerange\n" +
      std::to_string(chars().size() + 1) + " beginbfchar\n" + chars_map +
      "endbfchar endcmap CMapName currentdict /CMap defineresource pop end end";
  // Works out the bullet's number again instead of capturing `bullet`, because a lambda converts
  // to the function pointer `cid_font_page` takes only if it captures nothing.
  auto bullet_first = [](char c) { return c == '*' ? static_cast<unsigned>(chars().size() + 1) : glyph_of(c); };
  // The bullet is drawn first but adds nothing to the expected text. Had its byte 0x6C been taken
  // for a letter, the result would start with "lHello".
  EXPECT_EQ(document_text(cid_font_page("CIDFontType2", "FontFile2", length1(program), program, bullet_first,
                                        "*Hello World from embedded fonts", to_unicode)),
            std::string(kText) + "\n");
}

// Reads up to four bytes, most significant first. The cast stops bytes above 0x7F from
// sign-extending and overwriting the higher bits.
std::uint32_t be(const std::string& data, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | static_cast<unsigned char>(data[at + i]);
  return v;
}

// The glyph of `c` by the program's (3,1) format 4 map, read the plain way.
unsigned unicode_map_glyph(const std::string& font, std::size_t cmap, char16_t c) {
  std::size_t sub = 0;
  for (std::uint32_t i = 0; i < be(font, cmap + 2, 2); ++i) {
    // Platform and encoding are compared as one 32-bit value: 3 and 1 read together are 0x30001.
    // The subtable offset counts from the start of the cmap table, not of the file.
    if (be(font, cmap + 4 + 8 * i, 4) == 0x30001) sub = cmap + be(font, cmap + 8 + 8 * i, 4);
  }
  const std::uint32_t segments = be(font, sub + 6, 2) / 2;
  // The end codes follow a 14-byte header, and two padding bytes separate them from the start
  // codes, hence the extra + 2. The field at 6 holds twice the segment count.
  const std::size_t ends = sub + 14, starts = ends + 2 * segments + 2, deltas = starts + 2 * segments;
  const std::size_t ranges = deltas + 2 * segments;
  for (std::uint32_t i = 0; i < segments; ++i) {
    if (c > be(font, ends + 2 * i, 2) || c < be(font, starts + 2 * i, 2)) continue;
    const std::uint32_t range = be(font, ranges + 2 * i, 2);
    std::uint32_t glyph = c;
    // A nonzero range offset counts from its own position in the array, so that address is part of
    // the sum, followed by two bytes for each code past the segment's start.
    if (range != 0) glyph = be(font, ranges + 2 * i + range + 2 * (c - be(font, starts + 2 * i, 2)), 2);
    // The delta is added modulo 65,536: code 0x48 with delta 0xFFBA gives 0x10002, masked to glyph
    // 2. A 0 read from the glyph array means no glyph and must not be shifted by the delta.
    return glyph == 0 ? 0 : (glyph + be(font, deltas + 2 * i, 2)) & 0xFFFF;
  }
  return 0;
}

TEST(FontProgramText, RealFontWithoutItsCharacterMapReadsItsGlyphNames) {
  std::ifstream file(std::filesystem::path(QV_FIXTURES) / ".." / ".." / "assets" / "fonts" / "Selawik-Regular.ttf",
                     std::ios::binary);
  std::string font((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // A font file that cannot be opened reads as an empty string; stopping here keeps the lookups
  // below from indexing into it.
  ASSERT_GT(font.size(), 1000U);
  // Uses characters whose glyph names are words rather than the character itself, such as eacute
  // or quotedblleft. All fit in one UTF-16 unit, so each unit stands for one glyph.
  const std::u16string text = u"Fjord café: naïve “façade” & œuvre – ½ price";
  const std::size_t record = font.find("cmap", 12);
  ASSERT_NE(record, std::string::npos);
  std::string shown;
  for (const char16_t c : text) {
    char hex[5];
    std::snprintf(hex, sizeof hex, "%04X", unicode_map_glyph(font, be(font, record + 8, 4), c));
    shown += hex;
  }
  // The new tag has the same length, so every offset in the directory still holds; the table's
  // bytes stay but can no longer be found by tag.
  font.replace(record, 4, "xmap");  // as subsetting producers drop the map
  const std::string pdf = one_page_pdf(
      {"BT /F1 14 Tf 72 700 Td <" + shown + "> Tj ET", "/Font<</F1 5 0 R>>",
       {"<</Type/Font/Subtype/Type0/BaseFont/ABCDEF+Selawik/Encoding/Identity-H/DescendantFonts[6 0 R]>>",
        "<</Type/Font/Subtype/CIDFontType2/BaseFont/ABCDEF+Selawik/CIDSystemInfo<</Registry(Adobe)"
        "/Ordering(Identity)/Supplement 0>>/FontDescriptor 7 0 R/DW 550/CIDToGIDMap/Identity>>",
        "<</Type/FontDescriptor/FontName/ABCDEF+Selawik/Flags 32/ItalicAngle 0/Ascent 900/Descent -200"
        "/CapHeight 700/StemV 80/FontBBox[0 -200 1000 900]/FontFile2 8 0 R>>",
        stream_object(font, length1(font))}});
  EXPECT_EQ(document_text(pdf), base::decode_utf16_lossy(text) + "\n");
}

TEST(FontProgramText, ProgramThatUnpacksPastAnyRealFontIsNotRead) {
  const unsigned glyphs = static_cast<unsigned>(chars().size() + 1);
  // The zeros go after the last table, so the directory stays valid and the size is the one thing
  // that differs between the two calls. `compress2` replaces the worst-case size from
  // `compressBound` with the real one, to which the buffer is then cut.
  auto page_with_padding = [&](std::size_t padding) {
    std::string program = truetype_program(glyphs, {}, glyph_names());
    program.resize(program.size() + padding, '\0');
    uLongf packed_size = compressBound(static_cast<uLong>(program.size()));
    std::string packed(packed_size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
              reinterpret_cast<const Bytef*>(program.data()), static_cast<uLong>(program.size()), 9);
    packed.resize(packed_size);
    return cid_font_page("CIDFontType2", "FontFile2", "/Filter/FlateDecode", packed, glyph_cid);
  };
  // With 1 MiB of padding the names are still read, which shows that neither the padding nor the
  // compression causes the result below.
  EXPECT_EQ(document_text(page_with_padding(1 << 20)), std::string(kText) + "\n");
  // 65 MiB once unpacked: its names are never read, and the glyph numbers are no text.
  EXPECT_EQ(document_text(page_with_padding(std::size_t{65} << 20)), "<no text>");
}

// Where the table of `tag` starts, from the program's table directory.
std::size_t table_at(const std::string& program, const std::string& tag) {
  // Starts after the 12-byte header, in the directory, where the tag must be present. The table's
  // offset is in bytes 8 to 11 of its record.
  const std::size_t record = program.find(tag, 12);
  std::size_t at = 0;
  for (int i = 8; i < 12; ++i) at = at << 8 | static_cast<unsigned char>(program[record + i]);
  return at;
}

// Overwrites two bytes in place, so the program's size and its other offsets do not change.
// Expects a value of at most 0xFFFF.
void put16_at(std::string& program, std::size_t at, unsigned v) {
  program[at] = static_cast<char>(v >> 8);
  program[at + 1] = static_cast<char>(v & 0xFF);
}

TEST(FontProgramText, HostileProgramsLeaveTheInterpretersText) {
  const unsigned glyphs = static_cast<unsigned>(chars().size() + 1);
  // The post table's own glyph count claims 65,535 names.
  std::string huge_post = truetype_program(glyphs, {}, glyph_names());
  // The count follows the 32-byte post header; 15 becomes 65,535 while the indices and strings
  // stay as they were.
  put16_at(huge_post, table_at(huge_post, "post") + 32, 0xFFFF);
  // The character map's only subtable lies far past the end of the program.
  std::string lost_cmap = truetype_program(glyphs, {{3, 1, cmap_format4(codes_of(ascii_code))}});
  // Past the 4-byte cmap header and the record's platform and encoding, offset 8 is the upper half
  // of the subtable offset, so 12 becomes 0x7FFF000C.
  put16_at(lost_cmap, table_at(lost_cmap, "cmap") + 8, 0x7FFF);
  // The CIDs here are character codes from 0x20 up, beyond the 15 glyphs the built programs have.
  // Cutting the compact font at 40 bytes ends it inside its top dictionary, which spans bytes 27
  // to 49.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"post count past the table", cid_font_page("CIDFontType2", "FontFile2", "", huge_post, ascii_code)},
      {"character map past the end", cid_font_page("CIDFontType2", "FontFile2", "", lost_cmap, ascii_code)},
      {"compact font of noise",
       cid_font_page("CIDFontType0", "FontFile3", "/Subtype/CIDFontType0C", std::string(64, '\xFF'), ascii_code)},
      {"compact font cut short", cid_font_page("CIDFontType0", "FontFile3", "/Subtype/CIDFontType0C",
                                               compact_font(glyph_names()).substr(0, 40), ascii_code)},
  };
  // Codes that are the characters: whatever the program holds, the text stays readable.
  for (const auto& [name, pdf] : cases) EXPECT_EQ(document_text(pdf), std::string(kText) + "\n") << name;
}

}  // namespace
}  // namespace qv::convert::pdf_word
